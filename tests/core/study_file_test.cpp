// lib
#include "core/io_error.h"
#include "core/posix_file.h"
#include "core/study_file.h"
#include "file_size_limit.h"
#include "temp_dir.h"
// Std
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
// POSIX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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

// Tests opening, comparing, reading, patching and restoring a study file, and saving a new one, on
// real files in a temporary folder. The fixture already has one file open, so a refused open can
// be shown to leave it in force; the tests then change what lies at a second path and look at the
// answer. Failures come as exceptions, which are turned into strings that tables of cases can
// list. Actions that might hang run in a forked child with a deadline, and a lowered file size
// limit plays the part of a full disk.
const std::vector<std::uint8_t> kPrevious = {1, 2, 3};
// Every byte differs, so a read or write at a wrong offset shows in the values and not only in the
// length.
const std::vector<std::uint8_t> kContent = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};

// Turns the outcome of an action into one string: the text of an IoError, "refused" for a file
// changed by someone else, "no error" otherwise. Any other exception passes through and fails the
// test.
std::string DescriptionOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const IoError& e) {
        return e.Description();
    } catch (const FileChangedElsewhere&) {
        return "refused";
    }
    return "no error";
}

class StudyFileTest : public testing::Test {
protected:
    // The previous file is opened before the study file exists, so each test starts with a valid
    // file in force. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override {
        WriteFile(previous_, kPrevious);
        ASSERT_TRUE(file_.OpenStudyFile(previous_).ok());
        WriteFile(path_, kContent);
    }

    // Name and bytes are checked together: a refused open that had taken over only one of them
    // would leave a mix of two files.
    void ExpectPreviousInForce() const {
        EXPECT_EQ(file_.StudyFileName, previous_);
        EXPECT_EQ(std::vector<std::uint8_t>(file_.OriginalBytes.begin(), file_.OriginalBytes.end()),
                  kPrevious);
    }

    // The order of these members matters: both paths are built from dir_, so it must come first.
    // Being first it is also destroyed last, so the folder outlives file_.
    TempDir dir_;
    std::string previous_ = dir_.File("previous.bin");
    std::string path_ = dir_.File("study.bin");
    StudyFile file_;
};

struct RefusalCase {
    const char* name;
    // Called with the study path, where SetUp has already put the eight bytes of kContent; it
    // replaces or alters that file before the open.
    std::function<void(const std::string&)> prepare;
    OpenResult::Status status;
    const char* before;  // the message is before + path + after
    const char* after;
};

// The longest length allowed is 2147483647, the largest signed 32-bit value, and 1ll << 31 is one
// byte more. truncate extends the file without writing data, so this case needs no two gigabytes
// of content.
const RefusalCase kRefusals[] = {
    {"Missing", [](const std::string& p) { fs::remove(p); }, OpenResult::CannotOpen,
     "Сожалею. Попытка открыть выбранный файл \r'", "'\rзавершилась неудачно."},
    {"FolderInItsPlace", [](const std::string& p) { fs::remove(p), fs::create_directory(p); },
     OpenResult::CannotOpen, "Сожалею. Попытка открыть выбранный файл \r'", "'\rзавершилась неудачно."},
    {"Empty", [](const std::string& p) { WriteFile(p, {}); }, OpenResult::Empty, "", ""},
    {"LongerThanIndicesReach", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 1ll << 31), 0); },
     OpenResult::TooLarge, "Сожалею. Файл \r'",
     "'\rслишком велик: программа работает только с файлами длиной не более 2 147 483 647 байт."},
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameter comes through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class OpenRefusalTest : public StudyFileTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(OpenRefusalTest, LeavesThePreviousFileInForce) {
    const RefusalCase& c = GetParam();
    c.prepare(path_);
    const OpenResult result = file_.OpenStudyFile(path_);
    EXPECT_EQ(result.status, c.status);
    // The message for an empty file does not name the path, so it cannot be put together from
    // before and after.
    if (c.status == OpenResult::Empty)
        EXPECT_EQ(result.message, "Файл пуст. Изменять и исследовать нечего.");
    else
        EXPECT_EQ(result.message, c.before + path_ + c.after);
    ExpectPreviousInForce();
}

