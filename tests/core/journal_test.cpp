// The journal of originals: a run killed at any system call leaves records
// from which the next start, answered with the default buttons only, puts the
// file back byte for byte; the folder and its records are trusted only as far
// as they deserve.
// lib
#include "core/corruption.h"
#include "core/io_error.h"
#include "core/journal.h"
#include "core/posix_file.h"
#include "core/study_file.h"
#include "file_size_limit.h"
#include "temp_dir.h"
// Std
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
// POSIX
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;
using namespace tarvis::testing_support;
namespace fs = std::filesystem;

namespace {

// Exercises recovery with real files and forked processes. A child opens a StudyFile, corrupts a
// range and ends abruptly, either at a chosen call or by SIGKILL. The parent then plays the next
// start through RecoverInterruptedCycles and compares the file, the questions asked and the
// records left over. JournalTest points XDG_STATE_HOME at a folder of its own before the journal
// is used, so tests do not meet each other's records. Further tests cover the record layout, the
// judging of a range by blocks, folder permissions and the refusals that leave a file unwritten.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    // Two patterns with different seeds differ by the same nonzero amount at each position, so
    // they have no equal byte at any offset. The i / 251 term keeps the pattern from repeating
    // after 256 bytes.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    return v;
}

// Counts .rec files only, so the counter in the same folder does not disturb the numbers. A
// missing folder gives an empty list, and the order is whatever the directory iteration yields.
std::vector<std::string> RecordsIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".rec") names.push_back(e.path().filename().string());
    return names;
}

const char* QuestionName(RecoveryQuestion q) {
    switch (q) {
        case RecoveryQuestion::PutBack:
            return "PutBack";
        case RecoveryQuestion::OtherBytes:
            return "OtherBytes";
        case RecoveryQuestion::Replaced:
            return "Replaced";
        case RecoveryQuestion::Missing:
            return "Missing";
        case RecoveryQuestion::OtherDisk:
            return "OtherDisk";
    }
    return "?";
}

// The next start of the program with the user pressing Enter at every
// question. Returns the questions asked, in order.
std::vector<std::string> RecoverWithDefaults(const std::string* path = nullptr) {
    // A new Journal for each call, as a newly started program would have.
    Journal journal;
    std::vector<std::string> asked;
    RecoverInterruptedCycles(
        journal,
        [&](RecoveryQuestion q, const JournalEntry&) {
            asked.push_back(QuestionName(q));
            return DefaultAnswer(q);
        },
        path);
    return asked;
}

