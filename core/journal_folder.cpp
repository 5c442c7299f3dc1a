// lib
#include "core/io_error.h"
#include "core/journal_folder.h"
#include "core/number_text.h"
#include "core/posix_file.h"
// Std
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <tuple>
#include <utility>
// POSIX
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvis {
namespace {

constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::size_t kSequenceDigits = 20;
constexpr std::string_view kOwnerPrefix = "run-";
constexpr std::string_view kOwnerSuffix = ".lock";
constexpr const char* kCounterName = "counter";
constexpr std::string_view kSparePrefix = "spare-";
// Spare files a run keeps, so that an idle journal takes no more than its
// last range; more retired at once are removed.
constexpr std::size_t kMaxSpares = 1;

const char* const kUnsafeFolder = "папка журнала — символьная ссылка, чужая или открыта для записи другим";

std::uint64_t LoadU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void StoreU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> RecordSequence(std::string_view name) {
    if (name.size() != kSequenceDigits + kRecordSuffix.size() || !name.ends_with(kRecordSuffix)) return {};
    const std::string_view digits = name.substr(0, kSequenceDigits);
    if (!IsDigits(digits)) return {};
    return std::strtoull(std::string(digits).c_str(), nullptr, 10);
}

std::string RecordName(std::uint64_t sequence) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(sequence));
    return digits + std::string(kRecordSuffix);
}

std::string OwnerLockName(std::uint64_t owner) {
    return std::string(kOwnerPrefix) + FixedHex64Text(owner) + std::string(kOwnerSuffix);
}

// "spare-<run>-<n>": a file of a run's own for its records, kept from one
// record to the next, so that a cycle rewrites blocks already on disk
// instead of making, syncing into its folder and freeing a file; and
// "tag-<run>-<n>", the empty file whose name shows the record's number
// while one is live in it.
constexpr std::string_view kTagPrefix = "tag-";

std::string RunFileName(std::string_view prefix, std::uint64_t owner, std::uint64_t n) {
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%llu", static_cast<unsigned long long>(owner),
                  static_cast<unsigned long long>(n));
    return std::string(prefix) + name;
}

std::optional<std::uint64_t> RunFileOwner(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() < prefix.size() + 18) return {};
    const std::string hex(name.substr(prefix.size(), 16));
    if (name[prefix.size() + 16] != '-' ||
        !std::all_of(hex.begin(), hex.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) ||
        !IsDigits(name.substr(prefix.size() + 17)))
        return {};
    return std::strtoull(hex.c_str(), nullptr, 16);
}

std::optional<std::uint64_t> SpareOwner(std::string_view name) {
    return RunFileOwner(name, kSparePrefix);
}

// A file the journal may act on: the user's own, a regular file, not
// writable by anybody else, and known by this one name only: a hard link
// planted in the folder would have the journal write through it into some
// other file of the user's, as a symbolic link would.
bool Trusted(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           st.st_nlink == 1;
}

// Opened without following a link and without blocking; empty when missing
// or not to be trusted.
std::optional<PosixFile> OpenTrusted(const std::string& path, int flags) {
    int error = 0;
    std::optional<PosixFile> file = PosixFile::TryOpen(path, flags | O_NOFOLLOW | O_NONBLOCK, error);
    if (!file || !Trusted(file->Stat())) return std::nullopt;
    return file;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* d = ::readdir(dir)) names.emplace_back(d->d_name);
        ::closedir(dir);
    }
    return names;
}

// This run's identity in a journal folder: a number of its own and a lock
// file flocked for as long as the run lives. A forked process is a run of
// its own.
struct HeldLock {
    PosixFile file;
    dev_t device = 0;
    ino_t inode = 0;
};
struct OwnerState {
    pid_t pid = 0;
    std::uint64_t id = 0;
    std::map<std::string, HeldLock> locks;  // by folder
};
OwnerState& Owner() {
    static auto* state = new OwnerState;
    if (state->pid != ::getpid()) {
        // The parent's lock files stay the parent's.
        state->locks.clear();
        state->pid = ::getpid();
        std::uint64_t id = 0;
        if (::getrandom(&id, sizeof id, 0) != sizeof id)
            id = (std::uint64_t(::getpid()) << 32) ^ std::uint64_t(::time(nullptr));
        state->id = id == 0 ? 1 : id;
    }
    return *state;
}