// The case names become part of the test names, so they must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, OpenRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StudyFileTest, ReadOnlyFileIsRefused) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write a read-only file, so the refusal cannot be provoked";
    // Opening also needs permission to write, so a file that can only be read is turned down here
    // and not at the first patch.
    fs::permissions(path_, fs::perms::owner_read);
    EXPECT_EQ(file_.OpenStudyFile(path_).status, OpenResult::CannotOpen);
    ExpectPreviousInForce();
}

TEST_F(StudyFileTest, OpenTakesPathAndBytes) {
    ASSERT_TRUE(file_.OpenStudyFile(path_).ok());
    EXPECT_EQ(file_.StudyFileName, path_);
    EXPECT_EQ(std::vector<std::uint8_t>(file_.OriginalBytes.begin(), file_.OriginalBytes.end()), kContent);
    EXPECT_EQ(file_.Length(), 8);
    EXPECT_FALSE(file_.IsFileChanged());
}

struct ChangeCase {
    const char* name;
    std::function<void(const std::string&)> change;
    bool changed;
};

// Changed means different content, not a newer time stamp: rewriting the same bytes counts as
// unchanged. A path that is gone or no longer leads to a file counts as changed.
const ChangeCase kChanges[] = {
    {"Untouched", [](const std::string&) {}, false},
    {"RewrittenWithSameBytes", [](const std::string& p) { WriteFile(p, kContent); }, false},
    {"FirstByteChanged",
     [](const std::string& p) {
         auto b = kContent;
         // One bit is enough: 0x10 becomes 0x11.
         b.front() ^= 1;
         WriteFile(p, b);
     },
     true},
    {"LastByteChanged",
     [](const std::string& p) {
         auto b = kContent;
         // 0x80 becomes 0, so a comparison that stopped one byte short would miss it.
         b.back() ^= 0x80;
         WriteFile(p, b);
     },
     true},
    {"Longer",
     [](const std::string& p) {
         auto b = kContent;
         // The first eight bytes still match, so only a check of the length finds the ninth.
         b.push_back(0);
         WriteFile(p, b);
     },
     true},
    {"Shorter", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 7), 0); }, true},
    {"Deleted", [](const std::string& p) { fs::remove(p); }, true},
    {"FolderInItsPlace", [](const std::string& p) { fs::remove(p), fs::create_directory(p); }, true},
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangeTest : public StudyFileTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeTest, DetectsAndRestores) {
    const ChangeCase& c = GetParam();
    ASSERT_TRUE(file_.OpenStudyFile(path_).ok());
    c.change(path_);
    EXPECT_EQ(file_.IsFileChanged(), c.changed);
    // Restoring writes a file and cannot take the place of a folder, so that case ends once the
    // change is detected.
    if (fs::is_directory(path_)) return;
    // Restoring works from the bytes kept in memory, so it succeeds even when the file was
    // deleted. The message carries only the last part of the path.
    EXPECT_EQ(file_.RestoreFile(), "Файл \r'study.bin'\r восстановлен");
    EXPECT_EQ(ReadFile(path_), kContent);
    EXPECT_FALSE(file_.IsFileChanged());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeTest, testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StudyFileTest, ChangeFoundPastTheFirstChunk) {
    // The five extra bytes keep the length from being a multiple of any likely chunk size, so the
    // last chunk read is a partial one.
    std::vector<std::uint8_t> big(3 * 1024 * 1024 + 5, 0x77);
    WriteFile(path_, big);
    ASSERT_TRUE(file_.OpenStudyFile(path_).ok());
    EXPECT_FALSE(file_.IsFileChanged());
    // Each round starts from a fresh copy, so there is exactly one difference: at 262144, then at
    // the last byte, 3145732.
    for (std::size_t at : {std::size_t{256} * 1024, big.size() - 1}) {
        auto changed = big;
        changed[at] = 0;
        WriteFile(path_, changed);
        EXPECT_TRUE(file_.IsFileChanged()) << "difference at " << at;
    }
}

