#include "ui/windows/question_dialog.h"

// lib
#include "sectionmap/section_map.h"
#include "session/path_text.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/display_text.h"
#include "ui/platform/message_boxes.h"
#include "ui/platform/program_chooser.h"
#include "ui/platform/program_launcher.h"
#include "ui/platform/window_activation.h"
#include "ui/platform/window_placement.h"
#include "ui/views/color_button.h"
#include "ui/views/widget_helpers.h"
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

QuestionDialog::QuestionDialog(Session& session, FileDialogs& dialogs, MessageBoxes& boxes,
                               ProgramLauncher& launcher, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session),
      dialogs_(dialogs),
      boxes_(boxes),
      launcher_(launcher) {
    setWindowTitle(QStringLiteral("Введите информацию о работе изменённого файла"));
    setFont(WindowFont());
    setFixedSize(585, 417);
    PlaceAtDesignPosition(this, {310, 100});
    // Being modal, it offers no minimise button and comes back if minimised
    // all the same: the program-wide watcher of modal windows sees to that.
    buildControls();
    showStudyFile();
    showProgram();
    connect(&session_, &Session::fileOpened, this, [this] { showStudyFile(); });
    connect(&session_, &Session::externalProgramChanged, this, [this] { showProgram(); });
    RunCommand(boxes_, [this] { setUpWindow(); });
    new ActivationRule(this, [this] { RunCommand(boxes_, [this] { launchOnActivation(); }); });
}

QuestionDialog::~QuestionDialog() = default;

std::uint8_t QuestionDialog::ask(const VerdictQuestion& question) {
    showSample(question.codeSample, question.reminder);
    return static_cast<std::uint8_t>(exec());
}

void QuestionDialog::showStudyFile() {
    studyFileLabel->setText(DecodedPath(session_.study().StudyFileName));
}

void QuestionDialog::showProgram() {
    const ExternalProgramSettings& program = session_.externalProgram();
    programLabel->setText(ProgramLabelText(program));
    launchButton->setEnabled(!program.path.isEmpty());
    autoLaunchCheck->setChecked(program.autoLaunch);
}

void QuestionDialog::editProgram(const std::function<void(ExternalProgramSettings&)>& edit) {
    ExternalProgramSettings s = session_.externalProgram();
    edit(s);
    session_.setExternalProgram(s);
}

void QuestionDialog::showSample(const std::string& sample, const std::string& reminder) {
    codeSample->setPlainText(DisplayText(QString::fromStdString(sample)));
    reminderLabel->setText(QString::fromStdString(reminder));
}

