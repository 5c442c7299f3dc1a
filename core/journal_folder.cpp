// lib
#include "core/io_error.h"
#include "core/journal_folder.h"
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
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(owner));
    return std::string(kOwnerPrefix) + hex + std::string(kOwnerSuffix);
}

// "spare-<run>-<n>": a retired record's file, kept by its run for the next
// record, so that a cycle rewrites blocks already on disk instead of
// making, syncing into its folder and freeing a file.
std::string SpareName(std::uint64_t owner, std::uint64_t n) {
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%llu", static_cast<unsigned long long>(owner),
                  static_cast<unsigned long long>(n));
    return std::string(kSparePrefix) + name;
}

std::optional<std::uint64_t> SpareOwner(std::string_view name) {
    if (!name.starts_with(kSparePrefix) || name.size() < kSparePrefix.size() + 18) return {};
    const std::string hex(name.substr(kSparePrefix.size(), 16));
    if (name[kSparePrefix.size() + 16] != '-' ||
        !std::all_of(hex.begin(), hex.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) ||
        !IsDigits(name.substr(kSparePrefix.size() + 17)))
        return {};
    return std::strtoull(hex.c_str(), nullptr, 16);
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
struct OwnerState {
    pid_t pid = 0;
    std::uint64_t id = 0;
    std::map<std::string, PosixFile> locks;  // by folder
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
        const struct stat held = it->second.Stat();
        if (::lstat(path.c_str(), &onDisk) == 0 && onDisk.st_ino == held.st_ino &&
            onDisk.st_dev == held.st_dev)
            return;
        owner.locks.erase(it);
    }
    RemoveFile(path);
    PosixFile file = PosixFile::Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) throw IoError::FromErrno(errno);
    SyncFolder(folder);
    owner.locks.emplace(folder, std::move(file));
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

// The counter's file holds the last number given out and its checksum.
std::uint64_t NextSequence(const std::string& folder, const std::vector<std::string>& names) {
    std::uint64_t last = 0;
    for (const std::string& n : names)
        if (const auto s = RecordSequence(n)) last = std::max(last, *s);
    const std::string path = folder + "/" + kCounterName;
    PosixFile file = PosixFile::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (!Trusted(file.Stat())) throw IoError(IoError::AccessDenied);
    std::uint8_t stored[16] = {};
    if (file.ReadAt(stored, sizeof stored, 0) == sizeof stored) {
        const std::uint64_t value = LoadU64(stored), sum = LoadU64(stored + 8);
        if (sum == HashBytes(std::span(stored).first(8))) last = std::max(last, value);
    }
    const std::uint64_t next = last + 1;
    std::uint8_t out[16];
    StoreU64(out, next);
    StoreU64(out + 8, HashBytes(std::span(out).first(8)));
    // Not synced: numbers only order the records of one file, and every
    // record that outlives a crash is synced with its name, which the next
    // number is taken past.
    file.WriteAt(out, sizeof out, 0);
    file.Close();
    return next;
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
    MakeFolders(folder_, 0700);
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) != 0) throw IoError::FromErrno(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Refusal(kUnsafeFolder);
}

void Journal::RemoveOwnSpares() noexcept {
    try {
        for (const std::string& name : OwnSpares()) RemoveFile(folder_ + "/" + name);
    } catch (...) {
        // A spare left behind goes with the next run's look at the folder.
    }
    spares_.clear();
}

Journal::~Journal() {
    RemoveOwnSpares();
}

Journal::Journal(Journal&& other) noexcept
    : folder_(std::move(other.folder_)),
      sparesPid_(other.sparesPid_),
      spares_(std::move(other.spares_)),
      own_(std::move(other.own_)) {
    other.spares_.clear();
    other.own_.clear();
}

Journal& Journal::operator=(Journal&& other) noexcept {
    if (this != &other) {
        RemoveOwnSpares();
        folder_ = std::move(other.folder_);
        sparesPid_ = other.sparesPid_;
        spares_ = std::move(other.spares_);
        own_ = std::move(other.own_);
        other.spares_.clear();
        other.own_.clear();
    }
    return *this;
}

std::vector<std::string>& Journal::OwnSpares() {
    // A forked process must not write into its parent's files.
    if (sparesPid_ != ::getpid()) {
        spares_.clear();
        own_.clear();
        sparesPid_ = ::getpid();
    }
    return spares_;
}

PosixFile Journal::TakeSpare(std::string& name) {
    std::vector<std::string>& spares = OwnSpares();
    while (!spares.empty()) {
        name = spares.back();
        spares.pop_back();
        if (std::optional<PosixFile> file = OpenTrusted(folder_ + "/" + name, O_RDWR))
            return std::move(*file);
        RemoveFile(folder_ + "/" + name);
    }
    static std::uint64_t made = 0;
    for (int attempt = 0;; ++attempt) {
        name = SpareName(Owner().id, ++made);
        int error = 0;
        std::optional<PosixFile> file =
            PosixFile::TryOpen(folder_ + "/" + name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, error, 0600);
        if (!file) {
            if (error != EEXIST || attempt > 100) throw IoError::FromErrno(error);
            continue;
        }
        // A record's file must outlive a crash under one name or another:
        // this one is on disk before a record is ever written into it.
        try {
            SyncFolder(folder_);
        } catch (...) {
            RemoveFile(folder_ + "/" + name);
            throw;
        }
        return std::move(*file);
    }
}