// Takes this run's lock file in the folder, again if someone removed it.
void HoldOwnerLock(const std::string& folder) {
    OwnerState& owner = Owner();
    const std::string path = folder + "/" + OwnerLockName(owner.id);
    if (auto it = owner.locks.find(folder); it != owner.locks.end()) {
        struct stat onDisk {};
        if (::lstat(path.c_str(), &onDisk) == 0 && onDisk.st_ino == it->second.inode &&
            onDisk.st_dev == it->second.device)
            return;
        owner.locks.erase(it);
    }
    RemoveFile(path);
    PosixFile file = PosixFile::Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) throw IoError::FromErrno(errno);
    SyncFolder(folder);
    const struct stat held = file.Stat();
    owner.locks.emplace(folder, HeldLock{std::move(file), held.st_dev, held.st_ino});
}

// True when the run that wrote a record may still be working on it.
bool OwnerAlive(const std::string& folder, std::uint64_t owner) {
    if (owner == Owner().id) return true;
    std::optional<PosixFile> file = OpenTrusted(folder + "/" + OwnerLockName(owner), O_RDWR);
    if (!file) return false;
    int rc;
    do {
        rc = ::flock(file->fd(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc != 0 && errno == EWOULDBLOCK;
}

// The highest number the folder's records bear: in their names, or in the
// runs' files of records whose names never reached the disk.
std::uint64_t HighestRecordNumber(const std::string& folder) {
    std::uint64_t last = 0;
    for (const std::string& n : FolderNames(folder)) {
        if (const auto s = RecordSequence(n)) last = std::max(last, *s);
        if (!SpareOwner(n)) continue;
        std::string path = folder;
        path.append("/").append(n);
        std::optional<PosixFile> file = OpenTrusted(path, O_RDONLY);
        if (!file) continue;
        std::vector<std::uint8_t> head(kMaxEntryBytes);
        head.resize(file->ReadAt(head.data(), head.size(), 0));
        if (const auto entry = DecodeRecordEntry(head)) last = std::max(last, entry->Sequence);
    }
    return last;
}

}  // namespace

// --- Paths

std::string DefaultJournalFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/tarvis";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.local/state/tarvis";
}

std::string CanonicalPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// --- The journal folder

Journal::Journal(std::string folder) : folder_(std::move(folder)) {}

void Journal::CheckFolder() const {
    struct stat st {};
    // Made (with its parents) only when it is not there.
    if (::lstat(folder_.c_str(), &st) != 0) {
        if (errno != ENOENT) throw IoError::FromErrno(errno);
        MakeFolders(folder_, 0700);
        if (::lstat(folder_.c_str(), &st) != 0) throw IoError::FromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Refusal(kUnsafeFolder);
}

void Journal::RemoveSlot(Slot& slot) noexcept {
    slot.File = PosixFile();
    try {
        RemoveFile(PathOf(slot.Name));
        RemoveFile(PathOf(slot.Tag));
    } catch (...) {
        // A file left behind goes with the next run's look at the folder.
    }
}

void Journal::RemoveOwnSpares() noexcept {
    ForgetParentsFiles();
    for (Slot& slot : spares_) RemoveSlot(slot);
    spares_.clear();
}

Journal::~Journal() {
    RemoveOwnSpares();
}

Journal::Journal(Journal&& other) noexcept
    : folder_(std::move(other.folder_)),
      pid_(other.pid_),
      spares_(std::move(other.spares_)),
      own_(std::move(other.own_)),
      counter_(std::move(other.counter_)),
      counterInode_(other.counterInode_),
      lastSequence_(other.lastSequence_),
      orphanTags_(std::move(other.orphanTags_)) {
    other.spares_.clear();
    other.own_.clear();
}

Journal& Journal::operator=(Journal&& other) noexcept {
    if (this != &other) {
        RemoveOwnSpares();
        folder_ = std::move(other.folder_);
        pid_ = other.pid_;
        spares_ = std::move(other.spares_);
        own_ = std::move(other.own_);
        counter_ = std::move(other.counter_);
        counterInode_ = other.counterInode_;
        lastSequence_ = other.lastSequence_;
        orphanTags_ = std::move(other.orphanTags_);
        other.spares_.clear();
        other.own_.clear();
    }
    return *this;
}

void Journal::ForgetParentsFiles() {
    // A forked process must not write into its parent's files.
    if (pid_ == ::getpid()) return;
    spares_.clear();
    own_.clear();
    counter_ = PosixFile();
    counterInode_ = 0;
    orphanTags_.clear();
    pid_ = ::getpid();
}

Journal::Slot Journal::TakeSlot() {
    while (!spares_.empty()) {
        Slot slot = std::move(spares_.back());
        spares_.pop_back();
        // Still the file it was, under its name: a record written into a file
        // removed from the folder would be found by no one.
        const std::optional<struct stat> st = StatNameWithoutTimes(PathOf(slot.Name));
        if (st && st->st_ino == slot.Inode && Trusted(*st)) return slot;
        RemoveSlot(slot);
    }
    static std::uint64_t made = 0;
    for (int attempt = 0;; ++attempt) {
        Slot slot;
        const std::uint64_t n = ++made;
        slot.Name = RunFileName(kSparePrefix, Owner().id, n);
        slot.Tag = RunFileName(kTagPrefix, Owner().id, n);
        int error = 0;
        std::optional<PosixFile> file =
            PosixFile::TryOpen(PathOf(slot.Name), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, error, 0600);
        if (!file) {
            if (error != EEXIST || attempt > 100) throw IoError::FromErrno(error);
            continue;
        }
        slot.File = std::move(*file);
        try {
            slot.Inode = static_cast<std::uint64_t>(slot.File.StatWithoutTimes().st_ino);
            // A record's file must outlive a crash under its name: this one is
            // on disk before a record is ever written into it.
            SyncFolder(folder_);
        } catch (...) {
            RemoveSlot(slot);
            throw;
        }
        return slot;
    }
}

// The counter's file holds the last number given out and its checksum. It
// stays open; a counter removed or replaced is opened again, and the numbers
// the folder's records bear are taken past then, as at the first record.
std::uint64_t Journal::NextSequence() {
    const std::string path = PathOf(kCounterName);
    const std::optional<struct stat> named = StatNameWithoutTimes(path);
    if (!counter_.IsOpen() || !named || named->st_ino != counterInode_ || !Trusted(*named)) {
        counter_ = PosixFile();
        PosixFile file = PosixFile::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
        const struct stat st = file.Stat();
        if (!Trusted(st)) throw IoError(IoError::AccessDenied);
        lastSequence_ = std::max(lastSequence_, HighestRecordNumber(folder_));
        counter_ = std::move(file);
        counterInode_ = static_cast<std::uint64_t>(st.st_ino);
    }
    std::uint64_t last = lastSequence_;
    std::uint8_t stored[16] = {};
    if (counter_.ReadAt(stored, sizeof stored, 0) == sizeof stored) {
        const std::uint64_t value = LoadU64(stored), sum = LoadU64(stored + 8);
        if (sum == HashBytes(std::span(stored).first(8))) last = std::max(last, value);
    }
    const std::uint64_t next = last + 1;
    std::uint8_t out[16];
    StoreU64(out, next);
    StoreU64(out + 8, HashBytes(std::span(out).first(8)));
    // Not synced: numbers only order the records of one file, and every
    // record that outlives a crash is synced, its number with it, and the
    // next number is taken past the ones in the folder.
    counter_.WriteAt(out, sizeof out, 0);
    lastSequence_ = next;
    return next;
}

std::string Journal::Write(JournalEntry& entry, std::span<const std::uint8_t> original,
                           const std::vector<Stretch>& written, const std::vector<Stretch>& before) {
    CheckFolder();
    HoldOwnerLock(folder_);
    ForgetParentsFiles();
    entry.Owner = Owner().id;
    Slot slot = TakeSlot();
    std::string name;
    try {
        entry.Sequence = NextSequence();
        const RecordPieces pieces = EncodeRecordPieces(entry, original, written, before);
        const auto size =
            static_cast<std::int64_t>(pieces.Head.size() + pieces.Original.size() + pieces.Tail.size());
        // A file that grows takes its blocks at once: a long record written
        // block by block beside the range's own writes would lie in pieces,
        // whose map takes a block of its own.
        if (size > slot.Size) slot.File.Reserve(size);
        slot.File.WriteAllAt({pieces.Head, pieces.Original, pieces.Tail}, 0);
        if (slot.Size > size) slot.File.Truncate(size);
        slot.Size = size;
        // The one sync the range's write waits for: the same file of the same
        // size as the cycle before, so nothing but the bytes goes to disk.
        slot.File.SyncData();
        for (int attempt = 0;; ++attempt) {
            name = RecordName(entry.Sequence);
            bool renamed = false;
            try {
                renamed = RenameNew(PathOf(slot.Tag), PathOf(name));
            } catch (const IoError&) {
                // The companion is gone: made again (the record needs no name to
                // be found after a crash, but a live one shows in the folder).
                PosixFile tag = PosixFile::Open(PathOf(slot.Tag), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
                tag.Close();
                renamed = RenameNew(PathOf(slot.Tag), PathOf(name));
            }
            if (renamed) break;
            if (attempt > 100) throw IoError::FromErrno(EEXIST);
            // Another run took the number meanwhile: the record names its own.
            lastSequence_ = std::max(lastSequence_, entry.Sequence);
            entry.Sequence = NextSequence();
            const RecordPieces again = EncodeRecordPieces(entry, original, written, before);
            slot.File.WriteAt(again.Head.data(), again.Head.size(), 0);
            slot.File.WriteAt(again.Tail.data(), again.Tail.size(),
                              static_cast<std::int64_t>(again.Head.size() + again.Original.size()));
            slot.File.SyncData();
        }
    } catch (...) {
        RemoveSlot(slot);
        throw;
    }
    own_.emplace(name, std::move(slot));
    return name;
}

void Journal::Retire(const std::string& name) {
    ForgetParentsFiles();
    const auto own = own_.find(name);
    if (own == own_.end()) {
        // A dead run's record: its file, then the name it was found by.
        RemoveFile(PathOf(name));
        if (const auto tag = orphanTags_.find(name); tag != orphanTags_.end()) {
            RemoveFile(PathOf(tag->second));
            orphanTags_.erase(tag);
        }
        return;
    }
    Slot slot = std::move(own->second);
    own_.erase(own);
    try {
        // Spoilt first: a spare never holds a record that could be applied.
        const std::uint8_t none[8] = {};
        slot.File.WriteAt(none, sizeof none, 0);
        // The name goes back to the companion; when it cannot, it goes.
        bool renamed = false;
        try {
            renamed = RenameNew(PathOf(name), PathOf(slot.Tag));
        } catch (const IoError&) {
        }
        if (!renamed) RemoveFile(PathOf(name));
        if (spares_.size() < kMaxSpares) {
            spares_.push_back(std::move(slot));
            return;
        }
    } catch (const IoError&) {
        RemoveFile(PathOf(name));
    }
    RemoveSlot(slot);
}

std::optional<PosixFile> Journal::OpenRecord(const std::string& name) const {
    if (const auto own = own_.find(name); own != own_.end() && pid_ == ::getpid()) {
        int error = 0;
        return PosixFile::TryOpen(PathOf(own->second.Name), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, error);
    }
    return OpenTrusted(PathOf(name), O_RDONLY);
}

std::optional<JournalRecord> Journal::Read(const std::string& name) const {
    std::optional<PosixFile> file = OpenRecord(name);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->StatWithoutTimes().st_size));
    bytes.resize(file->ReadAt(bytes.data(), bytes.size(), 0));
    file->Close();
    return DecodeRecord(bytes);
}

std::optional<JournalRecord> Journal::Load(const std::string& name) {
    ForgetParentsFiles();
    std::optional<JournalRecord> rec = Read(name);
    // A torn record was never followed by its range's write: it goes.
    if (!rec && !own_.count(name)) Retire(name);
    return rec;
}

std::optional<RecordReader> Journal::OpenReader(const std::string& name) {
    ForgetParentsFiles();
    std::optional<PosixFile> file = OpenRecord(name);
    if (!file) return std::nullopt;
    std::optional<RecordReader> reader = RecordReader::Open(std::move(*file));
    if (!reader && !own_.count(name)) Retire(name);
    return reader;
}

namespace {

// A regular file at a path, with its identity.
struct FoundFile {
    PosixFile File;
    FileIdentity Identity;
};

std::optional<FoundFile> FindFile(const std::string& path) {
    int error = 0;
    std::optional<PosixFile> file = PosixFile::TryOpen(path, O_RDONLY | O_NONBLOCK, error);
    if (!file || !S_ISREG(file->Stat().st_mode)) return std::nullopt;
    FileIdentity identity = FileIdentity::Of(*file);
    return FoundFile{std::move(*file), identity};
}

// A record of the file found: by the file's identity. One of the previous
// layout knows no file system: its path, or its device and inode, tell.
bool RecordOf(const JournalEntry& e, const FileIdentity& here, const std::string& canonicalPath) {
    if (e.File.KnowsFileSystem()) return e.File.Inode == here.Inode && e.File.SameFileSystem(here);
    return e.Path == canonicalPath || (e.File.Device == here.Device && e.File.Inode == here.Inode);
}

// Where the records of one file meet, whatever paths they name.
std::string FileKey(const JournalEntry& e) {
    char key[64];
    if (e.File.FileSystemUuid != 0 || e.File.FileSystemId != 0) {
        const bool uuid = e.File.FileSystemUuid != 0;
        std::snprintf(key, sizeof key, "%c%016llx:%llu", uuid ? 'u' : 'f',
                      static_cast<unsigned long long>(uuid ? e.File.FileSystemUuid : e.File.FileSystemId),
                      static_cast<unsigned long long>(e.File.Inode));
        return key;
    }
    std::snprintf(key, sizeof key, "p%llu:", static_cast<unsigned long long>(e.File.Inode));
    return key + e.Path;
}

}  // namespace

std::vector<OrphanGroup> Journal::FindOrphans(const std::string* path) {
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Refusal("Сожалею. Журнал исходных байтов\r'" + folder_ + "'\rне прочитан (" + kUnsafeFolder +
                      "). Ничего не записано.");

    std::optional<FoundFile> target;
    std::string canonical;
    if (path) {
        target = FindFile(*path);
        canonical = CanonicalPath(*path);
    }
    std::map<std::string, std::vector<OrphanRecord>> byFile;
    std::set<std::uint64_t> owners;
    const std::vector<std::string> names = FolderNames(folder_);
    ForgetParentsFiles();
    orphanTags_.clear();
    // The entry of a record at the head of a file; empty when there is none.
    const auto entryIn = [](PosixFile& file) {
        std::vector<std::uint8_t> head(std::min<std::size_t>(kMaxEntryBytes, file.Stat().st_size));
        head.resize(file.ReadAt(head.data(), head.size(), 0));
        file.Close();
        return DecodeRecordEntry(head);
    };
    // The records in runs' files first: the numbers they claim keep their
    // names, and a name of a dead run's record that is not to be trusted
    // keeps the record from being applied.
    std::set<std::uint64_t> claimed;
    std::vector<std::pair<std::string, JournalEntry>> found;
    for (const std::string& name : names) {
        const std::optional<std::uint64_t> spareOwner = SpareOwner(name);
        if (!spareOwner) continue;
        const bool alive = OwnerAlive(folder_, *spareOwner);
        std::optional<PosixFile> file = OpenTrusted(PathOf(name), O_RDONLY);
        if (!file) continue;  // not the user's to apply, nor to remove
        std::optional<JournalEntry> entry = entryIn(*file);
        if (entry && entry->Owner == *spareOwner) claimed.insert(entry->Sequence);
        // A live run's files are its own business.
        if (alive) continue;
        if (!entry) {
            RemoveFile(PathOf(name));  // spoilt: a retired record
            continue;
        }
        const std::string recordName = RecordName(entry->Sequence);
        if (const std::optional<struct stat> tag = StatNameWithoutTimes(PathOf(recordName))) {
            if (!Trusted(*tag)) continue;
            if (tag->st_size == 0) orphanTags_[name] = recordName;
        }
        found.emplace_back(name, std::move(*entry));
    }
    for (const std::string& name : names) {
        const std::optional<std::uint64_t> sequence = RecordSequence(name);
        if (const std::optional<std::uint64_t> tagOwner = RunFileOwner(name, kTagPrefix)) {
            // A dead run's idle name.
            if (!OwnerAlive(folder_, *tagOwner) && OpenTrusted(PathOf(name), O_RDONLY))
                RemoveFile(PathOf(name));
            continue;
        }
        if (!sequence) continue;
        std::optional<PosixFile> file = OpenTrusted(PathOf(name), O_RDONLY);
        if (!file) continue;  // not the user's to apply, nor to remove
        if (file->Stat().st_size == 0) {
            // A record's name: it goes when no run's file holds that record.
            if (!claimed.count(*sequence)) RemoveFile(PathOf(name));
            continue;
        }
        std::optional<JournalEntry> entry = entryIn(*file);
        if (!entry) {
            RemoveFile(PathOf(name));  // torn before its entry was whole
            continue;
        }
        found.emplace_back(name, std::move(*entry));
    }
    for (auto& [name, entry] : found) {
        owners.insert(entry.Owner);
        if (OwnerAlive(folder_, entry.Owner)) continue;
        if (path) {
            if (target ? !RecordOf(entry, target->Identity, canonical) : entry.Path != canonical) continue;
            byFile[std::string()].push_back({name, std::move(entry)});
        } else {
            const std::string key = FileKey(entry);
            byFile[key].push_back({name, std::move(entry)});
        }
    }
    // Lock files of runs that are gone and left nothing behind.
    for (const std::string& name : names) {
        if (!name.starts_with(kOwnerPrefix) || !name.ends_with(kOwnerSuffix)) continue;
        const std::string hex =
            name.substr(kOwnerPrefix.size(), name.size() - kOwnerPrefix.size() - kOwnerSuffix.size());
        const std::uint64_t owner = std::strtoull(hex.c_str(), nullptr, 16);
        if (owners.count(owner) || OwnerAlive(folder_, owner)) continue;
        if (OpenTrusted(PathOf(name), O_RDONLY)) RemoveFile(PathOf(name));
    }

    std::vector<OrphanGroup> groups;
    for (auto& [key, records] : byFile) {
        // Newest first across every path the file's records name: each older
        // record only makes sense once the newer ones are settled.
        std::sort(records.begin(), records.end(), [](const OrphanRecord& a, const OrphanRecord& b) {
            return a.Entry.Sequence > b.Entry.Sequence;
        });
        OrphanGroup group;
        std::optional<FoundFile> found;
        if (path) {
            if (target) {
                found = std::exchange(target, std::nullopt);
                group.Path = *path;
            }
        } else {
            for (const OrphanRecord& r : records) {
                found = FindFile(r.Entry.Path);
                if (found && RecordOf(r.Entry, found->Identity, r.Entry.Path)) {
                    group.Path = r.Entry.Path;
                    break;
                }
                found.reset();
            }
        }
        if (found) {
            group.Lock = FileLock::Take(std::move(found->File));
            if (group.Lock.status() == FileLock::Busy) continue;  // a live run works on it
        }
        group.Records = std::move(records);
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace tarvis
