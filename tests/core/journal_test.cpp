// The journal of originals: records that survive a killed run, recovery that
// puts the file back byte for byte, and refusals that leave it untouched.
// lib
#include "core/io_error.h"
#include "core/journal.h"
#include "core/study_file.h"
#include "file_size_limit.h"
#include "temp_dir.h"
// Std
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>
// POSIX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;
using namespace tarvis::testing_support;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

std::vector<std::string> RecordsIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".rec") names.push_back(e.path().filename().string());
    return names;
}

// Each test has a state folder of its own; the environment is put back after.
class JournalTest : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_STATE_HOME");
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

    std::string Folder() const { return state_ + "/tarvis"; }

    // What the program does at its next start: every range a dead run left
    // corrupted is put back (the user answering Yes), every other record is
    // judged and dropped. Returns the states found, newest first.
    std::vector<RecoveryState> Recover() {
        Journal journal;
        std::vector<RecoveryState> states;
        for (OrphanGroup& group : journal.FindOrphans()) {
            for (const OrphanRecord& r : group.Records) {
                const RecoveryState state = AssessRecord(r.Record);
                states.push_back(state);
                if (state == RecoveryState::StillCorrupted) PutBackOriginal(r.Record, state);
                journal.Retire(r.Name);
            }
        }
        return states;
    }

    TempDir dir_;
    std::string state_ = dir_.File("state");
    std::string path_ = dir_.File("cart.nes");
    std::vector<std::uint8_t> original_ = Pattern(8192, 3);
    bool hadPrevious_ = false;
    std::string previous_;
};

// A child process that runs part of a cycle, tells the parent through a pipe
// and then waits to be killed.
class Child {
public:
    explicit Child(const std::function<void()>& steps) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            char reached = 'x';
            try {
                steps();
                reached = 'k';
            } catch (...) {
            }
            (void)!::write(fds[1], &reached, 1);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        char reached = 0;
        reached_ = ::read(fds[0], &reached, 1) == 1 && reached == 'k';
        ::close(fds[0]);
    }
    ~Child() { Kill(); }
    bool reached() const { return reached_; }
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

constexpr std::int32_t kFirst = 100;
constexpr std::int32_t kLength = 4096;

