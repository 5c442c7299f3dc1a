// lib
#include "core/journal.h"
#include "core/io_error.h"
// Std
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
// POSIX
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tarvis {
namespace {

constexpr char kMagic[8] = {'T', 'R', 'V', 'S', 'J', 'R', 'N', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kChecksumSeed = 0x6A09E667F3BCC908ull;
// A path longer than the system allows marks a garbled record.
constexpr std::uint32_t kMaxPath = PATH_MAX;
constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::size_t kKeyDigits = 16;

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;

std::uint64_t Rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}
std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint64_t Lane(std::uint64_t acc, std::uint64_t word) {
    return Rotl(acc + word * kPrime2, 31) * kPrime1;
}
std::uint64_t Avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

// Little-endian fields, the same on every machine.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
    void Bytes(const void* p, std::size_t n) {
        if (n == 0) return;
        const std::size_t at = out_.size();
        out_.resize(at + n);
        std::memcpy(out_.data() + at, p, n);
    }

private:
    std::vector<std::uint8_t>& out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    bool Take(std::size_t n, const std::uint8_t*& p) {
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
        v = Load64(p);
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

std::vector<std::uint8_t> EncodeHeader(const JournalEntry& e) {
    std::vector<std::uint8_t> out;
    out.reserve(96 + e.Path.size());
    Writer w(out);
    w.Bytes(kMagic, sizeof kMagic);
    w.U32(kVersion);
    w.U32(static_cast<std::uint32_t>(e.Path.size()));
    w.Bytes(e.Path.data(), e.Path.size());
    w.U64(e.File.Device);
    w.U64(e.File.Inode);
    w.I64(e.File.Size);
    w.I64(e.File.MtimeSec);
    w.I64(e.File.MtimeNsec);
    w.I64(e.Offset);
    w.I64(e.Length);
    w.U64(e.CorruptedHash);
    w.U64(e.BeforeHash);
    return out;
}

std::uint64_t Checksum(std::span<const std::uint8_t> header, std::span<const std::uint8_t> original) {
    return HashBytes(original, HashBytes(header, kChecksumSeed));
}

std::vector<std::uint8_t> EncodeU64(std::uint64_t v) {
    std::vector<std::uint8_t> out;
    Writer(out).U64(v);
    return out;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void SyncFolder(const std::string& folder) {
    const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) throw IoError::FromErrno(errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw IoError::FromErrno(err);
}

// mkdir -p with private folders; the folders above may already exist.
// Returns 0 or the errno of the failure.
int MakeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string KeyOf(const std::string& canonicalPath) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint64_t h = HashBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(canonicalPath.data()), canonicalPath.size()));
    std::string key(kKeyDigits, '0');
    for (std::size_t i = 0; i < kKeyDigits; ++i) key[i] = kHex[(h >> (60 - 4 * i)) & 0xF];
    return key;
}

bool IsKey(std::string_view s) {
    return s.size() == kKeyDigits && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// "<key>-<sequence>.rec"; the sequence orders one file's records in time.
struct RecordName {
    std::string Key;
    std::string Sequence;
};
std::optional<RecordName> ParseRecordName(std::string_view name) {
    if (name.size() < kKeyDigits + 2 + kRecordSuffix.size() || !name.ends_with(kRecordSuffix) ||
        name[kKeyDigits] != '-')
        return std::nullopt;
    const std::string_view key = name.substr(0, kKeyDigits);
    const std::string_view seq =
        name.substr(kKeyDigits + 1, name.size() - kKeyDigits - 1 - kRecordSuffix.size());
    if (!IsKey(key) || seq.empty() ||
        !std::all_of(seq.begin(), seq.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return RecordName{std::string(key), std::string(seq)};
}

// Records written by this run; the lock alone cannot tell them from those of
// a run that died, since this run holds the lock of both.
// Never destroyed, so that a study file held by a static object may still
// retire its records at exit.
std::set<std::string>& OwnRecords() {
    static auto* names = new std::set<std::string>;
    return *names;
}

std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
    const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::vector<std::uint8_t>> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done == bytes.size()) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

}  // namespace

struct FileLock::Entry {
    int fd = -1;
    std::string key;
    ~Entry();
};

namespace {
// Never destroyed either: a lock held by a static object is let go after it.
std::map<std::string, std::weak_ptr<FileLock::Entry>>& LockTable() {
    static auto* table = new std::map<std::string, std::weak_ptr<FileLock::Entry>>;
    return *table;
}
}  // namespace

FileLock::Entry::~Entry() {
    LockTable().erase(key);
    if (fd >= 0) ::close(fd);  // closing releases the flock
}

FileIdentity FileIdentity::Of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    // Four independent lanes keep the multiplier busy on long ranges.
    std::uint64_t a = seed + kPrime1 + kPrime2, b = seed + kPrime2, c = seed, d = seed - kPrime1;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 32; n -= 32, p += 32) {
        a = Lane(a, Load64(p));
        b = Lane(b, Load64(p + 8));
        c = Lane(c, Load64(p + 16));
        d = Lane(d, Load64(p + 24));
    }
    std::uint64_t h = Rotl(a, 1) + Rotl(b, 7) + Rotl(c, 12) + Rotl(d, 18) + bytes.size() * kPrime3;
    for (; n >= 8; n -= 8, p += 8) h = Rotl(h ^ Lane(0, Load64(p)), 27) * kPrime1 + kPrime3;
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < n; ++i) tail |= std::uint64_t{p[i]} << (8 * i);
    h = Rotl(h ^ Lane(n, tail), 23) * kPrime2;
    return Avalanche(h);
}

