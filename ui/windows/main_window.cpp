#include "ui/windows/main_window.h"

// lib
#include "core/code_sample.h"
#include "core/cycle_text.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/views/section_map_view.h"
#include "ui/platform/display_text.h"
#include "ui/views/widget_helpers.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"
#include "ui/windows/frequency_window.h"
#include "ui/platform/message_boxes.h"
#include "ui/windows/pattern_window.h"
#include "ui/windows/question_dialog.h"
#include "session/settings_file.h"
#include "ui/platform/recovery_prompts.h"
#include "ui/views/spin_hex.h"
#include "ui/platform/window_placement.h"
// Qt
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolTip>
// Std
#include <algorithm>
#include <optional>

namespace tarvis::ui {

namespace {

constexpr int kClientWidth = 646;
constexpr int kClientHeight = 625;
constexpr int kHintShowTime = 60000;

const QColor kReportColor = ColorFromBgr(0x00CF0000);
const QColor kTickColor = ColorFromBgr(0x00808080);

}  // namespace

// Check boxes and radio buttons with a 2-pixel gap between box and caption,
// so that each caption ends before the field that follows it on its row.
int TForm1::TightCaptionStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                           const QWidget* widget) const {
    if (metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

namespace {

template <class W>
W* Place(W* w, int x, int y, int width = -1, int height = -1) {
    if (width < 0 || height < 0) {
        w->adjustSize();
        if (width < 0) width = w->width();
        if (height < 0) height = w->height();
    }
    w->setGeometry(x, y, width, height);
    return w;
}

// Fields get their properties in the order ValueMax, Value, ValueMin,
// IsSystemHex, so the value is limited against the final bounds.
template <class Field>
Field* MakeField(MessageBoxes& boxes, QWidget* parent, int max, int value, int min, bool hex) {
    auto* f = new Field(boxes, parent);
    f->SetValueMax(max);
    f->SetValue(value);
    f->SetValueMin(min);
    f->SetIsSystemHex(hex);
    return f;
}

}  // namespace

TForm1::TForm1(StudyFile& study, SectionMap& map, MessageBoxes& boxes, FileDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      study_(study),
      map_(map),
      boxes_(boxes),
      dialogs_(dialogs),
      recent_(SettingsFilePath()) {
    setWindowTitle(QStringLiteral("Тарвис"));
    setFont(WindowFont());

    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(Client);

    // --- Range bounds
    GroupBox1 =
        Place(new QGroupBox(QStringLiteral("1. Границы изменяемого участка"), Client), 8, 8, 297, 201);
    lb1 = MakeLabel(GroupBox1, QStringLiteral("с"), 16, 24);
    EasyHex11 = Place(MakeField<TEasyHex>(boxes_, GroupBox1, 0, 0, 0, true), 32, 20, 70, 21);
    EasyHex11->setToolTip(QStringLiteral("Индекс первого изменяемого байта"));
    lbChange11 = MakeLabel(GroupBox1, QStringLiteral("h   по"), 104, 24);
    EasyHex12 = Place(MakeField<TEasyHex>(boxes_, GroupBox1, 0, 0, 0, true), 140, 20, 70, 21);
    EasyHex12->setToolTip(QStringLiteral("Индекс последнего изменяемого байта"));
    lbChange12 = MakeLabel(GroupBox1, QStringLiteral("h"), 212, 24);
    cbInterval = Place(new QCheckBox(QStringLiteral("Работать только с каждым"), GroupBox1), 8, 48);
    cbInterval->setChecked(true);
    cbInterval->setToolTip(QStringLiteral(
        "Будет изменяться только один байт через несколько, отчёт ведётся с начала изменяемого участка"));
    EasyHexInterval = Place(MakeField<TEasyHex>(boxes_, GroupBox1, 256, 4, 1, false), 176, 46, 26, 21);
    EasyHexInterval->setToolTip(
        QStringLiteral("Определяет, какой по счёту байт (с начала участка) будет изменяться"));
    lbInterval = MakeLabel(GroupBox1, QStringLiteral("-ым байтом"), 206, 48);
    cbRestore =
        Place(new QCheckBox(QStringLiteral("После запоганивания восстановить участок"), GroupBox1), 8, 72);
    cbRestore->setChecked(true);
    cbRestore->setToolTip(
        QStringLiteral("После закрытия опросной формы изменённый участок будет сразу же "
                       "приведён в первоначальное состояние"));

    Panel0 = Place(new QFrame(GroupBox1), 8, 96, 281, 97);
    Panel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnPrevious = Place(new QPushButton(QStringLiteral("<< Предыдущий участок"), Panel0), 12, 8, 129, 25);
    btnPrevious->setToolTip(QStringLiteral("Изменение границ изменяемого участка одним щелчком"));
    btnPrevious->setEnabled(false);
    btnNext = Place(new QPushButton(QStringLiteral("Следующий участок >>"), Panel0), 144, 8, 129, 25);
    btnNext->setToolTip(btnPrevious->toolTip());
    btnNext->setEnabled(false);
    lb2 = MakeLabel(Panel0, QStringLiteral("длиной"), 62, 44);
    EasyHex14 = Place(MakeField<TEasyHex>(boxes_, Panel0, 1, 1, 1, true), 108, 40, 62, 21);
    EasyHex14->setToolTip(
        QStringLiteral("Определяет длину нового участка для запоганивания, который "
                       "установится после щелчка на одной из вышерасположенных кнопок"));
    lbChange13 = MakeLabel(Panel0, QStringLiteral("h  байт"), 172, 44);
    cbAuto =
        Place(new WrappingCheckBox(
                  QStringLiteral("Автонажатие кнопки \"Следующий участок >>\" после каждого запоганивания"),
                  Panel0),
              16, 68, 257, 25);
    cbAuto->setToolTip(
        QStringLiteral("После каждого запоганивания программа будет сама изменять границы "
                       "изменяемого участка, как если бы Вы нажимали кнопку \"Следующий участок\""));

    // --- Value filter
    GroupBox2 = Place(new QGroupBox(QStringLiteral("2. Диапазон обрабатываемых значений байт"), Client), 8,
                      232, 297, 97);
    rb21 = Place(new QRadioButton(QStringLiteral("В диапазоне от   $"), GroupBox2), 8, 24);
    rb21->setChecked(true);
    rb21->setToolTip(QStringLiteral("Изменениям подвергнутся только байты с далее указанными значениями"));
    SpinHex21 = Place(MakeField<TSpinHex>(boxes_, GroupBox2, 255, 16, 0, true), 120, 20, 39, 22);
    SpinHex21->setToolTip(QStringLiteral("Байты со значениями, менее указанного, изменяться не будут"));
    lb3 = MakeLabel(GroupBox2, QStringLiteral("до   $"), 168, 24);
    SpinHex22 = Place(MakeField<TSpinHex>(boxes_, GroupBox2, 255, 239, 0, true), 196, 20, 39, 22);
    SpinHex22->setToolTip(QStringLiteral("Байты со значениями, более указанного, изменяться не будут"));
    rb22 = Place(new QRadioButton(QStringLiteral("Все байты"), GroupBox2), 8, 48);
    rb22->setToolTip(QStringLiteral("Будут изменяться байты с любыми значениями (т.е. от $00 до $FF)"));
    rb23 = Place(new QRadioButton(QStringLiteral("Только со значением   $"), GroupBox2), 8, 72);
    rb23->setToolTip(QStringLiteral("Изменениям подвергнутся только байты с одним определённым значением"));
    SpinHex23 = Place(MakeField<TSpinHex>(boxes_, GroupBox2, 255, 0, 0, true), 152, 68, 39, 22);
    SpinHex23->setToolTip(QStringLiteral("Только байты с этим конкретным значением и будут изменяться"));

    // --- Replacement rule
    GroupBox3 = Place(new QGroupBox(QStringLiteral("3. Заменить байты на"), Client), 8, 352, 297, 145);
    GroupBox3->setFocusPolicy(Qt::TabFocus);
    rb31 = Place(new QRadioButton(QStringLiteral("Увеличенные на"), GroupBox3), 8, 24);
    rb31->setChecked(true);
    rb31->setToolTip(QStringLiteral("Значения байт, подлежащих изменению, будут увеличены"));
    lb5 = MakeLabel(GroupBox3, QStringLiteral("$"), 122, 38);
    SpinHex31 = Place(MakeField<TSpinHex>(boxes_, GroupBox3, 255, 1, 0, true), 130, 34, 39, 22);
    SpinHex31->setToolTip(QStringLiteral("На сколько именно будут увеличены/уменьшены значения байт"));
    rb32 = Place(new QRadioButton(QStringLiteral("Уменьшенные на"), GroupBox3), 8, 48);
    rb32->setToolTip(QStringLiteral("Значения байт, подлежащих изменению, будут уменьшены"));
    rb33 = Place(new QRadioButton(QStringLiteral("Константу  $"), GroupBox3), 8, 72);
    rb33->setToolTip(QStringLiteral(
        "Значения байт, подлежащих изменению, будут заменены на какое-то конкретное значение"));
    SpinHex32 = Place(MakeField<TSpinHex>(boxes_, GroupBox3, 255, 0, 0, true), 92, 68, 39, 22);
    SpinHex32->setToolTip(
        QStringLiteral("То значение, на которое будут заменены значения байт, подлежащих изменению"));
    rb34 = Place(new QRadioButton(QStringLiteral("Последовательность с   $"), GroupBox3), 8, 96);
    rb34->setToolTip(
        QStringLiteral("Значения байт, подлежащих изменению, будут заменены на возрастающую или "
                       "нисходящую последовательность"));
    SpinHex33 = Place(MakeField<TSpinHex>(boxes_, GroupBox3, 255, 0, 0, true), 160, 92, 39, 22);
    SpinHex33->setToolTip(QStringLiteral("Значение байта, с которого последовательность будет начинаться"));
    lb6 = MakeLabel(GroupBox3, QStringLiteral("до   $"), 208, 96);
    SpinHex34 = Place(MakeField<TSpinHex>(boxes_, GroupBox3, 255, 255, 0, true), 236, 92, 39, 22);
    SpinHex34->setToolTip(QStringLiteral(
        "Значение байта, на котором запись последовательности закончится (и начнётся новый цикл)"));
    rb35 = Place(new QRadioButton(QStringLiteral("Полный хаос (любой случайный байт)"), GroupBox3), 8, 120);
    rb35->setToolTip(QStringLiteral(
        "Значения байт, подлежащих изменению, будут заменены на случайные (в диапазоне от $00 до $FF)"));

    // A caption must not reach under the control that follows it on its row.
    const std::pair<QWidget*, QWidget*> rows[] = {{lb1, EasyHex11},
                                                  {lbChange11, EasyHex12},
                                                  {cbInterval, EasyHexInterval},
                                                  {lb2, EasyHex14},
                                                  {rb21, SpinHex21},
                                                  {lb3, SpinHex22},
                                                  {rb23, SpinHex23},
                                                  {rb31, lb5},
                                                  {rb32, lb5},
                                                  {rb33, SpinHex32},
                                                  {rb34, SpinHex33},
                                                  {lb6, SpinHex34}};
    // The longest captions would reach under their neighbours: a slightly tighter run.
    for (QWidget* w : std::initializer_list<QWidget*>{btnPrevious, btnNext, lb3, lb6}) {
        QFont f = w->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
        w->setFont(f);
        if (auto* l = qobject_cast<QLabel*>(w)) l->resize(l->sizeHint().width() + 1, l->height());
    }
    for (auto [w, next] : rows) w->resize(std::min(w->width(), next->x() - w->x()), w->height());
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             cbInterval, cbRestore, cbAuto, rb21, rb22, rb23, rb31, rb32, rb33, rb34, rb35})
        b->setStyle(&buttonStyle_);

    // --- Lower block
    btnCorrupt = Place(new QPushButton(QStringLiteral("Внести изменения"), Client), 8, 516, 113, 57);
    btnCorrupt->setEnabled(false);
    // A focused button answers Enter as well as Space, so that after an
    // automatic advance the next cycle starts from the keyboard at once.
    for (QPushButton* b : {btnCorrupt, btnPrevious, btnNext}) b->setAutoDefault(true);
    btnCorrupt->setToolTip(
        QStringLiteral("Команда проанализировать и изменить участок указанным выше образом"));

    lbReport = Place(
        new QLabel(QStringLiteral("(Отчёт о последнем совершённом программой изменении файла)"), Client), 136,
        516, 177, 69);
    lbReport->setWordWrap(true);
    lbReport->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetPaletteColor(lbReport, QPalette::WindowText, kReportColor);
    lbReport->setToolTip(QStringLiteral(
        "Информация о последнем совершённом программой воздействии на файл, находящийся на диске"));

    // The text starts three pixels from the left edge, so that the ticks of
    // FormPaint stand under the separators, and two from the top, so that
    // both lines fit its 28 rows.
    Memo1 = Place(MakeCodeMemo(Client, 3, 2, kReportColor), 8, 592, 293, 28);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setPlainText(
        QStringLiteral("(Первые 12 байт на участке, + 2 до, в \nначальном файле и в текущий момент)"));
    Memo1->setToolTip(
        QStringLiteral("Показывает код начала участка, отмеченного на диаграммах чертой. Верхняя "
                       "строка - при загрузке файла в программу, нижняя строка - в текущий момент"));

    // --- Map views
    Views = new SectionMapViews(map_, ShowHex, Client);

    // --- Tab order: the rows of each box; radio buttons before value fields.
    const QList<QWidget*> tabOrder = {EasyHex11,
                                      EasyHex12,
                                      cbInterval,
                                      EasyHexInterval,
                                      cbRestore,
                                      btnPrevious,
                                      btnNext,
                                      EasyHex14,
                                      cbAuto,
                                      rb21,
                                      rb22,
                                      rb23,
                                      SpinHex21,
                                      SpinHex22,
                                      SpinHex23,
                                      GroupBox3,
                                      rb31,
                                      rb32,
                                      rb33,
                                      rb34,
                                      rb35,
                                      SpinHex31,
                                      SpinHex32,
                                      SpinHex33,
                                      SpinHex34,
                                      btnCorrupt,
                                      Views->ScrollBar1()};
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // --- Menu
    nFile = menuBar()->addMenu(QStringLiteral("Файл"));
    nFileIn = nFile->addAction(QStringLiteral("Открыть файл"));
    nFileIn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    {
        QFont bold = nFileIn->font();
        bold.setBold(true);
        nFileIn->setFont(bold);
    }
    nFile->setDefaultAction(nFileIn);
    nFile->addSeparator();
    nDiagramSave = nFile->addAction(QStringLiteral("Сохранить результаты работы"));
    nDiagramSave->setEnabled(false);
    nDiagramLoad = nFile->addAction(QStringLiteral("Загрузить результы работы"));
    nFile->addSeparator();
    nRestore = nFile->addAction(QStringLiteral("Восстановить файл"));
    nRestore->setEnabled(false);
    nFile->addSeparator();
    nRecent = nFile->addMenu(QStringLiteral("Недавние файлы"));
    nSub = menuBar()->addMenu(QStringLiteral("Анализаторы"));
    nBefore = nSub->addAction(QStringLiteral("Поиск простых закономерностей"));
    nBefore->setEnabled(false);
    nSection = nSub->addAction(QStringLiteral("Подсчёт количества байтов"));
    nSection->setEnabled(false);
    nTrifle = menuBar()->addMenu(QStringLiteral("Прочее"));
    nHexDec = nTrifle->addAction(QStringLiteral("Перевести адреса в 10-ную систему счисления"));
    nHexDec->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    nHint = nTrifle->addAction(QStringLiteral("Включить всплывающие подсказки"));
    nAbout = nTrifle->addAction(QStringLiteral("О программе"));
    nMapUndo = nTrifle->addAction(QStringLiteral("Отменить изменение карты"));
    nMapUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    nMapRedo = nTrifle->addAction(QStringLiteral("Вернуть изменение карты"));
    nMapRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});

    // --- Commands
    connect(nFileIn, &QAction::triggered, this, [this] { nFileInClick(); });
    connect(nDiagramSave, &QAction::triggered, this, [this] { nDiagramSaveClick(); });
    connect(nDiagramLoad, &QAction::triggered, this, [this] { nDiagramLoadClick(); });
    connect(nRestore, &QAction::triggered, this, [this] { nRestoreClick(); });
    connect(nBefore, &QAction::triggered, this, [this] { nBeforeClick(); });
    connect(nSection, &QAction::triggered, this, [this] { nSectionClick(); });
    connect(nHexDec, &QAction::triggered, this, [this] { nHexDecClick(); });
    connect(nHint, &QAction::triggered, this, [this] { nHintClick(); });
    connect(nAbout, &QAction::triggered, this, [this] { nAboutClick(); });
    connect(nMapUndo, &QAction::triggered, this, [this] { nMapUndoClick(); });
    connect(nMapRedo, &QAction::triggered, this, [this] { nMapRedoClick(); });
    connect(btnCorrupt, &QPushButton::clicked, this, [this] { btnCorruptClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPreviousClick(); });
    // Enter in a range field runs the cycle, once there is a file to corrupt.
    for (TEasyHex* field : {EasyHex11, EasyHex12, EasyHex14, EasyHexInterval}) {
        connect(field, &TEasyHex::OnKeyPress, this, [this](QChar ch) {
            if (ch == QLatin1Char('\r') && study_.IsOpen()) btnCorruptClick();
        });
    }
    connect(EasyHexInterval, &TEasyHex::OnChange, this, [this] { EasyHexIntervalChange(); });
    connect(Views, &SectionMapViews::ListSectionPressed, this, [this](int k) { SelectSection(k, false); });
    connect(Views, &SectionMapViews::BarSectionPressed, this, [this](int k) { SelectSection(k, true); });

    FormCreate();
    UpdateMapHistoryItems();
    RebuildRecentMenu();
}