std::vector<std::uint8_t> Corrupted(const std::vector<std::uint8_t>& original, std::int32_t first = kFirst,
                                    std::int32_t length = kLength, std::uint8_t mask = 0x5A) {
    std::vector<std::uint8_t> bytes(original.begin() + first, original.begin() + first + length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(b ^ mask);
    return bytes;
}

// Corrupts first .. first + length - 1 of the file as opened; a later cycle
// gives its bytes a mask of its own, so that where it overlaps an earlier one
// the two leave different bytes.
void Corrupt(StudyFile& f, std::int32_t first, std::int32_t length, std::uint8_t mask = 0x5A) {
    f.CorruptRange(first, Corrupted({f.OriginalBytes.begin(), f.OriginalBytes.end()}, first, length, mask));
}

struct KillCase {
    const char* name;
    std::function<void(StudyFile&)> steps;  // run in the child after the open
    std::vector<RecoveryState> found;       // by the next start
};

const KillCase kKillCases[] = {
    // The record is on disk, the range not yet written.
    {"AfterJournalWrite",
     [](StudyFile& f) {
         JournalEntry e;
         e.Path = CanonicalPath(f.StudyFileName);
         e.File = f.Identity;
         e.Offset = kFirst;
         e.Length = kLength;
         e.CorruptedHash = HashBytes(Corrupted({f.OriginalBytes.begin(), f.OriginalBytes.end()}));
         e.BeforeHash = HashBytes(std::span<const std::uint8_t>(f.OriginalBytes).subspan(kFirst, kLength));
         f.OriginalsJournal().Write(e,
                                    std::span<const std::uint8_t>(f.OriginalBytes).subspan(kFirst, kLength));
     },
     {RecoveryState::AlreadyOriginal}},
    // The question dialog would be open now: the range is corrupted on disk.
    {"AfterCorruptingWrite",
     [](StudyFile& f) {
         f.CorruptRange(kFirst, Corrupted({f.OriginalBytes.begin(), f.OriginalBytes.end()}));
     },
     {RecoveryState::StillCorrupted}},
    // The range was written back, the record not yet retired.
    {"AfterRestoreBeforeRetire",
     [](StudyFile& f) {
         f.CorruptRange(kFirst, Corrupted({f.OriginalBytes.begin(), f.OriginalBytes.end()}));
         f.WriteRange(kFirst, std::span<const std::uint8_t>(f.OriginalBytes).subspan(kFirst, kLength));
     },
     {RecoveryState::AlreadyOriginal}},
    {"AfterRangeRestore",
     [](StudyFile& f) {
         f.CorruptRange(kFirst, Corrupted({f.OriginalBytes.begin(), f.OriginalBytes.end()}));
         f.RestoreRange(kFirst, kLength);
     },
     {}},
    // Without the range restore, two cycles over neighbouring ranges.
    {"TwoUnrestoredCycles",
     [](StudyFile& f) {
         const auto bytes = Corrupted({f.OriginalBytes.begin(), f.OriginalBytes.end()});
         f.CorruptRange(kFirst, bytes);
         f.CorruptRange(kFirst + kLength, std::span<const std::uint8_t>(bytes).first(1000));
     },
     {RecoveryState::StillCorrupted, RecoveryState::StillCorrupted}},
    // The same range twice: the later record covers the earlier one.
    {"SameRangeTwiceUnrestored",
     [](StudyFile& f) {
         auto bytes = Corrupted({f.OriginalBytes.begin(), f.OriginalBytes.end()});
         f.CorruptRange(kFirst, bytes);
         for (auto& b : bytes) b = static_cast<std::uint8_t>(b + 1);
         f.CorruptRange(kFirst, bytes);
     },
     {RecoveryState::StillCorrupted}},
    // Without the range restore, a later range reaching into an earlier one:
    // the earlier record gives way to one of its part outside the new range.
    {"RangeReachingIntoAnUnrestoredOne",
     [](StudyFile& f) {
         Corrupt(f, kFirst, kLength);
         Corrupt(f, kFirst + 2000, 3000, 0xA5);
     },
     {RecoveryState::StillCorrupted, RecoveryState::StillCorrupted}},
    {"RangeInsideAnUnrestoredOne",
     [](StudyFile& f) {
         Corrupt(f, kFirst, kLength);
         Corrupt(f, kFirst + 1000, 1000, 0xA5);
     },
     {RecoveryState::StillCorrupted, RecoveryState::StillCorrupted, RecoveryState::StillCorrupted}},
    {"RestoredRangeInsideAnUnrestoredOne",
     [](StudyFile& f) {
         Corrupt(f, kFirst, kLength);
         Corrupt(f, kFirst + 1000, 1000, 0xA5);
         f.RestoreRange(kFirst + 1000, 1000);
     },
     {RecoveryState::StillCorrupted, RecoveryState::StillCorrupted}},
    // The part of the earlier record cannot be written: the cycle is refused
    // and the earlier record still holds.
    {"PartOfAnEarlierRecordDoesNotFit",
     [](StudyFile& f) {
         Corrupt(f, kFirst, kLength);
         FileSizeLimit limit(2000);  // the new record fits, its neighbour's part not
         try {
             Corrupt(f, kFirst + kLength - 100, 100, 0xA5);
         } catch (const Refusal&) {
             return;
         }
         throw 1;
     },
     {RecoveryState::StillCorrupted}},
    // Every record in place, the range not written (here: its write fails at
    // once): the new range still holds what the earlier cycle left there.
    {"RecordsWrittenRangeNot",
     [](StudyFile& f) {
         Corrupt(f, 5000, 1000);
         FileSizeLimit limit(1000);  // the records are shorter, the range lies beyond
         try {
             Corrupt(f, 5500, 100, 0xA5);
         } catch (const IoError&) {
             return;
         }
         throw 1;
     },
     {RecoveryState::StillCorrupted, RecoveryState::StillCorrupted, RecoveryState::StillCorrupted}},
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KillTest : public JournalTest, public testing::WithParamInterface<KillCase> {};

TEST_P(KillTest, NextStartPutsTheFileBackByteForByte) {
    const KillCase& c = GetParam();
    {
        Child child([&] {
            // Kept alive, lock and all, until the kill.
            auto* file = new StudyFile;
            if (!file->OpenStudyFile(path_).ok()) throw 1;
            c.steps(*file);
        });
        ASSERT_TRUE(child.reached());
        child.Kill();
    }
    EXPECT_EQ(Recover(), c.found);
    EXPECT_EQ(ReadFile(path_), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
    EXPECT_TRUE(Recover().empty()) << "a record outlived its recovery";
}

INSTANTIATE_TEST_SUITE_P(Cases, KillTest, testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalTest, ALiveRunIsNeverTakenForADeadOne) {
    Child child([&] {
        auto* file = new StudyFile;
        if (!file->OpenStudyFile(path_).ok()) throw 1;
        file->CorruptRange(kFirst, Corrupted(original_));
    });
    ASSERT_TRUE(child.reached());
    EXPECT_TRUE(Recover().empty());
    StudyFile second;
    const OpenResult result = second.OpenStudyFile(path_);
    EXPECT_EQ(result.status, OpenResult::InUse);
    EXPECT_EQ(
        result.message,
        "Файл \r'" + path_ + "'\rуже открыт другой копией программы. Закройте его там и повторите попытку.");
    EXPECT_FALSE(second.IsOpen());
    EXPECT_NE(ReadFile(path_), original_) << "the live run's corruption was undone behind its back";

    child.Kill();
    EXPECT_EQ(Recover(), std::vector{RecoveryState::StillCorrupted});
    EXPECT_EQ(ReadFile(path_), original_);
    EXPECT_TRUE(second.OpenStudyFile(path_).ok());
}

// The question about a record waits for the user; another program may save a
// new file over the path meanwhile. The answer was about the old one.
TEST_F(JournalTest, FileReplacedWhileTheQuestionWaitsIsNotWritten) {
    {
        Child child([&] {
            auto* file = new StudyFile;
            if (!file->OpenStudyFile(path_).ok()) throw 1;
            file->CorruptRange(kFirst, Corrupted(original_));
        });
        ASSERT_TRUE(child.reached());
        child.Kill();
    }
    Journal journal;
    std::vector<OrphanGroup> groups = journal.FindOrphans();
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].Records.size(), 1u);
    const JournalRecord& record = groups[0].Records[0].Record;
    const RecoveryState state = AssessRecord(record);
    ASSERT_EQ(state, RecoveryState::StillCorrupted);

    // Saved through a rename, byte for byte what the dead run left.
    const std::vector<std::uint8_t> replacement = ReadFile(path_);
    WriteFile(path_ + ".new", replacement);
    ASSERT_EQ(::rename((path_ + ".new").c_str(), path_.c_str()), 0);

    EXPECT_THROW(PutBackOriginal(record, state), Refusal);
    EXPECT_EQ(ReadFile(path_), replacement);
    // Asked again, the user sees it as replaced and may still agree.
    ASSERT_EQ(AssessRecord(record), RecoveryState::Replaced);
    PutBackOriginal(record, RecoveryState::Replaced);
    EXPECT_EQ(ReadFile(path_), original_);
}

TEST_F(JournalTest, OneRunMayReopenItsOwnFile) {
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    file.CorruptRange(kFirst, Corrupted(original_));
    // Its own record is no orphan, however often the file is opened again.
    EXPECT_TRUE(Journal().FindOrphans().empty());
    StudyFile again;
    EXPECT_TRUE(again.OpenStudyFile(path_).ok());
    file.RestoreRange(kFirst, kLength);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
}

TEST_F(JournalTest, TornOrGarbledRecordsAreNeverApplied) {
    JournalEntry e;
    e.Path = CanonicalPath(path_);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    e.File = FileIdentity::Of(st);
    e.Offset = 2;
    e.Length = 5;
    const std::vector<std::uint8_t> wrong = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    e.CorruptedHash = HashBytes(std::span(original_).subspan(2, 5));
    // A record that, applied, would write wrong bytes over an untouched range.
    const std::vector<std::uint8_t> record = EncodeRecord(e, wrong);
    ASSERT_TRUE(DecodeRecord(record));

    for (std::size_t cut = 0; cut < record.size(); ++cut) {
        EXPECT_FALSE(DecodeRecord(std::span(record).first(cut))) << "cut at " << cut;
    }
    for (std::size_t at = 0; at < record.size(); ++at) {
        auto garbled = record;
        garbled[at] ^= 0x01;
        EXPECT_FALSE(DecodeRecord(garbled)) << "bit flipped at " << at;
    }
    auto extended = record;
    extended.push_back(0);
    EXPECT_FALSE(DecodeRecord(extended));

    // The same cuts as files in the journal folder, as a killed run leaves them.
    Journal journal;
    std::string recordFile;
    {
        StudyFile probe;
        ASSERT_TRUE(probe.OpenStudyFile(path_).ok());
        probe.CorruptRange(2, std::vector<std::uint8_t>(5, 0x11));
        const auto names = RecordsIn(Folder());
        ASSERT_EQ(names.size(), 1u);
        recordFile = Folder() + "/" + names.front();
        probe.RestoreRange(2, 5);
    }
    for (std::size_t cut = 0; cut < record.size(); ++cut) {
        WriteFile(recordFile,
                  std::vector<std::uint8_t>(record.begin(), record.begin() + static_cast<long>(cut)));
        EXPECT_TRUE(journal.FindOrphans().empty()) << "cut at " << cut;
        EXPECT_EQ(ReadFile(path_), original_);
    }
    WriteFile(recordFile, record);
    const auto groups = journal.FindOrphans();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().Records.front().Record.Original, wrong);
}

