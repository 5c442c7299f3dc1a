// The automatic hunt on the session, with a judge that reads the file on
// disk as a program would: no window and no external program.

// lib
#include "session/hunt.h"
#include "session/session.h"
#include "tests/core/temp_dir.h"
#include "tests/sectionmap/map_notation.h"
#include "tests/support/event_loop_suite.h"
// Qt
#include <QEventLoop>
#include <QTimer>
// Std
#include <functional>
#include <string>
#include <vector>
// GoogleTest
#include <gtest/gtest.h>

namespace tarvis {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Bytes = std::vector<std::uint8_t>;

// Says "paralysed" when bytes of the header changed, else "distorted" when
// bytes of the data did, and notes the span of the changed bytes.
class DiskJudge : public HuntJudge {
public:
    DiskJudge(const Bytes& original, HuntPiece data, HuntPiece header)
        : original_(original), data_(data), header_(header) {}

    JudgeAnswer judge(const std::string& path) override {
        const Bytes now = ReadFile(path);
        std::optional<std::int32_t> first, last;
        for (std::size_t i = 0; i < now.size() && i < original_.size(); ++i)
            if (now[i] != original_[i]) {
                if (!first) first = static_cast<std::int32_t>(i);
                last = static_cast<std::int32_t>(i);
            }
        EXPECT_EQ(now.size(), original_.size());
        changes.push_back(first ? HuntPiece{*first, *last} : HuntPiece{-1, -1});
        if (onJudge) onJudge(*this);
        if (cancelled_) {
            cancelled_ = false;
            return {};
        }
        if (stopText) return {0, *stopText};
        const auto touched = [&](const HuntPiece& r) {
            for (std::int32_t i = r.First; i <= r.Last; ++i)
                if (now[static_cast<std::size_t>(i)] != original_[static_cast<std::size_t>(i)]) return true;
            return false;
        };
        if (touched(header_)) return {3, std::nullopt};
        return {static_cast<std::uint8_t>(touched(data_) ? 1 : 2), std::nullopt};
    }
    void cancel() override { cancelled_ = true; }

    std::vector<HuntPiece> changes;  // the span of changed bytes at each judgement
    std::function<void(DiskJudge&)> onJudge;
    std::optional<std::string> stopText;

private:
    Bytes original_;
    HuntPiece data_;
    HuntPiece header_;
    bool cancelled_ = false;
};

class HuntTest : public testing_support::EventLoopSuite {
protected:
    void SetUp() override {
        // Every byte in the rule's band, so that each piece changes somewhere.
        for (int i = 0; i < 0x4000; ++i) original.push_back(static_cast<std::uint8_t>(0x20 + i % 0x80));
        WriteFile(path, original);
        ASSERT_TRUE(session.openStudyFile(path).ok());
    }

    // Runs hunt until it ends, with a generous limit.
    HuntOutcome RunToEnd(Hunt& hunt, const HuntSettings& settings,
                         const CorruptionSettings& rule = StartCorruptionSettings()) {
        HuntOutcome outcome;
        bool ended = false;
        QEventLoop loop;
        const auto c = QObject::connect(&hunt, &Hunt::finished, [&](const HuntOutcome& o) {
            outcome = o;
            ended = true;
            loop.quit();
        });
        const std::optional<std::string> refusal = hunt.start(settings, rule);
        EXPECT_FALSE(refusal) << *refusal;
        if (!refusal) {
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            if (!ended) loop.exec();
        }
        QObject::disconnect(c);
        EXPECT_TRUE(ended || refusal);
        return outcome;
    }

    TempDir dir;
    std::string path = dir.File("image.bin");
    Bytes original;
    Session session;
    const HuntPiece data{0x2340, 0x2347};
    const HuntPiece header{0, 3};
    const HuntSettings settings{0x100, 0x3FFF, 4, 0x40, false};
};

std::string Pieces(const std::vector<HuntPiece>& pieces) {
    std::string out;
    char text[32];
    for (const HuntPiece& p : pieces) {
        std::snprintf(text, sizeof text, "%s%x-%x", out.empty() ? "" : " ", static_cast<unsigned>(p.First),
                      static_cast<unsigned>(p.Last));
        out += text;
    }
    return out;
}

TEST_F(HuntTest, FindsTheDataDownToTheSmallestPieceAndLeavesTheFileAsOpened) {
    DiskJudge judge(original, data, header);
    judge.onJudge = [this](DiskJudge&) { EXPECT_TRUE(session.study().HasUnrestoredRanges()); };
    Hunt hunt(session, judge);
    std::vector<HuntProgress> progress;
    QObject::connect(&hunt, &Hunt::progressed, [&](const HuntProgress& p) { progress.push_back(p); });
    int verdicts = 0;
    QObject::connect(&session, &Session::mapChanged, [&](MapChange why) {
        EXPECT_EQ(why, MapChange::Verdict);
        ++verdicts;
    });

    const HuntOutcome outcome = RunToEnd(hunt, settings);

    EXPECT_EQ(outcome.end, HuntOutcome::End::Done) << outcome.reason;
    // 100h..3FFFh cut by fours: FC0h, 3F0h and FCh long, then by threes (no
    // piece below 40h): 54h.
    EXPECT_EQ(Pieces(outcome.found), "2320-2373");
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_FALSE(session.study().HasUnrestoredRanges());
    EXPECT_FALSE(hunt.running());
    // Each cycle changed bytes of its piece only, with the start rule:
    // every fourth byte from the piece's start.
    ASSERT_EQ(judge.changes.size(), static_cast<std::size_t>(outcome.cycles));
    EXPECT_EQ(verdicts, outcome.cycles);
    EXPECT_EQ(Pieces({judge.changes.front()}), "100-10bc");
    EXPECT_EQ(outcome.cycles, 4 + 4 + 4 + 3);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().cycles, 1);
    EXPECT_EQ(progress.front().level, 1);
    EXPECT_EQ(progress.front().piecesLeft, 3u);
    EXPECT_TRUE(progress.front().timeLeft);
    EXPECT_EQ(progress.back().level, 4);
    // The map holds the verdicts, the last piece found distorted among them.
    const SectionMap& map = session.map();
    EXPECT_NE(test::PrintMap(map.Diagram).find("8992:1 9076:2"), std::string::npos)
        << test::PrintMap(map.Diagram);
}

