// The corrupt-and-classify cycle, the study file's life and the signals of
// the session, without any window: a plain function answers the question.

// lib
#include "core/io_error.h"
#include "core/journal.h"
#include "session/session.h"
#include "tests/core/temp_dir.h"
#include "tests/sectionmap/map_notation.h"
// Std
#include <gtest/gtest.h>

#include <cstdio>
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

// The journal records of one study file, decoded; a record of another file
// (an earlier test's) is not counted.
std::vector<JournalRecord> RecordsOf(const Session& session) {
    std::vector<JournalRecord> out;
    const std::string folder = session.study().OriginalsJournal().Folder();
    const std::string path = CanonicalPath(session.study().StudyFileName);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".rec") continue;
        const auto record = session.study().OriginalsJournal().Read(e.path().filename().string());
        if (record && record->Entry.Path == path) out.push_back(*record);
    }
    return out;
}

std::string MapText(const SectionMap& map) {
    return test::PrintMap(map.Diagram);
}

// Every byte of the range plus one, the rest as it is.
CorruptionSettings IncreaseByOne(std::int32_t first, std::int32_t last) {
    CorruptionSettings s;
    s.First = first;
    s.Last = last;
    s.Filter = ValueFilter::All;
    s.ValueLow = 0;
    s.ValueHigh = 255;
    s.Rule = ReplaceRule::Increase;
    s.Amount = 1;
    return s;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 64; ++i) original.push_back(static_cast<std::uint8_t>(i));
        WriteFile(path, original);
        ASSERT_TRUE(session.openStudyFile(path).ok());
    }

    // original with range first..last increased by one.
    Bytes Increased(std::int32_t first, std::int32_t last) const {
        Bytes b = original;
        for (std::int32_t i = first; i <= last; ++i) ++b[static_cast<std::size_t>(i)];
        return b;
    }

    TempDir dir;
    std::string path = dir.File("image.bin");
    Bytes original;
    Session session;
};

TEST_F(SessionTest, OpenStartsAFreshMapBeforeTellingTheFileIsOpen) {
    Session fresh;
    std::vector<std::string> events;
    QObject::connect(&fresh, &Session::mapChanged, [&](MapChange why) {
        events.push_back(why == MapChange::Initial ? "initial map " + MapText(fresh.map()) : "other map");
    });
    QObject::connect(&fresh, &Session::fileOpened, [&] { events.push_back("opened"); });
    ASSERT_TRUE(fresh.openStudyFile(path).ok());
    EXPECT_EQ(events, (std::vector<std::string>{"initial map 0:0 64:77", "opened"}));
    EXPECT_EQ(fresh.lastIndex(), 63);

    // A refused open changes nothing and says nothing.
    events.clear();
    WriteFile(dir.File("empty.bin"), {});
    EXPECT_FALSE(fresh.openStudyFile(dir.File("empty.bin")).ok());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(fresh.study().Length(), 64);
}

