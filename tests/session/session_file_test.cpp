// The study file's life through the session alone: every operation that
// writes into the file tells so afterwards, the range stays inside the file,
// and a cycle takes the session's range and settings.

// lib
#include "core/journal.h"
#include "session/session.h"
#include "tests/core/temp_dir.h"
// Std
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
// POSIX
#include <sys/wait.h>
#include <unistd.h>

namespace tarvis {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Bytes = std::vector<std::uint8_t>;

// Every byte of the range plus one, nothing put back after the verdict.
CycleSettings IncreaseAllByOne() {
    CycleSettings s;
    s.everyNth = false;
    s.filter = ValueFilter::All;
    s.rule = ReplaceRule::Increase;
    s.amount = 1;
    s.restore = false;
    return s;
}

CycleUser Answering(std::uint8_t verdict) {
    CycleUser user;
    user.askVerdict = [verdict](const VerdictQuestion&) { return verdict; };
    return user;
}

class SessionFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 64; ++i) original.push_back(static_cast<std::uint8_t>(i));
        WriteFile(path, original);
        ASSERT_TRUE(session.openStudyFile(path).ok());
        // What the file holds each time the session says its bytes changed.
        QObject::connect(&session, &Session::fileBytesChanged, [this] { told.push_back(ReadFile(path)); });
    }

    Bytes Increased(std::int32_t first, std::int32_t last) const {
        Bytes b = original;
        for (std::int32_t i = first; i <= last; ++i) ++b[static_cast<std::size_t>(i)];
        return b;
    }
    // One cycle over first..last that leaves the range corrupted.
    void LeaveCorrupted(std::int32_t first, std::int32_t last) {
        session.setCycleSettings(IncreaseAllByOne());
        session.setRange(first, last);
        ASSERT_TRUE(session.runCycle(Answering(0)).ran);
        told.clear();
    }

    TempDir dir;
    std::string path = dir.File("image.bin");
    Bytes original;
    Session session;
    std::vector<Bytes> told;
};

// Each operation as the disk and the signal see it: the signal comes once,
// after the write, and only when something was written.
TEST_F(SessionFileTest, WritesAreToldAfterTheyAreDone) {
    struct Case {
        const char* name;
        bool leaveCorrupted;  // a cycle left 8..15 corrupted first
        std::function<void(Session&, const std::string& path)> operation;
        bool toldOnce;
        bool originalAfter;
    };
    const Case cases[] = {
        {"whole-file restore after another program's write", false,
         [](Session& s, const std::string& p) {
             WriteFile(p, Bytes(64, 0xEE));
             EXPECT_TRUE(s.isFileChanged());
             EXPECT_EQ(s.restoreWholeFile(), "Файл \r'image.bin'\r восстановлен");
         },
         true, true},
        {"whole-file restore over the program's own range", true,
         [](Session& s, const std::string&) { s.restoreWholeFile(); }, true, true},
        {"unrestored ranges put back", true, [](Session& s, const std::string&) { s.restoreUnrestoredRanges(); },
         true, true},
        {"no unrestored range, nothing written", false,
         [](Session& s, const std::string&) { s.restoreUnrestoredRanges(); }, false, true},
        {"own bytes put back before a reload", true,
         [](Session& s, const std::string&) { s.putBackOwnBytes(); }, true, true},
        {"kept as it is: the originals forgotten, nothing written", true,
         [](Session& s, const std::string&) {
             s.keepFileAsItIs();
             EXPECT_FALSE(s.study().HasUnrestoredRanges());
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, original);
        ASSERT_TRUE(session.openStudyFile(path).ok());
        if (c.leaveCorrupted) LeaveCorrupted(8, 15);
        told.clear();

        c.operation(session, path);

        const Bytes now = ReadFile(path);
        EXPECT_EQ(now == original, c.originalAfter);
        if (c.toldOnce) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], now) << "told before the write was done";
        } else {
            EXPECT_TRUE(told.empty());
        }
        EXPECT_FALSE(session.study().HasUnrestoredRanges());
    }
}