TEST_F(HuntTest, ParalysedPiecesSplitOnlyWhenAsked) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "not split");
        Session fresh;
        ASSERT_TRUE(fresh.openStudyFile(path).ok());
        DiskJudge judge(original, data, header);
        Hunt hunt(fresh, judge);
        HuntSettings s{0, 0x3FFF, 4, 0x400, split};
        HuntOutcome outcome;
        QEventLoop loop;
        QObject::connect(&hunt, &Hunt::finished, [&](const HuntOutcome& o) {
            outcome = o;
            loop.quit();
        });
        ASSERT_FALSE(hunt.start(s, StartCorruptionSettings()));
        loop.exec();
        EXPECT_EQ(outcome.end, HuntOutcome::End::Done);
        EXPECT_EQ(Pieces(outcome.found), "2000-23ff");
        // 0..FFFh paralysed: split once more, into four, when asked.
        EXPECT_EQ(outcome.cycles, split ? 12 : 8);
        EXPECT_EQ(ReadFile(path), original);
    }
}

// Stopped from inside a cycle, as the stop button does while the judge
// waits: that cycle ends without a verdict and its bytes go back; a new
// hunt over the same map goes on without repeating what was judged.
TEST_F(HuntTest, StoppedInTheMiddleAndStartedAgainGoesOn) {
    DiskJudge whole(original, data, header);
    {
        Session reference;
        ASSERT_TRUE(reference.openStudyFile(path).ok());
        Hunt hunt(reference, whole);
        const HuntOutcome outcome = RunToEnd(hunt, settings);
        ASSERT_EQ(outcome.end, HuntOutcome::End::Done);
    }
    const std::vector<HuntPiece> all = whole.changes;

    DiskJudge judge(original, data, header);
    Hunt hunt(session, judge);
    judge.onJudge = [&hunt](DiskJudge& j) {
        if (j.changes.size() == 7) hunt.stop();
    };
    const HuntOutcome first = RunToEnd(hunt, settings);
    EXPECT_EQ(first.end, HuntOutcome::End::Stopped);
    EXPECT_EQ(first.cycles, 7);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_FALSE(session.study().HasUnrestoredRanges());
    // Six verdicts: the first level's four and two of the second's.
    EXPECT_EQ(test::PrintMap(session.map().Diagram), "0:0 256:2 8320:1 9328:2 10336:1 12352:2 16384:77");

    judge.onJudge = nullptr;
    judge.changes.clear();
    const HuntOutcome second = RunToEnd(hunt, settings);
    EXPECT_EQ(second.end, HuntOutcome::End::Done);
    EXPECT_EQ(Pieces(second.found), "2320-2373");
    // The seventh piece, which got no verdict, comes first; nothing before it again.
    EXPECT_EQ(Pieces(judge.changes), Pieces(std::vector<HuntPiece>(all.begin() + 6, all.end())));
    EXPECT_EQ(ReadFile(path), original);
}

TEST_F(HuntTest, AJudgeThatStopsEndsTheHuntWithItsReason) {
    DiskJudge judge(original, data, header);
    judge.onJudge = [](DiskJudge& j) {
        if (j.changes.size() == 3) j.stopText = "the check command went wrong";
    };
    Hunt hunt(session, judge);
    const HuntOutcome outcome = RunToEnd(hunt, settings);
    EXPECT_EQ(outcome.end, HuntOutcome::End::Failed);
    EXPECT_EQ(outcome.reason, "the check command went wrong");
    EXPECT_EQ(outcome.cycles, 3);
    EXPECT_EQ(ReadFile(path), original);
    // The two verdicts before it stay; the third cycle recorded none.
    EXPECT_EQ(test::PrintMap(session.map().Diagram), "0:0 256:2 8320:0 16384:77");
}

TEST_F(HuntTest, RefusesWhatCannotRun) {
    DiskJudge judge(original, data, header);
    CorruptionSettings badRule = StartCorruptionSettings();
    badRule.ValueLow = 0x80;
    badRule.ValueHigh = 0x10;
    struct Case {
        HuntSettings settings;
        CorruptionSettings rule;
        const char* says;
    };
    const Case cases[] = {
        {{0, 0x4000, 16, 1, false}, StartCorruptionSettings(), "Границы изменяемого участка"},
        {{0, 0x3FFF, 1, 1, false}, StartCorruptionSettings(), "Число частей"},
        {{0, 0x3FFF, 16, 0, false}, StartCorruptionSettings(), "Наименьший участок"},
        {{0, 0x3FFF, 16, 1, false}, badRule, "Диапазон обрабатываемых значений"},
    };
    for (const Case& c : cases) {
        Hunt hunt(session, judge);
        const auto refusal = hunt.start(c.settings, c.rule);
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find(c.says), std::string::npos) << *refusal;
        EXPECT_FALSE(hunt.running());
    }
    Session closed;
    Hunt hunt(closed, judge);
    EXPECT_TRUE(hunt.start({0, 0, 16, 1, false}, StartCorruptionSettings()));
    EXPECT_TRUE(judge.changes.empty());
}

}  // namespace
}  // namespace tarvis
