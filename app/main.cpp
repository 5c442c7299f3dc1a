// lib
#include "analysers/frequency_table.h"
#include "app/command_line.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "session/settings_file.h"
#include "session/termination_signals.h"
#include "ui/views/widget_helpers.h"
#include "ui/platform/file_dialogs.h"
#include "ui/windows/frequency_window.h"
#include "ui/windows/main_window.h"
#include "ui/platform/message_boxes.h"
#include "ui/windows/pattern_window.h"
#include "ui/platform/program_launcher.h"
#include "ui/windows/question_dialog.h"
#include "ui/views/hex_edit.h"
#include "ui/platform/toolkit_translation.h"
// Qt
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStringList>
#include <QTimer>
// Std

int main(int argc, char* argv[]) {
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) rawArguments << QFile::decodeName(argv[i]);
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

    // State global for the run, owned here and handed to the windows.
    tarvis::StudyFile study;
    tarvis::SectionMap map;
    tarvis::ui::QtMessageBoxes boxes;
    tarvis::ui::QtFileDialogs dialogs;
    tarvis::ui::QtProgramLauncher launcher;
    tarvis::FrequencyAnalysis frequency;

    // The four windows, created in this order and kept for the whole run.
    tarvis::ui::MainWindow mainWindow(study, map, boxes, dialogs);
    tarvis::ui::QuestionDialog questionDialog(study, mainWindow.openDialog, dialogs, boxes, launcher,
                                              &mainWindow);
    tarvis::ui::PatternWindow patternWindow(study, map, mainWindow, boxes, &mainWindow);
    tarvis::ui::FrequencyWindow frequencyWindow(frequency, study, mainWindow, boxes, &mainWindow);
    mainWindow.questionDialog = &questionDialog;
    // The program and how it is started, as the last run left them.
    tarvis::ui::RememberProgramSettings(questionDialog, tarvis::SettingsFilePath(), boxes);
    mainWindow.patternWindow = &patternWindow;
    mainWindow.frequencyWindow = &frequencyWindow;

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
