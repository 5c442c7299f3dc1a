#include "ui/windows/main_window.h"

// lib
#include "core/code_sample.h"
#include "core/cycle_text.h"
#include "core/io_error.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "session/path_text.h"
#include "session/termination_signals.h"
#include "ui/platform/busy_cursor.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/display_text.h"
#include "ui/platform/file_dialogs.h"
#include "ui/views/cycle_controls.h"
#include "ui/views/section_map_view.h"
#include "ui/views/widget_helpers.h"

#include "ui/platform/message_boxes.h"

#include "ui/platform/recovery_prompts.h"
#include "ui/views/hex_edit.h"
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

}  // namespace

// Check boxes and radio buttons with a 2-pixel gap between box and caption,
// so that each caption ends before the field that follows it on its row.
int MainWindow::TightCaptionStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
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
// ShowHex, so the value is limited against the final bounds.
template <class Field>
Field* MakeField(MessageBoxes& boxes, QWidget* parent, int max, int value, int min, bool hex) {
    auto* f = new Field(boxes, parent);
    f->SetValueMax(max);
    f->SetValue(value);
    f->SetValueMin(min);
    f->SetShowHex(hex);
    return f;
}

}  // namespace

MainWindow::MainWindow(Session& session, MessageBoxes& boxes, FileDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), session_(session), boxes_(boxes), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Тарвис"));
    setFont(WindowFont());

    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // --- Range bounds; the values of the fields and buttons come from the session.
    rangeGroup =
        Place(new QGroupBox(QStringLiteral("1. Границы изменяемого участка"), client), 8, 8, 297, 201);
    rangeFromLabel = MakeLabel(rangeGroup, QStringLiteral("с"), 16, 24);
    rangeFirst = Place(MakeField<HexEdit>(boxes_, rangeGroup, 0, 0, 0, true), 32, 20, 70, 21);
    rangeFirst->setToolTip(QStringLiteral("Индекс первого изменяемого байта"));
    rangeFirstUnit = MakeLabel(rangeGroup, QStringLiteral("h   по"), 104, 24);
    rangeLast = Place(MakeField<HexEdit>(boxes_, rangeGroup, 0, 0, 0, true), 140, 20, 70, 21);
    rangeLast->setToolTip(QStringLiteral("Индекс последнего изменяемого байта"));
    rangeLastUnit = MakeLabel(rangeGroup, QStringLiteral("h"), 212, 24);
    intervalCheck = Place(new QCheckBox(QStringLiteral("Работать только с каждым"), rangeGroup), 8, 48);
    intervalCheck->setToolTip(QStringLiteral(
        "Будет изменяться только один байт через несколько, отчёт ведётся с начала изменяемого участка"));
    interval = Place(MakeField<HexEdit>(boxes_, rangeGroup, 256, 1, 1, false), 176, 46, 26, 21);
    interval->setToolTip(
        QStringLiteral("Определяет, какой по счёту байт (с начала участка) будет изменяться"));
    intervalLabel = MakeLabel(rangeGroup, QStringLiteral("-ым байтом"), 206, 48);
    restoreCheck =
        Place(new QCheckBox(QStringLiteral("После запоганивания восстановить участок"), rangeGroup), 8, 72);
    restoreCheck->setToolTip(
        QStringLiteral("После закрытия опросной формы изменённый участок будет сразу же "
                       "приведён в первоначальное состояние"));

    advancePanel = Place(new QFrame(rangeGroup), 8, 96, 281, 97);
    advancePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    previousRangeButton =
        Place(new QPushButton(QStringLiteral("<< Предыдущий участок"), advancePanel), 12, 8, 129, 25);
    previousRangeButton->setToolTip(QStringLiteral("Изменение границ изменяемого участка одним щелчком"));
    previousRangeButton->setEnabled(false);
    nextRangeButton =
        Place(new QPushButton(QStringLiteral("Следующий участок >>"), advancePanel), 144, 8, 129, 25);
    nextRangeButton->setToolTip(previousRangeButton->toolTip());
    nextRangeButton->setEnabled(false);
    advanceLengthLabel = MakeLabel(advancePanel, QStringLiteral("длиной"), 62, 44);
    advanceLength = Place(MakeField<HexEdit>(boxes_, advancePanel, 1, 1, 1, true), 108, 40, 62, 21);
    advanceLength->setToolTip(
        QStringLiteral("Определяет длину нового участка для запоганивания, который "
                       "установится после щелчка на одной из вышерасположенных кнопок"));
    advanceLengthUnit = MakeLabel(advancePanel, QStringLiteral("h  байт"), 172, 44);
    autoAdvanceCheck =
        Place(new WrappingCheckBox(
                  QStringLiteral("Автонажатие кнопки \"Следующий участок >>\" после каждого запоганивания"),
                  advancePanel),
              16, 68, 257, 25);
    autoAdvanceCheck->setToolTip(
        QStringLiteral("После каждого запоганивания программа будет сама изменять границы "
                       "изменяемого участка, как если бы Вы нажимали кнопку \"Следующий участок\""));

    // --- Value filter
    filterGroup = Place(new QGroupBox(QStringLiteral("2. Диапазон обрабатываемых значений байт"), client), 8,
                        232, 297, 97);
    rangeFilter = Place(new QRadioButton(QStringLiteral("В диапазоне от   $"), filterGroup), 8, 24);
    rangeFilter->setToolTip(
        QStringLiteral("Изменениям подвергнутся только байты с далее указанными значениями"));
    filterLow = Place(MakeField<HexSpinBox>(boxes_, filterGroup, 255, 0, 0, true), 120, 20, 39, 22);
    filterLow->setToolTip(QStringLiteral("Байты со значениями, менее указанного, изменяться не будут"));
    filterHighLabel = MakeLabel(filterGroup, QStringLiteral("до   $"), 168, 24);
    filterHigh = Place(MakeField<HexSpinBox>(boxes_, filterGroup, 255, 0, 0, true), 196, 20, 39, 22);
    filterHigh->setToolTip(QStringLiteral("Байты со значениями, более указанного, изменяться не будут"));
    allBytesFilter = Place(new QRadioButton(QStringLiteral("Все байты"), filterGroup), 8, 48);
    allBytesFilter->setToolTip(
        QStringLiteral("Будут изменяться байты с любыми значениями (т.е. от $00 до $FF)"));
    singleValueFilter =
        Place(new QRadioButton(QStringLiteral("Только со значением   $"), filterGroup), 8, 72);
    singleValueFilter->setToolTip(
        QStringLiteral("Изменениям подвергнутся только байты с одним определённым значением"));
    filterValue = Place(MakeField<HexSpinBox>(boxes_, filterGroup, 255, 0, 0, true), 152, 68, 39, 22);
    filterValue->setToolTip(QStringLiteral("Только байты с этим конкретным значением и будут изменяться"));

    // --- Replacement rule
    ruleGroup = Place(new QGroupBox(QStringLiteral("3. Заменить байты на"), client), 8, 352, 297, 145);
    ruleGroup->setFocusPolicy(Qt::TabFocus);
    increaseRule = Place(new QRadioButton(QStringLiteral("Увеличенные на"), ruleGroup), 8, 24);
    increaseRule->setToolTip(QStringLiteral("Значения байт, подлежащих изменению, будут увеличены"));
    amountLabel = MakeLabel(ruleGroup, QStringLiteral("$"), 122, 38);
    amount = Place(MakeField<HexSpinBox>(boxes_, ruleGroup, 255, 0, 0, true), 130, 34, 39, 22);
    amount->setToolTip(QStringLiteral("На сколько именно будут увеличены/уменьшены значения байт"));
    decreaseRule = Place(new QRadioButton(QStringLiteral("Уменьшенные на"), ruleGroup), 8, 48);
    decreaseRule->setToolTip(QStringLiteral("Значения байт, подлежащих изменению, будут уменьшены"));
    constantRule = Place(new QRadioButton(QStringLiteral("Константу  $"), ruleGroup), 8, 72);
    constantRule->setToolTip(QStringLiteral(
        "Значения байт, подлежащих изменению, будут заменены на какое-то конкретное значение"));
    constantValue = Place(MakeField<HexSpinBox>(boxes_, ruleGroup, 255, 0, 0, true), 92, 68, 39, 22);
    constantValue->setToolTip(
        QStringLiteral("То значение, на которое будут заменены значения байт, подлежащих изменению"));
    sequenceRule = Place(new QRadioButton(QStringLiteral("Последовательность с   $"), ruleGroup), 8, 96);
    sequenceRule->setToolTip(
        QStringLiteral("Значения байт, подлежащих изменению, будут заменены на возрастающую или "
                       "нисходящую последовательность"));
    sequenceStart = Place(MakeField<HexSpinBox>(boxes_, ruleGroup, 255, 0, 0, true), 160, 92, 39, 22);
    sequenceStart->setToolTip(
        QStringLiteral("Значение байта, с которого последовательность будет начинаться"));
    sequenceEndLabel = MakeLabel(ruleGroup, QStringLiteral("до   $"), 208, 96);
    sequenceEnd = Place(MakeField<HexSpinBox>(boxes_, ruleGroup, 255, 0, 0, true), 236, 92, 39, 22);
    sequenceEnd->setToolTip(QStringLiteral(
        "Значение байта, на котором запись последовательности закончится (и начнётся новый цикл)"));
    randomRule =
        Place(new QRadioButton(QStringLiteral("Полный хаос (любой случайный байт)"), ruleGroup), 8, 120);
    randomRule->setToolTip(QStringLiteral(
        "Значения байт, подлежащих изменению, будут заменены на случайные (в диапазоне от $00 до $FF)"));

    // A caption must not reach under the control that follows it on its row.
    const std::pair<QWidget*, QWidget*> rows[] = {
        {rangeFromLabel, rangeFirst},        {rangeFirstUnit, rangeLast},   {intervalCheck, interval},
        {advanceLengthLabel, advanceLength}, {rangeFilter, filterLow},      {filterHighLabel, filterHigh},
        {singleValueFilter, filterValue},    {increaseRule, amountLabel},   {decreaseRule, amountLabel},
        {constantRule, constantValue},       {sequenceRule, sequenceStart}, {sequenceEndLabel, sequenceEnd}};
    // The longest captions would reach under their neighbours: a slightly tighter run.
    for (QWidget* w : std::initializer_list<QWidget*>{previousRangeButton, nextRangeButton, filterHighLabel,
                                                      sequenceEndLabel}) {
        QFont f = w->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
        w->setFont(f);
        if (auto* l = qobject_cast<QLabel*>(w)) l->resize(l->sizeHint().width() + 1, l->height());
    }
    for (auto [w, next] : rows) w->resize(std::min(w->width(), next->x() - w->x()), w->height());
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             intervalCheck, restoreCheck, autoAdvanceCheck, rangeFilter, allBytesFilter, singleValueFilter,
             increaseRule, decreaseRule, constantRule, sequenceRule, randomRule})
        b->setStyle(&buttonStyle_);

    // --- Lower block
    corruptButton = Place(new QPushButton(QStringLiteral("Внести изменения"), client), 8, 516, 113, 57);
    corruptButton->setEnabled(false);
    // A focused button answers Enter as well as Space, so that after an
    // automatic advance the next cycle starts from the keyboard at once.
    for (QPushButton* b : {corruptButton, previousRangeButton, nextRangeButton}) b->setAutoDefault(true);
    corruptButton->setToolTip(
        QStringLiteral("Команда проанализировать и изменить участок указанным выше образом"));

    reportLabel = Place(
        new QLabel(QStringLiteral("(Отчёт о последнем совершённом программой изменении файла)"), client), 136,
        516, 177, 69);
    reportLabel->setWordWrap(true);
    reportLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetPaletteColor(reportLabel, QPalette::WindowText, kReportColor);
    reportLabel->setToolTip(QStringLiteral(
        "Информация о последнем совершённом программой воздействии на файл, находящийся на диске"));

    // The text starts three pixels from the left edge, so that the ticks of
    // paintSampleTicks stand under the separators, and two from the top, so that
    // both lines fit its 28 rows.
    codeSample = Place(MakeCodeMemo(client, 3, 2, kReportColor), 8, 592, 293, 28);
    codeSample->setFocusPolicy(Qt::NoFocus);
    codeSample->setPlainText(
        QStringLiteral("(Первые 12 байт на участке, + 2 до, в \nначальном файле и в текущий момент)"));
    codeSample->setToolTip(
        QStringLiteral("Показывает код начала участка, отмеченного на диаграммах чертой. Верхняя "
                       "строка - при загрузке файла в программу, нижняя строка - в текущий момент"));

    // --- Map views
    mapViews = new SectionMapViews(session_.map(), session_.showHex(), client);

    // --- Tab order: the rows of each box; radio buttons before value fields.
    const QList<QWidget*> tabOrder = {rangeFirst,      rangeLast,      intervalCheck,
                                      interval,        restoreCheck,   previousRangeButton,
                                      nextRangeButton, advanceLength,  autoAdvanceCheck,
                                      rangeFilter,     allBytesFilter, singleValueFilter,
                                      filterLow,       filterHigh,     filterValue,
                                      ruleGroup,       increaseRule,   decreaseRule,
                                      constantRule,    sequenceRule,   randomRule,
                                      amount,          constantValue,  sequenceStart,
                                      sequenceEnd,     corruptButton,  mapViews->ListScroller()};
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // --- Menu
    fileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    openFileAction = fileMenu->addAction(QStringLiteral("Открыть файл"));
    openFileAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    {
        QFont bold = openFileAction->font();
        bold.setBold(true);
        openFileAction->setFont(bold);
    }
    fileMenu->setDefaultAction(openFileAction);
    fileMenu->addSeparator();
    saveResultsAction = fileMenu->addAction(QStringLiteral("Сохранить результаты работы"));
    saveResultsAction->setEnabled(false);
    loadResultsAction = fileMenu->addAction(QStringLiteral("Загрузить результы работы"));
    fileMenu->addSeparator();
    restoreFileAction = fileMenu->addAction(QStringLiteral("Восстановить файл"));
    restoreFileAction->setEnabled(false);
    fileMenu->addSeparator();
    recentFilesMenu = fileMenu->addMenu(QStringLiteral("Недавние файлы"));
    fileMenu->addSeparator();
    // No shortcut: Ctrl+Q is the number base.
    exitAction = fileMenu->addAction(QStringLiteral("Выход"));
    analysersMenu = menuBar()->addMenu(QStringLiteral("Анализаторы"));
    patternsAction = analysersMenu->addAction(QStringLiteral("Поиск простых закономерностей"));
    patternsAction->setEnabled(false);
    frequencyAction = analysersMenu->addAction(QStringLiteral("Подсчёт количества байтов"));
    frequencyAction->setEnabled(false);
    huntMenu = menuBar()->addMenu(QStringLiteral("Поиск"));
    huntAction = huntMenu->addAction(QStringLiteral("Автоматический поиск…"));
    huntAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    huntAction->setEnabled(false);
    splitSectionAction = huntMenu->addAction(QStringLiteral("Разбить участок на части…"));
    splitSectionAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    splitSectionAction->setEnabled(false);
    huntMenu->addSeparator();
    undoMapAction = huntMenu->addAction(QStringLiteral("Отменить изменение карты"));
    undoMapAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoMapAction = huntMenu->addAction(QStringLiteral("Вернуть изменение карты"));
    redoMapAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    otherMenu = menuBar()->addMenu(QStringLiteral("Прочее"));
    numberBaseAction = otherMenu->addAction(QStringLiteral("Перевести адреса в 10-ную систему счисления"));
    numberBaseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    hintsAction = otherMenu->addAction(QStringLiteral("Включить всплывающие подсказки"));
    otherMenu->addSeparator();
    externalProgramAction = otherMenu->addAction(QStringLiteral("Внешняя программа…"));
    otherMenu->addSeparator();
    aboutAction = otherMenu->addAction(QStringLiteral("О программе"));
    setUpHunt();

    // --- Commands
    connect(openFileAction, &QAction::triggered, this, [this] { openFile(); });
    connect(undoMapAction, &QAction::triggered, this, [this] { undoMapChange(); });
    connect(redoMapAction, &QAction::triggered, this, [this] { redoMapChange(); });
    // Read afresh at each showing: another run of the program may have opened files since.
    connect(recentFilesMenu, &QMenu::aboutToShow, this, [this] { showRecentFiles(); });
    connect(saveResultsAction, &QAction::triggered, this, [this] { saveResults(); });
    connect(loadResultsAction, &QAction::triggered, this, [this] { loadResults(); });
    connect(restoreFileAction, &QAction::triggered, this, [this] { restoreFile(); });
    connect(patternsAction, &QAction::triggered, this, [this] { openPatternWindow(); });
    connect(frequencyAction, &QAction::triggered, this, [this] { openFrequencyWindow(); });
    connect(numberBaseAction, &QAction::triggered, this, [this] { switchNumberBase(); });
    connect(hintsAction, &QAction::triggered, this, [this] { switchHints(); });
    connect(aboutAction, &QAction::triggered, this, [this] { showAbout(); });
    connect(exitAction, &QAction::triggered, this, [this] { exitProgram(); });
    connect(externalProgramAction, &QAction::triggered, this, [this] { editExternalProgram(); });
    connect(splitSectionAction, &QAction::triggered, this, [this] { splitSection(); });
    connect(huntAction, &QAction::triggered, this, [this] { autoHunt(); });
    connect(corruptButton, &QPushButton::clicked, this, [this] { corruptRange(); });
    connect(nextRangeButton, &QPushButton::clicked, this, [this] { nextRange(); });
    connect(previousRangeButton, &QPushButton::clicked, this, [this] { previousRange(); });
    // Enter in a range field runs the cycle, once there is a file to corrupt.
    for (HexEdit* field : {rangeFirst, rangeLast, advanceLength, interval}) {
        connect(field, &HexEdit::keyTyped, this, [this](QChar ch) {
            if (ch == QLatin1Char('\r') && session_.study().IsOpen()) corruptRange();
        });
    }
    connect(interval, &HexEdit::changed, this, [this] { showIntervalLabel(); });
    cycleControls_ = new CycleControls(session_,
                                       {.rangeFirst = rangeFirst,
                                        .rangeLast = rangeLast,
                                        .intervalCheck = intervalCheck,
                                        .interval = interval,
                                        .restoreCheck = restoreCheck,
                                        .autoAdvanceCheck = autoAdvanceCheck,
                                        .rangeFilter = rangeFilter,
                                        .allBytesFilter = allBytesFilter,
                                        .singleValueFilter = singleValueFilter,
                                        .filterLow = filterLow,
                                        .filterHigh = filterHigh,
                                        .filterValue = filterValue,
                                        .increaseRule = increaseRule,
                                        .decreaseRule = decreaseRule,
                                        .constantRule = constantRule,
                                        .sequenceRule = sequenceRule,
                                        .randomRule = randomRule,
                                        .amount = amount,
                                        .constantValue = constantValue,
                                        .sequenceStart = sequenceStart,
                                        .sequenceEnd = sequenceEnd},
                                       this);
    // Any edit of the range by hand ends a walk through a split section.
    for (HexEdit* field : {rangeFirst, rangeLast}) {
        connect(field, &HexEdit::keyTyped, this, [this](QChar ch) {
            if (ch != QLatin1Char('\r')) pieceLimit_.reset();
        });
        connect(field, &QLineEdit::textEdited, this, [this] { pieceLimit_.reset(); });
    }

    // --- The session's news
    connect(&session_, &Session::fileOpened, this, [this] { showOpenedFile(); });
    // The lower line of the sample shows the disk.
    connect(&session_, &Session::fileBytesChanged, this, [this] { showCurrentSectionSample(); });
    connect(&session_, &Session::recentFilesChanged, this, [this] { showRecentFiles(); });
    connect(&session_, &Session::mapChanged, this, [this](MapChange why, const MapSplice& change) {
        mapViews->LayoutSectionMap(change);
        // An undo or a redo is a command of its own: it shows where it took the map.
        if (why == MapChange::Undone || why == MapChange::Redone) {
            mapViews->ScrollToCurrentSection();
            showCurrentSectionSample();
        }
    });
    connect(&session_, &Session::mapHistoryChanged, this, [this] { showMapHistory(); });
    // Told once the command that made the change has ended.
    connect(
        &session_, &Session::mapHistoryChanged, this, [this] { reportKeptMapFailure(); },
        Qt::QueuedConnection);
    connect(&session_, &Session::currentSectionChanged, this, [this] {
        mapViews->RepaintSectionMap();
        showCurrentSectionSample();
    });
    // After each answer the current section comes into view, whether the map changed or not.
    connect(&session_, &Session::verdictGiven, this, [this] { mapViews->ScrollToCurrentSection(); });
    connect(&session_, &Session::numberBaseChanged, this, [this] { showNumberBase(); });
    connect(mapViews, &SectionMapViews::ListSectionPressed, this, [this](int k) { selectSection(k, false); });
    connect(mapViews, &SectionMapViews::BarSectionPressed, this, [this](int k) { selectSection(k, true); });

    setUpWindow();
    showMapHistory();
    showRecentFiles();
}

