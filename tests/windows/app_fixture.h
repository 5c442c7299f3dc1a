#pragma once
// The state and the windows the application creates at start, with the fakes
// of fakes.h at their seams, made afresh for each test. The main window is
// always there; the question dialog and the analyser windows only where a
// test adds them, so a test of the main window sees it as it is without them.

// lib
#include "sectionmap/kept_map.h"
#include "session/frequency_analysis.h"
#include "session/pattern_analysis.h"
#include "session/session.h"
#include "tests/support/fakes.h"
#include "ui/windows/frequency_window.h"
#include "ui/windows/main_window.h"
#include "ui/windows/pattern_window.h"
#include "ui/windows/question_dialog.h"
// Qt
#include <QByteArray>
#include <QFile>
#include <QString>
// Std
#include <filesystem>
#include <memory>

namespace tarvis::ui::testing {

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Writes the file afresh; false when it could not be written whole.
inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct App {
    Session session;
    // What the session holds, under short names.
    const StudyFile& study = session.study();
    const SectionMap& map = session.map();
    FakeMessageBoxes boxes;
    FakeFileDialogs dialogs;
    FakeLauncher launcher;
    PatternAnalysis patternAnalysis{session};
    FrequencyAnalysis frequencyAnalysis{session};
    MainWindow mainWindow{session, boxes, dialogs};
    std::unique_ptr<QuestionDialog> questionDialog;
    std::unique_ptr<PatternWindow> patternWindow;
    std::unique_ptr<FrequencyWindow> frequencyWindow;

    // A first run: no map kept from an earlier test's run of the same files.
    App() { std::filesystem::remove_all(KeptMapFolder()); }
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // The main window is unlinked first, so it never reaches a window being destroyed.
    ~App() {
        mainWindow.link({});
        frequencyWindow.reset();
        patternWindow.reset();
        questionDialog.reset();
    }

    // The links app/ makes, to the windows added so far.
    void Link() {
        MainWindow::Links links;
        if (questionDialog)
            links.askVerdict = [this](const VerdictQuestion& q) { return questionDialog->ask(q); };
        if (patternWindow) links.showPatterns = [this] { patternWindow->exec(); };
        if (frequencyWindow) links.showFrequency = [this] { frequencyWindow->exec(); };
        mainWindow.link(std::move(links));
    }
    QuestionDialog& AddQuestionDialog() {
        questionDialog = std::make_unique<QuestionDialog>(session, dialogs, boxes, launcher, &mainWindow);
        Link();
        return *questionDialog;
    }
    PatternWindow& AddPatternWindow() {
        patternWindow = std::make_unique<PatternWindow>(session, patternAnalysis, boxes, &mainWindow);
        Link();
        return *patternWindow;
    }
    // windowBoxes answers the window's own messages (the main window keeps boxes).
    FrequencyWindow& AddFrequencyWindow(MessageBoxes& windowBoxes) {
        frequencyWindow =
            std::make_unique<FrequencyWindow>(session, frequencyAnalysis, windowBoxes, &mainWindow);
        Link();
        return *frequencyWindow;
    }
    FrequencyWindow& AddFrequencyWindow() { return AddFrequencyWindow(boxes); }

    // Opens the file through the main window's open command.
    void Open(const QString& path) {
        dialogs.openAnswers.push_back(path);
        mainWindow.openFile();
    }
};

}  // namespace tarvis::ui::testing