void QuestionDialog::buildControls() {
    // Created in tab order, so the focus chain and the first focus follow it.
    verdictGroup = new QGroupBox(QStringLiteral("Как ведёт себя файл?"), this);
    verdictGroup->setGeometry(8, 8, 345, 193);

    struct VerdictButton {
        ColorButton* QuestionDialog::*member;
        int code;
        QRect geometry;
    };
    const VerdictButton buttons[] = {
        {&QuestionDialog::distortedButton, 1, {8, 16, 177, 33}},
        {&QuestionDialog::missingButton, 2, {8, 56, 177, 33}},
        {&QuestionDialog::paralysedButton, 3, {8, 96, 177, 33}},
        {&QuestionDialog::keepMapButton, 0, {8, 152, 177, 33}},
        {&QuestionDialog::extraColour1Button, 5, {192, 16, 145, 33}},
        {&QuestionDialog::extraColour2Button, 6, {192, 56, 145, 33}},
        {&QuestionDialog::extraColour3Button, 7, {196, 96, 145, 33}},
        {&QuestionDialog::unsureButton, 4, {192, 152, 145, 33}},
    };
    QWidget* previous = nullptr;
    for (const VerdictButton& s : buttons) {
        const auto code = static_cast<std::size_t>(s.code);
        auto* button = new ColorButton(QString::fromUtf8(VerdictCaptions[code]), verdictGroup);
        button->setGeometry(s.geometry);
        button->SetColor(SectionColors[code]);
        // No button is the dialog's default; a focused one still answers
        // Enter, as a push button does.
        button->setAutoDefault(true);
        button->setToolTip(s.code == 0 ? QStringLiteral("Никаких изменений на диаграммах не произойдёт")
                                       : kVerdictHint);
        connect(button, &QPushButton::clicked, this,
                [this, code] { chooseVerdict(static_cast<std::uint8_t>(code)); });
        this->*s.member = button;
        verdictButtons_[code] = button;
        if (previous) setTabOrder(previous, button);
        previous = button;
    }

    autoLaunchCheck =
        new WrappingCheckBox(QStringLiteral("Автозапуск внешней программы при появлении данного окна"), this);
    autoLaunchCheck->setGeometry(376, 172, 201, 33);
    autoLaunchCheck->setChecked(true);
    autoLaunchCheck->setFocusPolicy(Qt::ClickFocus);  // reached by click, never by Tab
    connect(autoLaunchCheck, &QCheckBox::toggled, this,
            [this](bool on) { editProgram([on](ExternalProgramSettings& s) { s.autoLaunch = on; }); });
    autoLaunchCheck->setToolTip(QStringLiteral(
        "При появлении данной формы автоматически произойдёт действие, аналогичное щелчку пользователя по "
        "вышерасположенной кнопке"));
    setTabOrder(previous, autoLaunchCheck);

    // The text starts 3 pixels in, so that the ruler's ticks at 41 + 84k
    // stand under every fourth separator of the sample.
    codeSample = MakeCodeMemo(this, 3, 0, ColorFromBgr(0x00CF0000));
    codeSample->setGeometry(20, 349, 545, 28);
    codeSample->setFocusPolicy(Qt::ClickFocus);
    codeSample->setToolTip(QStringLiteral(
        "Показывает код начала изменённого участка. Верхняя строка - при загрузке файла в программу (т.е. до "
        "запоганивания), нижняя строка - в текущий момент (т.е. после запоганивания)"));
    setTabOrder(autoLaunchCheck, codeSample);

    chooseProgramButton = new QPushButton(QStringLiteral("Определить внешнюю программу"), this);
    chooseProgramButton->setGeometry(368, 60, 209, 25);
    chooseProgramButton->setAutoDefault(true);
    chooseProgramButton->setToolTip(QStringLiteral(
        "Позволяет определить внешнюю программу (к примеру, эмулятор), через который будет запущен "
        "исследуемый файл при щелчке на нижерасположенной кнопке"));
    connect(chooseProgramButton, &QPushButton::clicked, this, [this] { chooseProgram(); });
    setTabOrder(codeSample, chooseProgramButton);

    launchButton = new QPushButton(QStringLiteral("Запустить через внешнюю программу"), this);
    launchButton->setGeometry(368, 92, 209, 73);
    launchButton->setAutoDefault(true);
    launchButton->setEnabled(false);
    launchButton->setToolTip(
        QStringLiteral("Запускает исследуемый файл через внешнюю программу (к примеру, эмулятор)"));
    connect(launchButton, &QPushButton::clicked, this, [this] { launchProgram(); });
    setTabOrder(chooseProgramButton, launchButton);

    studyFileCaption = MakeLabel(this, QStringLiteral("Исследуемый файл :"), 8, 216);
    studyFileLabel = MakeFixedLabel(this, {8, 228, 569, 33});
    studyFileLabel->setToolTip(QStringLiteral("Название и расположение исследуемого сейчас файла"));
    programCaption = MakeLabel(this, QStringLiteral("Используемая внешняя программа :"), 8, 260);
    programLabel = MakeFixedLabel(this, {8, 272, 569, 33});
    programLabel->setText(QStringLiteral("--- не определена ---"));
    programLabel->setToolTip(QStringLiteral("Название и расположение внешней программы"));
    sampleCaption = MakeFixedLabel(this, {20, 320, 529, 25});

    ruler = new QWidget(this);
    ruler->setGeometry(61, 378, 421, 10);
    ruler->installEventFilter(this);

    reminderLabel = MakeFixedLabel(this, {20, 384, 553, 25});
    SetPaletteColor(reminderLabel, QPalette::WindowText, ColorFromBgr(0x00808080));
}

