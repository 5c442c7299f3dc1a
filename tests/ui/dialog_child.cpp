// A run of the program's windows that opens the study file named by its
// first argument, starts one cycle over the range given by the next two and
// reports "dialog open" on its output once the question dialog is up; then it
// waits there until it is killed.
// lib
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "tests/ui/fakes.h"
#include "ui/main_window.h"
#include "ui/question_dialog.h"
#include "ui/spin_hex.h"
// Qt
#include <QApplication>
#include <QTimer>
// Std
#include <cstdio>
#include <cstdlib>

using namespace tarvis;
using namespace tarvis::ui;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 4) return 2;
    StudyFile study;
    SectionMap map;
    testing::FakeMessageBoxes boxes;
    testing::FakeFileDialogs dialogs;
    testing::FakeLauncher launcher;
    TForm1 form1(study, map, boxes, dialogs);
    TForm2 form2(study, form1.OpenDialog1, dialogs, boxes, launcher, &form1);
    form1.Form2 = &form2;
    form1.show();

    dialogs.openAnswers.push_back(QString::fromLocal8Bit(argv[1]));
    form1.nFileInClick();
    if (!study.IsOpen()) return 3;
    form1.EasyHex11->SetValue(std::atoi(argv[2]));
    form1.EasyHex12->SetValue(std::atoi(argv[3]));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form2.isVisible()) return;
        std::puts("dialog open");
        std::fflush(stdout);
        poll.stop();
    });
    poll.start(10);
    form1.btnCorruptClick();
    return 4;  // the dialog closed: nobody should have closed it
}
