// The hunt by picture from the main window on a real X server under a window
// manager, with the picture engine as the external program: it finds the tile
// region down to the smallest piece, leaves the file as opened, and a hunt
// stopped in the middle and started again goes on where it stopped.

// lib
#include "tests/support/picture_engine_layout.h"
#include "tests/windows/app_fixture.h"
#include "ui/platform/picture_judge.h"
#include "ui/windows/main_window.h"
// Qt
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Std
#include <memory>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;
namespace engine = tarvis::testing::engine;

namespace {

QByteArray FreshBytes() {
    const std::vector<std::uint8_t> bytes = engine::FreshFile();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Counts the judge's cycles and stops the hunt at one of them.
class CountingJudge : public HuntJudge {
public:
    CountingJudge(std::unique_ptr<HuntJudge> judge, std::function<void(int)> onJudge)
        : judge_(std::move(judge)), onJudge_(std::move(onJudge)) {}
    JudgeAnswer judge(const std::string& path) override {
        if (onJudge_) onJudge_(++calls_);
        return judge_->judge(path);
    }
    void cancel() override { judge_->cancel(); }

private:
    std::unique_ptr<HuntJudge> judge_;
    std::function<void(int)> onJudge_;
    int calls_ = 0;
};

}  // namespace

class HuntByPictureXTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString file_;
    std::unique_ptr<ProgramPicturer> picturer_;
    ExternalProgramSettings program_;
    PictureJudgeSettings settings_;
    PictureBaseline baseline_;
    // Down to 200h: the tile region 4000h..47FFh is four smallest pieces.
    const HuntSettings hunt_{0, engine::kFileSize - 1, 4, 0x200, false};
    static constexpr int kCycles = 4 + 4 + 4 + 4;

    std::unique_ptr<HuntJudge> Judge(int& calls, const std::function<void(int)>& onJudge = {}) {
        return std::make_unique<CountingJudge>(
            std::make_unique<PictureJudge>(*picturer_, program_, baseline_, settings_),
            [&calls, onJudge](int call) {
                calls = call;
                if (onJudge) onJudge(call);
            });
    }

    bool Run(App& app, HuntStart start) {
        app.mainWindow.startHunt(std::move(start));
        return QTest::qWaitFor([&] { return !app.mainWindow.hunting(); }, 240000);
    }

private slots:
    void initTestCase() {
        QVERIFY2(PictureUnavailableReason().isEmpty(), qPrintable(PictureUnavailableReason()));
        picturer_ = MakeProgramPicturer();
        QVERIFY(picturer_ != nullptr);
        file_ = dir_.filePath(QStringLiteral("engine.bin"));
        QVERIFY(WriteAll(file_, FreshBytes()));
        program_.path = QStringLiteral(PICTURE_ENGINE_PATH);
        settings_.picture.settle = std::chrono::milliseconds(500);
        const BaselineAttempt attempt = TakeBaseline(*picturer_, program_, file_, settings_);
        QVERIFY2(attempt.refusal.isEmpty(), qPrintable(attempt.refusal));
        baseline_ = *attempt.baseline;
    }

    void findsTheTilesDownToTheSmallestPiece() {
        App app;
        app.Open(file_);
        int calls = 0;
        QVERIFY(Run(app, {hunt_, Judge(calls)}));
        QCOMPARE(calls, kCycles);
        QCOMPARE(app.boxes.shown.size(), 1);
        const QString note = app.boxes.shown[0].text;
        QVERIFY2(note.endsWith(QStringLiteral("\rИскомые данные исказились на участках:"
                                              "\rс 4000 h по 41FF h\rс 4200 h по 43FF h"
                                              "\rс 4400 h по 45FF h\rс 4600 h по 47FF h")),
                 qPrintable(note));
        QCOMPARE(ReadAll(file_), FreshBytes());
        QVERIFY(!app.study.HasUnrestoredRanges());
        const SectionMap& map = app.map;
        QCOMPARE(map.SectionStart(map.CurrentSection), engine::kTilesFirst);
    }

    // Stopped in the second level and started again over the map: the
    // pieces judged are not judged again, and the finds are the same.
    void stoppedAndStartedAgainGoesOn() {
        App app;
        app.Open(file_);
        int calls = 0;
        QVERIFY(Run(app, {hunt_, Judge(calls, [&app](int call) {
                              // Pressed while the program runs for the sixth cycle.
                              if (call == 6)
                                  QTimer::singleShot(0, &app.mainWindow,
                                                     [&app] { app.mainWindow.stopHunt(); });
                          })}));
        QCOMPARE(calls, 6);
        QCOMPARE(ReadAll(file_), FreshBytes());
        QVERIFY(app.boxes.shown.last().text.startsWith(QStringLiteral("Поиск остановлен.")));
        // Five verdicts: the first level's four and the second level's first.
        // That one came out distorted like its parent, which the map cannot
        // tell from unjudged: it alone is judged again.
        int again = 0;
        QVERIFY(Run(app, {hunt_, Judge(again)}));
        QCOMPARE(again, kCycles - 4);
        QVERIFY2(app.boxes.shown.last().text.endsWith(QStringLiteral("\rс 4600 h по 47FF h")),
                 qPrintable(app.boxes.shown.last().text));
        QCOMPARE(ReadAll(file_), FreshBytes());
    }
};

QTEST_MAIN(HuntByPictureXTest)
#include "hunt_by_picture_x_test.moc"