ColorButton* QuestionDialog::verdictButton(int code) const {
    if (code < 0 || code >= static_cast<int>(verdictButtons_.size())) return nullptr;
    return verdictButtons_[static_cast<std::size_t>(code)];
}

void QuestionDialog::setUpWindow() {
    sampleCaption->setText(DisplayText(QStringLiteral(
        "32 первых байта изменённого участка (+ 2 предшествующих).\rВерхняя строка - в изначальном файле, "
        "нижняя строка - по состоянию на данный момент.")));
}

void QuestionDialog::paintRuler(QPainter& canvas) {
    PaintSampleTicks(canvas, QPoint(0, 0), 6, 10, 4);
}

bool QuestionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ruler && event->type() == QEvent::Paint) {
        QPainter canvas(ruler);
        RunCommand(boxes_, [&] { paintRuler(canvas); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Without a cancel button Escape closes nothing: the dialog ends with a verdict
// button, so a stray key cannot skip the question.
void QuestionDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QuestionDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        verdict_ = 0;
        suppressAutoLaunch_ = false;
    }
    QDialog::showEvent(event);
}

// Whatever ends the showing, it returns the verdict, set as the dialog
// hides: accept() would otherwise pass for code 1, and hide() bypasses done().
void QuestionDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        setResult(verdict_);
        // A program not yet started is no longer wanted.
        launcher_.CancelAfterEnding();
        // One emulator at a time, when asked: the verdict is given.
        if (session_.externalProgram().closeAfterVerdict) launcher_.EndStarted();
    }
    QDialog::hideEvent(event);
}

void QuestionDialog::launchOnActivation() {
    const ExternalProgramSettings& program = session_.externalProgram();
    if (program.autoLaunch && !program.path.isEmpty() && !suppressAutoLaunch_) launch();
}

void QuestionDialog::launchProgram() {
    RunCommand(boxes_, [this] { launch(); });
}

void QuestionDialog::launch() {
    if (launcher_.WaitsAfterEnding()) return;  // one is on its way already
    // Also a press of the button while the last one still runs; the new one
    // starts once the old one is gone, which takes at most the two seconds
    // after which it is killed.
    if (session_.externalProgram().closeAfterVerdict) {
        launcher_.EndStarted();
        launcher_.AfterEnding(this, [this] { RunCommand(boxes_, [this] { startProgram(); }); });
        return;
    }
    startProgram();
}

void QuestionDialog::startProgram() {
    const ExternalProgramSettings& program = session_.externalProgram();
    const QString studyPath = DecodedPath(session_.study().StudyFileName);
    const ProgramArguments args = ExpandProgramArguments(program.arguments, studyPath);
    QString reason = args.error;
    if (reason.isEmpty()) {
        reason = launcher_.Launch(program.path, args.arguments);
        if (reason.isEmpty()) return;
        reason = program.path + QStringLiteral(": ") + reason + QLatin1Char('.');
    }
    // Closing the error box activates the dialog again; were the automatic
    // launch to run then, a program that cannot start would bring the box
    // back for ever. So after a failed launch, by hand or automatic, the
    // automatic one rests until the dialog is shown anew; the button, the
    // chooser and the verdict buttons stay usable.
    suppressAutoLaunch_ = true;
    boxes_.Error(QStringLiteral("Ошибка при запуске внешней программы\r") + reason);
}

void QuestionDialog::chooseProgram() {
    RunCommand(boxes_, [this] {
        const std::optional<QString> chosen =
            ChooseProgramFile(dialogs_, boxes_, session_.externalProgram().path);
        if (chosen) editProgram([&](ExternalProgramSettings& s) { s.path = *chosen; });
    });
}

void QuestionDialog::chooseVerdict(std::uint8_t code) {
    RunCommand(boxes_, [this, code] {
        verdict_ = code;
        close();
    });
}

}  // namespace tarvis::ui