// Each test has a state folder of its own; the environment is put back after.
class JournalTest : public testing::Test {
protected:
    void SetUp() override {
        // The value is copied before setenv runs, because changing the environment may invalidate
        // the pointer that getenv returned.
        const char* previous = std::getenv("XDG_STATE_HOME");
        // Tells an unset variable from one set to an empty text, so that TearDown can bring back
        // either.
        hadPrevious_ = previous != nullptr;
        if (previous) previous_ = previous;
        ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
        fs::create_directory(state_);
        WriteFile(path_, original_);
    }
    void TearDown() override {
        if (hadPrevious_)
            ::setenv("XDG_STATE_HOME", previous_.c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }

    // Has to match the folder the journal derives from XDG_STATE_HOME, which is the variable's
    // value followed by /tarvis.
    std::string Folder() const { return state_ + "/tarvis"; }

    // Declared before state_ and path_, whose initialisers call it; members are built in the order
    // of declaration.
    TempDir dir_;
    std::string state_ = dir_.File("state");
    std::string path_ = dir_.File("cart.nes");
    // 20000 bytes leave room for all the ranges used below, the last of which begins at 15000 and
    // is 1000 bytes long.
    std::vector<std::uint8_t> original_ = Pattern(20000, 3);
    bool hadPrevious_ = false;
    std::string previous_;
};

// Runs steps in a child process and returns its exit status; the child ends
// with _exit, as a kill would leave it: no destructor, no clean-up.
constexpr int kCompleted = 0;
// The steps threw, which is an error in the test run and not a simulated kill.
constexpr int kFailed = 1;
// Differs from the other two codes, so the parent can tell a kill that happened from steps that
// ran to their end.
constexpr int kKilled = 86;
int RunInChild(const std::function<void()>& steps) {
    // The child works on a copy of the memory, so what the steps store in variables such as
    // current is not seen by the parent. The two share the files on disk, and the result comes
    // back as the exit status.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = kCompleted;
        try {
            steps();
        } catch (...) {
            // An exception must not leave this function in the child, or the child would go on
            // running the parent's test code.
            code = kFailed;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a child that did not exit by itself, for example one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run of the program that stays alive until it is killed.
class LiveRun {
public:
    // Returns only when the child has finished its steps or failed in them, so the caller finds
    // the files in their final state without waiting for a fixed time.
    explicit LiveRun(const std::function<void()>& steps) {
        int fds[2];
        // Without a pipe pid_ stays -1 and reached_ false: the caller's check of reached fails,
        // and Kill has nothing to do.
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // Stays 'x' when the steps throw and becomes 'k' when they come to their end.
            char reached = 'x';
            try {
                steps();
                reached = 'k';
            } catch (...) {
            }
            (void)!::write(fds[1], &reached, 1);
            // The child must not return into the test code. It sleeps here with its files and
            // locks still held until SIGKILL comes.
            for (;;) ::pause();
        }
        ::close(fds[1]);
        char reached = 0;
        // The parent has closed its own write end above, so if the child dies without writing,
        // read returns 0 here instead of waiting for ever.
        reached_ = ::read(fds[0], &reached, 1) == 1 && reached == 'k';
        ::close(fds[0]);
    }
    ~LiveRun() { Kill(); }
    bool reached() const { return reached_; }
    // Waits for the child as well as killing it, so its locks are released by the time this
    // returns. pid_ is then set to -1, which makes a second call, such as the one in the
    // destructor, do nothing.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool reached_ = false;
};

// Starts away from a 4096-byte boundary, so the first block is covered only in part.
constexpr std::int32_t kFirst = 100;
constexpr std::int32_t kLength = 9000;  // three recovery blocks and parts of two more

// Exclusive-or with a nonzero mask changes each byte of the range, so a byte left corrupted cannot
// pass for an original one. Two different masks also give different bytes everywhere.
std::vector<std::uint8_t> Corrupted(const std::vector<std::uint8_t>& original, std::int64_t first,
                                    std::int64_t length, std::uint8_t mask) {
    std::vector<std::uint8_t> bytes(original.begin() + first, original.begin() + first + length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(b ^ mask);
    return bytes;
}

// A cycle's corrupting write over first .. first + length - 1; each cycle of
// a test gives its bytes a mask of its own, so overlapping ones differ.
void Corrupt(StudyFile& f, std::int64_t first, std::int64_t length, std::uint8_t mask) {
    // The bytes come from the opened contents and not from the disk, so a second cycle over the
    // same range is not built on the first one's result.
    f.CorruptRange(static_cast<std::int32_t>(first),
                   Corrupted({f.OriginalBytes.begin(), f.OriginalBytes.end()}, first, length, mask));
}

StudyFile& Opened(const std::string& path) {
    // Kept alive, lock and all, until the process ends.
    auto* file = new StudyFile;
    // Any type will do, since the child helpers catch everything: the parent sees kFailed or a
    // LiveRun that was not reached.
    if (!file->OpenStudyFile(path).ok()) throw 1;
    return *file;
}

// Only armed is run with a kill set. The other two steps have to complete, since they build the
// state that the kill then meets.
struct KillScenario {
    const char* name;
    // A run killed before this one, whose records this one finds (optional).
    std::function<void(const std::string& path)> earlierRun;
    // This run before the kill is armed (optional), then the steps it is killed in.
    std::function<void(const std::string& path)> before;
    std::function<void(const std::string& path)> armed;
};

// Set in the child only; the parent's copy stays null, because each child begins as a fresh fork.
StudyFile* current = nullptr;  // the child's study file, from before to armed

const KillScenario kKillScenarios[] = {
    {"Cycle", nullptr, [](const std::string& p) { current = &Opened(p); },
     [](const std::string&) {
         // The corrupting write and the putting back are armed together, so a kill can also land
         // between the two.
         Corrupt(*current, kFirst, kLength, 0x5A);
         current->RestoreRange(kFirst, kLength);
     }},
    {"CycleLeftUnrestored", nullptr, [](const std::string& p) { current = &Opened(p); },
     [](const std::string&) { Corrupt(*current, kFirst, kLength, 0x5A); }},
    {"RangeRestore", nullptr,
     [](const std::string& p) {
         current = &Opened(p);
         Corrupt(*current, kFirst, kLength, 0x5A);
     },
     [](const std::string&) { current->RestoreRange(kFirst, kLength); }},
    // The same range again, over an unrestored earlier cycle.
    {"CoveringCycleSameRange", nullptr,
     [](const std::string& p) {
         current = &Opened(p);
         Corrupt(*current, kFirst, kLength, 0x5A);
     },
     [](const std::string&) {
         // When this write begins the disk holds the bytes of the first cycle, masked with 5A.
         // Recovery still has to arrive at the user's bytes and not at that state in between.
         Corrupt(*current, kFirst, kLength, 0xA5);
         current->RestoreRange(kFirst, kLength);
     }},
    // A range over two unrestored ones, reaching past both ends of the first.
    {"CoveringCycleOverTwo", nullptr,
     [](const std::string& p) {
         current = &Opened(p);
         // The two earlier ranges are 5000 .. 7999 and 9000 .. 10999. The armed cycle covers 4000
         // .. 9999, so it encloses the first and cuts into the second, whose last 1000 bytes are
         // known from its own record only.
         Corrupt(*current, 5000, 3000, 0x5A);
         Corrupt(*current, 9000, 2000, 0x3C);
     },
     [](const std::string&) { Corrupt(*current, 4000, 6000, 0xA5); }},
    // A range inside an unrestored one: the earlier record is split.
    {"CycleInsideAnUnrestoredOne", nullptr,
     [](const std::string& p) {
         current = &Opened(p);
         Corrupt(*current, kFirst, kLength, 0x5A);
     },
     [](const std::string&) {
         // The inner range is 3100 .. 5099 within 100 .. 9099. What remains of the earlier cycle
         // are 100 .. 3099 and 5100 .. 9099, which must still come back after the inner part is
         // restored.
         Corrupt(*current, kFirst + 3000, 2000, 0xA5);
         current->RestoreRange(kFirst + 3000, 2000);
     }},
    {"WholeFileRestore", nullptr,
     [](const std::string& p) {
         current = &Opened(p);
         Corrupt(*current, kFirst, kLength, 0x5A);
         // A second range well apart from the first, so that the whole-file restore has more than
         // one corrupted range to deal with.
         Corrupt(*current, 15000, 100, 0x11);
     },
     [](const std::string&) { current->RestoreFile(); }},
    // Recovery itself killed, after a run that was killed with two ranges
    // corrupted, one over the other.
    {"Recovery",
     [](const std::string& p) {
         StudyFile& f = Opened(p);
         Corrupt(f, kFirst, kLength, 0x5A);
         // Covers 4100 .. 12099 and so overlaps the first range from 4100 to 9099. There the newer
         // write lies over the older one.
         Corrupt(f, kFirst + 4000, 8000, 0xA5);
     },
     nullptr, [](const std::string&) { RecoverWithDefaults(); }},
    // A cycle whose write stops at a full disk, with its record in place.
    {"CycleCutByAFullDisk", nullptr, [](const std::string& p) { current = &Opened(p); },
     [](const std::string&) {
         // The range is 9000 .. 13999, so at most its first 3000 bytes can be written before the
         // limit of 12000 is met.
         FileSizeLimit limit(12000);  // the record fits below it, the range reaches past
         try {
             Corrupt(*current, 9000, 5000, 0x5A);
         } catch (const IoError&) {
             // The error is what this scenario expects, so the steps end normally and the child
             // reports kCompleted.
             return;
         }
         // Reached when the write went through, in which case the limit had no effect; the child
         // then ends with kFailed.
         throw 1;
     }},
};

void PrintTo(const KillScenario& s, std::ostream* os) {
    *os << s.name;
}

// Uses WithParamInterface because JournalTest already derives from testing::Test; TestWithParam
// would bring in a second copy of that base.
class KillTest : public JournalTest, public testing::WithParamInterface<KillScenario> {
protected:
    // One kill: the state the child leaves, then the next start with Enter
    // at every question. Returns the child's exit status.
    int KillAt(long call, bool tear) {
        const KillScenario& s = GetParam();
        // Each kill starts from an empty journal and the original file, so what one call number
        // leaves behind cannot influence the next.
        fs::remove_all(Folder());
        WriteFile(path_, original_);
        if (s.earlierRun) {
            // Runs in a process of its own, whose end releases its lock and leaves its records for
            // this run to find. If it fails, -1 is returned and the caller's check of the status
            // stops the test.
            if (RunInChild([&] { s.earlierRun(path_); }) != kCompleted) return -1;
        }
        const int status = RunInChild([&] {
            if (s.before) s.before(path_);
            // Armed after before has run, so the preparation cannot be cut short.
            fault_injection::EndProcessAtCall(call, tear, kKilled);
            s.armed(path_);
        });
        const std::vector<std::string> asked = RecoverWithDefaults();
        const std::string where = std::string(tear ? "torn " : "") + "call " + std::to_string(call);
        for (const std::string& q : asked)
            EXPECT_TRUE(q == "PutBack") << where << ": asked " << q << " about bytes of the program's own";
        EXPECT_EQ(ReadFile(path_), original_) << where;
        EXPECT_TRUE(RecordsIn(Folder()).empty()) << where;
        return status;
    }
};

TEST_P(KillTest, EveryCallThenDefaultAnswersGiveBackTheUsersBytes) {
    long call = 1;
    for (; call < 2000; ++call) {
        // One number is tried twice, with and without tearing the call, since the two can leave
        // different bytes on disk.
        const int before = KillAt(call, false);
        const int torn = KillAt(call, true);
        // kFailed and -1 end the test here: neither a kill nor a normal end explains them.
        ASSERT_TRUE(before == kKilled || before == kCompleted) << "call " << call << ": status " << before;
        // Tearing may change what the call leaves behind, but not whether the call is reached, so
        // both runs must end with the same status.
        ASSERT_EQ(torn, before) << "call " << call;
        // A completed child means that the number lies past the last call: with 30 calls in the
        // armed steps, the loop would end at 31. After a failure it stops too, so that one fault
        // is not reported for each later number.
        if (before == kCompleted || HasFailure()) break;
    }
    EXPECT_GT(call, 5) << "the steps ended before the kills reached them";
    EXPECT_LT(call, 2000) << "the steps never ended";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, KillTest, testing::ValuesIn(kKillScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own cycles, whose records keep the rule and the generator's
// state instead of the bytes: the same kills, the same answers.
CorruptionSettings Rule(std::int32_t first, std::int32_t length, ReplaceRule rule, std::int32_t interval) {
    CorruptionSettings s;
    s.First = first;
    s.Last = first + length - 1;
    s.Interval = interval;
    s.ValueLow = 0x10;
    s.ValueHigh = 0xEF;
    s.Rule = rule;
    s.Amount = 5;
    return s;
}

RandomGenerator ruleRandom(0xBEEF);

const KillScenario kRuleKillScenarios[] = {
    {"RuleCycle", nullptr, [](const std::string& p) { current = &Opened(p); },
     [](const std::string&) {
         current->CorruptRange(Rule(kFirst, kLength, ReplaceRule::Random, 0), ruleRandom);
         current->RestoreRange(kFirst, kLength);
     }},
    // A cycle inside an unrestored one: the earlier rule is cut at both ends.
    {"RuleCycleInsideAnUnrestoredOne", nullptr,
     [](const std::string& p) {
         current = &Opened(p);
         current->CorruptRange(Rule(kFirst, kLength, ReplaceRule::Random, 3), ruleRandom);
     },
     [](const std::string&) {
         current->CorruptRange(Rule(kFirst + 3001, 2000, ReplaceRule::Increase, 4), ruleRandom);
         current->RestoreRange(kFirst + 3001, 2000);
     }},
    // A range over two unrestored ones, whose bytes its record names by their rules.
    {"RuleCycleOverTwo", nullptr,
     [](const std::string& p) {
         current = &Opened(p);
         current->CorruptRange(Rule(5000, 3000, ReplaceRule::Random, 0), ruleRandom);
         current->CorruptRange(Rule(9000, 2000, ReplaceRule::Decrease, 7), ruleRandom);
     },
     [](const std::string&) { current->CorruptRange(Rule(4000, 6000, ReplaceRule::Random, 2), ruleRandom); }},
};

INSTANTIATE_TEST_SUITE_P(RuleScenarios, KillTest, testing::ValuesIn(kRuleKillScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Judging a range block by block

TEST(AssessBytesTest, TellsTheProgramsBytesFromOthersByBlock) {
    JournalRecord r;
    r.Entry.Offset = 1000;  // blocks: 1000..4095, 4096..8191, 8192..10999
    r.Entry.Length = 10000;
    r.Entry.File.Size = 20000;
    // The seeds 1, 2 and 9 give patterns that differ at every offset, so a block can match the
    // original, the written or the earlier bytes, but not two of them.
    r.Original = Pattern(10000, 1);
    r.Written = Pattern(10000, 2);
    const auto before = Pattern(10000, 9);
    using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> disk;
        bool withBefore;
        RecoveryState state;
        // Pairs of file offset and length, with neighbouring blocks of the same kind joined into
        // one run.
        Runs ours, others;
    };
    // Gives the first cut bytes of head followed by the rest of tail, which is how the range looks
    // when a write of head over tail stops after cut bytes.
    const auto mix = [&](const std::vector<std::uint8_t>& head, const std::vector<std::uint8_t>& tail,
                         std::size_t cut) {
        std::vector<std::uint8_t> v = tail;
        std::copy_n(head.begin(), cut, v.begin());
        return v;
    };
    // Cuts are relative to the range, runs to the file. A cut at 5000 is file offset 6000, in the
    // second block, so blocks one and two are reported: 1000 .. 8191, or 7192 bytes. A cut at 1
    // touches the first block alone, 1000 .. 4095, or 3096 bytes. A put-back stopped at 7777
    // reaches file offset 8777, and the third block, 8192 .. 10999, still has 2808 bytes to
    // restore.
    const Case cases[] = {
        {"Original", [&] { return r.Original; }, false, RecoveryState::AlreadyOriginal, {}, {}},
        {"Written", [&] { return r.Written; }, false, RecoveryState::StillCorrupted, {{1000, 10000}}, {}},
        // A write cut off at any byte: the blocks it reached are the program's.
        {"WriteTornMidBlock",
         [&] { return mix(r.Written, r.Original, 5000); },
         false,
         RecoveryState::StillCorrupted,
         {{1000, 7192}},
         {}},
        {"WriteTornAtFirstByte",
         [&] { return mix(r.Written, r.Original, 1); },
         false,
         RecoveryState::StillCorrupted,
         {{1000, 3096}},
         {}},
        {"PutBackTornMidBlock",
         [&] { return mix(r.Original, r.Written, 7777); },
         false,
         RecoveryState::StillCorrupted,
         {{8192, 2808}},
         {}},
        {"OverEarlierBytesTorn",
         [&] { return mix(r.Written, before, 3000); },
         true,
         RecoveryState::StillCorrupted,
         {{1000, 10000}},
         {}},
        {"EarlierBytesWithoutTheirCopy",
         [&] { return std::vector<std::uint8_t>(before); },
         false,
         RecoveryState::Differs,
         {},
         {{1000, 10000}}},
        {"AnotherProgramsByteInTheMiddleBlock",
         [&] {
             auto v = r.Written;
             // Index 5000 is file offset 6000, in the middle block. The original byte there is 204
             // and the written one 205, so 204 ^ 205 ^ 1 gives 0, which matches neither.
             v[5000] = static_cast<std::uint8_t>(r.Original[5000] ^ r.Written[5000] ^ 0x01);
             return v;
         },
         false,
         RecoveryState::Differs,
         {{1000, 3096}, {8192, 2808}},
         {{4096, 4096}}},
    };
    for (const Case& c : cases) {
        JournalRecord rec = r;
        // The earlier bytes are given to the one case that needs them. Without them the same
        // contents count as another program's, as EarlierBytesWithoutTheirCopy expects.
        if (c.withBefore) rec.Before = before;
        const RangeAssessment a = AssessBytes(rec, c.disk());
        EXPECT_EQ(a.State, c.state) << c.name;
        EXPECT_EQ(a.Ours, c.ours) << c.name;
        EXPECT_EQ(a.Others, c.others) << c.name;
    }
}

// --- What the next start asks, and what each answer does

// A run killed with kFirst .. kFirst + kLength - 1 corrupted.
void KillWithRangeCorrupted(const std::string& path) {
    // The child is killed when run goes out of scope at the end of this function, so the caller
    // finds a corrupted file and a record without a living owner.
    LiveRun run([&] { Corrupt(Opened(path), kFirst, kLength, 0x5A); });
    // In a helper this assertion leaves only the helper; the calling test goes on and fails at its
    // own checks.
    ASSERT_TRUE(run.reached());
}

TEST_F(JournalTest, AnotherProgramsEditInARangeIsLeftAloneByDefault) {
    KillWithRangeCorrupted(path_);
    auto edited = ReadFile(path_);
    // Offset 5000 lies in the block 4096 .. 8191, the same bounds that inEditedBlock uses below.
    edited[5000] ^= 0xFF;  // a hex editor's change in the range's second block
    WriteFile(path_, edited);
    struct Case {
        const char* name;
        // In NoKeepsAll the second answer is Cancel although it should not be needed: a cancelled
        // record would stay in the folder, and the check for an empty folder at the end would
        // fail.
        RecoveryAnswer putBack, otherBytes;
        bool oursRestored, othersRestored;
    };
    const Case cases[] = {
        {"Defaults", RecoveryAnswer::Yes, RecoveryAnswer::No, true, false},
        {"YesToBoth", RecoveryAnswer::Yes, RecoveryAnswer::Yes, true, true},
        {"NoKeepsAll", RecoveryAnswer::No, RecoveryAnswer::Cancel, false, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(Folder());
        WriteFile(path_, original_);
        KillWithRangeCorrupted(path_);
        // The child has corrupted the file again, and the contents with the foreign edit are now
        // put over it. Each case thus begins with the same bytes and a new record.
        WriteFile(path_, edited);
        Journal journal;
        std::vector<RecoveryQuestion> asked;
        RecoverInterruptedCycles(journal, [&](RecoveryQuestion q, const JournalEntry&) {
            asked.push_back(q);
            return q == RecoveryQuestion::PutBack ? c.putBack : c.otherBytes;
        });
        std::vector<std::uint8_t> expected = edited;
        // The expected file is built from edited: offsets 4096 .. 8191 follow the answer about
        // other bytes, while 100 .. 4095 and 8192 .. 9099 follow the one about putting back.
        for (std::int64_t i = kFirst; i < kFirst + kLength; ++i) {
            const bool inEditedBlock = i >= 4096 && i < 8192;
            if (inEditedBlock ? c.othersRestored : c.oursRestored)
                expected[static_cast<std::size_t>(i)] = original_[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(ReadFile(path_), expected) << c.name;
        EXPECT_EQ(asked.front(), RecoveryQuestion::PutBack) << c.name;
        EXPECT_TRUE(RecordsIn(Folder()).empty()) << c.name;
    }
}

TEST_F(JournalTest, CancelLeavesTheRecordForTheNextStart) {
    KillWithRangeCorrupted(path_);
    const auto corrupted = ReadFile(path_);
    Journal journal;
    // False tells the caller that recovery was not carried through.
    EXPECT_FALSE(RecoverInterruptedCycles(
        journal, [](RecoveryQuestion, const JournalEntry&) { return RecoveryAnswer::Cancel; }));
    EXPECT_EQ(ReadFile(path_), corrupted);
    // The same single question comes again, which shows that cancelling changed neither the record
    // nor the file.
    EXPECT_EQ(RecoverWithDefaults(), std::vector<std::string>{"PutBack"});
    EXPECT_EQ(ReadFile(path_), original_);
}

TEST_F(JournalTest, OrphansComeNewestFirst) {
    LiveRun run([&] {
        StudyFile& f = Opened(path_);
        // The offsets are neither rising nor falling, so an order by position could not be
        // mistaken for an order by age. The expected list is this one read backwards.
        for (std::int64_t first : {15000, 100, 9000, 4000}) Corrupt(f, first, 1000, 0x5A);
    });
    ASSERT_TRUE(run.reached());
    // The records count as orphans only once the run that made them is dead, so it is killed
    // before the search.
    run.Kill();
    Journal journal;
    const std::vector<OrphanGroup> groups = journal.FindOrphans();
    // Four records for one file have to arrive as a single group.
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::int64_t> offsets;
    for (const OrphanRecord& r : groups[0].Records) offsets.push_back(r.Entry.Offset);
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{4000, 9000, 100, 15000}));
}

TEST_F(JournalTest, ALiveRunIsNeverTakenForADeadOne) {
    // A second name for the same inode, to show that the lock belongs to the file and not to its
    // path.
    const std::string link = dir_.File("same cart.nes");
    fs::create_hard_link(path_, link);
    LiveRun run([&] { Corrupt(Opened(path_), kFirst, kLength, 0x5A); });
    ASSERT_TRUE(run.reached());
    // As long as the run lives its record is not offered for recovery, although the file is
    // corrupted at this moment.
    EXPECT_TRUE(RecoverWithDefaults().empty());
    // By another name, and with the journal folder gone, the file is still its.
    fs::remove_all(Folder());
    for (const std::string& p : {path_, link}) {
        StudyFile second;
        const OpenResult result = second.OpenStudyFile(p);
        EXPECT_EQ(result.status, OpenResult::InUse) << p;
        // The message quotes the name that was asked for, even if the other run opened the file
        // under a different one.
        EXPECT_EQ(result.message, "Файл \r'" + p +
                                      "'\rуже открыт другой копией программы. Закройте его там и "
                                      "повторите попытку.");
        EXPECT_FALSE(second.IsOpen());
    }
    EXPECT_NE(ReadFile(path_), original_) << "the live run's corruption was undone behind its back";
    run.Kill();
    StudyFile after;
    // The lock went with the killed process, so opening by the second name now succeeds. With the
    // records deleted above, opening is all that can be checked.
    EXPECT_TRUE(after.OpenStudyFile(link).ok());
}

// A run that was going already when another was killed opens the same file
// by another name: the killed run's records are the file's, found by what
// the file is, not by how its path is spelt.
TEST_F(JournalTest, RecordsAreFoundByTheFileWhateverPathNamesIt) {
    const std::string link = dir_.File("the same cart.nes");
    fs::create_hard_link(path_, link);
    KillWithRangeCorrupted(path_);
    const std::string canonical = CanonicalPath(link);
    EXPECT_EQ(RecoverWithDefaults(&canonical), std::vector<std::string>{"PutBack"});
    EXPECT_EQ(ReadFile(link), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
}

// Two killed runs worked on one file by two names, the second over the
// first one's corrupted bytes (read as its originals). Newest first gives the
// user's bytes back, in whatever order the two names sort.
TEST_F(JournalTest, RecordsOfOneFileByTwoNamesGoNewestFirst) {
    struct Case {
        const char* name;
        const char* firstRun;
        const char* secondRun;
    };
    const Case cases[] = {
        {"SecondNameSortsFirst", "b.nes", "a.nes"},
        {"SecondNameSortsLast", "a.nes", "b.nes"},
    };
    for (const Case& c : cases) {
        fs::remove_all(Folder());
        const std::string first = dir_.File(c.firstRun), second = dir_.File(c.secondRun);
        fs::remove(first);
        fs::remove(second);
        WriteFile(first, original_);
        fs::create_hard_link(first, second);
        {
            LiveRun run([&] { Corrupt(Opened(first), kFirst, kLength, 0x5A); });
            ASSERT_TRUE(run.reached()) << c.name;
        }
        {
            LiveRun run([&] { Corrupt(Opened(second), kFirst + 2000, kLength, 0xA5); });
            ASSERT_TRUE(run.reached()) << c.name;
        }
        ASSERT_NE(ReadFile(first), original_) << c.name;
        for (const std::string& q : RecoverWithDefaults())
            EXPECT_EQ(q, "PutBack") << c.name << ": asked " << q << " about bytes of the program's own";
        EXPECT_EQ(ReadFile(first), original_) << c.name;
        EXPECT_TRUE(RecordsIn(Folder()).empty()) << c.name;
    }
}

TEST_F(JournalTest, OneRunMayReopenItsOwnFile) {
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    Corrupt(file, kFirst, kLength, 0x5A);
    // Its own record is no orphan, however often the file is opened again.
    EXPECT_TRUE(Journal().FindOrphans().empty());
    // Within one process a second StudyFile may open the file; InUse is the answer to another
    // process.
    StudyFile again;
    EXPECT_TRUE(again.OpenStudyFile(path_).ok());
    // The first object still has its record after the second opening and removes it when its range
    // is restored.
    file.RestoreRange(kFirst, kLength);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
}

// The question about a record waits for the user; another program may save a
// new file over the path meanwhile. The answer was about the old one.
TEST_F(JournalTest, FileReplacedWhileTheQuestionWaitsIsNotWritten) {
    KillWithRangeCorrupted(path_);
    // The replacement has exactly the corrupted bytes, so neither contents nor length can give the
    // exchange away; only the file's identity differs.
    const std::vector<std::uint8_t> replacement = ReadFile(path_);
    Journal journal;
    EXPECT_THROW(RecoverInterruptedCycles(journal,
                                          [&](RecoveryQuestion, const JournalEntry&) {
                                              // Writing aside and renaming puts another inode
                                              // under the path, while the question is still open.
                                              WriteFile(path_ + ".new", replacement);
                                              fs::rename(path_ + ".new", path_);
                                              return RecoveryAnswer::Yes;
                                          }),
                 Refusal);
    EXPECT_EQ(ReadFile(path_), replacement);
    // Asked again, the user sees it as replaced; Enter leaves it alone.
    EXPECT_EQ(RecoverWithDefaults(), std::vector<std::string>{"Replaced"});
    EXPECT_EQ(ReadFile(path_), replacement);
    // The refusal above left the record in place, which is why it could be asked about again. The
    // default answer to Replaced then drops it.
    EXPECT_TRUE(RecordsIn(Folder()).empty());
}

TEST_F(JournalTest, QuestionsFollowTheFileOnDisk) {
    // Each change is made between the kill and the next start. asked lists the questions expected,
    // and restored tells whether the original bytes must be back afterwards.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> asked;
        bool restored;
    };
    const std::string other = dir_.File("other.nes");
    const Case cases[] = {
        {"Untouched", [] {}, {"PutBack"}, true},
        {"PutBackByHand", [&] { WriteFile(path_, original_); }, {}, true},
        {"Longer",
         [&] {
             auto bytes = ReadFile(path_);
             // One byte more in the same file is enough for the question to become Replaced,
             // although the corrupted range itself is unchanged.
             bytes.push_back(0);
             WriteFile(path_, bytes);
         },
         {"Replaced"},
         false},
        {"RenamedOver",
         [&] {
             // The copy has the same bytes and length, so it is the new inode that makes this a
             // replaced file.
             WriteFile(other, ReadFile(path_));
             fs::rename(other, path_);
         },
         {"Replaced"},
         false},
        {"FifoInItsPlace", [&] { fs::remove(path_), ::mkfifo(path_.c_str(), 0600); }, {"Replaced"}, false},
        // Enter keeps the record of a file that may come back.
        {"Removed", [&] { fs::remove(path_); }, {"Missing"}, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(Folder());
        // Removes a fifo that the case before may have left under this name; opening one for
        // writing would wait for a reader.
        fs::remove(path_);
        WriteFile(path_, original_);
        KillWithRangeCorrupted(path_);
        c.change();
        // The contents are read only from a regular file, as reading from the fifo would block.
        const auto before = fs::is_regular_file(path_) ? ReadFile(path_) : std::vector<std::uint8_t>{};
        EXPECT_EQ(RecoverWithDefaults(), c.asked) << c.name;
        if (fs::is_regular_file(path_)) {
            EXPECT_EQ(ReadFile(path_), c.restored ? original_ : before) << c.name;
        }
        // A record is kept for a missing file alone. In the other cases it is gone after the
        // answer, also where the file was left as it was.
        EXPECT_EQ(RecordsIn(Folder()).size(), c.asked == std::vector<std::string>{"Missing"} ? 1u : 0u)
            << c.name;
    }
}

// A record is written into a file of its run's own, which it keeps from one
// cycle to the next, and a live one is named by an empty file whose name is
// never synced. After a crash either may be as it was before its last
// change: a retired record whose spoiling never reached the disk, a live one
// whose name did not. The next start judges the bytes, not the names.
std::vector<std::string> RunFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("spare-") || name.starts_with("tag-")) names.push_back(e.path().string());
    }
    return names;
}

TEST_F(JournalTest, ARecordsFileOrNameLeftAsBeforeACrashIsJudgedByTheBytes) {
    struct Case {
        const char* name;
        bool retired;      // the range was put back before the crash
        bool nameKept;     // the record's name is in the folder
        bool editedAfter;  // another program changed a byte of the second block since
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"RetiredUnspoilt", true, false, false, {}},
        {"RetiredUnspoiltUnderItsName", true, true, false, {}},
        {"RetiredUnspoiltThenEdited", true, false, true, {"OtherBytes"}},
        {"LiveWithoutItsName", false, false, false, {"PutBack"}},
        {"LiveWithoutItsNameThenEdited", false, false, true, {"PutBack", "OtherBytes"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(Folder());
        WriteFile(path_, original_);
        {
            LiveRun run([&] {
                StudyFile& f = Opened(path_);
                Corrupt(f, kFirst, kLength, 0x5A);
                const std::vector<std::string> records = RecordsIn(Folder()), files = RunFilesIn(Folder());
                if (records.size() != 1 || files.size() != 1) throw 1;
                const std::vector<std::uint8_t> live = ReadFile(files.front());
                if (c.retired) {
                    f.RestoreRange(kFirst, kLength);
                    // The record as it was before it was spoilt, in place.
                    PosixFile file = PosixFile::Open(files.front(), O_WRONLY);
                    file.WriteAt(live.data(), live.size(), 0);
                    file.Close();
                    if (c.nameKept) WriteFile(Folder() + "/" + records.front(), {});
                } else {
                    fs::remove(Folder() + "/" + records.front());
                }
            });
            ASSERT_TRUE(run.reached()) << c.name;
        }
        std::vector<std::uint8_t> expected = c.retired ? original_ : ReadFile(path_);
        if (c.editedAfter) {
            auto edited = ReadFile(path_);
            edited[5000] ^= 0xFF;
            WriteFile(path_, edited);
            expected[5000] = edited[5000];
        }
        if (!c.retired) {
            // The program's bytes go back; the edited block stays as it is.
            for (std::int64_t i = kFirst; i < kFirst + kLength; ++i)
                if (!c.editedAfter || i < 4096 || i >= 8192)
                    expected[static_cast<std::size_t>(i)] = original_[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(RecoverWithDefaults(), c.asked) << c.name;
        EXPECT_EQ(ReadFile(path_), expected) << c.name;
        EXPECT_TRUE(RecordsIn(Folder()).empty()) << c.name;
        EXPECT_TRUE(RunFilesIn(Folder()).empty()) << c.name;
    }
}

// A run's record file stays in place from one cycle to the next, whatever
// the range's length; a record never outlives its range's put-back under a
// name, and a cycle after many leaves one file of the run's and no name.
TEST_F(JournalTest, ARunKeepsOneRecordFileAcrossCycles) {
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    std::optional<std::string> kept;
    for (const std::int64_t length :
         {std::int64_t{10}, std::int64_t{kLength}, std::int64_t{10}, std::int64_t{10}}) {
        Corrupt(file, kFirst, length, 0x5A);
        EXPECT_EQ(RecordsIn(Folder()).size(), 1u) << length;
        const std::vector<std::string> files = RunFilesIn(Folder());
        ASSERT_EQ(files.size(), 1u) << length;
        if (kept) {
            EXPECT_EQ(files.front(), *kept) << length;
        }
        kept = files.front();
        // The record file holds the record and nothing more.
        const auto record = DecodeRecord(ReadFile(files.front()));
        ASSERT_TRUE(record) << length;
        EXPECT_EQ(record->Entry.Length, length);
        file.RestoreRange(kFirst, static_cast<std::int32_t>(length));
        EXPECT_TRUE(RecordsIn(Folder()).empty()) << length;
        EXPECT_EQ(ReadFile(path_), original_) << length;
    }
    // Nothing of an idle run's files is taken for a record of a dead one.
    EXPECT_TRUE(RecoverWithDefaults().empty());
}

// --- The record's layout

TEST_F(JournalTest, TornOrGarbledRecordsAreNeverApplied) {
    JournalRecord rec;
    rec.Entry.Path = CanonicalPath(path_);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The identity is taken from the real file, so that a damaged record accepted by mistake would
    // also match the file and be applied.
    rec.Entry.File = FileIdentity::Of(st);
    rec.Entry.Offset = 2;
    rec.Entry.Length = 5;
    rec.Entry.Sequence = 7;
    // A record that, applied, would write wrong bytes over an untouched range.
    rec.Original = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    rec.Written = {1, 2, 3, 4, 5};
    rec.Before = {6, 7, 8, 9, 10};
    const std::vector<std::uint8_t> record = EncodeRecord(rec);
    // The whole record has to decode first. Otherwise the refusals below would prove nothing about
    // the damage.
    const auto decoded = DecodeRecord(record);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Entry.Path, rec.Entry.Path);
    EXPECT_EQ(decoded->Entry.Sequence, 7u);
    EXPECT_EQ(decoded->Original, rec.Original);
    EXPECT_EQ(decoded->Written, rec.Written);
    EXPECT_EQ(decoded->Before, rec.Before);

    // Tries each proper beginning of the record, the empty one included, as a write stopped at
    // that byte would leave it.
    for (std::size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_FALSE(DecodeRecord(std::span(record).first(cut))) << "cut at " << cut;
    for (std::size_t at = 0; at < record.size(); ++at) {
        auto garbled = record;
        // One flipped bit at each position, which covers lengths and header fields as well as the
        // stored bytes.
        garbled[at] ^= 0x01;
        EXPECT_FALSE(DecodeRecord(garbled)) << "bit flipped at " << at;
    }
    // Bytes after the end are refused too, so a record must fill its file exactly.
    auto extended = record;
    extended.push_back(0);
    EXPECT_FALSE(DecodeRecord(extended));

    // The same cuts as files in the journal folder, as a killed run leaves them.
    fs::create_directories(Folder());
    // The folder has to be private, or recovery would refuse it as a whole and not come to the
    // records.
    fs::permissions(Folder(), fs::perms::owner_all);
    // The name is the record's sequence number, 7, filled up with zeros in front.
    const std::string file = Folder() + "/00000000000000000007.rec";
    for (std::size_t cut = 0; cut < record.size(); ++cut) {
        // The file also gets mode 0600 below, because a record that others may write is left in
        // place and the check that it was removed would then fail for the wrong reason.
        WriteFile(file, std::vector<std::uint8_t>(record.begin(), record.begin() + static_cast<long>(cut)));
        ::chmod(file.c_str(), 0600);
        EXPECT_TRUE(RecoverWithDefaults().empty()) << "cut at " << cut;
        EXPECT_EQ(ReadFile(path_), original_);
        EXPECT_FALSE(fs::exists(file)) << "a torn record stayed, cut at " << cut;
    }
}

// Recovery reads a record piece by piece: it takes a record file exactly
// when the whole-record decoder takes its bytes, and gives the same bytes in
// pieces of any size, read in order or not.
TEST_F(JournalTest, ARecordReadPieceByPieceIsTheWholeRecord) {
    JournalEntry entry;
    entry.Path = CanonicalPath(path_);
    entry.File.Size = 20000;
    entry.Offset = 1000;
    entry.Length = 9000;
    entry.Sequence = 3;
    const std::vector<std::uint8_t> opened = Pattern(20000, 5);
    const auto original = std::span<const std::uint8_t>(opened).subspan(1000, 9000);
    // Written by a random rule and by bytes as they stand; before, two
    // earlier cycles, one of each.
    const auto rule = [](std::int64_t offset, std::int64_t length, ReplaceRule r, std::int32_t interval) {
        Stretch s;
        s.Offset = offset;
        s.Length = length;
        CorruptionSettings c;
        c.Rule = r;
        c.Interval = interval;
        c.ValueLow = 0x10;
        c.ValueHigh = 0xEF;
        c.Amount = 3;
        s.Rule = RuleStretch{c, 1000, 0xC0FFEE};
        return s;
    };
    Stretch literal;
    literal.Offset = 7000;
    literal.Length = 3000;
    literal.Bytes = Pattern(3000, 77);
    Stretch earlier = literal;
    earlier.Offset = 8000;
    earlier.Length = 1500;
    earlier.Bytes.resize(1500);
    const std::vector<Stretch> written = {rule(1000, 6000, ReplaceRule::Random, 3), literal};
    const std::vector<Stretch> before = {rule(2000, 3000, ReplaceRule::Random, 0), earlier};
    JournalRecord whole;
    whole.Entry = entry;
    whole.Original.assign(original.begin(), original.end());
    whole.WrittenStretches = written;
    whole.BeforeStretches = before;
    const std::vector<std::uint8_t> bytes = EncodeRecord(whole);
    const std::optional<JournalRecord> decoded = DecodeRecord(bytes);
    ASSERT_TRUE(decoded);
    const std::string file = dir_.File("record");
    const auto reader = [&](const std::vector<std::uint8_t>& content) {
        WriteFile(file, content);
        return RecordReader::Open(PosixFile::Open(file, O_RDONLY));
    };
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{9000}}) {
        std::optional<RecordReader> r = reader(bytes);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->HasBefore());
        std::vector<std::uint8_t> o(9000), w(9000), b(9000);
        // Forward, then once more from the start: the rule's draws begin again.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t at = 0; at < 9000; at += piece) {
                const std::size_t n = std::min(piece, 9000 - at);
                const auto offset = static_cast<std::int64_t>(1000 + at);
                r->ReadOriginal(offset, std::span(o).subspan(at, n));
                r->ReadWritten(offset, std::span(o).subspan(at, n), std::span(w).subspan(at, n),
                               std::span(b).subspan(at, n));
            }
            EXPECT_EQ(o, decoded->Original) << piece;
            EXPECT_EQ(w, decoded->Written) << piece;
            EXPECT_EQ(b, decoded->Before) << piece;
        }
    }
    // A piece asked for out of order still gives its own bytes.
    std::optional<RecordReader> r = reader(bytes);
    std::vector<std::uint8_t> o(100), w(100), b(100);
    for (const std::int64_t at : {std::int64_t{5000}, std::int64_t{1200}, std::int64_t{9900}}) {
        r->ReadOriginal(at, o);
        r->ReadWritten(at, o, w, b);
        const auto from = decoded->Written.begin() + (at - 1000);
        EXPECT_TRUE(std::equal(w.begin(), w.end(), from)) << at;
    }
    for (std::size_t cut = 0; cut < bytes.size(); cut += 97)
        EXPECT_FALSE(reader(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))))
            << "cut at " << cut;
    for (std::size_t at = 0; at < bytes.size(); at += 61) {
        auto garbled = bytes;
        garbled[at] ^= 0x01;
        EXPECT_EQ(reader(garbled).has_value(), DecodeRecord(garbled).has_value()) << "bit flipped at " << at;
        EXPECT_FALSE(reader(garbled)) << "bit flipped at " << at;
    }
    auto extended = bytes;
    extended.push_back(0);
    EXPECT_FALSE(reader(extended));
    // The previous layout, every byte kept as it stands.
    JournalRecord previous = *decoded;
    previous.Layout = kPreviousRecordLayout;
    std::optional<RecordReader> old = reader(EncodeRecord(previous));
    ASSERT_TRUE(old);
    std::vector<std::uint8_t> po(9000), pw(9000), pb(9000);
    old->ReadOriginal(1000, po);
    old->ReadWritten(1000, po, pw, pb);
    EXPECT_EQ(po, decoded->Original);
    EXPECT_EQ(pw, decoded->Written);
    EXPECT_EQ(pb, decoded->Before);
}

// A record the previous version left, its range still corrupted, in the
// layout that kept every byte twice: found at the start and at the open of
// its file, and applied as ever.
TEST_F(JournalTest, ARecordOfThePreviousLayoutIsStillRecovered) {
    const std::string canonical = CanonicalPath(path_);
    for (const bool atTheOpen : {false, true}) {
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        fs::permissions(Folder(), fs::perms::owner_all);
        JournalRecord rec;
        rec.Layout = kPreviousRecordLayout;
        rec.Entry.Path = canonical;
        struct stat st {};
        ASSERT_EQ(::stat(path_.c_str(), &st), 0);
        rec.Entry.File = FileIdentity::Of(st);
        rec.Entry.Offset = kFirst;
        rec.Entry.Length = kLength;
        rec.Entry.Sequence = 41;
        rec.Entry.Owner = 0x5eed;  // a run long gone: no lock file
        rec.Original.assign(original_.begin() + kFirst, original_.begin() + kFirst + kLength);
        rec.Written = Corrupted(original_, kFirst, kLength, 0x5A);
        std::vector<std::uint8_t> disk = original_;
        std::copy(rec.Written.begin(), rec.Written.end(), disk.begin() + kFirst);
        WriteFile(path_, disk);
        const std::string record = Folder() + "/00000000000000000041.rec";
        WriteFile(record, EncodeRecord(rec));
        ::chmod(record.c_str(), 0600);
        EXPECT_EQ(RecoverWithDefaults(atTheOpen ? &canonical : nullptr), std::vector<std::string>{"PutBack"})
            << atTheOpen;
        EXPECT_EQ(ReadFile(path_), original_) << atTheOpen;
        EXPECT_TRUE(RecordsIn(Folder()).empty()) << atTheOpen;
    }
}

// --- The journal folder and its records, trusted only as they deserve

TEST_F(JournalTest, ForeignOrOpenRecordsAreNeitherAppliedNorRemoved) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a record to another user needs root";
    struct Case {
        const char* name;
        std::function<void(const std::string& record)> spoil;
    };
    // Lies outside the journal folder but on the same file system, so the rename below can move
    // the record there.
    const std::string elsewhere = dir_.File("elsewhere.rec");
    const Case cases[] = {
        {"OwnedByAnother", [](const std::string& r) { ASSERT_EQ(::chown(r.c_str(), 4321, 4321), 0); }},
        {"WritableByAll", [](const std::string& r) { ASSERT_EQ(::chmod(r.c_str(), 0666), 0); }},
        {"WritableByTheGroup", [](const std::string& r) { ASSERT_EQ(::chmod(r.c_str(), 0620), 0); }},
        {"SymbolicLink",
         [&](const std::string& r) {
             // The link leads to a genuine, undamaged record, so being a link is the only thing
             // wrong with it.
             fs::rename(r, elsewhere);
             fs::create_symlink(elsewhere, r);
         }},
    };
    for (const Case& c : cases) {
        fs::remove_all(Folder());
        WriteFile(path_, original_);
        KillWithRangeCorrupted(path_);
        const auto corrupted = ReadFile(path_);
        const auto names = RecordsIn(Folder());
        // Has to be an assertion that ends the test, since names.front() below needs at least one
        // name.
        ASSERT_EQ(names.size(), 1u) << c.name;
        const std::string record = Folder() + "/" + names.front();
        c.spoil(record);
        EXPECT_TRUE(RecoverWithDefaults().empty()) << c.name;
        EXPECT_EQ(ReadFile(path_), corrupted) << c.name;
        // is_symlink looks at the link itself, while is_regular_file follows it, so the two
        // together cover both kinds of case.
        EXPECT_TRUE(fs::is_symlink(record) || fs::is_regular_file(record)) << c.name << ": removed";
    }
}