TEST_F(StudyFileTest, UnusualPathsWorkThroughout) {
    const fs::path folder = fs::path(dir_.File("папка с пробелами"));
    fs::create_directory(folder);
    const std::string path = (folder / "Игра (Европа) v1.1.nes").string();
    WriteFile(path, kContent);
    ASSERT_TRUE(file_.OpenStudyFile(path).ok());
    file_.CorruptRange(6, std::vector<std::uint8_t>{0xAB, 0xCD});
    // The patch at 6 replaced 0x70 and 0x80; reading from 5 also shows that the byte before it,
    // 0x60, was left alone.
    EXPECT_EQ(file_.ReadRange(5, 3), (std::vector<std::uint8_t>{0x60, 0xAB, 0xCD}));
    EXPECT_TRUE(file_.IsFileChanged());
    fs::remove(path);
    // The file comes back with its first content and not the patched one, so CorruptRange must not
    // touch the bytes kept for restoring.
    EXPECT_EQ(file_.RestoreFile(), "Файл \r'Игра (Европа) v1.1.nes'\r восстановлен");
    EXPECT_EQ(ReadFile(path), kContent);
}

struct AccessCase {
    const char* name;
    // Gets the StudyFile as well as the path, because some cases point StudyFileName elsewhere
    // while the loaded bytes stay as they were.
    std::function<void(StudyFile&, const std::string&)> prepare;
    const char* readError;   // ReadRange(6, 2)
    const char* writeError;  // then the cycle's CorruptRange(6, 2 bytes)
};

// With seven bytes left on disk, a read of two bytes at 6 finds only one and reports the end of
// the file. The write is refused earlier, on the wrong length, so it cannot make the file longer.
const AccessCase kAccessCases[] = {
    {"Removed", [](StudyFile&, const std::string& p) { fs::remove(p); }, "File not found.",
     "File not found."},
    {"FolderInItsPlace", [](StudyFile&, const std::string& p) { fs::remove(p), fs::create_directory(p); },
     "File access denied.", "File access denied."},
    {"FolderOnTheWay",
     [](StudyFile& f, const std::string&) { f.StudyFileName = f.StudyFileName + "/inside"; },
     "File not found.", "File not found."},
    {"NameTooLong",
     [](StudyFile& f, const std::string&) { f.StudyFileName = "/tmp/" + std::string(5000, 'x'); },
     "Invalid filename.", "Invalid filename."},
    // Another length, or a device in the file's place: no longer the file opened.
    {"ShortOnDisk", [](StudyFile&, const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 7), 0); },
     "Read beyond end of file.", "refused"},
    // A device is no study file: neither read nor written, whatever it would answer.
    {"DeviceInItsPlace", [](StudyFile& f, const std::string&) { f.StudyFileName = "/dev/full"; },
     "File access denied.", "refused"},
};

void PrintTo(const AccessCase& c, std::ostream* os) {
    *os << c.name;
}

class AccessTest : public StudyFileTest, public testing::WithParamInterface<AccessCase> {};

TEST_P(AccessTest, FailuresCarryTheirDescription) {
    const AccessCase& c = GetParam();
    ASSERT_TRUE(file_.OpenStudyFile(path_).ok());
    c.prepare(file_, path_);
    const std::vector<std::uint8_t> bytes = {0xAB, 0xCD};
    // The read comes first because it leaves the disk as prepared, so the write meets the same
    // condition.
    EXPECT_EQ(DescriptionOf([&] { file_.ReadRange(6, 2); }), c.readError);
    EXPECT_EQ(DescriptionOf([&] { file_.CorruptRange(6, bytes); }), c.writeError);
}

