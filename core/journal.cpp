// lib
#include "core/journal.h"
#include "core/io_error.h"
#include "core/posix_file.h"
// Std
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
// POSIX
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
// xxHash
#include <xxhash.h>

namespace tarvis {
namespace {

// Keeps a folder of records, each holding a range's original bytes, the bytes written over them
// and sometimes the bytes found there, so that an interrupted change to a study file can be
// undone. Journal::Write makes a record durable before it returns. On recovery, FindOrphans
// gathers records whose run no longer holds its lock file, Load checks one whole, AssessBytes
// sorts the file's bytes, and PutBack restores them before the record goes. Two kinds of flock
// keep runs apart: one per run in the folder, one per study file.
constexpr char kMagic[8] = {'T', 'R', 'V', 'S', 'J', 'R', 'N', 'L'};
constexpr std::uint32_t kVersion = 2;
// Flag bit set when a third copy, the bytes found before the write, follows the other two.
// ParseEntry refuses a record with any other bit set.
constexpr std::uint32_t kHasBefore = 1;
// A path longer than the system allows marks a garbled record.
constexpr std::uint32_t kMaxPath = PATH_MAX;
constexpr std::string_view kRecordSuffix = ".rec";
// The largest 64-bit number, 18446744073709551615, has 20 digits, so each sequence number fits and
// zero-padded names sort in numeric order.
constexpr std::size_t kSequenceDigits = 20;
constexpr std::string_view kOwnerPrefix = "run-";
constexpr std::string_view kOwnerSuffix = ".lock";
constexpr const char* kCounterName = "counter";
// Enough for the longest entry: its fixed fields and a path of PATH_MAX.
constexpr std::size_t kMaxEntryBytes = 128 + PATH_MAX;

const char* const kUnsafeFolder = "папка журнала — символьная ссылка, чужая или открыта для записи другим";

// Little-endian fields, the same on every machine.
class Writer {
public:
    // Keeps a reference to out and appends to it, so the vector must outlive the writer.
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void U32(std::uint32_t v) {
        // The lowest byte goes first: 258 (0x0102) is stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// Reads the fields Writer stores, in the same order. A read that would pass the end returns false
// and leaves the position where it was, so a truncated record is noticed at the first field it
// lacks.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    bool Take(std::size_t n, const std::uint8_t*& p) {
        // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could for
        // a huge n.
        if (in_.size() - pos_ < n) return false;
        p = in_.data() + pos_;
        pos_ += n;
        return true;
    }
    bool U32(std::uint32_t& v) {
        const std::uint8_t* p = nullptr;
        if (!Take(4, p)) return false;
        v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
        return true;
    }
    bool U64(std::uint64_t& v) {
        const std::uint8_t* p = nullptr;
        if (!Take(8, p)) return false;
        v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
        return true;
    }
    bool I64(std::int64_t& v) {
        std::uint64_t u = 0;
        if (!U64(u)) return false;
        v = static_cast<std::int64_t>(u);
        return true;
    }
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return in_.size() - pos_; }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

// The field order here is the file format, and ParseEntry must read the same order. Any change to
// it needs a new kVersion, or records already on disk would be misread. The fixed fields take 100
// bytes, the checksum included, and the path comes on top.
std::vector<std::uint8_t> EncodeEntry(const JournalEntry& e, bool hasBefore) {
    std::vector<std::uint8_t> out;
    out.reserve(112 + e.Path.size());
    Writer w(out);
    w.Bytes(kMagic, sizeof kMagic);
    w.U32(kVersion);
    w.U32(hasBefore ? kHasBefore : 0);
    w.U64(e.Sequence);
    w.U64(e.Owner);
    w.U32(static_cast<std::uint32_t>(e.Path.size()));
    w.Bytes(e.Path.data(), e.Path.size());
    w.U64(e.File.Device);
    w.U64(e.File.Inode);
    w.I64(e.File.Size);
    w.I64(e.File.MtimeSec);
    w.I64(e.File.MtimeNsec);
    w.I64(e.Offset);
    w.I64(e.Length);
    // The hash is taken before U64 appends to out, so it covers everything up to, but not
    // including, itself. This separate checksum lets FindOrphans judge an entry without reading
    // the copies behind it.
    w.U64(HashBytes(out));
    return out;
}

// The entry and where the bytes begin; empty unless the entry's checksum holds.
std::optional<std::pair<JournalEntry, bool>> ParseEntry(Reader& r, std::span<const std::uint8_t> bytes) {
    // r must stand at the start of bytes, because the checksum is taken over bytes up to the
    // reader's position.
    const std::uint8_t* magic = nullptr;
    std::uint32_t version = 0, flags = 0, pathLength = 0;
    if (!r.Take(sizeof kMagic, magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
    JournalEntry e;
    if (!r.U32(version) || version != kVersion || !r.U32(flags) || (flags & ~kHasBefore) != 0 ||
        !r.U64(e.Sequence) || !r.U64(e.Owner) || !r.U32(pathLength) || pathLength == 0 ||
        pathLength > kMaxPath)
        return std::nullopt;
    const std::uint8_t* path = nullptr;
    if (!r.Take(pathLength, path)) return std::nullopt;
    e.Path.assign(reinterpret_cast<const char*>(path), pathLength);
    std::uint64_t sum = 0;
    if (!r.U64(e.File.Device) || !r.U64(e.File.Inode) || !r.I64(e.File.Size) || !r.I64(e.File.MtimeSec) ||
        !r.I64(e.File.MtimeNsec) || !r.I64(e.Offset) || !r.I64(e.Length))
        return std::nullopt;
    // The position is noted before the stored sum is read, so that the sum is not part of what it
    // covers.
    const std::size_t summed = r.Position();
    if (!r.U64(sum) || HashBytes(bytes.first(summed)) != sum) return std::nullopt;
    // Comparing with Size - Length avoids the overflow that Offset + Length could cause. With a
    // size of 100 and a length of 30, offset 70 passes and 71 does not. Later code relies on this
    // when it adds the two.
    if (e.Offset < 0 || e.Length <= 0 || e.Length > e.File.Size || e.Offset > e.File.Size - e.Length)
        return std::nullopt;
    return std::pair{std::move(e), (flags & kHasBefore) != 0};
}

// Everything a record holds, in the order it is stored, with the checksum of
// it all; written part by part so that a long range is never copied.
struct RecordParts {
    std::vector<std::uint8_t> entry;
    // Views of the caller's buffers, which must outlive this object. Each non-empty one must be
    // exactly Entry.Length bytes long, or DecodeRecord will refuse the record.
    std::span<const std::uint8_t> bytes[3];
    std::vector<std::uint8_t> trailer;

    // An empty Before clears the flag in the entry and adds nothing to the body, so the record
    // then holds two copies instead of three.
    RecordParts(const JournalEntry& e, const RecordBytes& b) : entry(EncodeEntry(e, !b.Before.empty())) {
        bytes[0] = b.Original;
        bytes[1] = b.Written;
        bytes[2] = b.Before;
        XXH3_state_t* state = XXH3_createState();
        if (!state) throw std::bad_alloc();
        // The streamed digest over all parts has to equal the one-shot HashBytes that DecodeRecord
        // takes over the joined bytes, so the parts are fed in their stored order.
        XXH3_64bits_reset(state);
        XXH3_64bits_update(state, entry.data(), entry.size());
        for (const auto& b : bytes) XXH3_64bits_update(state, b.data(), b.size());
        const std::uint64_t sum = XXH3_64bits_digest(state);
        XXH3_freeState(state);
        Writer(trailer).U64(sum);
    }
};

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts only names of the exact form RecordName makes, such as 00000000000000000042.rec for 42.
// Anything else in the folder is passed over by the callers.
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

// A file the journal may act on: the user's own, a regular file, and not
// writable by anybody else.
bool Trusted(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opened without following a link and without blocking; empty when missing
// or not to be trusted.
std::optional<PosixFile> OpenTrusted(const std::string& path, int flags) {
    // The checks look at the opened file's own Stat(), not at the path again, so the file that was
    // checked is the one that gets used. The error is dropped: callers cannot tell a missing file
    // from a refused one.
    int error = 0;
    std::optional<PosixFile> file = PosixFile::TryOpen(path, flags | O_NOFOLLOW | O_NONBLOCK, error);
    if (!file || !Trusted(file->Stat())) return std::nullopt;
    return file;
}

// A folder that cannot be opened gives an empty list. The names come in no fixed order and include
// "." and "..", which the callers' name checks filter out.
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
    // pid starts at 0, so the first call draws an id too. After a fork the child gets a new id,
    // and its records are not mistaken for its parent's.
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
    // The folder's lock must be held before a record naming this owner appears in it. Otherwise
    // another run could take the record for an orphan while its cycle is still going.
    OwnerState& owner = Owner();
    const std::string path = folder + "/" + OwnerLockName(owner.id);
    if (auto it = owner.locks.find(folder); it != owner.locks.end()) {
        struct stat onDisk {};
        const struct stat held = it->second.Stat();
        // Other runs find the lock by its path, so holding the descriptor is not enough: the path
        // must still lead to the same inode. If it does not, the old lock is dropped and a new
        // file is created.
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
    // This run counts as alive without a look at its lock file.
    if (owner == Owner().id) return true;
    std::optional<PosixFile> file = OpenTrusted(folder + "/" + OwnerLockName(owner), O_RDWR);
    if (!file) return false;
    int rc;
    do {
        // Getting the lock shows that no run holds it, so the owner is gone. Only EWOULDBLOCK
        // counts as alive; a missing lock file or another error does not.
        rc = ::flock(file->fd(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc != 0 && errno == EWOULDBLOCK;
}

// The counter's file holds the last number given out and its checksum.
std::uint64_t NextSequence(const std::string& folder, const std::vector<std::string>& names) {
    // The result is one more than the highest number among the record names and the counter. With
    // records up to 7 and a counter at 9 the next is 10, so numbers of records already retired are
    // not handed out again.
    std::uint64_t last = 0;
    for (const std::string& n : names)
        if (const auto s = RecordSequence(n)) last = std::max(last, *s);
    const std::string path = folder + "/" + kCounterName;
    PosixFile file = PosixFile::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (!Trusted(file.Stat())) throw IoError(IoError::AccessDenied);
    std::uint8_t stored[16] = {};
    if (file.ReadAt(stored, sizeof stored, 0) == sizeof stored) {
        std::uint64_t value = 0, sum = 0;
        Reader r(stored);
        r.U64(value);
        r.U64(sum);
        // A counter that is short or fails its checksum is ignored, and the names alone decide.
        // The new value written below replaces it.
        if (sum == HashBytes(std::span(stored).first(8))) last = std::max(last, value);
    }
    const std::uint64_t next = last + 1;
    std::vector<std::uint8_t> out;
    // The second call hashes out while it holds only the eight bytes of the number, which is the
    // same span the check above covers.
    Writer(out).U64(next);
    Writer(out).U64(HashBytes(out));
    file.WriteAt(out.data(), out.size(), 0);
    file.SyncData();
    file.Close();
    return next;
}

}  // namespace

// --- Locks on study files, one flock per file and process

struct FileLock::Entry {
    PosixFile file;
    std::pair<std::uint64_t, std::uint64_t> key;
    ~Entry();
};

namespace {
struct LockTableState {
    // The process the entries belong to; a different pid tells LockTable that a fork has happened.
    pid_t pid = 0;
    // Keyed by device and inode, so different paths to one file meet in one entry. The pointers
    // are weak, so that the table itself does not keep a lock alive.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<FileLock::Entry>> entries;
};
// Never destroyed: a lock held by a static object is let go after it.
LockTableState& LockTable() {
    static auto* table = new LockTableState;
    // A forked process shares its parent's flocks; it must take its own.
    if (table->pid != ::getpid()) {
        table->entries.clear();
        table->pid = ::getpid();
    }
    return *table;
}
}  // namespace

FileLock::Entry::~Entry() {
    auto& entries = LockTable().entries;
    // By now this entry's own weak pointer has expired. A live pointer under the same key belongs
    // to a newer entry and has to stay.
    if (auto it = entries.find(key); it != entries.end() && it->second.expired()) entries.erase(it);
}

FileLock FileLock::Take(PosixFile&& file) {
    FileLock lock;
    const struct stat st = file.Stat();
    const std::pair<std::uint64_t, std::uint64_t> key{st.st_dev, st.st_ino};
    auto& entries = LockTable().entries;
    // A second flock through another open of the same file would conflict with the first even
    // inside one process, so later takers share the existing entry. The lock lasts until the last
    // sharer lets go.
    if (auto shared = entries[key].lock()) {
        lock.entry_ = std::move(shared);
        lock.status_ = Held;
        return lock;
    }
    int rc;
    do {
        rc = ::flock(file.fd(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Busy means that somebody else holds the lock, Unavailable that locking failed for
        // another reason. FindOrphans skips a file only for Busy. In both cases file has not been
        // moved from.
        lock.status_ = errno == EWOULDBLOCK ? Busy : Unavailable;
        return lock;
    }
    auto entry = std::make_shared<Entry>();
    entry->file = std::move(file);
    entry->key = key;
    entries[key] = entry;
    lock.entry_ = std::move(entry);
    lock.status_ = Held;
    return lock;
}

// --- Identity, hashing and the record's layout

FileIdentity FileIdentity::Of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}

// Joins the same parts that Journal::Write stores one by one, so both give the same layout.
std::vector<std::uint8_t> EncodeRecord(const JournalRecord& record) {
    const RecordParts parts(record.Entry, record.Bytes());
    std::vector<std::uint8_t> out = parts.entry;
    for (const auto& b : parts.bytes) out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), parts.trailer.begin(), parts.trailer.end());
    return out;
}

// bytes may be just the beginning of a record, as long as the whole entry is in it; the copies
// behind it are not checked.
std::optional<JournalEntry> DecodeRecordEntry(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    auto parsed = ParseEntry(r, bytes);
    if (!parsed) return std::nullopt;
    return std::move(parsed->first);
}

std::optional<JournalRecord> DecodeRecord(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    auto parsed = ParseEntry(r, bytes);
    if (!parsed) return std::nullopt;
    JournalRecord rec;
    rec.Entry = std::move(parsed->first);
    const auto length = static_cast<std::uint64_t>(rec.Entry.Length);
    // Dividing what remains avoids overflow in length * copies. With three copies of 100 bytes,
    // 308 bytes must remain including the checksum; 307 gives 299 / 3 = 99 and is refused.
    const std::uint64_t copies = parsed->second ? 3 : 2;
    // The length must account for the rest exactly: a torn or extended record
    // never passes, whatever its checksum happens to be.
    if (r.Remaining() < 8 || (r.Remaining() - 8) / copies != length || (r.Remaining() - 8) % copies != 0)
        return std::nullopt;
    // The check above makes this product equal to the remaining bytes less eight, so it cannot
    // overflow and every later read stays inside the record.
    const std::size_t body = r.Position() + static_cast<std::size_t>(length * copies);
    std::uint64_t stored = 0;
    Reader trailer(bytes.subspan(body));
    trailer.U64(stored);
    if (HashBytes(bytes.first(body)) != stored) return std::nullopt;
    const auto take = [&](std::vector<std::uint8_t>& out) {
        const std::uint8_t* p = nullptr;
        r.Take(static_cast<std::size_t>(length), p);
        out.assign(p, p + length);
    };
    take(rec.Original);
    take(rec.Written);
    if (parsed->second) take(rec.Before);
    return rec;
}

std::string DefaultJournalFolder() {
    // Relative values of either variable are ignored, so the journal's place does not depend on
    // the current directory. The password database is asked only when HOME is of no use.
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
    // When the path cannot be resolved, for example because the file is missing, it is returned
    // unchanged.
    if (!resolved) return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// --- Judging a range

RangeAssessment AssessBytes(const JournalRecord& record, std::span<const std::uint8_t> now) {
    // now must hold exactly the record's range, with now[0] at file offset Entry.Offset. The runs
    // returned are pairs of file offset and length.
    RangeAssessment a;
    const std::int64_t first = record.Entry.Offset;
    const std::int64_t end = first + record.Entry.Length;
    const bool hasBefore = !record.Before.empty();
    // Joins a block to the previous run of the same kind when they touch, so that a long damaged
    // stretch is put back in one write.
    const auto add = [](auto& runs, std::int64_t from, std::int64_t to) {
        if (!runs.empty() && runs.back().first + runs.back().second == from)
            runs.back().second += to - from;
        else
            runs.emplace_back(from, to - from);
    };
    for (std::int64_t from = first; from < end;) {
        // Blocks are aligned to the file, not to the range. For a block size B of 20 or more, a
        // range of 30 bytes from B - 10 is judged as 10 and then 20 bytes; if both are of one kind
        // they merge into (B - 10, 30).
        const std::int64_t to = std::min(end, (from / kRecoveryBlock + 1) * kRecoveryBlock);
        const auto i0 = static_cast<std::size_t>(from - first);
        const auto n = static_cast<std::size_t>(to - from);
        const std::uint8_t* d = now.data() + i0;
        const std::uint8_t* o = record.Original.data() + i0;
        const std::uint8_t* w = record.Written.data() + i0;
        // Without a Before copy the original stands in, which makes the third comparison below add
        // nothing.
        const std::uint8_t* b = hasBefore ? record.Before.data() + i0 : o;
        if (std::memcmp(d, o, n) != 0) {
            // Each byte is the user's, the one this program wrote, or the one
            // it found there: writes torn anywhere, its own or recovery's,
            // leave nothing else.
            bool ours = std::memcmp(d, w, n) == 0;
            // One byte that matches none of the copies puts the whole block among Others. Blocks
            // that already equal the original enter neither list and are not written again.
            for (std::size_t i = 0; !ours && i < n; ++i) {
                if (d[i] != o[i] && d[i] != w[i] && d[i] != b[i]) break;
                if (i + 1 == n) ours = true;
            }
            add(ours ? a.Ours : a.Others, from, to);
        }
        from = to;
    }
    // A single foreign block makes the whole range Differs, even when other blocks hold the
    // program's own bytes.
    a.State = !a.Others.empty() ? RecoveryState::Differs
              : !a.Ours.empty() ? RecoveryState::StillCorrupted
                                : RecoveryState::AlreadyOriginal;
    return a;
}

// --- The journal folder

Journal::Journal(std::string folder) : folder_(std::move(folder)) {}

void Journal::CheckFolder() const {
    MakeFolders(folder_, 0700);
    struct stat st {};
    // lstat does not follow a link, so a symbolic link to a folder fails the directory test below.
    if (::lstat(folder_.c_str(), &st) != 0) throw IoError::FromErrno(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Refusal(kUnsafeFolder);
}

// Sets entry.Owner and entry.Sequence as well as storing the record. Once it returns, the record
// and its name have been synced, so the caller can go on to overwrite the range.
std::string Journal::Write(JournalEntry& entry, const RecordBytes& bytes) {
    CheckFolder();
    HoldOwnerLock(folder_);
    entry.Owner = Owner().id;
    std::vector<std::string> names = FolderNames(folder_);
    std::string name, path;
    std::optional<PosixFile> file;
    for (int attempt = 0; !file; ++attempt) {
        entry.Sequence = NextSequence(folder_, names);
        name = RecordName(entry.Sequence);
        path = folder_ + "/" + name;
        int error = 0;
        // O_EXCL settles the case of two runs drawing the same number: the loser gets EEXIST and
        // tries again. Other errors end the loop at once, as does running out of attempts.
        file = PosixFile::TryOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, error, 0600);
        if (!file && (error != EEXIST || attempt > 100)) throw IoError::FromErrno(error);
        // The name joins the list even if it was taken, so the next number lies above it.
        names.push_back(name);
    }
    try {
        const RecordParts parts(entry, bytes);
        std::int64_t at = 0;
        const auto put = [&](std::span<const std::uint8_t> b) {
            file->WriteAt(b.data(), b.size(), at);
            at += static_cast<std::int64_t>(b.size());
        };
        put(parts.entry);
        for (const auto& b : parts.bytes) put(b);
        put(parts.trailer);
        file->SyncData();
        file->Close();
        // Syncing the file does not by itself make its name durable; the folder has to be synced
        // too.
        SyncFolder(folder_);
    } catch (...) {
        // A record that could not be completed is removed, and the original error goes on to the
        // caller.
        RemoveFile(path);
        throw;
    }
    return name;
}

void Journal::Retire(const std::string& name) {
    RemoveFile(folder_ + "/" + name);
}

std::optional<JournalRecord> Journal::Load(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    std::optional<PosixFile> file = OpenTrusted(path, O_RDONLY);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->Stat().st_size));
    // ReadAt may return less than was asked for, so the buffer is cut to what was really read and
    // the length check in DecodeRecord sees the true size.
    bytes.resize(file->ReadAt(bytes.data(), bytes.size(), 0));
    file->Close();
    std::optional<JournalRecord> rec = DecodeRecord(bytes);
    // A torn record was never followed by its range's write: it goes.
    if (!rec) RemoveFile(path);
    return rec;
}

// A null canonicalPath asks for the orphans of all files, otherwise only for those of that path. A
// missing journal folder means there are none.
std::vector<OrphanGroup> Journal::FindOrphans(const std::string* canonicalPath) {
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Refusal("Сожалею. Журнал исходных байтов\r'" + folder_ + "'\rне прочитан (" + kUnsafeFolder +
                      "). Ничего не записано.");

    std::map<std::pair<std::string, std::uint64_t>, std::vector<OrphanRecord>> byFile;
    std::set<std::uint64_t> owners;
    const std::vector<std::string> names = FolderNames(folder_);
    for (const std::string& name : names) {
        if (!RecordSequence(name)) continue;
        const std::string path = folder_ + "/" + name;
        std::optional<PosixFile> file = OpenTrusted(path, O_RDONLY);
        if (!file) continue;  // not the user's to apply, nor to remove
        // Only enough for the longest entry is read, so a record of a long range costs little
        // here. Load checks the rest later.
        std::vector<std::uint8_t> head(std::min<std::size_t>(kMaxEntryBytes, file->Stat().st_size));
        head.resize(file->ReadAt(head.data(), head.size(), 0));
        file->Close();
        std::optional<JournalEntry> entry = DecodeRecordEntry(head);
        if (!entry) {
            RemoveFile(path);  // torn before its entry was whole
            continue;
        }
        // Noted before the filters below, so that an owner whose records are skipped in this
        // search still keeps its lock file.
        owners.insert(entry->Owner);
        if (OwnerAlive(folder_, entry->Owner)) continue;
        if (canonicalPath && entry->Path != *canonicalPath) continue;
        // The key copies the path before the entry is moved, as the object of a call is evaluated
        // before its arguments. The inode separates files that stood at the same path one after
        // another.
        byFile[{entry->Path, entry->File.Inode}].push_back({name, std::move(*entry)});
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
        OrphanGroup group;
        int error = 0;
        if (auto file = PosixFile::TryOpen(key.first, O_RDONLY | O_NONBLOCK, error)) {
            const struct stat fst = file->Stat();
            // The lock is taken only if the path still leads to the inode on record. Otherwise the
            // group is returned without one, and RecoverRecord asks what to do.
            if (S_ISREG(fst.st_mode) && fst.st_ino == key.second) {
                group.Lock = FileLock::Take(std::move(*file));
                if (group.Lock.status() == FileLock::Busy) continue;  // a live run works on it
            }
        }
        // Newest first, because where ranges overlap the file holds the bytes of the last write.
        // Starting with an older record, those bytes could match none of its copies and be counted
        // as foreign.
        std::sort(records.begin(), records.end(), [](const OrphanRecord& a, const OrphanRecord& b) {
            return a.Entry.Sequence > b.Entry.Sequence;
        });
        group.Records = std::move(records);
        groups.push_back(std::move(group));
    }
    return groups;
}

// --- Recovery

RecoveryAnswer DefaultAnswer(RecoveryQuestion question) {
    // Yes is the default only where the bytes to be replaced are ones this program wrote or found
    // there.
    return question == RecoveryQuestion::PutBack ? RecoveryAnswer::Yes : RecoveryAnswer::No;
}

namespace {

// Settled lets the record be retired, Kept leaves it for a later run, and Cancelled also stops
// work on the file's older records.
enum class Outcome { Settled, Kept, Cancelled };

// The user answered about the file as it was assessed; one put in its place
// while the question was open is not the one they agreed to change.
void RequireStillAtPath(const PosixFile& file, const std::string& path) {
    struct stat now {};
    const struct stat held = file.Stat();
    // stat follows links, as opening by the path did, so a link still leading to the same file
    // passes.
    if (::stat(path.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev)
        throw Refusal(
            "Файл заменён другой программой, пока шёл вопрос о нём. Исходные байты в него не записаны.");
}

void PutBack(const PosixFile& file, const JournalRecord& record,
             const std::vector<std::pair<std::int64_t, std::int64_t>>& parts) {
    RequireStillAtPath(file, record.Entry.Path);
    // Each part starts at a file offset, so Entry.Offset is subtracted to index the copy. For a
    // record at 4000, the part (4096, 100) takes Original[96] to Original[195].
    for (const auto& [from, count] : parts)
        file.WriteAt(record.Original.data() + (from - record.Entry.Offset), static_cast<std::size_t>(count),
                     from);
    // The bytes must reach the disk before the caller retires the record, which is the only copy
    // of them the journal has.
    file.SyncData();
}

Outcome RecoverRecord(const JournalRecord& record, const RecoveryAsker& ask) {
    const JournalEntry& e = record.Entry;
    int error = 0;
    std::optional<PosixFile> file = PosixFile::TryOpen(e.Path, O_RDWR | O_NONBLOCK, error);
    bool present = false;
    if (file) {
        const struct stat st = file->Stat();
        present = S_ISREG(st.st_mode) && FileIdentity::Of(st).SameFileAndSize(e.File);
    }
    // Only a path that leads nowhere counts as missing. A file that exists but cannot be opened
    // goes on to the Replaced question.
    if (!file && (error == ENOENT || error == ENOTDIR)) {
        switch (ask(RecoveryQuestion::Missing, e)) {
            case RecoveryAnswer::Yes:
                return Outcome::Settled;
            case RecoveryAnswer::No:
                return Outcome::Kept;
            case RecoveryAnswer::Cancel:
                return Outcome::Cancelled;
        }
    }
    if (!present) {
        switch (ask(RecoveryQuestion::Replaced, e)) {
            case RecoveryAnswer::Yes:
                break;
            case RecoveryAnswer::No:
                return Outcome::Settled;
            case RecoveryAnswer::Cancel:
                return Outcome::Cancelled;
        }
        // Opened again for the case where the first attempt failed; if it fails once more, the
        // record is still in the journal.
        if (!file) file = PosixFile::Open(e.Path, O_RDWR | O_NONBLOCK);
        const struct stat st = file->Stat();
        if (!S_ISREG(st.st_mode)) throw IoError(IoError::AccessDenied);
        if (st.st_size < e.Offset + e.Length)
            throw Refusal("Файл короче изменённого участка. Исходные байты в него не записаны.");
        // The copies say nothing about another file's content, so the range is put back whole,
        // without AssessBytes.
        PutBack(*file, record, {{e.Offset, e.Length}});
        return Outcome::Settled;
    }

    std::vector<std::uint8_t> now(static_cast<std::size_t>(e.Length));
    file->ReadExactlyAt(now.data(), now.size(), e.Offset);
    const RangeAssessment a = AssessBytes(record, now);
    // The program's own bytes and foreign ones are asked about separately. If the range already
    // holds the originals, neither question is asked and the record is simply settled.
    if (!a.Ours.empty()) {
        switch (ask(RecoveryQuestion::PutBack, e)) {
            case RecoveryAnswer::Yes:
                PutBack(*file, record, a.Ours);
                break;
            case RecoveryAnswer::No:
                return Outcome::Settled;  // the user keeps the file as it is
            case RecoveryAnswer::Cancel:
                return Outcome::Cancelled;
        }
    }
    if (!a.Others.empty()) {
        switch (ask(RecoveryQuestion::OtherBytes, e)) {
            case RecoveryAnswer::Yes:
                PutBack(*file, record, a.Others);
                break;
            // Foreign bytes are left alone, yet the record still ends as Settled and will not be
            // asked about again.
            case RecoveryAnswer::No:
                break;
            case RecoveryAnswer::Cancel:
                return Outcome::Cancelled;
        }
    }
    file->Close();
    return Outcome::Settled;
}

}  // namespace

bool RecoverInterruptedCycles(Journal& journal, const RecoveryAsker& ask, const std::string* canonicalPath) {
    bool complete = true;
    // The returned groups live until the loop ends, and with them the locks on the study files, so
    // other runs stay off while questions are open.
    for (OrphanGroup& group : journal.FindOrphans(canonicalPath)) {
        for (const OrphanRecord& orphan : group.Records) {
            std::optional<JournalRecord> record = journal.Load(orphan.Name);
            if (!record) continue;
            const Outcome outcome = RecoverRecord(*record, ask);
            // Retired only after RecoverRecord has returned. An exception on the way leaves the
            // record to be found again.
            if (outcome == Outcome::Settled) journal.Retire(orphan.Name);
            if (outcome == Outcome::Cancelled) {
                // The older records of the file only make sense after this one.
                complete = false;
                // Leaves only this file's records; the other groups are still worked through. The
                // caller learns of the cancellation from the false result, while a Kept record
                // does not change it.
                break;
            }
        }
    }
    return complete;
}

}  // namespace tarvis