TEST_F(JournalTest, RecoveryStatesFromTheFileOnDisk) {
    struct Case {
        const char* name;
        std::function<void()> change;
        RecoveryState state;
    };
    const std::string other = dir_.File("other.nes");
    const Case cases[] = {
        {"Untouched", [] {}, RecoveryState::StillCorrupted},
        {"EditedInTheRange",
         [&] {
             auto bytes = ReadFile(path_);
             bytes[kFirst + 10] ^= 0xFF;
             WriteFile(path_, bytes);
         },
         RecoveryState::Differs},
        {"Longer",
         [&] {
             auto bytes = ReadFile(path_);
             bytes.push_back(0);
             WriteFile(path_, bytes);
         },
         RecoveryState::Replaced},
        {"RenamedOver",
         [&] {
             WriteFile(other, ReadFile(path_));
             fs::rename(other, path_);
         },
         RecoveryState::Replaced},
        {"FifoInItsPlace", [&] { fs::remove(path_), ::mkfifo(path_.c_str(), 0600); },
         RecoveryState::Replaced},
        {"Removed", [&] { fs::remove(path_); }, RecoveryState::Missing},
    };
    for (const Case& c : cases) {
        fs::remove(path_);
        WriteFile(path_, original_);
        {
            Child child([&] {
                auto* file = new StudyFile;
                if (!file->OpenStudyFile(path_).ok()) throw 1;
                file->CorruptRange(kFirst, Corrupted(original_));
            });
            ASSERT_TRUE(child.reached()) << c.name;
        }
        c.change();
        const auto before = fs::is_regular_file(path_) ? ReadFile(path_) : std::vector<std::uint8_t>{};
        Journal journal;
        auto groups = journal.FindOrphans();
        ASSERT_EQ(groups.size(), 1u) << c.name;
        const OrphanRecord& r = groups.front().Records.front();
        EXPECT_EQ(AssessRecord(r.Record), c.state) << c.name;
        if (fs::is_regular_file(path_)) {
            EXPECT_EQ(ReadFile(path_), before) << c.name << ": judged, not written";
        }
        journal.Retire(r.Name);
    }
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenRefusesTheCycle) {
    struct Case {
        const char* name;
        std::function<void()> breakJournal;
        const char* reason;
    };
    const Case cases[] = {
        // The record (4096 bytes and a header of about 120) does not fit
        // under the limit; the range, written in place below it, would.
        {"DiskFull", [] {}, "Disk full"},
        {"NoFolder",
         [&] {
             fs::remove_all(state_);
             WriteFile(state_, {1});  // a file where the folder should be
         },
         "File not found"},
    };
    for (const Case& c : cases) {
        fs::remove_all(state_);
        fs::create_directory(state_);
        StudyFile file;
        c.breakJournal();
        ASSERT_TRUE(file.OpenStudyFile(path_).ok()) << c.name;
        std::string refusal;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (std::string(c.name) == "DiskFull")
                limit = std::make_unique<FileSizeLimit>(kFirst + kLength + 4);
            try {
                file.CorruptRange(kFirst, Corrupted(original_));
            } catch (const Refusal& r) {
                refusal = r.what();
            }
        }
        EXPECT_EQ(refusal, "Сожалею. Исходные байты участка не удалось сохранить в журнал\r'" + Folder() +
                               "'\r(" + c.reason + "). Файл не изменён.")
            << c.name;
        EXPECT_EQ(ReadFile(path_), original_) << c.name;
        if (fs::is_directory(Folder())) {
            EXPECT_TRUE(RecordsIn(Folder()).empty()) << c.name << ": a torn record stayed";
        }
    }
}