MainWindow::~MainWindow() {
    // The controls go first: some of them use buttonStyle_, a member.
    delete client;
}

void MainWindow::setUpWindow() {
    // Only the height may change: the menu bar sits above the client area.
    client->setFixedWidth(kClientWidth);
    client->setMinimumHeight(kClientHeight);
    const int above = menuBar()->sizeHint().height();
    setFixedWidth(kClientWidth);
    setMinimumHeight(kClientHeight + above);
    resize(kClientWidth, kClientHeight + above);
    PlaceAtDesignPosition(this, {304, 23});
    KeepModalWindowsInReach(this);
    client->installEventFilter(this);
    fitToHeight();
    // Hints start switched off for the whole application.
    hintsOn_ = false;
    qApp->installEventFilter(this);
}

void MainWindow::fitToHeight() {
    const int h = client->height() - 5;
    mapViews->ListPanel()->resize(mapViews->ListPanel()->width(), h);
    mapViews->BarPanel()->resize(mapViews->BarPanel()->width(), h);
    mapViews->LayoutSectionMap();
}

void MainWindow::paintSampleTicks() {
    QPainter p(client);
    PaintSampleTicks(p, codeSample->geometry().topLeft() + QPoint(41, 29), 3, 4, 4);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Not taken as an override, the key reaches the menu's shortcut; the key
    // press itself never reaches the field.
    if (isMapHistoryKey(watched, event)) return true;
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
    if (watched == client) {
        if (event->type() == QEvent::Paint)
            paintSampleTicks();
        else if (event->type() == QEvent::Resize)
            fitToHeight();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (holdCloseForHunt(event)) return;
    if (askBeforeClosing())
        event->accept();
    else
        event->ignore();
}

bool MainWindow::askBeforeClosing() {
    bool allow = false;
    const bool ok = RunCommand(boxes_, [&] {
        if (!WithBusyCursor([this] { return session_.isFileChanged(); })) {
            allow = true;
            return;
        }
        switch (
            boxes_.Confirm(QStringLiteral("При проверке в файле на диске обнаружены изменения. Хотите, "
                                          "чтобы программа перед закрытием восстановила его?"))) {
            case BoxAnswer::Yes:
                reportLabel->setText(restoreWholeFile());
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
        if (allow) session_.keepFileAsItIs();
    });
    return ok && allow;
}

QString MainWindow::restoreWholeFile() {
    return DisplayText(
        QString::fromStdString(WithBusyCursor([this] { return session_.restoreWholeFile(); })));
}

bool MainWindow::settleChangedFile() {
    if (!WithBusyCursor([this] { return session_.isFileChanged(); })) return true;
    const BoxAnswer answer = boxes_.Confirm(
        QStringLiteral("В загруженном сейчас файле программа обнаружила изменения. Хотите ли Вы, чтобы "
                       "перед загрузкой нового файла прежний был восстановлен?"));
    // Should the choice below be cancelled, the old file stays open.
    if (answer == BoxAnswer::Yes) {
        reportLabel->setText(restoreWholeFile());
        return true;
    }
    return answer == BoxAnswer::No;
}

void MainWindow::openFile() {
    RunCommand(boxes_, [this] {
        if (!settleChangedFile()) return;
        const StudyFile& study = session_.study();
        // The dialog is shared with the results load and the program chooser.
        OpenDialogState& openDialog = dialogs_.openState;
        openDialog.Title = QStringLiteral("Выберите файл для исследования");
        openDialog.Filter = QStringLiteral(
            "Все файлы|*.*|NES (*.nes)|*.nes|GameBoy (*.gb, *.gbc)|*.gb; *.gbc|SNES (*.smc, *.fig)|*.smc; "
            "*.fig|Sega Genesis (*.smd, *.bin)|*.smd; *.bin|GBA (*.gba)|*.gba");
        openDialog.FilterIndex = 1;
        openDialog.ProgramFilterIndex = 0;
        if (!study.StudyFileName.empty()) openDialog.FileName = DecodedPath(study.StudyFileName);
        const std::optional<QString> chosen = dialogs_.ExecuteOpen(openDialog);
        if (!chosen) return;
        openStudyPath(*chosen);
    });
}

void MainWindow::openStudyPath(const QString& fileName) {
    RunCommand(boxes_, [this, &fileName] {
        const std::string path = EncodedPath(fileName);
        // A range a killed run left corrupted is put back before the file is
        // read, or it would count as the file's original content; until the
        // user has answered, the file is not opened at all.
        const std::string canonical = CanonicalPath(path);
        if (!session_.recoverInterruptedCycles(RecoveryQuestions(boxes_, session_.showHex()), &canonical))
            return;
        const OpenResult result = WithBusyCursor([&] { return session_.openStudyFile(path); });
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
        // The first range: one step from the file's start.
        session_.setRange(0, advanceLength->Value());
        offerKeptMap();
    });
}

// The session has opened a file and started its map afresh (the views have followed).
void MainWindow::showOpenedFile() {
    const StudyFile& study = session_.study();
    const bool firstOpen = !openedBefore_;
    openedBefore_ = true;

    const QString name = DecodedPath(FileNamePart(study.StudyFileName));
    setWindowTitle(QStringLiteral("Тарвис   -   [ . . \\ ") + name + QStringLiteral(" ]"));

    codeSample->setPlainText(DisplayText(QString::fromStdString(CodeSample(study, 0, 12, 12))));

    const std::int32_t last = session_.lastIndex();
    advanceLength->SetValueMax(last);
    if (firstOpen) advanceLength->SetValue(4096);

    for (QWidget* w : std::initializer_list<QWidget*>{previousRangeButton, nextRangeButton, corruptButton})
        w->setEnabled(true);
    for (QAction* a : {saveResultsAction, restoreFileAction, patternsAction, frequencyAction,
                       splitSectionAction, huntAction})
        a->setEnabled(true);
    pieceLimit_.reset();  // a walk belongs to the file it was split in
}

void MainWindow::recoverOrphans() {
    RunCommand(boxes_,
               [this] { session_.recoverInterruptedCycles(RecoveryQuestions(boxes_, session_.showHex())); });
}

void MainWindow::restoreUnrestoredRanges() {
    try {
        session_.restoreUnrestoredRanges();
    } catch (const std::exception&) {
        // The ranges left keep their records: the next start asks about them.
    }
}

void MainWindow::endInOrderOn(TerminationSignals& termination) {
    connect(&termination, &TerminationSignals::received, this, [this] {
        // A hunt ends its running cycle first, and the program with it.
        if (hunting()) {
            exitAfterHunt_ = true;
            stopHunt();
            return;
        }
        restoreUnrestoredRanges();
        QCoreApplication::exit(0);
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { restoreUnrestoredRanges(); });
}

void MainWindow::RunWriteCommand(const std::function<void()>& command) {
    std::optional<std::string> changed;
    RunCommand(boxes_, [&] {
        try {
            command();
        } catch (const FileChangedElsewhere& e) {
            changed = e.Path();
        }
    });
    if (!changed) return;
    const QString path = DecodedPath(*changed);
    const BoxAnswer answer = boxes_.Confirm(
        QStringLiteral("Файл \r'") + path +
        QStringLiteral("'\rзаменён или изменён другой программой после загрузки. Ничего не записано. "
                       "Загрузить файл заново?"));
    if (answer != BoxAnswer::Yes) return;
    // What the program itself changed goes back first, or it would count as
    // the file's original content.
    if (!RunCommand(boxes_, [this] { WithBusyCursor([this] { session_.putBackOwnBytes(); }); })) return;
    openStudyPath(path);
}

void MainWindow::restoreFile() {
    RunWriteCommand([this] {
        if (!session_.study().IsOpen()) return;
        if (WithBusyCursor([this] { return session_.isFileChanged(); })) {
            reportLabel->setText(restoreWholeFile());
        } else {
            boxes_.Information(
                QStringLiteral("Предварительная проверка показала, что изменения в файле "
                               "отсутствуют. Процесс восстановления лишён смысла."));
        }
    });
}

void MainWindow::showIntervalLabel() {
    RunCommand(boxes_,
               [this] { intervalLabel->setText(QString::fromStdString(IntervalLabel(interval->Value()))); });
}

void MainWindow::switchNumberBase() {
    RunCommand(boxes_, [this] { session_.switchNumberBase(); });
}

// Every index this window shows, in the session's number base.
void MainWindow::showNumberBase() {
    const bool hex = session_.showHex();
    for (HexEdit* f : {rangeFirst, rangeLast, advanceLength}) f->SetShowHex(hex);
    ShowIndexUnit(rangeFirstUnit, hex, QStringLiteral("   по"));
    ShowIndexUnit(rangeLastUnit, hex);
    ShowIndexUnit(advanceLengthUnit, hex, QStringLiteral("  байт"));
    numberBaseAction->setText(hex ? QStringLiteral("Перевести адреса в 10-ную систему счисления")
                                  : QStringLiteral("Перевести адреса в 16-ную систему счисления"));
    mapViews->SetShowHex(hex);
}

void MainWindow::switchHints() {
    RunCommand(boxes_, [this] {
        if (hintsOn_) {
            hintsAction->setText(QStringLiteral("Включить всплывающие подсказки"));
            hintsOn_ = false;
            QToolTip::hideText();
        } else {
            hintsAction->setText(QStringLiteral("Отключить всплывающие подсказки"));
            hintsOn_ = true;
        }
    });
}

void MainWindow::showAbout() {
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

void MainWindow::openPatternWindow() {
    RunCommand(boxes_, [this] {
        if (session_.study().Length() < 16) {
            boxes_.Information(QStringLiteral(
                "Данная подпрограмма находит в изучаемом файле простейшие закономерности длиной не менее 16 "
                "байтов. Поэтому применять её к файлам длиной менее 16 символов бессмысленно."));
            return;
        }
        if (!links_.showPatterns) return;
        links_.showPatterns();
        // The analyser may have laid its map over ours; the views followed at once.
        showCurrentSectionSample();
        mapViews->ScrollToCurrentSection();
    });
}

void MainWindow::openFrequencyWindow() {
    RunCommand(boxes_, [this] {
        if (!links_.showFrequency) return;
        // The window starts from the range as the fields hold it now.
        cycleControls_->settle();
        links_.showFrequency();
    });
}

void MainWindow::selectSection(std::int32_t k, bool onBar) {
    RunCommand(boxes_, [this, k, onBar] {
        const SectionMap& map = session_.map();
        if (map.IsEmpty() || k < 0 || k >= map.SectionCount()) return;
        if (k == map.CurrentSection) {
            pieceLimit_.reset();
            session_.setRange(map.SectionStart(k), map.SectionStart(k + 1) - 1);
        } else {
            session_.setCurrentSection(k);
        }
        if (onBar) mapViews->ScrollToCurrentSection();
    });
}

void MainWindow::showCurrentSectionSample() {
    const SectionMap& map = session_.map();
    if (!session_.study().IsOpen() || map.IsEmpty()) return;
    const std::int32_t k = map.CurrentSection;
    codeSample->setPlainText(DisplayText(
        QString::fromStdString(CodeSample(session_.study(), map.SectionStart(k), map.SectionLength(k), 12))));
}

// Closes the window as its close box does, the question included.
void MainWindow::exitProgram() {
    close();
}

void MainWindow::editExternalProgram() {
    if (links_.editProgram) links_.editProgram();
}

}  // namespace tarvis::ui