INSTANTIATE_TEST_SUITE_P(Cases, AccessTest, testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StudyFileTest, WritesPastTheSizeLimitReportDiskFull) {
    std::vector<std::uint8_t> big(std::size_t{64} * 1024, 0x42);
    WriteFile(path_, big);
    ASSERT_TRUE(file_.OpenStudyFile(path_).ok());
    std::string restoreError;
    std::string writeError;
    {
        // The limit holds only inside this block; the results are kept in strings and compared
        // once it is lifted.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        // The journal's record is small enough; the range lies past the limit.
        writeError = DescriptionOf([&] { file_.CorruptRange(8192, std::vector<std::uint8_t>{1}); });
        // Emptied first, so the size found afterwards is exactly what the restore managed to
        // write: 4096 of 65536 bytes.
        ASSERT_EQ(::truncate(path_.c_str(), 0), 0);
        restoreError = DescriptionOf([&] { file_.RestoreFile(); });
    }
    EXPECT_EQ(restoreError, "Disk full.");
    EXPECT_EQ(writeError, "Disk full.");
    EXPECT_EQ(fs::file_size(path_), 4096u) << "what was written before the failure stays";
    EXPECT_TRUE(file_.IsFileChanged());
}

TEST_F(StudyFileTest, FailedRestoreLeavesNoLessOfTheFile) {
    std::vector<std::uint8_t> big(std::size_t{64} * 1024);
    // Since 31 is odd, any 256 bytes in a row are all different, so shifted content would not pass
    // for the right one.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31);
    WriteFile(path_, big);
    ASSERT_TRUE(file_.OpenStudyFile(path_).ok());
    // A few bytes changed on each side of where the write will stop.
    auto changed = big;
    // Flipping all bits is sure to change the byte. Position 10 lies below the limit of 4096 and
    // gets restored; 5000 and 60000 lie above it and must stay changed.
    for (std::size_t at : {10u, 5000u, 60000u}) changed[at] ^= 0xFF;
    WriteFile(path_, changed);
    std::string error;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        error = DescriptionOf([&] { file_.RestoreFile(); });
    }
    EXPECT_EQ(error, "Disk full.");
    const auto now = ReadFile(path_);
    ASSERT_EQ(now.size(), big.size()) << "the restore cut the file before writing it";
    EXPECT_EQ(now[10], big[10]) << "what fitted was written";
    // Compared with the changed bytes, not the original ones: past the limit the restore must have
    // left the disk as it found it.
    EXPECT_TRUE(std::equal(now.begin() + 4096, now.end(), changed.begin() + 4096));

    // Longer on disk: the file is written first and cut to its length last.
    changed.resize(big.size() + 1000, 0xEE);
    WriteFile(path_, changed);
    EXPECT_EQ(file_.RestoreFile(), "Файл \r'study.bin'\r восстановлен");
    EXPECT_EQ(ReadFile(path_), big);
}