// Each step of one cycle as the file and the journal see it: the record is
// written before the corrupted bytes, the question sees them on disk, the
// merge comes before the restore, and the restore retires the record.
TEST_F(SessionTest, CycleStepsOnDiskAndInTheJournal) {
    std::vector<std::string> steps;
    QObject::connect(&session, &Session::mapChanged, [&](MapChange why) {
        EXPECT_EQ(why, MapChange::Verdict);
        EXPECT_EQ(ReadFile(path), Increased(0x10, 0x1F)) << "the merge comes before the restore";
        steps.push_back("merged " + MapText(session.map()));
    });
    QObject::connect(&session, &Session::verdictGiven, [&](std::uint8_t v) {
        EXPECT_EQ(ReadFile(path), Increased(0x10, 0x1F));
        steps.push_back("verdict " + std::to_string(v));
    });
    CycleUser user;
    user.askVerdict = [&](const VerdictQuestion& q) -> std::uint8_t {
        EXPECT_EQ(ReadFile(path), Increased(0x10, 0x1F));
        const auto records = RecordsOf(session);
        EXPECT_EQ(records.size(), 1u);
        if (!records.empty()) {
            EXPECT_EQ(records[0].Entry.Offset, 0x10);
            EXPECT_EQ(records[0].Original, Bytes(original.begin() + 0x10, original.begin() + 0x20));
        }
        // Upper line as opened, lower line as on disk, each from two bytes before the range.
        EXPECT_EQ(q.codeSample,
                  "0E 0F|10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F|20 21 22 23 24 25 26 27\r\n"
                  "0E 0F|11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20|20 21 22 23 24 25 26 27");
        EXPECT_NE(q.reminder.find("от $00 до $FF"), std::string::npos) << q.reminder;
        steps.push_back("asked");
        return 3;
    };
    int busy = 0;
    user.whileBusy = [&](const std::function<void()>& work) {
        ++busy;
        work();
    };

    const CycleResult result = session.runCycle(IncreaseByOne(0x10, 0x1F), true, user);

    EXPECT_TRUE(result.ran);
    EXPECT_FALSE(result.refusal);
    EXPECT_EQ(steps, (std::vector<std::string>{"asked", "merged 0:0 16:3 32:0 64:77", "verdict 3"}));
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(RecordsOf(session).empty());
    EXPECT_EQ(busy, 2) << "the write and the restore, not the question";
    EXPECT_EQ(result.report, "Изменён участок\rc 10 h   по 1F h\rобработка сплошная\r(участок восстановлен)");
}