TEST_F(JournalTest, FileReplacedBehindTheProgramsBack) {
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    const std::string text = "Файл \r'" + path_ +
                             "'\rзаменён или изменён другой программой после загрузки. Ничего не записано: "
                             "загрузите файл заново.";
    const auto refusalOf = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const Refusal& r) {
            return std::string(r.what());
        }
        return std::string("no refusal");
    };

    // Saved by another tool through a rename: the cycle writes nowhere.
    const std::vector<std::uint8_t> saved = Pattern(8192, 200);
    const std::string other = dir_.File("saved.tmp");
    WriteFile(other, saved);
    const std::string keptOld = dir_.File("old.nes");
    fs::create_hard_link(path_, keptOld);
    fs::rename(other, path_);
    EXPECT_EQ(refusalOf([&] { file.CorruptRange(kFirst, Corrupted(original_)); }), text);
    EXPECT_EQ(ReadFile(path_), saved);
    EXPECT_EQ(ReadFile(keptOld), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());

    // Replaced while the question dialog is open: the range restore refuses.
    fs::rename(keptOld, path_);
    file.CorruptRange(kFirst, Corrupted(original_));
    const auto corrupted = ReadFile(path_);
    WriteFile(other, saved);
    fs::create_hard_link(path_, keptOld);
    fs::rename(other, path_);
    EXPECT_EQ(refusalOf([&] { file.RestoreRange(kFirst, kLength); }), text);
    EXPECT_EQ(ReadFile(path_), saved);
    EXPECT_EQ(ReadFile(keptOld), corrupted);

    // Grown in place: the same refusal.
    fs::remove(path_);
    fs::rename(keptOld, path_);
    auto longer = corrupted;
    longer.push_back(0);
    WriteFile(path_, longer);
    EXPECT_EQ(refusalOf([&] { file.RestoreRange(kFirst, kLength); }), text);

    // The whole-file restore writes by path and holds the file it wrote.
    fs::remove(path_);
    file.RestoreFile();
    EXPECT_EQ(ReadFile(path_), original_);
    EXPECT_TRUE(RecordsIn(Folder()).empty());
    file.CorruptRange(kFirst, Corrupted(original_));
    file.RestoreRange(kFirst, kLength);
    EXPECT_EQ(ReadFile(path_), original_);
}