TEST_F(JournalTest, AnUnsafeFolderRefusesTheCycleAndRecovery) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool needsRoot;
    };
    const std::string target = dir_.File("planted");
    const Case cases[] = {
        {"SymbolicLink",
         [&] {
             fs::create_directory(target);
             fs::create_directory_symlink(target, Folder());
         },
         false},
        {"WritableByOthers",
         [&] {
             fs::create_directory(Folder());
             fs::permissions(Folder(), fs::perms::all);
         },
         false},
        {"OwnedByAnother",
         [&] {
             fs::create_directory(Folder());
             ASSERT_EQ(::chown(Folder().c_str(), 4321, 4321), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        // Leaves out just the case that gives the folder away to another user; the rest also run
        // without root.
        if (c.needsRoot && ::geteuid() != 0) continue;
        // On a symbolic link this removes the link and not its target, so the target is cleared
        // separately.
        fs::remove_all(Folder());
        fs::remove_all(target);
        c.spoil();
        StudyFile file;
        // Opening still succeeds with a bad folder; the refusal comes with the first write that
        // needs a record.
        ASSERT_TRUE(file.OpenStudyFile(path_).ok()) << c.name;
        // Stays empty if nothing is thrown, and the comparison below then fails.
        std::string refusal;
        try {
            Corrupt(file, kFirst, kLength, 0x5A);
        } catch (const Refusal& r) {
            refusal = r.what();
        }
        EXPECT_EQ(refusal, "Сожалею. Исходные байты участка не удалось сохранить в журнал\r'" + Folder() +
                               "'\r(папка журнала — символьная ссылка, чужая или открыта для записи "
                               "другим). Файл не изменён.")
            << c.name;
        EXPECT_EQ(ReadFile(path_), original_) << c.name;
        EXPECT_TRUE(RecordsIn(Folder()).empty()) << c.name;
        // Recovery must not report that nothing was found when it was unable to use the folder.
        EXPECT_THROW(RecoverWithDefaults(), Refusal) << c.name;
    }
}

// A link planted in the private folder in place of the counter is not
// followed: the cycle is refused and the file it points at is left alone.
TEST_F(JournalTest, ALinkPlantedInTheFolderIsNeverFollowed) {
    fs::create_directory(Folder());
    // With a private folder the check of the folder itself passes, so the refusal below is caused
    // by the link in place of the counter.
    fs::permissions(Folder(), fs::perms::owner_all);
    const std::string victim = dir_.File("victim");
    WriteFile(victim, {1, 2, 3});
    fs::create_symlink(victim, Folder() + "/counter");
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    EXPECT_THROW(Corrupt(file, kFirst, kLength, 0x5A), Refusal);
    // The target was neither emptied nor written to through the link.
    EXPECT_EQ(ReadFile(victim), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadFile(path_), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
}

// A hard link is no symbolic link to O_NOFOLLOW: one planted in the folder
// would have the journal write through it into the file it shares. Every
// file there with a second name is refused, the counter as the records.
TEST_F(JournalTest, AHardLinkPlantedInTheFolderIsNeverWrittenThrough) {
    fs::create_directory(Folder());
    fs::permissions(Folder(), fs::perms::owner_all);
    const std::string victim = dir_.File("victim");
    const std::vector<std::uint8_t> victimBytes = Pattern(64, 9);
    WriteFile(victim, victimBytes);
    ::chmod(victim.c_str(), 0600);
    fs::create_hard_link(victim, Folder() + "/counter");
    {
        StudyFile file;
        ASSERT_TRUE(file.OpenStudyFile(path_).ok());
        EXPECT_THROW(Corrupt(file, kFirst, kLength, 0x5A), Refusal);
    }
    EXPECT_EQ(ReadFile(victim), victimBytes);
    EXPECT_EQ(ReadFile(path_), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());

    // A killed run's record with a second name elsewhere: neither applied nor removed.
    fs::remove(Folder() + "/counter");
    KillWithRangeCorrupted(path_);
    const auto corrupted = ReadFile(path_);
    const auto names = RecordsIn(Folder());
    ASSERT_EQ(names.size(), 1u);
    const std::string record = Folder() + "/" + names.front();
    fs::create_hard_link(record, dir_.File("second name.rec"));
    EXPECT_TRUE(RecoverWithDefaults().empty());
    EXPECT_EQ(ReadFile(path_), corrupted);
    EXPECT_TRUE(fs::exists(record));
}

TEST_F(JournalTest, TheFolderIsMadePrivateAndItsRecordsToo) {
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    Corrupt(file, kFirst, kLength, 0x5A);
    struct stat st {};
    ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
    // The mask removes the bits for the file type, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto names = RecordsIn(Folder());
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(::stat((Folder() + "/" + names.front()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    file.RestoreRange(kFirst, kLength);
}

TEST_F(JournalTest, RecordNumbersOnlyGrow) {
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    // std::stoull stops at the dot, so a name ending in 07.rec reads as 7. The result is 0 unless
    // there is exactly one record, and 0 makes the comparison below fail.
    const auto numberOfTheRecord = [&] {
        const auto names = RecordsIn(Folder());
        return names.size() == 1 ? std::stoull(names.front()) : 0ull;
    };
    Corrupt(file, kFirst, 10, 0x5A);
    const auto first = numberOfTheRecord();
    file.RestoreRange(kFirst, 10);
    // With no record left, the counter alone remembers; with the counter
    // gone, the records that are left do.
    Corrupt(file, kFirst, 10, 0x5A);
    const auto second = numberOfTheRecord();
    EXPECT_GT(second, first);
    // The second record is still in the folder at this point, so its number is the one that the
    // next must exceed.
    fs::remove(Folder() + "/counter");
    Corrupt(file, 5000, 10, 0x5A);
    const auto names = RecordsIn(Folder());
    ASSERT_EQ(names.size(), 2u);
    // The folder lists its files in no fixed order, so the larger of the two numbers is taken as
    // the newer.
    EXPECT_GT(std::max(std::stoull(names[0]), std::stoull(names[1])), second);
    file.RestoreFile();
}

// A killed run's record whose name never reached the disk, with the counter
// lost as well: the next numbers are still past it, so that newest first
// stays the order of the cycles.
TEST_F(JournalTest, NumbersGoPastARecordKnownOnlyByItsFile) {
    {
        LiveRun run([&] {
            StudyFile& f = Opened(path_);
            Corrupt(f, kFirst, 10, 0x5A);
            Corrupt(f, 5000, 10, 0x5A);
            for (const std::string& name : RecordsIn(Folder())) fs::remove(Folder() + "/" + name);
            fs::remove(Folder() + "/counter");
        });
        ASSERT_TRUE(run.reached());
    }
    std::uint64_t dead = 0;
    for (const std::string& file : RunFilesIn(Folder()))
        if (const auto entry = DecodeRecordEntry(ReadFile(file))) dead = std::max(dead, entry->Sequence);
    ASSERT_GT(dead, 0u);
    const std::string other = dir_.File("other.nes");
    WriteFile(other, original_);
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(other).ok());
    Corrupt(file, kFirst, 10, 0x5A);
    const std::vector<std::string> names = RecordsIn(Folder());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_GT(std::stoull(names.front()), dead);
    file.RestoreRange(kFirst, 10);
}

// --- The cycle's writes refuse rather than harm

TEST_F(JournalTest, AJournalThatCannotBeWrittenRefusesTheCycle) {
    struct Case {
        const char* name;
        std::function<void()> breakJournal;
        const char* reason;
    };
    const Case cases[] = {
        // The record does not fit under the limit; the range, written in
        // place below it, would.
        {"DiskFull", [] {}, "Disk full"},
        {"NoFolder",
         [&] {
             // With a plain file in place of the state folder, no folder can be created below it.
             fs::remove_all(state_);
             WriteFile(state_, {1});  // a file where the folder should be
         },
         "File not found"},
    };
    for (const Case& c : cases) {
        fs::remove_all(state_);
        fs::create_directory(state_);
        StudyFile file;
        // Broken before the file is opened, so opening also has to work without a usable journal.
        c.breakJournal();
        ASSERT_TRUE(file.OpenStudyFile(path_).ok()) << c.name;
        std::string refusal;
        {
            // The inner block ends the limit before the checks, so it affects nothing but the
            // cycle itself.
            std::unique_ptr<FileSizeLimit> limit;
            // The limit is 100 + 9000 + 4 = 9104 bytes. The range ends at 9100 and would fit, so
            // only the write of the record can fail, and the range must stay untouched.
            if (std::string(c.name) == "DiskFull")
                limit = std::make_unique<FileSizeLimit>(kFirst + kLength + 4);
            try {
                Corrupt(file, kFirst, kLength, 0x5A);
            } catch (const Refusal& r) {
                refusal = r.what();
            }
        }
        EXPECT_EQ(refusal, "Сожалею. Исходные байты участка не удалось сохранить в журнал\r'" + Folder() +
                               "'\r(" + c.reason + "). Файл не изменён.")
            << c.name;
        EXPECT_EQ(ReadFile(path_), original_) << c.name;
        EXPECT_TRUE(RecordsIn(Folder()).empty()) << c.name << ": a torn record stayed";
    }
}

TEST_F(JournalTest, AnotherProgramsChangeIsNeverWrittenOver) {
    // Returns the text of the refusal, or a fixed phrase when the write went through, so that one
    // comparison covers both. Exceptions of another type pass on and fail the test.
    const auto refusedWith = [&](const std::function<void()>& write) {
        try {
            write();
        } catch (const FileChangedElsewhere& e) {
            EXPECT_EQ(e.Path(), path_);
            return std::string(e.what());
        }
        return std::string("no refusal");
    };
    const std::string text = "Файл \r'" + path_ +
                             "'\rзаменён или изменён другой программой после загрузки. Ничего не записано: "
                             "загрузите файл заново.";
    const auto editByte = [&](std::size_t at) {
        auto bytes = ReadFile(path_);
        // Exclusive-or with a nonzero value is certain to change the byte.
        bytes[at] ^= 0x77;
        WriteFile(path_, bytes);  // in place: same file, same length
        return bytes;
    };
    struct Case {
        const char* name;
        bool corruptFirst;  // a cycle left its range corrupted before the edit
        std::function<void(StudyFile&)> write;
    };
    const Case cases[] = {
        {"BeforeACycle", false, [](StudyFile& f) { Corrupt(f, kFirst, kLength, 0x5A); }},
        {"BeforeACoveringCycle", true, [](StudyFile& f) { Corrupt(f, kFirst, kLength, 0xA5); }},
        {"BeforeARangeRestore", true, [](StudyFile& f) { f.RestoreRange(kFirst, kLength); }},
        {"BeforeAWholeFileRestore", true, [](StudyFile& f) { f.RestoreFile(); }},
    };
    for (const Case& c : cases) {
        fs::remove_all(Folder());
        WriteFile(path_, original_);
        StudyFile file;
        ASSERT_TRUE(file.OpenStudyFile(path_).ok()) << c.name;
        if (c.corruptFirst) Corrupt(file, kFirst, kLength, 0x5A);
        // Taken after the preparing cycle, so it is the number of records that the refused write
        // must neither raise nor lower.
        const std::size_t records = RecordsIn(Folder()).size();
        // Offset 116 lies inside the range 100 .. 9099 that each of these writes works on. Inode
        // and length stay the same, so the edit shows in the contents alone.
        const auto edited = editByte(kFirst + 16);
        EXPECT_EQ(refusedWith([&] { c.write(file); }), text) << c.name;
        EXPECT_EQ(ReadFile(path_), edited) << c.name;
        EXPECT_EQ(RecordsIn(Folder()).size(), records) << c.name;
        file.RetireRecords();
    }

    // Replaced through a rename: the cycle writes nowhere.
    fs::remove_all(Folder());
    WriteFile(path_, original_);
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    // As long as the original, so the exchange cannot be noticed by length.
    const std::vector<std::uint8_t> saved = Pattern(original_.size(), 200);
    WriteFile(dir_.File("saved.tmp"), saved);
    fs::rename(dir_.File("saved.tmp"), path_);
    // The path now leads to a different file from the one that was opened, and the cycle has to
    // stop without touching it.
    EXPECT_EQ(refusedWith([&] { Corrupt(file, kFirst, kLength, 0x5A); }), text);
    EXPECT_EQ(ReadFile(path_), saved);
    // The whole-file restore writes by path and holds the file it wrote.
    file.RestoreFile();
    EXPECT_EQ(ReadFile(path_), original_);
    // After the whole-file restore the object and the path agree again, so a full cycle works
    // without loading the file anew.
    Corrupt(file, kFirst, kLength, 0x5A);
    file.RestoreRange(kFirst, kLength);
    EXPECT_EQ(ReadFile(path_), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
}

// A program run with its arguments as a list; its output, or empty when it
// could not run or failed.
std::optional<std::string> RunProgram(const std::vector<std::string>& args) {
    // An empty optional means failure. A program that succeeds without printing gives an empty
    // string, which still tests as true, and mkfs.ext4 with -q relies on that.
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        // execv needs an array closed by a null pointer. It also does not search PATH, so the
        // first argument has to be a full path.
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    // Reads to the end before waiting for the child. The other order could hang for ever once a
    // long output had filled the pipe.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Covers a program that could not be started as well, because the child then exits with 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // The line end is gone by now, so the device name printed by losetup can be used directly as a
    // path.
    return out;
}

// The same disk mounted again gets another device number; the records of a
// killed run are still the program's own bytes.
TEST_F(JournalTest, ARemountUnderAnotherDeviceNumberIsTheSameFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk image needs root";
    if (!fs::exists("/usr/sbin/mkfs.ext4") || !fs::exists("/usr/sbin/losetup"))
        GTEST_SKIP() << "mkfs.ext4 or losetup is not installed";
    // Mounts of this test process's own, gone with it.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    const std::string image = dir_.File("disk.img");
    const std::string mountPoint = dir_.File("disk");
    fs::create_directory(mountPoint);
    // WriteFile creates the empty image first, since truncate needs an existing file; 16 << 20
    // then makes it 16 MiB long.
    ASSERT_EQ(::truncate((WriteFile(image, {}), image).c_str(), 16 << 20), 0);
    // -F makes mkfs.ext4 accept a plain file, which is not a block device, without asking.
    ASSERT_TRUE(RunProgram({"/usr/sbin/mkfs.ext4", "-q", "-F", image}));
    // Two loop devices over one image: one disk, two device numbers.
    const auto first = RunProgram({"/usr/sbin/losetup", "-f", "--show", image});
    const auto second = RunProgram({"/usr/sbin/losetup", "-f", "--show", image});
    // If only the first device was obtained, it is released here by hand, because the Detach
    // object does not exist yet.
    if (!first || !second) {
        if (first) RunProgram({"/usr/sbin/losetup", "-d", *first});
        GTEST_SKIP() << "no free loop devices";
    }
    // However the test ends, the devices go.
    struct Detach {
        // References, so the strings inside the two optionals and the mount point have to outlive
        // this object. They do, being declared earlier in the same function.
        const std::string &mountPoint, &first, &second;
        // The mount is taken away before the devices under it are released. MNT_DETACH does this
        // even if a file on the disk is still open.
        ~Detach() {
            ::umount2(mountPoint.c_str(), MNT_DETACH);
            RunProgram({"/usr/sbin/losetup", "-d", first});
            RunProgram({"/usr/sbin/losetup", "-d", second});
        }
    } detach{mountPoint, *first, *second};
    if (::mount(first->c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0)
        GTEST_SKIP() << "the image cannot be mounted: " << std::strerror(errno);
    const std::string path = mountPoint + "/cart.nes";
    WriteFile(path, original_);
    struct stat before {};
    ::stat(path.c_str(), &before);
    // The child is dead when this returns, so it no longer keeps the disk busy and the plain
    // unmount below can work.
    KillWithRangeCorrupted(path);
    const auto corrupted = ReadFile(path);
    ::umount2(mountPoint.c_str(), 0);
    ASSERT_EQ(::mount(second->c_str(), mountPoint.c_str(), "ext4", 0, nullptr), 0) << std::strerror(errno);
    struct stat after {};
    ::stat(path.c_str(), &after);
    // These two comparisons make sure that the test shows what it is meant to: the device number
    // has changed while the inode has not.
    EXPECT_NE(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_NE(corrupted, original_);
    // PutBack and not Replaced: a device number that differs from the recorded one must not make
    // this another file.
    EXPECT_EQ(RecoverWithDefaults(), std::vector<std::string>{"PutBack"});
    EXPECT_EQ(ReadFile(path), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
}

// Another disk mounted where the file's was, holding a copy of the file
// under the same inode number and length: the record is not that copy's, and
// waits for its own disk rather than being retired with no question.
TEST_F(JournalTest, ARecordWaitsForItsOwnDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk image needs root";
    if (!fs::exists("/usr/sbin/mkfs.ext4") || !fs::exists("/usr/sbin/losetup"))
        GTEST_SKIP() << "mkfs.ext4 or losetup is not installed";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    const std::string mountPoint = dir_.File("disk");
    fs::create_directory(mountPoint);
    std::string devices[2];
    for (int i = 0; i < 2; ++i) {
        const std::string image = dir_.File("disk" + std::to_string(i) + ".img");
        ASSERT_EQ(::truncate((WriteFile(image, {}), image).c_str(), 16 << 20), 0);
        ASSERT_TRUE(RunProgram({"/usr/sbin/mkfs.ext4", "-q", "-F", image}));
        const auto device = RunProgram({"/usr/sbin/losetup", "-f", "--show", image});
        if (!device) {
            if (i == 1) RunProgram({"/usr/sbin/losetup", "-d", devices[0]});
            GTEST_SKIP() << "no free loop devices";
        }
        devices[i] = *device;
    }
    struct Detach {
        const std::string& mountPoint;
        const std::string* devices;
        ~Detach() {
            ::umount2(mountPoint.c_str(), MNT_DETACH);
            for (int i = 0; i < 2; ++i) RunProgram({"/usr/sbin/losetup", "-d", devices[i]});
        }
    } detach{mountPoint, devices};
    const auto mountDisk = [&](int i) {
        return ::mount(devices[i].c_str(), mountPoint.c_str(), "ext4", 0, nullptr) == 0;
    };
    const std::string path = mountPoint + "/cart.nes";
    if (!mountDisk(0)) GTEST_SKIP() << "the image cannot be mounted: " << std::strerror(errno);
    WriteFile(path, original_);
    struct stat own {};
    ::stat(path.c_str(), &own);
    KillWithRangeCorrupted(path);
    const auto corrupted = ReadFile(path);
    ASSERT_NE(corrupted, original_);
    ASSERT_EQ(::umount2(mountPoint.c_str(), 0), 0);

    ASSERT_TRUE(mountDisk(1)) << std::strerror(errno);
    WriteFile(path, original_);
    struct stat copy {};
    ::stat(path.c_str(), &copy);
    ASSERT_EQ(copy.st_ino, own.st_ino) << "the copy needs the same inode number";
    EXPECT_EQ(RecoverWithDefaults(), std::vector<std::string>{"OtherDisk"});
    EXPECT_EQ(ReadFile(path), original_);
    EXPECT_EQ(RecordsIn(Folder()).size(), 1u);
    ASSERT_EQ(::umount2(mountPoint.c_str(), 0), 0);

    ASSERT_TRUE(mountDisk(0)) << std::strerror(errno);
    EXPECT_EQ(ReadFile(path), corrupted);
    EXPECT_EQ(RecoverWithDefaults(), std::vector<std::string>{"PutBack"});
    EXPECT_EQ(ReadFile(path), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
}

// A folder mounted a second time elsewhere shows the same files under other
// paths, which no resolving of links brings together. A record made through
// one path is the file's by what the file is: found and applied when the
// file is opened by the other, before its bytes are read as the originals.
TEST_F(JournalTest, ARecordIsFoundThroughABindMount) {
    if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    const std::string real = dir_.File("real"), bound = dir_.File("bound");
    fs::create_directory(real);
    fs::create_directory(bound);
    if (::mount(real.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts are not permitted here: " << std::strerror(errno);
    struct Unmount {
        const std::string& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{bound};
    const std::string path = real + "/cart.nes", other = bound + "/cart.nes";
    WriteFile(path, original_);
    ASSERT_NE(CanonicalPath(other), CanonicalPath(path));
    KillWithRangeCorrupted(path);
    ASSERT_NE(ReadFile(other), original_);

    const std::string canonical = CanonicalPath(other);
    {
        Journal journal;
        const std::vector<OrphanGroup> groups = journal.FindOrphans(&canonical);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].Path, canonical);
        ASSERT_EQ(groups[0].Records.size(), 1u);
        EXPECT_EQ(groups[0].Records[0].Entry.Path, CanonicalPath(path));
    }
    EXPECT_EQ(RecoverWithDefaults(&canonical), std::vector<std::string>{"PutBack"});
    EXPECT_EQ(ReadFile(other), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(other).ok());
    EXPECT_TRUE(
        std::equal(file.OriginalBytes.begin(), file.OriginalBytes.end(), original_.begin(), original_.end()));
}

// Uses no fixture, as it sets XDG_STATE_HOME to several values itself, and so it has to save and
// restore the variable on its own.
TEST(JournalFolderTest, FollowsTheStateHome) {
    const char* previous = std::getenv("XDG_STATE_HOME");
    const std::string saved = previous ? previous : "";
    const char* home = std::getenv("HOME");
    // The folder expected whenever XDG_STATE_HOME gives no usable absolute path.
    const std::string homeFolder = std::string(home ? home : "") + "/.local/state/tarvis";
    const std::pair<const char*, std::string> cases[] = {
        {"/var/state", "/var/state/tarvis"},
        {"relative/state", homeFolder},  // not absolute: ignored
        {"", homeFolder},
        {nullptr, homeFolder},
    };
    for (const auto& [value, folder] : cases) {
        // setenv cannot take a null pointer, so the unset case needs a call of its own.
        if (value)
            ::setenv("XDG_STATE_HOME", value, 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(DefaultJournalFolder(), folder) << (value ? value : "unset");
    }
    // previous is only tested for null here; the text comes from the copy in saved, because the
    // pointer may have become stale through the calls above.
    if (previous)
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