std::vector<std::uint8_t> EncodeRecord(const JournalEntry& entry, std::span<const std::uint8_t> original) {
    std::vector<std::uint8_t> out = EncodeHeader(entry);
    const std::uint64_t sum = Checksum(out, original);
    out.insert(out.end(), original.begin(), original.end());
    Writer(out).U64(sum);
    return out;
}

std::optional<JournalRecord> DecodeRecord(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    const std::uint8_t* magic = nullptr;
    std::uint32_t version = 0, pathLength = 0;
    if (!r.Take(sizeof kMagic, magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
    if (!r.U32(version) || version != kVersion || !r.U32(pathLength) || pathLength == 0 ||
        pathLength > kMaxPath)
        return std::nullopt;
    JournalRecord rec;
    JournalEntry& e = rec.Entry;
    const std::uint8_t* path = nullptr;
    if (!r.Take(pathLength, path)) return std::nullopt;
    e.Path.assign(reinterpret_cast<const char*>(path), pathLength);
    if (!r.U64(e.File.Device) || !r.U64(e.File.Inode) || !r.I64(e.File.Size) || !r.I64(e.File.MtimeSec) ||
        !r.I64(e.File.MtimeNsec) || !r.I64(e.Offset) || !r.I64(e.Length) || !r.U64(e.CorruptedHash) ||
        !r.U64(e.BeforeHash))
        return std::nullopt;
    const std::size_t headerLength = r.Position();
    // The length must account for the rest exactly: a torn or extended record
    // never passes, whatever its checksum happens to be.
    if (e.Offset < 0 || e.Length <= 0 || e.Length > e.File.Size || e.Offset > e.File.Size - e.Length ||
        r.Remaining() != static_cast<std::uint64_t>(e.Length) + 8)
        return std::nullopt;
    const std::uint8_t* original = nullptr;
    r.Take(static_cast<std::size_t>(e.Length), original);
    std::uint64_t stored = 0;
    r.U64(stored);
    const std::span<const std::uint8_t> originalSpan(original, static_cast<std::size_t>(e.Length));
    if (Checksum(bytes.first(headerLength), originalSpan) != stored) return std::nullopt;
    rec.Original.assign(originalSpan.begin(), originalSpan.end());
    return rec;
}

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

Journal::Journal(std::string folder) : folder_(std::move(folder)) {}

FileLock Journal::Lock(const std::string& canonicalPath) {
    return LockKey(KeyOf(canonicalPath));
}

FileLock Journal::LockKey(const std::string& key) {
    FileLock lock;
    if (auto shared = LockTable()[key].lock()) {
        lock.entry_ = std::move(shared);
        lock.status_ = FileLock::Held;
        return lock;
    }
    LockTable().erase(key);
    if (const int err = MakeFolders(folder_)) {
        lock.error_ = err;
        return lock;
    }
    const std::string path = folder_ + "/" + key + ".lock";
    const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK, 0600);
    if (fd < 0) {
        lock.error_ = errno;
        return lock;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        lock.status_ = err == EWOULDBLOCK ? FileLock::Busy : FileLock::Unavailable;
        lock.error_ = err;
        return lock;
    }
    auto entry = std::make_shared<FileLock::Entry>();
    entry->fd = fd;
    entry->key = key;
    LockTable()[key] = entry;
    lock.entry_ = std::move(entry);
    lock.status_ = FileLock::Held;
    return lock;
}

std::string Journal::Write(const JournalEntry& entry, std::span<const std::uint8_t> original) {
    if (const int err = MakeFolders(folder_)) throw IoError::FromErrno(err);
    const std::vector<std::uint8_t> header = EncodeHeader(entry);
    const std::vector<std::uint8_t> trailer = EncodeU64(Checksum(header, original));

    // A clock-based sequence orders the records of one file across runs.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t sequence =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
    const std::string key = KeyOf(entry.Path);
    std::string name, path;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt, ++sequence) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(sequence));
        name = key + "-" + digits + std::string(kRecordSuffix);
        path = folder_ + "/" + name;
        fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && (errno != EEXIST || attempt > 1000)) throw IoError::FromErrno(errno);
    }

    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(path.c_str());
        throw IoError::FromErrno(err);
    };
    const std::span<const std::uint8_t> parts[] = {header, original, trailer};
    for (const auto& part : parts) {
        std::size_t done = 0;
        while (done < part.size()) {
            const ssize_t put = ::write(fd, part.data() + done, part.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) fail(errno);
            if (put == 0) fail(ENOSPC);
            done += static_cast<std::size_t>(put);
        }
    }
    if (::fdatasync(fd) != 0) fail(errno);
    if (::close(fd) != 0 && errno != EINTR) {
        const int err = errno;
        ::unlink(path.c_str());
        throw IoError::FromErrno(err);
    }
    try {
        SyncFolder(folder_);
    } catch (const IoError&) {
        ::unlink(path.c_str());
        throw;
    }
    OwnRecords().insert(name);
    return name;
}