TEST(HashTest, EveryByteAndLengthCounts) {
    const auto bytes = Pattern(300, 1);
    const std::uint64_t whole = HashBytes(bytes);
    for (std::size_t n : {0, 1, 7, 8, 9, 31, 32, 33, 299})
        EXPECT_NE(HashBytes(std::span(bytes).first(n)), whole) << n;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto changed = bytes;
        changed[at] ^= 0x80;
        EXPECT_NE(HashBytes(changed), whole) << at;
    }
    EXPECT_NE(HashBytes(bytes, 1), whole);
}

TEST(JournalFolderTest, FollowsTheStateHome) {
    const char* previous = std::getenv("XDG_STATE_HOME");
    const std::string saved = previous ? previous : "";
    const char* home = std::getenv("HOME");
    const std::string homeFolder = std::string(home ? home : "") + "/.local/state/tarvis";
    const std::pair<const char*, std::string> cases[] = {
        {"/var/state", "/var/state/tarvis"},
        {"relative/state", homeFolder},  // not absolute: ignored
        {"", homeFolder},
        {nullptr, homeFolder},
    };
    for (const auto& [value, folder] : cases) {
        if (value)
            ::setenv("XDG_STATE_HOME", value, 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(DefaultJournalFolder(), folder) << (value ? value : "unset");
    }
    if (previous)
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

TEST_F(JournalTest, RecordsArePrivate) {
    StudyFile file;
    ASSERT_TRUE(file.OpenStudyFile(path_).ok());
    file.CorruptRange(kFirst, Corrupted(original_));
    const auto names = RecordsIn(Folder());
    ASSERT_EQ(names.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((Folder() + "/" + names.front()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    file.RestoreRange(kFirst, kLength);
}

}  // namespace