// What the verdict and the restore choice leave behind.
TEST_F(SessionTest, VerdictAndRestoreChoices) {
    struct Case {
        const char* name;
        std::uint8_t verdict;
        bool restore;
        bool decimal;
        std::int32_t interval;
        const char* map;
        bool corruptedAfter;
        const char* report;
    };
    const Case cases[] = {
        {"verdict painted, restored", 1, true, false, 0, "0:0 16:1 32:0 64:77", false,
         "Изменён участок\rc 10 h   по 1F h\rобработка сплошная\r(участок восстановлен)"},
        {"no change kept, still restored", 0, true, false, 0, "0:0 64:77", false,
         "Изменён участок\rc 10 h   по 1F h\rобработка сплошная\r(участок восстановлен)"},
        {"left corrupted, decimal, every 4th", 7, false, true, 4, "0:0 16:7 32:0 64:77", true,
         "Изменён участок\rc 16 d   по 31 d\rтолько каждый 4-ый байт\r(участок не восстановлен)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_TRUE(s.openStudyFile(path).ok());
        if (c.decimal) s.switchNumberBase();
        int mapChanges = 0;
        std::vector<int> verdicts;
        QObject::connect(&s, &Session::mapChanged, [&] { ++mapChanges; });
        QObject::connect(&s, &Session::verdictGiven, [&](std::uint8_t v) { verdicts.push_back(v); });
        CorruptionSettings settings = IncreaseByOne(0x10, 0x1F);
        settings.Interval = c.interval;
        CycleUser user;
        user.askVerdict = [&](const VerdictQuestion&) { return c.verdict; };

        const CycleResult result = s.runCycle(settings, c.restore, user);

        EXPECT_EQ(MapText(s.map()), c.map);
        EXPECT_EQ(mapChanges, c.verdict != 0 ? 1 : 0);
        EXPECT_EQ(verdicts, std::vector<int>{c.verdict});
        EXPECT_EQ(result.report, c.report);
        Bytes expected = original;
        if (c.corruptedAfter)
            for (std::int32_t i = 0x10; i <= 0x1F; i += c.interval != 0 ? c.interval : 1)
                ++expected[std::size_t(i)];
        EXPECT_EQ(ReadFile(path), expected);
        // A range left corrupted keeps its record, for the next run to undo.
        EXPECT_EQ(RecordsOf(s).size(), c.corruptedAfter ? 1u : 0u);
        s.keepFileAsItIs();
        WriteFile(path, original);
    }
}

// Every cycle transforms the bytes as opened, not what an earlier unrestored
// cycle left on disk.
TEST_F(SessionTest, UnrestoredCyclesDoNotPileUp) {
    CycleUser user;
    user.askVerdict = [](const VerdictQuestion&) -> std::uint8_t { return 0; };
    session.runCycle(IncreaseByOne(0, 7), false, user);
    session.runCycle(IncreaseByOne(0, 7), false, user);
    EXPECT_EQ(ReadFile(path), Increased(0, 7));
    session.keepFileAsItIs();
}

TEST_F(SessionTest, RefusedSettingsWriteNothingAndAskNothing) {
    bool asked = false;
    CycleUser user;
    user.askVerdict = [&](const VerdictQuestion&) -> std::uint8_t {
        asked = true;
        return 1;
    };
    const CycleResult result = session.runCycle(IncreaseByOne(0x20, 0x1F), true, user);
    EXPECT_TRUE(result.ran);
    ASSERT_TRUE(result.refusal);
    EXPECT_EQ(*result.refusal, "Границы изменяемого участка выставлены некорректно. Пожалуйста, поправьте.");
    EXPECT_FALSE(asked);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(RecordsOf(session).empty());

    // Without a file, or without anyone to ask, nothing runs at all.
    Session closed;
    EXPECT_FALSE(closed.runCycle(IncreaseByOne(0, 1), true, user).ran);
    EXPECT_FALSE(session.runCycle(IncreaseByOne(0, 1), true, CycleUser{}).ran);
    EXPECT_FALSE(asked);
    EXPECT_EQ(ReadFile(path), original);
}

// A failed step ends the cycle there: a file replaced behind the program's
// back is not written, so the question is not asked; one replaced while the
// question was up keeps the merged verdict and the journal record.
TEST_F(SessionTest, FailedStepEndsTheCycle) {
    const std::string other = dir.File("other.bin");
    WriteFile(other, original);
    int asked = 0;
    CycleUser user;
    user.askVerdict = [&](const VerdictQuestion&) -> std::uint8_t {
        ++asked;
        std::filesystem::rename(other, path);
        return 2;
    };
    EXPECT_THROW(session.runCycle(IncreaseByOne(0x10, 0x1F), true, user), std::exception);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(MapText(session.map()), "0:0 16:2 32:0 64:77");
    EXPECT_EQ(RecordsOf(session).size(), 1u);

    // The file at the path is no longer the one opened: nothing is written.
    EXPECT_THROW(session.runCycle(IncreaseByOne(0, 3), true, user), std::exception);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadFile(path), original);
    session.keepFileAsItIs();
}

TEST_F(SessionTest, SignalsOnlyForChanges) {
    std::vector<std::string> events;
    QObject::connect(&session, &Session::rangeChanged, [&](std::int32_t f, std::int32_t l) {
        events.push_back("range " + std::to_string(f) + ".." + std::to_string(l));
    });
    QObject::connect(&session, &Session::numberBaseChanged,
                     [&](bool hex) { events.push_back(hex ? "hex" : "decimal"); });
    QObject::connect(&session, &Session::currentSectionChanged, [&] { events.push_back("section"); });
    QObject::connect(&session, &Session::mapChanged, [&](MapChange why) {
        events.push_back(why == MapChange::Loaded ? "loaded " + MapText(session.map()) : "other map");
    });
    session.setRange(0, 0);  // as it was
    session.setRange(2, 9);
    session.setRange(2, 9);
    session.switchNumberBase();
    session.switchNumberBase();
    session.replaceMap({{0, 0}, {8, 5}, {64, EndCode}}, 1, MapChange::Loaded);
    session.setCurrentSection(1);  // already current
    session.setCurrentSection(0);
    EXPECT_EQ(events,
              (std::vector<std::string>{"range 2..9", "decimal", "hex", "loaded 0:0 8:5 64:77", "section"}));
    EXPECT_EQ(session.map().CurrentSection, 0);
    EXPECT_TRUE(session.showHex());
}