TEST_F(StudyFileTest, FailedSaveLeavesThePreviousFileWhole) {
    const std::string results = dir_.File("results.txt");
    // The sizes are chosen so that the new content, 10000 bytes, breaks off at 8192. A save
    // written straight into the old file would leave a mix of both.
    const std::vector<std::uint8_t> previous(20000, 'p');
    WriteFile(results, previous);
    // An unusual mode, so that a replacement file with default permissions would be noticed after
    // the successful save.
    ASSERT_EQ(::chmod(results.c_str(), 0640), 0);
    std::string error;
    {
        FileSizeLimit limit(8192);
        ASSERT_TRUE(limit.ok());
        error = DescriptionOf([&] { WriteNewFile(results, std::vector<std::uint8_t>(10000, 'n')); });
    }
    EXPECT_EQ(error, "Disk full.");
    EXPECT_EQ(ReadFile(results), previous);
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(fs::path(results).parent_path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 3u)
        << "the half-written file was left beside the results";  // previous, study, results

    // A successful save replaces the content, keeps the permissions, and
    // writes through a link to the file it points at.
    const std::string link = dir_.File("link.txt");
    fs::create_symlink(results, link);
    const std::vector<std::uint8_t> next(10000, 'n');
    WriteNewFile(link, next);
    // Renaming a new file over the link's own path would have replaced the link and left the file
    // behind it untouched.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(results), next);
    EXPECT_EQ(fs::status(results).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(StudyFileTest, ASaveClearsWhatKilledSavesLeftInItsFolder) {
    const fs::path folder = dir_.File("saves");
    fs::create_directory(folder);
    const std::string results = (folder / "results.txt").string();
    // A save killed halfway through writing its temporary file.
    const pid_t pid = ::fork();
    // The child must never return from the test: it would run the fixture's cleanup and delete the
    // folder the parent still uses. Reaching _exit(1) means the save ran to its end, so only
    // status 0 proves that it was cut off.
    if (pid == 0) {
        fault_injection::EndProcessAtCall(1, true, 0);
        WriteNewFile(results, std::vector<std::uint8_t>(100000, 'k'));
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not cut off";
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // One entry means the temporary file is there and results.txt is not: the target appears only
    // when a save completes.
    ASSERT_EQ(names().size(), 1u);
    EXPECT_TRUE(names().front().starts_with(".results.txt.tarvis-")) << names().front();
    // Another save's stale file goes too; files that merely look alike stay,
    // and so does the temporary file of a save still running.
    WriteFile((folder / ".other.txt.tarvis-Ab3dE9").string(), {1});
    // Each name breaks the pattern in one place: no "tarvis-" mark, five characters at the end
    // instead of six, no leading dot.
    const std::vector<std::string> kept = {".results.txt.Ab3dE9", ".results.txt.tarvis-short",
                                           "results.txt.tarvis-Ab3dE9"};
    for (const std::string& k : kept) WriteFile((folder / k).string(), {2});
    const std::string running = (folder / ".third.txt.tarvis-Zz9Zz9").string();
    WriteFile(running, {3});
    const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    // A flock lock belongs to the open file and not to the process, so the save below meets it
    // although it runs in this same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    WriteNewFile(results, std::vector<std::uint8_t>{'o', 'k'});
    ::close(held);
    std::vector<std::string> expected = kept;
    expected.push_back(".third.txt.tarvis-Zz9Zz9");
    expected.push_back("results.txt");
    // names() is sorted because a folder is listed in no fixed order, so the expected list needs
    // the same sorting.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(ReadFile(results), (std::vector<std::uint8_t>{'o', 'k'}));
}

TEST_F(StudyFileTest, AFileTurnedDownOnItsFirstPartIsReadNoFurther) {
    std::vector<std::uint8_t> bytes(1 << 20, 'x');
    WriteFile(path_, bytes);
    std::size_t seen = 0;
    // The callback is given the start of the file and decides whether the rest is read. Recording
    // the size shows that it got one first part and not the whole megabyte.
    const FileContent refused = ReadRegularFile(path_, 1 << 30, [&](std::span<const std::uint8_t> first) {
        seen = first.size();
        return false;
    });
    EXPECT_EQ(refused.status, FileContent::Refused);
    EXPECT_EQ(seen, kFirstPartSize);
    const FileContent read =
        ReadRegularFile(path_, 1 << 30, [](std::span<const std::uint8_t>) { return true; });
    EXPECT_EQ(read.status, FileContent::Read);
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_EQ(ReadRegularFile(path_, 1 << 20).bytes, bytes);
    // The limit is inclusive: a file of 1048576 bytes is read with exactly that limit and is too
    // large for one byte less.
    EXPECT_EQ(ReadRegularFile(path_, (1 << 20) - 1).status, FileContent::TooLarge);
}

// Runs action in a child process and returns what it returned, or nothing
// when it did not finish in time: a hang must fail the test, not stall it.
std::optional<std::string> WithDeadline(const std::function<std::string()>& action) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    // The child works on a copy of the memory, so whatever the action changes in objects is lost
    // with it; only the returned string and changes on disk reach the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string out = action();
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end; while it stayed open, read would never report the
    // end of the data.
    std::string out;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool finished = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // The short wait brings the loop back to the deadline check ten times a second. A timeout
        // and an interrupted poll are both simply tried again.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        // Zero means the child has closed the pipe, normally by exiting, so all output has
        // arrived.
        if (got <= 0) {
            finished = true;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // A child that ended without output gives an empty string, which differs from no result at
    // all.
    if (!finished) return std::nullopt;
    return out;
}

struct SpecialCase {
    const char* name;
    std::function<void(const std::string&)> make;  // puts it at the path
};

// Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a plain
// open and read would hang on them. The links show that what counts is the target and not the
// link.
const SpecialCase kSpecials[] = {
    {"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"Folder", [](const std::string& p) { fs::create_directory(p); }},
    {"LinkToDevice", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
    {"LinkToFifo",
     [](const std::string& p) {
         ASSERT_EQ(::mkfifo((p + ".fifo").c_str(), 0600), 0);
         fs::create_symlink(p + ".fifo", p);
     }},
};

void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.name;
}

class SpecialFileTest : public StudyFileTest, public testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialFileTest, RefusedWithoutBlocking) {
    const SpecialCase& c = GetParam();
    const std::string special = dir_.File("special");
    c.make(special);
    // As the file to open: the study file and the results file.
    const auto opened = WithDeadline([&] {
        return std::to_string(file_.OpenStudyFile(special).status) + " " +
               std::to_string(ReadRegularFile(special, 1 << 20).status);
    });
    ASSERT_TRUE(opened) << "hung";
    EXPECT_EQ(*opened,
              std::to_string(OpenResult::CannotOpen) + " " + std::to_string(FileContent::CannotOpen));
    ExpectPreviousInForce();

    // In the place of the study file while it is open.
    ASSERT_TRUE(file_.OpenStudyFile(path_).ok());
    // The path must be free first: neither mkfifo nor create_symlink replaces an existing file.
    fs::remove(path_);
    c.make(path_);
    const auto afterwards = WithDeadline([&] {
        return std::string(file_.IsFileChanged() ? "changed" : "unchanged") + " | " +
               DescriptionOf([&] { file_.RestoreFile(); }) + " | " +
               DescriptionOf([&] { file_.ReadRange(0, 2); });
    });
    ASSERT_TRUE(afterwards) << "hung";
    // Restoring reports an error and does not write into the FIFO or device, and reading gives the
    // same description.
    EXPECT_EQ(*afterwards, "changed | File access denied. | File access denied.");
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFileTest, testing::ValuesIn(kSpecials),
                         [](const auto& info) { return std::string(info.param.name); });

// /dev/null reads as zero bytes, yet the answer must be CannotOpen and not Empty: the kind of file
// is judged before its content.
TEST_F(StudyFileTest, DevicesAreNoStudyFiles) {
    for (const char* device : {"/dev/zero", "/dev/null", "/dev/full"}) {
        const auto status = WithDeadline([&] { return std::to_string(file_.OpenStudyFile(device).status); });
        ASSERT_TRUE(status) << device << " hung";
        EXPECT_EQ(*status, std::to_string(OpenResult::CannotOpen)) << device;
    }
}

TEST(FileNamePartTest, DropsTheFolders) {
    EXPECT_EQ(FileNamePart("/home/игрок/roms/Игра.nes"), "Игра.nes");
    EXPECT_EQ(FileNamePart("plain.bin"), "plain.bin");
    // A path ending in a slash has nothing after the last one, so the name is empty and not the
    // folder's.
    EXPECT_EQ(FileNamePart("/folder/"), "");
}

}  // namespace
