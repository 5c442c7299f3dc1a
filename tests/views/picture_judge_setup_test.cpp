// The setup of the judge by picture and the judge it makes, with a picturer
// that hands out prepared pictures and records what it was asked.

// lib
#include "ui/views/picture_judge_setup.h"
// Qt
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
// Std
#include <deque>
#include <functional>

using namespace tarvis;
using namespace tarvis::ui;

Q_DECLARE_METATYPE(ProgramPicture::Outcome)

namespace {

constexpr int W = 100, H = 60;

Picture Scene(std::uint32_t corner = 0xFF000000) {
    Picture p{W, H, std::vector<std::uint32_t>(std::size_t(W) * H)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p.pixels[std::size_t(y) * W + x] =
                0xFF000000u | std::uint32_t(x * 2) << 16 | std::uint32_t(y * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) p.pixels[std::size_t(y) * W + x] = corner;
    return p;
}

// Rows first .. first + count - 1 painted with colour.
Picture Rows(Picture p, int first, int count, std::uint32_t colour) {
    for (int y = first; y < first + count; ++y)
        for (int x = 0; x < W; ++x) p.pixels[std::size_t(y) * W + x] = colour;
    return p;
}

// Hands out its queue of runs, one a Take(); records each call.
class FakePicturer : public ProgramPicturer {
public:
    struct Call {
        QString program;
        QStringList arguments;
        ProgramPictureSettings settings;
    };
    std::deque<ProgramPicture> runs;
    std::vector<Call> calls;
    int cancels = 0;
    std::function<void()> during;  // what happens in the windows while a run waits

    // A run that takes `shots` pictures, each the next of `pictures`.
    static ProgramPicture Taken(std::vector<Picture> pictures) {
        ProgramPicture run;
        run.outcome = ProgramPicture::Outcome::Taken;
        run.pictures = std::move(pictures);
        return run;
    }
    static ProgramPicture Run(ProgramPicture::Outcome outcome, QString detail = {}) {
        ProgramPicture run;
        run.outcome = outcome;
        run.detail = std::move(detail);
        return run;
    }

    ProgramPicture Take(const QString& program, const QStringList& arguments,
                        const ProgramPictureSettings& settings) override {
        calls.push_back({program, arguments, settings});
        if (during) during();
        if (runs.empty()) {
            QTest::qFail("a run more than the test prepared", __FILE__, __LINE__);
            return Run(ProgramPicture::Outcome::Cancelled);
        }
        ProgramPicture run = std::move(runs.front());
        runs.pop_front();
        if (run.outcome == ProgramPicture::Outcome::Taken &&
            int(run.pictures.size()) != std::max(settings.shots, 1))
            QTest::qFail("asked for another number of pictures than prepared", __FILE__, __LINE__);
        return run;
    }
    void Cancel() override { ++cancels; }
};

ExternalProgramSettings Program() {
    ExternalProgramSettings p;
    p.path = QStringLiteral("/usr/bin/emulator");
    p.arguments = QStringLiteral("-f %f --quiet");
    return p;
}

// A baseline run of the unchanged scene whose corner blinks.
ProgramPicture StillRun() {
    return FakePicturer::Taken({Scene(0xFF000000), Scene(0xFFFFFFFF)});
}

}  // namespace

class PictureJudgeSetupTest : public QObject {
    Q_OBJECT

private slots:
    void withoutAPicturerItSaysWhyAndStaysUnready() {
        PictureJudgeSetup setup(nullptr);
        setup.SetTarget(Program(), QStringLiteral("/r/game.bin"));
        QVERIFY(!setup.UnavailableReason().isEmpty());
        // The offscreen test platform is no X11 session, as a Wayland one is not.
        QVERIFY(setup.UnavailableReason().contains(QStringLiteral("«offscreen»")));
        QVERIFY(setup.UnavailableReason().contains(QStringLiteral("только в сеансе X11")));
        QCOMPARE(setup.NotReadyReason(), setup.UnavailableReason());
        QCOMPARE(setup.statusLabel->text(), setup.UnavailableReason());
        QVERIFY(!setup.takeButton->isEnabled());
        setup.TakeBaseline();
        QVERIFY(!setup.IsReady());
        QVERIFY(setup.MakeJudge() == nullptr);
    }

    void withoutAProgramNothingIsStarted() {
        FakePicturer fake;
        PictureJudgeSetup setup(&fake);
        setup.SetTarget({}, QStringLiteral("/r/game.bin"));
        QVERIFY(!setup.takeButton->isEnabled());
        setup.TakeBaseline();
        QVERIFY(fake.calls.empty());
        QCOMPARE(setup.statusLabel->text(), NoProgramText());
    }