// A file another program replaced is not written by the put-back, so there
// is no news of its bytes; its records go all the same.
TEST_F(SessionFileTest, PutBackIntoAReplacedFileWritesNothing) {
    LeaveCorrupted(0, 3);
    const std::string other = dir.File("other.bin");
    WriteFile(other, Bytes(64, 0x55));
    std::filesystem::rename(other, path);
    session.putBackOwnBytes();
    EXPECT_EQ(ReadFile(path), Bytes(64, 0x55));
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(session.study().HasUnrestoredRanges());
}

// The cycle tells once, at its end, what the disk holds after the restore
// choice; a refused cycle writes nothing and tells nothing.
TEST_F(SessionFileTest, CycleTellsOnceAtItsEnd) {
    for (bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restored" : "left corrupted");
        WriteFile(path, original);
        ASSERT_TRUE(session.openStudyFile(path).ok());
        CycleSettings settings = IncreaseAllByOne();
        settings.restore = restore;
        session.setCycleSettings(settings);
        session.setRange(0x10, 0x1F);
        told.clear();
        bool askedBeforeTold = false;
        CycleUser user = Answering(1);
        user.askVerdict = [&](const VerdictQuestion&) -> std::uint8_t {
            askedBeforeTold = told.empty();
            return 1;
        };
        ASSERT_TRUE(session.runCycle(user).ran);
        EXPECT_TRUE(askedBeforeTold);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], restore ? original : Increased(0x10, 0x1F));
        session.keepFileAsItIs();
    }
    told.clear();
    session.setRange(0x20, 0x1F);
    const CycleResult refused = session.runCycle(Answering(1));
    EXPECT_TRUE(refused.refusal);
    EXPECT_TRUE(told.empty());
}

TEST_F(SessionFileTest, RangeStaysInsideTheFile) {
    std::vector<IndexRange> ranges;
    QObject::connect(&session, &Session::rangeChanged,
                     [&](std::int32_t f, std::int32_t l) { ranges.push_back({f, l}); });
    session.setRange(-5, 1000);
    EXPECT_EQ(session.range(), (IndexRange{0, 63}));
    session.setRange(0x30, 0x3F);
    session.setRange(0x30, 0x3F);  // as it is: no news
    // A shorter file takes the range in with it.
    const std::string shorter = dir.File("short.bin");
    WriteFile(shorter, Bytes(16, 1));
    ASSERT_TRUE(session.openStudyFile(shorter).ok());
    EXPECT_EQ(session.range(), (IndexRange{15, 15}));
    EXPECT_EQ(ranges, (std::vector<IndexRange>{{0, 63}, {0x30, 0x3F}, {15, 15}}));

    // Without a file there is only index 0.
    Session closed;
    closed.setRange(4, 9);
    EXPECT_EQ(closed.range(), (IndexRange{0, 0}));
}