// Every byte of the range plus one, nothing put back after the verdict.
CycleSettings IncreaseAllByOne() {
    return {.everyNth = false, .filter = {.kind = ValueFilter::All}, .rule = {.amount = 1}, .restore = false};
}

CycleUser Answering(std::uint8_t verdict) {
    CycleUser user;
    user.askVerdict = [verdict](const VerdictQuestion&) { return verdict; };
    return user;
}

// The session of SessionTest, with what the file held each time the
// session said its bytes changed.
class SessionFileTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        QObject::connect(&session, &Session::fileBytesChanged, [this] { told.push_back(ReadFile(path)); });
    }
    // One cycle over first..last that leaves the range corrupted.
    void LeaveCorrupted(std::int32_t first, std::int32_t last) {
        session.setCycleSettings(IncreaseAllByOne());
        session.setRange(first, last);
        ASSERT_TRUE(session.runCycle(Answering(0)).ran);
        told.clear();
    }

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
        {"unrestored ranges put back", true,
         [](Session& s, const std::string&) { s.restoreUnrestoredRanges(); }, true, true},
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
    QObject::connect(&session, &Session::rangeChanged, [&](std::int32_t f, std::int32_t l) {
        ranges.push_back({f, l});
    });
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
        std::int32_t interval;
        ValueFilter filter;
        int low, high;
    };
    const CorruptionSettings start = StartCorruptionSettings();
    const Case cases[] = {
        {"start settings", [](CycleSettings&) {}, start.Interval, start.Filter, start.ValueLow,
         start.ValueHigh},
        {"every byte", [](CycleSettings& s) { s.everyNth = false; }, 0, start.Filter, start.ValueLow,
         start.ValueHigh},
        {"all bytes", [](CycleSettings& s) { s.filter.kind = ValueFilter::All; }, start.Interval,
         ValueFilter::All, 0, 255},
        {"single value",
         [](CycleSettings& s) {
             s.filter.kind = ValueFilter::Single;
             s.filter.single = 0x42;
             s.interval = 9;
         },
         9, ValueFilter::Single, 0x42, 0x42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleSettings settings;
        settings.rule = {ReplaceRule::Sequence, 3, 0x55, 0x0A, 0x0C};
        c.edit(settings);
        const CorruptionSettings s = CorruptionOf({0x21, 0x87}, settings);
        EXPECT_EQ(s.First, 0x21);
        EXPECT_EQ(s.Last, 0x87);
        EXPECT_EQ(s.Interval, c.interval);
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
    settings.filter.kind = ValueFilter::All;
    settings.rule = {.kind = ReplaceRule::Constant, .constant = 0xAA};
    settings.restore = false;
    session.setCycleSettings(settings);
    session.setCycleSettings(settings);  // as it is: no news
    EXPECT_EQ(settingsTold, 1);
    session.setRange(0x10, 0x1F);
    ASSERT_TRUE(session.runCycle(Answering(0)).ran);
    Bytes expected = original;
    for (std::size_t i = 0x10; i <= 0x1F; i += static_cast<std::size_t>(settings.interval))
        expected[i] = 0xAA;
    EXPECT_EQ(ReadFile(path), expected);
    session.keepFileAsItIs();
}

// A run killed with a range corrupted leaves its record; the next session
// asks about it and puts the bytes back, or keeps it for later on Cancel.
TEST(SessionRecoveryTest, KilledRunsRangesComeBackThroughTheSession) {
    TempDir dir;
    const std::string path = dir.File("image.bin");
    const Bytes original(64, 0x33);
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
