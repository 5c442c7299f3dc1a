// lib
#include "app/command_line.h"
#include "app/hunt_command.h"
#include "session/frequency_analysis.h"
#include "session/pattern_analysis.h"
#include "session/session.h"
#include "session/settings_file.h"
#include "session/termination_signals.h"
#include "ui/platform/file_dialogs.h"
#include "ui/platform/message_boxes.h"
#include "ui/platform/program_launcher.h"
#include "ui/platform/program_picture.h"
#include "ui/platform/toolkit_translation.h"
#include "ui/views/picture_judge_setup.h"
#include "ui/views/widget_helpers.h"
#include "ui/windows/external_program_dialog.h"
#include "ui/windows/frequency_window.h"
#include "ui/windows/hunt_dialog.h"
#include "ui/windows/main_window.h"
#include "ui/windows/pattern_window.h"
#include "ui/windows/question_dialog.h"
// Qt
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStringList>
#include <QTimer>

int main(int argc, char* argv[]) {
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) rawArguments << QFile::decodeName(argv[i]);
    // A hunt from the command line needs no display and opens no window.
    if (tarvis::app::AsksForHunt(rawArguments)) {
        const auto command = tarvis::app::ParseHuntCommand(rawArguments);
        if (const int* status = std::get_if<int>(&command)) return *status;
        return tarvis::app::RunHuntCommand(argc, argv, std::get<tarvis::app::HuntCommand>(command));
    }
    if (const auto status = tarvis::app::AnswerWithoutDisplay(rawArguments)) return *status;

    QApplication app(argc, argv);
    // No display name: the platform would append it to every window caption.
    QApplication::setApplicationName(QStringLiteral("tarvis"));
    const tarvis::app::CommandLine commandLine = tarvis::app::ParseCommandLine(QApplication::arguments());
    if (commandLine.exitStatus) return *commandLine.exitStatus;
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvis"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tarvis")));  // the installed icon, if any
    tarvis::ui::InstallApplicationFont();
    tarvis::ui::InstallToolkitTranslation();

    // The run's state, and the desktop's seams, for the whole run.
    tarvis::Session session;
    tarvis::ui::QtMessageBoxes boxes;
    tarvis::ui::QtFileDialogs dialogs;
    tarvis::ui::ProcessGroupLauncher launcher;
    // The analysers' state and work, which their windows set up and draw.
    tarvis::PatternAnalysis patternAnalysis(session);
    tarvis::FrequencyAnalysis frequencyAnalysis(session);

    // The four windows, created in this order and kept for the whole run.
    tarvis::ui::MainWindow mainWindow(session, boxes, dialogs);
    tarvis::ui::QuestionDialog questionDialog(session, dialogs, boxes, launcher, &mainWindow);
    tarvis::ui::PatternWindow patternWindow(session, patternAnalysis, boxes, &mainWindow);
    tarvis::ui::FrequencyWindow frequencyWindow(session, frequencyAnalysis, boxes, &mainWindow);
    // The program and how it is started, as the last run left them.
    tarvis::ui::RememberProgramSettings(session, tarvis::SettingsFilePath(), boxes);
    // What the hunt dialog was set to last, for the next hunt of the run, and
    // the judge by picture with its baseline, kept between its showings.
    tarvis::ui::HuntDialogChoices huntChoices;
    const std::unique_ptr<tarvis::ui::ProgramPicturer> picturer = tarvis::ui::MakeProgramPicturer();
    tarvis::ui::PictureJudgeSetup pictureSetup(picturer.get());
    const auto pictureSeam = [&] {
        tarvis::ui::PictureJudgeSeam seam;
        seam.setup = &pictureSetup;
        seam.setTarget = [&](const QString& path) {
            pictureSetup.SetTarget(session.externalProgram(), path);
        };
        seam.unavailable = [&] { return pictureSetup.UnavailableReason(); };
        seam.notReady = [&] { return pictureSetup.NotReadyReason(); };
        seam.makeJudge = [&]() -> std::unique_ptr<tarvis::HuntJudge> { return pictureSetup.MakeJudge(); };
        return seam;
    };
    // The cycle asks through the question dialog; the menu opens the analysers
    // and the program's settings.
    mainWindow.link({
        [&questionDialog](const tarvis::VerdictQuestion& q) { return questionDialog.ask(q); },
        [&patternWindow] { patternWindow.exec(); },
        [&frequencyWindow] { frequencyWindow.exec(); },
        [&] { tarvis::ui::EditExternalProgram(session, dialogs, boxes, &mainWindow); },
        [&](const tarvis::HuntSettings& range) {
            return AskHunt(session, range, huntChoices, boxes, &mainWindow, pictureSeam());
        },
    });

    // A signal or the end of the desktop session puts the user's bytes back
    // before the program goes; the close question is for the user's own close.
    tarvis::TerminationSignals terminationSignals;
    mainWindow.endInOrderOn(terminationSignals);

    mainWindow.show();
    // Asked over the main window once it is up: first the ranges a killed run left
    // corrupted, then the file of the command line, opened as the open command
    // does after its dialog (refusal boxes included), its path made absolute as
    // the dialog gives it.
    const QString fileToOpen =
        commandLine.file.isEmpty() ? QString() : QFileInfo(commandLine.file).absoluteFilePath();
    QTimer::singleShot(0, &mainWindow, [&mainWindow, fileToOpen] {
        mainWindow.recoverOrphans();
        if (!fileToOpen.isEmpty()) mainWindow.openStudyPath(fileToOpen);
    });
    return QApplication::exec();
}