// The settings of the groups, as the transform takes them: a choice not
// taken keeps its values but gives nothing to the transform.
TEST(CycleSettingsTest, TransformTakesTheChosenValues) {
    struct Case {
        const char* name;
        std::function<void(CycleSettings&)> edit;
        std::int32_t step;
        ValueFilter filter;
        int low, high;
    };
    const Case cases[] = {
        {"start settings", [](CycleSettings&) {}, 4, ValueFilter::Range, 0x10, 0xEF},
        {"every byte", [](CycleSettings& s) { s.everyNth = false; }, 0, ValueFilter::Range, 0x10, 0xEF},
        {"all bytes", [](CycleSettings& s) { s.filter = ValueFilter::All; }, 4, ValueFilter::All, 0, 255},
        {"single value",
         [](CycleSettings& s) {
             s.filter = ValueFilter::Single;
             s.filterValue = 0x42;
             s.interval = 9;
         },
         9, ValueFilter::Single, 0x42, 0x42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleSettings settings;
        settings.rule = ReplaceRule::Sequence;
        settings.amount = 3;
        settings.constantValue = 0x55;
        settings.sequenceStart = 0x0A;
        settings.sequenceEnd = 0x0C;
        c.edit(settings);
        const CorruptionSettings s = CorruptionOf({0x21, 0x87}, settings);
        EXPECT_EQ(s.First, 0x21);
        EXPECT_EQ(s.Last, 0x87);
        EXPECT_EQ(s.Step, c.step);
        EXPECT_EQ(s.Filter, c.filter);
        EXPECT_EQ(s.ValueLow, c.low);
        EXPECT_EQ(s.ValueHigh, c.high);
        EXPECT_EQ(s.Rule, ReplaceRule::Sequence);
        EXPECT_EQ(s.Amount, 3);
        EXPECT_EQ(s.ConstantValue, 0x55);
        EXPECT_EQ(s.SequenceStart, 0x0A);
        EXPECT_EQ(s.SequenceEnd, 0x0C);
    }
}

TEST_F(SessionFileTest, CycleTakesTheSessionsRangeAndSettings) {
    int settingsTold = 0;
    QObject::connect(&session, &Session::cycleSettingsChanged, [&] { ++settingsTold; });
    CycleSettings settings;
    settings.filter = ValueFilter::All;
    settings.rule = ReplaceRule::Constant;
    settings.constantValue = 0xAA;
    settings.restore = false;
    session.setCycleSettings(settings);
    session.setCycleSettings(settings);  // as it is: no news
    EXPECT_EQ(settingsTold, 1);
    session.setRange(0x10, 0x1F);
    ASSERT_TRUE(session.runCycle(Answering(0)).ran);
    Bytes expected = original;
    for (std::size_t i = 0x10; i <= 0x1F; i += 4) expected[i] = 0xAA;
    EXPECT_EQ(ReadFile(path), expected);
    session.keepFileAsItIs();
}

// A run killed with a range corrupted leaves its record; the next session
// asks about it and puts the bytes back, or keeps it for later on Cancel.
TEST(SessionRecoveryTest, KilledRunsRangesComeBackThroughTheSession) {
    TempDir dir;
    const std::string path = dir.File("image.bin");
    Bytes original;
    for (int i = 0; i < 64; ++i) original.push_back(static_cast<std::uint8_t>(i * 3));
    WriteFile(path, original);

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Session killed;
        if (!killed.openStudyFile(path).ok()) ::_exit(2);
        killed.setCycleSettings(IncreaseAllByOne());
        killed.setRange(4, 11);
        killed.runCycle(Answering(0));
        ::_exit(0);  // no destructor, no restore: as a kill leaves it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_NE(ReadFile(path), original);

    const std::string canonical = CanonicalPath(path);
    for (RecoveryAnswer answer : {RecoveryAnswer::Cancel, RecoveryAnswer::Yes}) {
        Session next;
        std::vector<RecoveryQuestion> asked;
        const bool complete = next.recoverInterruptedCycles(
            [&](RecoveryQuestion q, const JournalEntry& e) {
                asked.push_back(q);
                EXPECT_EQ(e.Offset, 4);
                EXPECT_EQ(e.Length, 8);
                return answer;
            },
            &canonical);
        EXPECT_EQ(asked, std::vector<RecoveryQuestion>{RecoveryQuestion::PutBack});
        EXPECT_EQ(complete, answer != RecoveryAnswer::Cancel);
        EXPECT_EQ(ReadFile(path) == original, answer == RecoveryAnswer::Yes);
    }
    Session last;
    bool askedAgain = false;
    EXPECT_TRUE(last.recoverInterruptedCycles([&](RecoveryQuestion, const JournalEntry&) {
        askedAgain = true;
        return RecoveryAnswer::Cancel;
    }));
    EXPECT_FALSE(askedAgain);
}

}  // namespace
}  // namespace tarvis
