#pragma once
// The state and the windows the application creates at start, with the fakes
// of fakes.h at their seams, made afresh for each test. The main window is
// always there; the question dialog and the analyser windows only where a
// test adds them, so a test of the main window sees it as it is without them.

// lib
#include "analysers/frequency_table.h"
#include "core/study_file.h"
#include "sectionmap/kept_map.h"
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
    StudyFile study;
    SectionMap map;
    FrequencyAnalysis frequency;
    FakeMessageBoxes boxes;
    FakeFileDialogs dialogs;
    FakeLauncher launcher;
    TForm1 form1{study, map, boxes, dialogs};
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm4> form4;

    // A first run: no map kept from an earlier test's run of the same files.
    App() { std::filesystem::remove_all(KeptMapFolder()); }
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // The main window is told first, so it never reaches a window being destroyed.
    ~App() {
        form1.Form2 = nullptr;
        form1.Form3 = nullptr;
        form1.Form4 = nullptr;
        form4.reset();
        form3.reset();
        form2.reset();
    }

    TForm2& AddQuestionDialog() {
        form2 = std::make_unique<TForm2>(study, form1.OpenDialog1, dialogs, boxes, launcher, &form1);
        form1.Form2 = form2.get();
        return *form2;
    }
    TForm3& AddPatternWindow() {
        form3 = std::make_unique<TForm3>(study, map, form1, boxes, &form1);
        form1.Form3 = form3.get();
        return *form3;
    }
    // windowBoxes answers the window's own messages (the main window keeps boxes).
    TForm4& AddFrequencyWindow(MessageBoxes& windowBoxes) {
        form4 = std::make_unique<TForm4>(frequency, study, form1, windowBoxes, &form1);
        form1.Form4 = form4.get();
        return *form4;
    }
    TForm4& AddFrequencyWindow() { return AddFrequencyWindow(boxes); }

    // Opens the file through the main window's open command.
    void Open(const QString& path) {
        dialogs.openAnswers.push_back(path);
        form1.nFileInClick();
    }
};

}  // namespace tarvis::ui::testing