    void theBaselineRunsTheProgramTwiceOnTheFileAsItIs() {
        FakePicturer fake;
        fake.runs = {StillRun(), StillRun()};
        PictureJudgeSetup setup(&fake);
        QSignalSpy ready(&setup, &PictureJudgeSetup::readyChanged);
        setup.SetTarget(Program(), QStringLiteral("/r/my game.bin"));
        QVERIFY(!setup.IsReady());
        QCOMPARE(setup.NotReadyReason(),
                 QStringLiteral("Образец окна ещё не снят: нажмите «Снять образец»."));
        QTest::mouseClick(setup.takeButton, Qt::LeftButton);
        QCOMPARE(int(fake.calls.size()), 2);
        for (const FakePicturer::Call& c : fake.calls) {
            QCOMPARE(c.program, QStringLiteral("/usr/bin/emulator"));
            QCOMPARE(c.arguments, (QStringList{QStringLiteral("-f"), QStringLiteral("/r/my game.bin"),
                                               QStringLiteral("--quiet")}));
            QCOMPARE(c.settings.shots, kBaselineShots);
            QCOMPARE(c.settings.settle, std::chrono::milliseconds(3000));
        }
        QVERIFY(setup.IsReady());
        QCOMPARE(setup.NotReadyReason(), QString());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(setup.Attempt().baseline->liveCount, std::size_t(16));
        QVERIFY(setup.statusLabel->text().startsWith(QStringLiteral("Образец снят: окно 100 × 60 точек")));
        // Another file: the baseline goes.
        setup.SetTarget(Program(), QStringLiteral("/r/other.bin"));
        QVERIFY(!setup.IsReady());
        QCOMPARE(ready.count(), 2);
    }

    void judgeVerdicts_data() {
        QTest::addColumn<ProgramPicture::Outcome>("outcome");
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("stop");
        using O = ProgramPicture::Outcome;
        QTest::newRow("the same picture, the corner at another time")
            << O::Taken << Scene(0xFF808080) << 2 << "";
        QTest::newRow("stable rows changed") << O::Taken << Rows(Scene(), 30, 2, 0xFFFF0000) << 1 << "";
        QTest::newRow("a window of another size")
            << O::Taken << Picture{W / 2, H, std::vector<std::uint32_t>(std::size_t{W / 2} * H)} << 3 << "";
        QTest::newRow("no window in time") << O::NoWindow << Picture{} << 3 << "";
        QTest::newRow("the program ended first") << O::Ended << Picture{} << 3 << "";
        QTest::newRow("cancelled") << O::Cancelled << Picture{} << 0 << "";
        QTest::newRow("cannot start")
            << O::CannotStart << Picture{} << 0 << "Внешняя программа не запустилась: Permission denied.";
        QTest::newRow("the display failed")
            << O::Failed << Picture{} << 0 << "Снимок окна внешней программы не удался: Permission denied.";
    }
    void judgeVerdicts() {
        QFETCH(ProgramPicture::Outcome, outcome);
        QFETCH(Picture, picture);
        QFETCH(int, verdict);
        QFETCH(QString, stop);
        FakePicturer fake;
        fake.runs = {StillRun(), StillRun()};
        PictureJudgeSetup setup(&fake);
        setup.SetTarget(Program(), QStringLiteral("/r/game.bin"));
        setup.settleField->setValue(0.5);
        setup.TakeBaseline();
        QVERIFY(setup.IsReady());
        const std::unique_ptr<PictureJudge> judge = setup.MakeJudge();
        QVERIFY(judge != nullptr);
        ProgramPicture run = FakePicturer::Run(outcome, QStringLiteral("Permission denied"));
        if (outcome == ProgramPicture::Outcome::Taken) run.pictures = {picture};
        fake.runs.push_back(run);
        const JudgeAnswer answer = judge->judge("/r/corrupted.bin");
        QCOMPARE(int(answer.verdict), verdict);
        QCOMPARE(QString::fromStdString(answer.stop.value_or(std::string())), stop);
        QCOMPARE(fake.calls.back().settings.shots, 1);
        QCOMPARE(fake.calls.back().settings.settle, std::chrono::milliseconds(500));
        QCOMPARE(fake.calls.back().arguments[1], QStringLiteral("/r/corrupted.bin"));
        judge->cancel();
        QCOMPARE(fake.cancels, 1);
    }

    void baselineFailures_data() {
        QTest::addColumn<int>("failingRun");
        QTest::addColumn<ProgramPicture::Outcome>("outcome");
        QTest::addColumn<QString>("says");
        using O = ProgramPicture::Outcome;
        QTest::newRow("no window") << 0 << O::NoWindow << "не открыла окна за 30 с";
        QTest::newRow("ended in the second run") << 1 << O::Ended << "завершилась, не показав окна";
        QTest::newRow("cannot start") << 0 << O::CannotStart << "не запустилась: No such file";
        QTest::newRow("cancelled") << 1 << O::Cancelled << "прервали";
    }
    void baselineFailures() {
        QFETCH(int, failingRun);
        QFETCH(ProgramPicture::Outcome, outcome);
        QFETCH(QString, says);
        FakePicturer fake;
        if (failingRun == 1) fake.runs.push_back(StillRun());
        fake.runs.push_back(FakePicturer::Run(outcome, QStringLiteral("No such file")));
        PictureJudgeSetup setup(&fake);
        setup.SetTarget(Program(), QStringLiteral("/r/game.bin"));
        setup.TakeBaseline();
        QCOMPARE(int(fake.calls.size()), failingRun + 1);
        QVERIFY(!setup.IsReady());
        QVERIFY(!setup.Attempt().baseline.has_value());
        QVERIFY2(setup.statusLabel->text().contains(says), qPrintable(setup.statusLabel->text()));
        QCOMPARE(setup.NotReadyReason(), setup.statusLabel->text());
    }