TForm1::~TForm1() {
    // The controls go first: some of them use buttonStyle_, a member.
    delete Client;
}

void TForm1::FormCreate() {
    // Only the height may change: the menu bar sits above the client area.
    Client->setFixedWidth(kClientWidth);
    Client->setMinimumHeight(kClientHeight);
    const int above = menuBar()->sizeHint().height();
    setFixedWidth(kClientWidth);
    setMinimumHeight(kClientHeight + above);
    resize(kClientWidth, kClientHeight + above);
    PlaceAtDesignPosition(this, {304, 23});
    KeepModalWindowsInReach(this);
    Client->installEventFilter(this);
    FormResize();
    // Hints start switched off for the whole application.
    hintsOn_ = false;
    qApp->installEventFilter(this);
}

void TForm1::FormResize() {
    const int h = Client->height() - 5;
    Views->Panel1()->resize(Views->Panel1()->width(), h);
    Views->Panel2()->resize(Views->Panel2()->width(), h);
    Views->LayoutSectionMap();
}

void TForm1::FormPaint() {
    QPainter p(Client);
    const QRect m = Memo1->geometry();
    for (int dx : {41, 125, 209}) p.fillRect(QRect(m.left() + dx, m.top() + 29, 1, 4), kTickColor);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Not taken as an override, the key reaches the menu's shortcut; the
    // key press itself never reaches the field.
    if (IsMapHistoryKey(watched, event)) return true;
    if (event->type() == QEvent::ToolTip) {
        if (!hintsOn_) return true;
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && !w->toolTip().isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), w->toolTip(), w, QRect(),
                               kHintShowTime);
            return true;
        }
        return false;
    }
    if (watched == Client) {
        if (event->type() == QEvent::Paint)
            FormPaint();
        else if (event->type() == QEvent::Resize)
            FormResize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TForm1::FormCloseQuery() {
    bool allow = false;
    const bool ok = RunCommand(boxes_, [&] {
        if (!study_.IsOpen() || !WithBusyCursor([this] { return study_.IsFileChanged(); })) {
            allow = true;
            return;
        }
        switch (
            boxes_.Confirm(QStringLiteral("При проверке в файле на диске обнаружены изменения. Хотите, "
                                          "чтобы программа перед закрытием восстановила его?"))) {
            case BoxAnswer::Yes:
                lbReport->setText(RestoreReport());
                allow = true;
                break;
            case BoxAnswer::No:
                allow = true;
                break;
            default:
                allow = false;
                break;
        }
        // The user has chosen to leave the file as it is.
        if (allow) study_.RetireRecords();
    });
    return ok && allow;
}

QString TForm1::RestoreReport() {
    return DisplayText(QString::fromStdString(WithBusyCursor([this] { return study_.RestoreFile(); })));
}

bool TForm1::SettleChangedFile() {
    if (!study_.IsOpen() || !WithBusyCursor([this] { return study_.IsFileChanged(); })) return true;
    const BoxAnswer answer = boxes_.Confirm(
        QStringLiteral("В загруженном сейчас файле программа обнаружила изменения. Хотите ли Вы, чтобы "
                       "перед загрузкой нового файла прежний был восстановлен?"));
    if (answer == BoxAnswer::Yes) {
        lbReport->setText(RestoreReport());
        // Should the choice below be cancelled, the old file stays open.
        ShowCurrentSectionSample();
        return true;
    }
    return answer == BoxAnswer::No;
}

void TForm1::nFileInClick() {
    RunCommand(boxes_, [this] {
        if (!SettleChangedFile()) return;

        // The dialog is shared with the results load and the program chooser.
        OpenDialog1.Title = QStringLiteral("Выберите файл для исследования");
        OpenDialog1.Filter = QStringLiteral(
            "Все файлы|*.*|NES (*.nes)|*.nes|GameBoy (*.gb, *.gbc)|*.gb; *.gbc|SNES (*.smc, *.fig)|*.smc; "
            "*.fig|Sega Genesis (*.smd, *.bin)|*.smd; *.bin|GBA (*.gba)|*.gba");
        OpenDialog1.FilterIndex = 1;
        OpenDialog1.ProgramFilterIndex = 0;
        if (!study_.StudyFileName.empty())
            OpenDialog1.FileName = QFile::decodeName(QByteArray::fromStdString(study_.StudyFileName));
        const std::optional<QString> chosen = dialogs_.ExecuteOpen(OpenDialog1);
        if (!chosen) return;
        OpenStudyPath(*chosen);
    });
}

void TForm1::OpenStudyPath(const QString& fileName) {
    RunCommand(boxes_, [this, &fileName] {
        const std::string path = QFile::encodeName(fileName).toStdString();
        // A range a killed run left corrupted is put back before the file is
        // read, or it would count as the file's original content.
        const std::string canonical = CanonicalPath(path);
        RecoverInterruptedCycles(study_.OriginalsJournal(), boxes_, ShowHex, &canonical);
        const OpenResult result = WithBusyCursor([&] { return study_.OpenStudyFile(path); });
        std::optional<KeptMapOffer> kept;
        if (result.ok())
            kept = WithBusyCursor([&] { return keeper_.Opened(canonical, study_.OriginalBytes); });
        switch (result.status) {
            case OpenResult::Opened:
                break;
            case OpenResult::Empty:
                boxes_.Information(QString::fromStdString(result.message));
                return;
            case OpenResult::CannotOpen:
            case OpenResult::TooLarge:
            case OpenResult::InUse:
                boxes_.Error(QString::fromStdString(result.message));
                return;
        }
        const bool firstOpen = !openedBefore_;
        openedBefore_ = true;

        const QString name = QFile::decodeName(QByteArray::fromStdString(FileNamePart(study_.StudyFileName)));
        setWindowTitle(QStringLiteral("Тарвис   -   [ . . \\ ") + name + QStringLiteral(" ]"));

        map_.InitialMap(study_.Length());
        Views->LayoutSectionMap();

        Memo1->setPlainText(DisplayText(QString::fromStdString(CodeSample(study_, 0, 12, 12))));

        const std::int32_t last = study_.Length() - 1;
        EasyHex14->SetValueMax(last);
        if (firstOpen) EasyHex14->SetValue(4096);
        EasyHex11->SetValueMax(last);
        EasyHex11->SetValue(0);
        EasyHex12->SetValueMax(last);
        EasyHex12->SetValue(EasyHex14->Value());

        for (QWidget* w : std::initializer_list<QWidget*>{btnPrevious, btnNext, btnCorrupt})
            w->setEnabled(true);
        for (QAction* a : {nDiagramSave, nRestore, nBefore, nSection}) a->setEnabled(true);

        if (Form2) Form2->lbFile->setText(QFile::decodeName(QByteArray::fromStdString(study_.StudyFileName)));

        recent_.Add(fileName);
        RebuildRecentMenu();
        UpdateMapHistoryItems();
        OfferKeptMap(std::move(kept));
    });
}

void TForm1::RecoverOrphans() {
    RunCommand(boxes_, [this] { RecoverInterruptedCycles(study_.OriginalsJournal(), boxes_, ShowHex); });
}

void TForm1::nRestoreClick() {
    RunCommand(boxes_, [this] {
        if (!study_.IsOpen()) return;
        if (WithBusyCursor([this] { return study_.IsFileChanged(); })) {
            lbReport->setText(RestoreReport());
            // The sample's lower line shows the disk, which holds the bytes as opened again.
            ShowCurrentSectionSample();
        } else {
            boxes_.Information(
                QStringLiteral("Предварительная проверка показала, что изменения в файле "
                               "отсутствуют. Процесс восстановления лишён смысла."));
        }
    });
}

void TForm1::EasyHexIntervalChange() {
    RunCommand(boxes_, [this] {
        lbInterval->setText(QString::fromStdString(IntervalLabel(EasyHexInterval->Value())));
    });
}

void TForm1::nHexDecClick() {
    RunCommand(boxes_, [this] {
        ShowHex = !ShowHex;
        for (TEasyHex* f : {EasyHex11, EasyHex12, EasyHex14}) f->SetIsSystemHex(ShowHex);
        lbChange11->setText(ShowHex ? QStringLiteral("h   по") : QStringLiteral("d   по"));
        lbChange12->setText(ShowHex ? QStringLiteral("h") : QStringLiteral("d"));
        lbChange13->setText(ShowHex ? QStringLiteral("h  байт") : QStringLiteral("d  байт"));
        for (QLabel* l : {lbChange11, lbChange12, lbChange13})
            l->resize(l->sizeHint().width() + 1, l->height());
        nHexDec->setText(ShowHex ? QStringLiteral("Перевести адреса в 10-ную систему счисления")
                                 : QStringLiteral("Перевести адреса в 16-ную систему счисления"));
        Views->RepaintSectionMap();
    });
}

void TForm1::nHintClick() {
    RunCommand(boxes_, [this] {
        if (hintsOn_) {
            nHint->setText(QStringLiteral("Включить всплывающие подсказки"));
            hintsOn_ = false;
            QToolTip::hideText();
        } else {
            nHint->setText(QStringLiteral("Отключить всплывающие подсказки"));
            hintsOn_ = true;
        }
    });
}

void TForm1::nAboutClick() {
    RunCommand(boxes_, [this] {
        const QStringList lines = {
            QStringLiteral("Название:\t\tТарвис"),
            QStringLiteral("Версия:\t\t\t1.0"),
            QStringLiteral("Дата создания:\tмарт 2009"),
            QStringLiteral("Автор:\t\t\t") + QString::fromUtf8(TARVIS_AUTHOR_NAME),
            QStringLiteral("E-mail:\t\t\t") + QString::fromUtf8(TARVIS_AUTHOR_EMAIL),
            QStringLiteral("WWW-страничка"),
            QStringLiteral("программы:\t\t") + QString::fromUtf8(TARVIS_WEB_PAGE),
        };
        boxes_.Information(lines.join(QLatin1Char('\r')));
    });
}

void TForm1::nBeforeClick() {
    RunCommand(boxes_, [this] {
        if (study_.Length() < 16) {
            boxes_.Information(QStringLiteral(
                "Данная подпрограмма находит в изучаемом файле простейшие закономерности длиной не менее 16 "
                "байтов. Поэтому применять её к файлам длиной менее 16 символов бессмысленно."));
            return;
        }
        if (!Form3) return;
        const TDiagram before = map_.Diagram;
        const std::int32_t current = map_.CurrentSection;
        Form3->exec();
        // The analyser may have replaced the map.
        MapChanged(before, current);
        Views->LayoutSectionMap();
        ShowCurrentSectionSample();
        Views->ScrollToCurrentSection();
    });
}

void TForm1::nSectionClick() {
    RunCommand(boxes_, [this] {
        if (Form4) Form4->exec();
    });
}

void TForm1::SelectSection(std::int32_t k, bool onBar) {
    RunCommand(boxes_, [this, k, onBar] {
        if (map_.IsEmpty() || k < 0 || k >= map_.SectionCount()) return;
        if (k == map_.CurrentSection) {
            EasyHex11->SetValue(map_.SectionStart(k));
            EasyHex12->SetValue(map_.SectionStart(k + 1) - 1);
        } else {
            map_.CurrentSection = k;
            Views->RepaintSectionMap();
            ShowCurrentSectionSample();
        }
        if (onBar) Views->ScrollToCurrentSection();
    });
}

void TForm1::ShowCurrentSectionSample() {
    if (!study_.IsOpen() || map_.IsEmpty()) return;
    const std::int32_t k = map_.CurrentSection;
    Memo1->setPlainText(DisplayText(
        QString::fromStdString(CodeSample(study_, map_.SectionStart(k), map_.SectionLength(k), 12))));
}

CorruptionSettings TForm1::ReadSettings() {
    CorruptionSettings s{};
    s.First = EasyHex11->Value();
    s.Last = EasyHex12->Value();
    s.Step = cbInterval->isChecked() ? EasyHexInterval->Value() : 0;
    const auto byte = [](TEasyHex* f) { return static_cast<std::uint8_t>(f->Value()); };
    if (rb21->isChecked()) {
        s.Filter = ValueFilter::Range;
        s.ValueLow = byte(SpinHex21);
        s.ValueHigh = byte(SpinHex22);
    } else if (rb22->isChecked()) {
        s.Filter = ValueFilter::All;
        s.ValueLow = 0;
        s.ValueHigh = 255;
    } else {
        s.Filter = ValueFilter::Single;
        s.ValueLow = s.ValueHigh = byte(SpinHex23);
    }
    if (rb31->isChecked())
        s.Rule = ReplaceRule::Increase;
    else if (rb32->isChecked())
        s.Rule = ReplaceRule::Decrease;
    else if (rb33->isChecked())
        s.Rule = ReplaceRule::Constant;
    else if (rb34->isChecked())
        s.Rule = ReplaceRule::Sequence;
    else
        s.Rule = ReplaceRule::Random;
    s.Amount = byte(SpinHex31);
    s.ConstantValue = byte(SpinHex32);
    s.SequenceStart = byte(SpinHex33);
    s.SequenceEnd = byte(SpinHex34);
    return s;
}

}  // namespace tarvis::ui
