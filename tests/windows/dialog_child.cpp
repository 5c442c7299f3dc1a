// A run of the program's windows that opens the study file named by its
// first argument, starts one cycle over the range given by the next two and
// reports "dialog open" on its output once the question dialog is up; then it
// waits there until it is killed.
// lib
#include "tests/windows/app_fixture.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QApplication>
#include <QTimer>
// Std
#include <cstdio>
#include <cstdlib>

using namespace tarvis::ui;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 4) return 2;
    testing::App windows;
    QuestionDialog& questionDialog = windows.AddQuestionDialog();
    windows.mainWindow.show();

    windows.Open(QString::fromLocal8Bit(argv[1]));
    if (!windows.study.IsOpen()) return 3;
    windows.mainWindow.rangeFirst->SetValue(std::atoi(argv[2]));
    windows.mainWindow.rangeLast->SetValue(std::atoi(argv[3]));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!questionDialog.isVisible()) return;
        std::puts("dialog open");
        std::fflush(stdout);
        poll.stop();
    });
    poll.start(10);
    windows.mainWindow.corruptRange();
    return 4;  // the dialog closed: nobody should have closed it
}
