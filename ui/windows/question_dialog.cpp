#include "ui/windows/question_dialog.h"

// lib
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "ui/platform/display_text.h"
#include "ui/views/widget_helpers.h"
#include "ui/views/color_button.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/file_dialogs.h"
#include "ui/platform/message_boxes.h"
#include "ui/platform/program_launcher.h"
#include "ui/platform/window_activation.h"
#include "ui/platform/window_placement.h"
// Qt
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

namespace tarvis::ui {

namespace {

const QString kVerdictHint =
    QStringLiteral("Соотвествующий участок на диаграммах будет помечен таким цветом");

QLabel* MakeFixedLabel(QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

TForm2::TForm2(StudyFile& study, OpenDialogState& openDialog, FileDialogs& dialogs, MessageBoxes& boxes,
               ProgramLauncher& launcher, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      study_(study),
      openDialog_(openDialog),
      dialogs_(dialogs),
      boxes_(boxes),
      launcher_(launcher) {
    setWindowTitle(QStringLiteral("Введите информацию о работе изменённого файла"));
    setFont(WindowFont());
    setFixedSize(585, 417);
    PlaceAtDesignPosition(this, {310, 100});
    // Its title bar offers no minimise button; where a window manager
    // minimises it all the same, it would take the main window along.
    RefuseMinimising(this);
    BuildControls();
    RunCommand(boxes_, [this] { FormCreate(); });
    new ActivationRule(this, [this] { RunCommand(boxes_, [this] { FormActivate(); }); });
}

TForm2::~TForm2() = default;

void TForm2::ShowSample(const std::string& codeSample, const std::string& reminder) {
    Memo2->setPlainText(DisplayText(QString::fromStdString(codeSample)));
    lb4->setText(QString::fromStdString(reminder));
}

void TForm2::BuildControls() {
    // Created in tab order, so the focus chain and the first focus follow it.
    GroupBox1 = new QGroupBox(QStringLiteral("Как ведёт себя файл?"), this);
    GroupBox1->setGeometry(8, 8, 345, 193);

    struct VerdictButton {
        TColorButton* TForm2::*member;
        int code;
        QRect geometry;
        const char* caption;
        void (TForm2::*handler)();
    };
    const VerdictButton buttons[] = {
        {&TForm2::ColorButton1, 1, {8, 16, 177, 33}, "Искомые данные исказились", &TForm2::ColorButton1Click},
        {&TForm2::ColorButton2,
         2,
         {8, 56, 177, 33},
         "Искомые данные не проявились",
         &TForm2::ColorButton2Click},
        {&TForm2::ColorButton3, 3, {8, 96, 177, 33}, "Работа файла парализована", &TForm2::ColorButton3Click},
        {&TForm2::ColorButton0, 0, {8, 152, 177, 33}, "Не вносить изменений", &TForm2::ColorButton0Click},
        {&TForm2::ColorButton5, 5, {192, 16, 145, 33}, "Дополнительный цвет #1", &TForm2::ColorButton5Click},
        {&TForm2::ColorButton6, 6, {192, 56, 145, 33}, "Дополнительный цвет #2", &TForm2::ColorButton6Click},
        {&TForm2::ColorButton7, 7, {196, 96, 145, 33}, "Дополнительный цвет #3", &TForm2::ColorButton7Click},
        {&TForm2::ColorButton4, 4, {192, 152, 145, 33}, "Затрудняюсь сказать", &TForm2::ColorButton4Click},
    };
    QWidget* previous = nullptr;
    for (const VerdictButton& s : buttons) {
        auto* button = new TColorButton(QString::fromUtf8(s.caption), GroupBox1);
        button->setGeometry(s.geometry);
        button->SetColor(SectionColors[static_cast<std::size_t>(s.code)]);
        // No button is the dialog's default; a focused one still answers
        // Enter, as a push button does.
        button->setAutoDefault(true);
        button->setToolTip(s.code == 0 ? QStringLiteral("Никаких изменений на диаграммах не произойдёт")
                                       : kVerdictHint);
        const auto handler = s.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        this->*s.member = button;
        if (previous) setTabOrder(previous, button);
        previous = button;
    }

    cbAutoEmul =
        new WrappingCheckBox(QStringLiteral("Автозапуск внешней программы при появлении данного окна"), this);
    cbAutoEmul->setGeometry(376, 172, 201, 33);
    cbAutoEmul->setChecked(true);
    cbAutoEmul->setFocusPolicy(Qt::ClickFocus);  // reached by click, never by Tab
    cbAutoEmul->setToolTip(QStringLiteral(
        "При появлении данной формы автоматически произойдёт действие, аналогичное щелчку пользователя по "
        "вышерасположенной кнопке"));
    setTabOrder(previous, cbAutoEmul);

    // The text starts 3 pixels in, so that the ruler's ticks at 41 + 84k
    // stand under every fourth separator of the sample.
    Memo2 = MakeCodeMemo(this, 3, 0, ColorFromBgr(0x00CF0000));
    Memo2->setGeometry(20, 349, 545, 28);
    Memo2->setFocusPolicy(Qt::ClickFocus);
    Memo2->setToolTip(QStringLiteral(
        "Показывает код начала изменённого участка. Верхняя строка - при загрузке файла в программу (т.е. до "
        "запоганивания), нижняя строка - в текущий момент (т.е. после запоганивания)"));
    setTabOrder(cbAutoEmul, Memo2);

    btnSelectionEmul = new QPushButton(QStringLiteral("Определить внешнюю программу"), this);
    btnSelectionEmul->setGeometry(368, 60, 209, 25);
    btnSelectionEmul->setAutoDefault(true);
    btnSelectionEmul->setToolTip(QStringLiteral(
        "Позволяет определить внешнюю программу (к примеру, эмулятор), через который будет запущен "
        "исследуемый файл при щелчке на нижерасположенной кнопке"));
    connect(btnSelectionEmul, &QPushButton::clicked, this, [this] { btnSelectionEmulClick(); });
    setTabOrder(Memo2, btnSelectionEmul);

    btnEmul = new QPushButton(QStringLiteral("Запустить через внешнюю программу"), this);
    btnEmul->setGeometry(368, 92, 209, 73);
    btnEmul->setAutoDefault(true);
    btnEmul->setEnabled(false);
    btnEmul->setToolTip(
        QStringLiteral("Запускает исследуемый файл через внешнюю программу (к примеру, эмулятор)"));
    connect(btnEmul, &QPushButton::clicked, this, [this] { btnEmulClick(); });
    setTabOrder(btnSelectionEmul, btnEmul);

    lb1 = MakeLabel(this, QStringLiteral("Исследуемый файл :"), 8, 216);
    lbFile = MakeFixedLabel(this, {8, 228, 569, 33});
    lbFile->setToolTip(QStringLiteral("Название и расположение исследуемого сейчас файла"));
    lb2 = MakeLabel(this, QStringLiteral("Используемая внешняя программа :"), 8, 260);
    lbEmul = MakeFixedLabel(this, {8, 272, 569, 33});
    lbEmul->setText(QStringLiteral("--- не определена ---"));
    lbEmul->setToolTip(QStringLiteral("Название и расположение внешней программы"));
    lb3 = MakeFixedLabel(this, {20, 320, 529, 25});

    PaintBox1 = new QWidget(this);
    PaintBox1->setGeometry(61, 378, 421, 10);
    PaintBox1->installEventFilter(this);

    lb4 = MakeFixedLabel(this, {20, 384, 553, 25});
    SetPaletteColor(lb4, QPalette::WindowText, ColorFromBgr(0x00808080));
}

TColorButton* TForm2::ColorButton(int code) const {
    switch (code) {
        case 0:
            return ColorButton0;
        case 1:
            return ColorButton1;
        case 2:
            return ColorButton2;
        case 3:
            return ColorButton3;
        case 4:
            return ColorButton4;
        case 5:
            return ColorButton5;
        case 6:
            return ColorButton6;
        case 7:
            return ColorButton7;
        default:
            return nullptr;
    }
}

void TForm2::FormCreate() {
    lb3->setText(DisplayText(QStringLiteral(
        "32 первых байта изменённого участка (+ 2 предшествующих).\rВерхняя строка - в изначальном файле, "
        "нижняя строка - по состоянию на данный момент.")));
    PaintBox1Pen = QPen(ColorFromBgr(0x00808080), 0);
}

void TForm2::PaintBox1Paint(QPainter& canvas) {
    canvas.setPen(PaintBox1Pen);
    // Long ticks cover rows 0..9, short ones rows 0..3.
    for (int x : {0, 168, 336}) canvas.drawLine(x, 0, x, 9);
    for (int x : {84, 252, 420}) canvas.drawLine(x, 0, x, 3);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintBox1 && event->type() == QEvent::Paint) {
        QPainter canvas(PaintBox1);
        RunCommand(boxes_, [&] { PaintBox1Paint(canvas); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Without a cancel button Escape closes nothing: the dialog ends with a verdict
// button, so a stray key cannot skip the question.
void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        verdict_ = 0;
        suppressAutoLaunch_ = false;
    }
    QDialog::showEvent(event);
}

// Whatever ends the showing, it returns the verdict, set as the dialog
// hides: accept() would otherwise pass for code 1, and hide() bypasses done().
void TForm2::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) setResult(verdict_);
    QDialog::hideEvent(event);
}

void TForm2::FormActivate() {
    if (cbAutoEmul->isChecked() && btnEmul->isEnabled() && !suppressAutoLaunch_) Launch();
}

void TForm2::btnEmulClick() {
    RunCommand(boxes_, [this] { Launch(); });
}

void TForm2::Launch() {
    const QString studyPath = QFile::decodeName(QByteArray::fromStdString(study_.StudyFileName));
    if (launcher_.Launch(ExternalProgram, {studyPath})) return;
    // Closing the error box activates the dialog again; were the automatic
    // launch to run then, a program that cannot start would bring the box
    // back for ever. So after a failed launch, by hand or automatic, the
    // automatic one rests until the dialog is shown anew; the button, the
    // chooser and the verdict buttons stay usable.
    suppressAutoLaunch_ = true;
    boxes_.Error(QStringLiteral("Ошибка при запуске внешней программы"));
}

void TForm2::btnSelectionEmulClick() {
    RunCommand(boxes_, [this] {
        openDialog_.Title = QStringLiteral("Определите программу для запуска файла");
        openDialog_.Filter = QStringLiteral("Все файлы|*.*|Исполняемые файлы (*.exe)|*.exe");
        openDialog_.FilterIndex = 2;
        // Programs here carry the execute bit rather than a name ending.
        openDialog_.ProgramFilterIndex = 2;
        if (!ExternalProgram.isEmpty()) openDialog_.FileName = ExternalProgram;
        const std::optional<QString> chosen = dialogs_.ExecuteOpen(openDialog_);
        // The dialog is shared with the other open commands, which know
        // nothing of programs.
        openDialog_.ProgramFilterIndex = 0;
        if (!chosen) return;
        ExternalProgram = *chosen;
        lbEmul->setText(ExternalProgram);
        btnEmul->setEnabled(true);
    });
}

void TForm2::SetVerdictAndClose(std::uint8_t code) {
    RunCommand(boxes_, [this, code] {
        verdict_ = code;
        close();
    });
}

void TForm2::ColorButton0Click() {
    RunCommand(boxes_, [this] { close(); });
}
void TForm2::ColorButton1Click() {
    SetVerdictAndClose(1);
}
void TForm2::ColorButton2Click() {
    SetVerdictAndClose(2);
}
void TForm2::ColorButton3Click() {
    SetVerdictAndClose(3);
}
void TForm2::ColorButton4Click() {
    SetVerdictAndClose(4);
}
void TForm2::ColorButton5Click() {
    SetVerdictAndClose(5);
}
void TForm2::ColorButton6Click() {
    SetVerdictAndClose(6);
}
void TForm2::ColorButton7Click() {
    SetVerdictAndClose(7);
}

}  // namespace tarvis::ui