std::string Journal::Write(JournalEntry& entry, std::span<const std::uint8_t> original,
                           const std::vector<Stretch>& written, const std::vector<Stretch>& before) {
    CheckFolder();
    HoldOwnerLock(folder_);
    entry.Owner = Owner().id;
    std::string spare;
    PosixFile file = TakeSpare(spare);
    const std::string sparePath = folder_ + "/" + spare;
    std::vector<std::string> names = FolderNames(folder_);
    std::string name;
    try {
        entry.Sequence = NextSequence(folder_, names);
        const RecordPieces pieces = EncodeRecordPieces(entry, original, written, before);
        const auto size =
            static_cast<std::int64_t>(pieces.Head.size() + pieces.Original.size() + pieces.Tail.size());
        file.WriteAllAt({pieces.Head, pieces.Original, pieces.Tail}, 0);
        if (file.Stat().st_size > size) file.Truncate(size);
        // The one sync the range's write waits for. The name needs none: the
        // spare's is on disk, and recovery reads a record under either.
        file.SyncData();
        file.Close();
        for (int attempt = 0;; ++attempt) {
            name = RecordName(entry.Sequence);
            if (RenameNew(sparePath, folder_ + "/" + name)) break;
            if (attempt > 100) throw IoError::FromErrno(EEXIST);
            // Another run took the number meanwhile: the record names its own.
            names.push_back(name);
            entry.Sequence = NextSequence(folder_, names);
            const RecordPieces again = EncodeRecordPieces(entry, original, written, before);
            PosixFile reopened = PosixFile::Open(sparePath, O_RDWR | O_NOFOLLOW);
            reopened.WriteAt(again.Head.data(), again.Head.size(), 0);
            reopened.WriteAt(again.Tail.data(), again.Tail.size(),
                             static_cast<std::int64_t>(again.Head.size() + again.Original.size()));
            reopened.SyncData();
            reopened.Close();
        }
    } catch (...) {
        RemoveFile(sparePath);
        throw;
    }
    OwnSpares();
    own_.insert(name);
    return name;
}

void Journal::Retire(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    std::vector<std::string>& spares = OwnSpares();
    if (own_.erase(name) != 0 && spares.size() < kMaxSpares) {
        // Spoilt first: a spare never holds a record that could be applied.
        int error = 0;
        if (std::optional<PosixFile> file =
                PosixFile::TryOpen(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK, error)) {
            const std::uint8_t none[8] = {};
            try {
                file->WriteAt(none, sizeof none, 0);
                file->Close();
                static std::uint64_t retired = 0;
                const std::string spare = SpareName(Owner().id, (std::uint64_t{1} << 40) + ++retired);
                if (RenameNew(path, folder_ + "/" + spare)) {
                    spares.push_back(spare);
                    return;
                }
            } catch (const IoError&) {
            }
        }
    }
    RemoveFile(path);
}

std::optional<JournalRecord> Journal::Load(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    std::optional<PosixFile> file = OpenTrusted(path, O_RDONLY);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->Stat().st_size));
    bytes.resize(file->ReadAt(bytes.data(), bytes.size(), 0));
    file->Close();
    std::optional<JournalRecord> rec = DecodeRecord(bytes);
    // A torn record was never followed by its range's write: it goes.
    if (!rec) RemoveFile(path);
    return rec;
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
    for (const std::string& name : names) {
        const std::optional<std::uint64_t> spareOwner = SpareOwner(name);
        if (!RecordSequence(name) && !spareOwner) continue;
        // A live run's spares are its own business.
        if (spareOwner && OwnerAlive(folder_, *spareOwner)) continue;
        const std::string recordPath = folder_ + "/" + name;
        std::optional<PosixFile> file = OpenTrusted(recordPath, O_RDONLY);
        if (!file) continue;  // not the user's to apply, nor to remove
        std::vector<std::uint8_t> head(std::min<std::size_t>(kMaxEntryBytes, file->Stat().st_size));
        head.resize(file->ReadAt(head.data(), head.size(), 0));
        file->Close();
        std::optional<JournalEntry> entry = DecodeRecordEntry(head);
        if (!entry) {
            RemoveFile(recordPath);  // torn before its entry was whole, or a spare
            continue;
        }
        owners.insert(entry->Owner);
        if (OwnerAlive(folder_, entry->Owner)) continue;
        if (path) {
            if (target ? !RecordOf(*entry, target->Identity, canonical) : entry->Path != canonical) continue;
            byFile[std::string()].push_back({name, std::move(*entry)});
        } else {
            byFile[FileKey(*entry)].push_back({name, std::move(*entry)});
        }
    }
    // Lock files of runs that are gone and left nothing behind.
    for (const std::string& name : names) {
        if (!name.starts_with(kOwnerPrefix) || !name.ends_with(kOwnerSuffix)) continue;
        const std::string hex =
            name.substr(kOwnerPrefix.size(), name.size() - kOwnerPrefix.size() - kOwnerSuffix.size());
        const std::uint64_t owner = std::strtoull(hex.c_str(), nullptr, 16);
        if (owners.count(owner) || OwnerAlive(folder_, owner)) continue;
        if (OpenTrusted(folder_ + "/" + name, O_RDONLY)) RemoveFile(folder_ + "/" + name);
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
