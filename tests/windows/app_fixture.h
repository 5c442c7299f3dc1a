#pragma once
// The state and the windows the application creates at start, with the fakes
// of fakes.h at their seams, made afresh for each test. The main window is
// always there; the question dialog and the analyser windows only where a
// test adds them, so a test of the main window sees it as it is without them.

// lib
#include "analysers/frequency_table.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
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
    StudyFile study;
    SectionMap map;
    FrequencyAnalysis frequency;
    FakeMessageBoxes boxes;
    FakeFileDialogs dialogs;
    FakeLauncher launcher;
    MainWindow mainWindow{study, map, boxes, dialogs};
    std::unique_ptr<QuestionDialog> questionDialog;
    std::unique_ptr<PatternWindow> patternWindow;
    std::unique_ptr<FrequencyWindow> frequencyWindow;

    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // The main window is told first, so it never reaches a window being destroyed.
    ~App() {
        mainWindow.questionDialog = nullptr;
        mainWindow.patternWindow = nullptr;
        mainWindow.frequencyWindow = nullptr;
        frequencyWindow.reset();
        patternWindow.reset();
        questionDialog.reset();
    }

    QuestionDialog& AddQuestionDialog() {
        questionDialog = std::make_unique<QuestionDialog>(study, mainWindow.openDialog, dialogs, boxes,
                                                          launcher, &mainWindow);
        mainWindow.questionDialog = questionDialog.get();
        return *questionDialog;
    }
    PatternWindow& AddPatternWindow() {
        patternWindow = std::make_unique<PatternWindow>(study, map, mainWindow, boxes, &mainWindow);
        mainWindow.patternWindow = patternWindow.get();
        return *patternWindow;
    }
    // windowBoxes answers the window's own messages (the main window keeps boxes).
    FrequencyWindow& AddFrequencyWindow(MessageBoxes& windowBoxes) {
        frequencyWindow =
            std::make_unique<FrequencyWindow>(frequency, study, mainWindow, windowBoxes, &mainWindow);
        mainWindow.frequencyWindow = frequencyWindow.get();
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
