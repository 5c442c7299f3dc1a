// A run of the program's windows that opens the study file named by its first
// argument as a user would (what a killed run left put back, the kept map
// taken up), takes the baseline of the external program named by its second
// argument, and hunts over the whole file by the program's window. It prints
// "recovered" and "kept map" when it met them, "cycle N" after each cycle and
// at the end "found FIRST LAST" for each piece, "cycles N" and the map as
// "start:code ..." in hexadecimal; then it exits 0.
// lib
#include "core/corruption.h"
#include "session/hunt.h"
#include "session/session.h"
#include "tests/support/fakes.h"
#include "ui/windows/main_window.h"
#include "ui/platform/picture_judge.h"
// Qt
#include <QApplication>
#include <QTimer>
// Std
#include <cstdio>

using namespace tarvis;
using namespace tarvis::ui;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    // The windows as the application makes them, the boxes and the file
    // dialog answered here; a map kept by an earlier run stays.
    Session session;
    testing::FakeMessageBoxes boxes;
    testing::FakeFileDialogs dialogs;
    MainWindow mainWindow(session, boxes, dialogs);
    mainWindow.show();
    // Yes to putting the bytes back and to the kept map.
    boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes};
    mainWindow.recoverOrphans();
    dialogs.openAnswers.push_back(path);
    mainWindow.openFile();
    for (const auto& box : boxes.shown) {
        if (box.text.contains(QStringLiteral("была прервана"))) std::printf("recovered\n");
        if (box.text.contains(QStringLiteral("сохранилась карта"))) std::printf("kept map\n");
    }
    std::fflush(stdout);
    if (!session.study().IsOpen()) return 3;

    const std::unique_ptr<ProgramPicturer> picturer = MakeProgramPicturer();
    if (!picturer) return 4;
    ExternalProgramSettings program;
    program.path = QString::fromLocal8Bit(argv[2]);
    PictureJudgeSettings settings;
    settings.picture.settle = std::chrono::milliseconds(500);
    const BaselineAttempt baseline = TakeBaseline(*picturer, program, path, settings);
    if (!baseline.refusal.isEmpty() || !baseline.baseline) {
        std::fprintf(stderr, "%s\n", qPrintable(baseline.refusal));
        return 5;
    }
    PictureJudge judge(*picturer, program, *baseline.baseline, settings);
    Hunt hunt(session, judge);
    int status = 0;
    QObject::connect(&hunt, &Hunt::progressed, [](const HuntProgress& p) {
        std::printf("cycle %d\n", p.cycles);
        std::fflush(stdout);
    });
    QObject::connect(&hunt, &Hunt::finished, [&](const HuntOutcome& o) {
        for (const HuntPiece& p : o.found) std::printf("found %X %X\n", unsigned(p.First), unsigned(p.Last));
        std::printf("cycles %d\nmap", o.cycles);
        for (const TDiagramEntry& e : session.map().Diagram)
            std::printf(" %X:%d", unsigned(e.Start), int(e.Code));
        std::printf("\n");
        std::fflush(stdout);
        if (o.end != HuntOutcome::End::Done) {
            std::fprintf(stderr, "the hunt ended early: %s\n", o.reason.c_str());
            status = 6;
        }
        QApplication::quit();
    });
    const HuntSettings range{0, session.study().Length() - 1, 16, 0x100, false};
    if (const std::optional<std::string> refusal = hunt.start(range, StartCorruptionSettings())) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return 7;
    }
    const int code = QApplication::exec();
    session.flushKeptMap();
    return code != 0 ? code : status;
}