    // The dialog closed while the program runs for the baseline: the run is
    // cancelled, and nothing is ready.
    void aHiddenSetupCancelsItsBaseline() {
        FakePicturer fake;
        fake.runs = {FakePicturer::Run(ProgramPicture::Outcome::Cancelled)};
        PictureJudgeSetup setup(&fake);
        setup.SetTarget(Program(), QStringLiteral("/r/game.bin"));
        setup.show();
        QSignalSpy busy(&setup, &PictureJudgeSetup::busyChanged);
        fake.during = [&] {
            QCOMPARE(setup.takeButton->text(), QStringLiteral("Прервать съёмку"));
            setup.hide();
        };
        setup.TakeBaseline();
        QCOMPARE(fake.cancels, 1);
        QCOMPARE(int(fake.calls.size()), 1);
        QCOMPARE(busy.count(), 2);
        QVERIFY(!setup.IsReady());
        QCOMPARE(setup.takeButton->text(), QStringLiteral("Снять образец"));
    }

    // Most of the picture changes by itself: refused, until an area that
    // holds still is dragged on the baseline; a click gives the whole back.
    void anAreaDraggedOnTheBaseline() {
        FakePicturer fake;
        fake.runs = {FakePicturer::Taken({Scene(), Rows(Scene(), 0, 40, 0xFF00FF00)}), StillRun()};
        PictureJudgeSetup setup(&fake);
        setup.SetTarget(Program(), QStringLiteral("/r/game.bin"));
        setup.TakeBaseline();
        QVERIFY(!setup.IsReady());
        QVERIFY2(setup.statusLabel->text().startsWith(QStringLiteral("Большая часть снимка окна")),
                 qPrintable(setup.statusLabel->text()));
        setup.view->setFixedSize(2 * W, 2 * H);
        QCOMPARE(setup.view->PictureRect(), QRect(0, 0, 2 * W, 2 * H));
        QTest::mousePress(setup.view, Qt::LeftButton, {}, QPoint(20, 90));
        QTest::mouseMove(setup.view, QPoint(100, 100));
        QTest::mouseRelease(setup.view, Qt::LeftButton, {}, QPoint(180, 118));
        QCOMPARE(setup.Settings().compare.area, (PictureArea{10, 45, 81, 15}));
        QVERIFY2(setup.IsReady(), qPrintable(setup.statusLabel->text()));
        QVERIFY(setup.statusLabel->text().contains(QStringLiteral("область 81 × 15 от точки (10, 45)")));
        QVERIFY(setup.wholeButton->isEnabled());
        // Dragged the other way round, past the edge: the same kind of area, inside the picture.
        QTest::mousePress(setup.view, Qt::LeftButton, {}, QPoint(199, 119));
        QTest::mouseRelease(setup.view, Qt::LeftButton, {}, QPoint(150, 84));
        QCOMPARE(setup.Settings().compare.area, (PictureArea{75, 42, 25, 18}));
        QVERIFY(setup.IsReady());
        QTest::mouseClick(setup.view, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(setup.Settings().compare.area.IsEmpty());
        QVERIFY(!setup.IsReady());
    }

    // The live pixels depend on the tolerance: a wider one makes them stable.
    void theToleranceRemakesTheBaseline() {
        FakePicturer fake;
        const Picture shifted = [] {
            Picture p = Scene();
            for (auto& px : p.pixels) px += 2;  // blue up by 2; the scene's blue stays below 254
            return p;
        }();
        fake.runs = {FakePicturer::Taken({Scene(), shifted}), FakePicturer::Taken({Scene(), Scene()})};
        PictureJudgeSetup setup(&fake);
        setup.SetTarget(Program(), QStringLiteral("/r/game.bin"));
        setup.TakeBaseline();
        QVERIFY(!setup.IsReady());
        setup.toleranceField->setValue(2);
        QVERIFY(setup.IsReady());
        QCOMPARE(setup.Attempt().baseline->liveCount, std::size_t(0));
        QCOMPARE(setup.Settings().compare.tolerance, 2);
        setup.minChangedField->setValue(100);
        QCOMPARE(setup.Settings().compare.minChanged, std::size_t(100));
    }
};

QTEST_MAIN(PictureJudgeSetupTest)
#include "picture_judge_setup_test.moc"