void Journal::Retire(const std::string& name) {
    ::unlink((folder_ + "/" + name).c_str());
    OwnRecords().erase(name);
}

std::vector<OrphanGroup> Journal::FindOrphans(const std::string* canonicalPath) {
    std::map<std::string, std::vector<std::string>> byKey;  // key -> sequences
    if (DIR* dir = ::opendir(folder_.c_str())) {
        while (const dirent* d = ::readdir(dir)) {
            const auto parsed = ParseRecordName(d->d_name);
            if (!parsed || OwnRecords().count(d->d_name)) continue;
            if (canonicalPath && parsed->Key != KeyOf(*canonicalPath)) continue;
            byKey[parsed->Key].push_back(parsed->Sequence);
        }
        ::closedir(dir);
    }
    std::vector<OrphanGroup> groups;
    for (auto& [key, sequences] : byKey) {
        OrphanGroup group;
        group.Lock = LockKey(key);
        if (!group.Lock.held()) continue;  // a live run owns these records
        // Oldest first: a record that an overlapping later one split is
        // undone whole before the pieces that replaced it are looked at.
        std::sort(sequences.begin(), sequences.end(), [](const std::string& x, const std::string& y) {
            return x.size() != y.size() ? x.size() < y.size() : x < y;
        });
        for (const std::string& sequence : sequences) {
            std::string name = key;
            name.append("-").append(sequence).append(kRecordSuffix);
            const std::string path = folder_ + "/" + name;
            const auto bytes = ReadWhole(path);
            std::optional<JournalRecord> rec;
            if (bytes) rec = DecodeRecord(*bytes);
            // A torn record was never followed by its corrupting write, and a
            // garbled one cannot be trusted with the file: both are dropped.
            if (!rec || KeyOf(rec->Entry.Path) != key) {
                if (bytes) ::unlink(path.c_str());
                continue;
            }
            group.Records.push_back({name, std::move(*rec)});
        }
        if (!group.Records.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

RecoveryState AssessRecord(const JournalRecord& record) {
    const JournalEntry& e = record.Entry;
    const int fd = OpenRetrying(e.Path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? RecoveryState::Missing : RecoveryState::Replaced;
    struct stat st {};
    RecoveryState state = RecoveryState::Replaced;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && FileIdentity::Of(st).SameFileAndSize(e.File)) {
        std::vector<std::uint8_t> now(static_cast<std::size_t>(e.Length));
        std::size_t done = 0;
        while (done < now.size()) {
            const ssize_t got = ::pread(fd, now.data() + done, now.size() - done,
                                        static_cast<off_t>(e.Offset + static_cast<std::int64_t>(done)));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        // Cut short, the range is neither the original nor the corruption.
        state = RecoveryState::Differs;
        if (done == now.size()) {
            if (now == record.Original)
                state = RecoveryState::AlreadyOriginal;
            else if (const std::uint64_t h = HashBytes(now); h == e.CorruptedHash || h == e.BeforeHash)
                state = RecoveryState::StillCorrupted;
        }
    }
    ::close(fd);
    return state;
}

void PutBackOriginal(const JournalRecord& record, RecoveryState assessed) {
    const JournalEntry& e = record.Entry;
    const int fd = OpenRetrying(e.Path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) throw IoError::FromErrno(errno);
    const auto fail = [fd](const IoError& error) {
        ::close(fd);
        throw error;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(IoError::FromErrno(errno));
    if (!S_ISREG(st.st_mode)) fail(IoError(IoError::AccessDenied));
    // The user answered about the file as it was assessed; one put in its
    // place while the question was open is not the one they agreed to change.
    if (assessed != RecoveryState::Replaced && !FileIdentity::Of(st).SameFileAndSize(e.File)) {
        ::close(fd);
        throw Refusal(
            "Файл заменён другой программой, пока шёл вопрос о нём. Исходные байты в него не записаны.");
    }
    if (st.st_size < e.Offset + e.Length) {
        ::close(fd);
        throw Refusal("Файл короче изменённого участка. Исходные байты в него не записаны.");
    }
    std::size_t done = 0;
    while (done < record.Original.size()) {
        const ssize_t put = ::pwrite(fd, record.Original.data() + done, record.Original.size() - done,
                                     static_cast<off_t>(e.Offset + static_cast<std::int64_t>(done)));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(IoError::FromErrno(errno));
        if (put == 0) fail(IoError(IoError::DiskFull));
        done += static_cast<std::size_t>(put);
    }
    if (::fdatasync(fd) != 0) fail(IoError::FromErrno(errno));
    if (::close(fd) != 0 && errno != EINTR) throw IoError::FromErrno(errno);
}

}  // namespace tarvis
