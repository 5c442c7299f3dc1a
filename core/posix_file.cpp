// lib
#include "core/posix_file.h"
#include "core/io_error.h"
// Std
#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>
// POSIX
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tarvis {
namespace {

long armedCall = 0;
long callsSinceArmed = 0;
std::int64_t bytesReadSinceArmed = 0;
bool tearArmed = false;
int armedExitCode = 0;

// Counts one system call; true when it is the one armed to end the process.
bool CallDue() {
    // Counted even when nothing is armed, so that CallsSinceArmed also works after arming with 0.
    ++callsSinceArmed;
    return armedCall != 0 && callsSinceArmed == armedCall;
}

// _exit runs no destructors or exit handlers and flushes no stdio buffers, so nothing is tidied
// up, as after a kill.
[[noreturn]] void EndNow() {
    ::_exit(armedExitCode);
}

// Goes just before the system call it counts, so the armed call itself is not made.
void Step() {
    if (CallDue()) EndNow();
}

}  // namespace

namespace fault_injection {
void EndProcessAtCall(long call, bool tear, int exitCode) {
    armedCall = call;
    tearArmed = tear;
    armedExitCode = exitCode;
    callsSinceArmed = 0;
    bytesReadSinceArmed = 0;
}
long CallsSinceArmed() {
    return callsSinceArmed;
}
std::int64_t BytesReadSinceArmed() {
    return bytesReadSinceArmed;
}
}  // namespace fault_injection

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        // The old descriptor would leak otherwise. An error from this close is dropped; call
        // Close() first where it matters.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

PosixFile::~PosixFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<PosixFile> PosixFile::TryOpen(const std::string& path, int flags, int& error, mode_t mode) {
    Step();
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    error = 0;
    return PosixFile(fd);
}

PosixFile PosixFile::Open(const std::string& path, int flags, mode_t mode) {
    int error = 0;
    std::optional<PosixFile> file = TryOpen(path, flags, error, mode);
    if (!file) throw IoError::FromErrno(error);
    return std::move(*file);
}

struct stat PosixFile::Stat() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw IoError::FromErrno(errno);
    return st;
}

namespace {

// statx asked for no time at all; fstatat where the kernel knows no statx.
int StatNoTimes(int dirfd, const char* path, int flags, struct stat& out) {
    struct statx x {};
    constexpr unsigned kMask =
        STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_INO | STATX_SIZE | STATX_BLOCKS;
    if (::statx(dirfd, path, flags, kMask, &x) != 0) {
        if (errno != ENOSYS) return -1;
        return ::fstatat(dirfd, path, &out, flags);
    }
    out = {};
    out.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    out.st_ino = x.stx_ino;
    out.st_mode = x.stx_mode;
    out.st_nlink = x.stx_nlink;
    out.st_uid = x.stx_uid;
    out.st_gid = x.stx_gid;
    out.st_size = static_cast<off_t>(x.stx_size);
    out.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
    out.st_blksize = static_cast<blksize_t>(x.stx_blksize);
    return 0;
}

}  // namespace

struct stat PosixFile::StatWithoutTimes() const {
    struct stat st {};
    if (StatNoTimes(fd_, "", AT_EMPTY_PATH, st) != 0) throw IoError::FromErrno(errno);
    return st;
}

std::optional<struct stat> StatNameWithoutTimes(const std::string& path) {
    struct stat st {};
    if (StatNoTimes(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, st) != 0) return std::nullopt;
    return st;
}

std::size_t PosixFile::ReadAt(void* buffer, std::size_t count, std::int64_t offset) const {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        Step();
        const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw IoError::FromErrno(errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        bytesReadSinceArmed += got;
    }
    return done;
}

void PosixFile::ReadExactlyAt(void* buffer, std::size_t count, std::int64_t offset) const {
    if (ReadAt(buffer, count, offset) != count) throw IoError(IoError::ReadBeyondEnd);
}

void PosixFile::WriteAt(const void* bytes, std::size_t count, std::int64_t offset) const {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        std::size_t ask = count - done;
        bool endAfter = false;
        if (CallDue()) {
            // With 4096 bytes left, a torn write puts at most 2048 and then ends the process. A
            // single byte has no half, so there the process ends with nothing more written.
            if (!tearArmed || ask < 2) EndNow();
            ask /= 2;
            endAfter = true;
        }
        const ssize_t put = ::pwrite(fd_, in + done, ask, static_cast<off_t>(offset + done));
        if (endAfter) EndNow();
        if (put < 0) {
            if (errno == EINTR) continue;
            throw IoError::FromErrno(errno);
        }
        // Without this, a write that makes no progress would loop for ever.
        if (put == 0) throw IoError(IoError::DiskFull);
        done += static_cast<std::size_t>(put);
    }
}

void PosixFile::WriteAllAt(std::initializer_list<std::span<const std::uint8_t>> pieces,
                           std::int64_t offset) const {
    std::vector<iovec> left;
    std::size_t total = 0;
    for (const auto& p : pieces) {
        if (p.empty()) continue;
        left.push_back({const_cast<std::uint8_t*>(p.data()), p.size()});
        total += p.size();
    }
    std::size_t first = 0;  // the first piece not yet written whole
    std::size_t done = 0;
    while (done < total) {
        if (CallDue()) {
            // A kill midway: the first half of what is left, then nothing.
            if (!tearArmed || total - done < 2) EndNow();
            std::size_t half = (total - done) / 2;
            for (std::size_t i = first; half > 0; ++i) {
                const std::size_t n = std::min(half, left[i].iov_len);
                if (::pwrite(fd_, left[i].iov_base, n, static_cast<off_t>(offset + done)) > 0) done += n;
                half -= n;
            }
            EndNow();
        }
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t put = ::pwritev(fd_, left.data() + first, count, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            throw IoError::FromErrno(errno);
        }
        if (put == 0) throw IoError(IoError::DiskFull);
        done += static_cast<std::size_t>(put);
        for (auto n = static_cast<std::size_t>(put); n > 0;) {
            const std::size_t take = std::min(n, left[first].iov_len);
            left[first].iov_base = static_cast<std::uint8_t*>(left[first].iov_base) + take;
            left[first].iov_len -= take;
            n -= take;
            if (left[first].iov_len == 0) ++first;
        }
    }
}

void PosixFile::Truncate(std::int64_t length) const {
    Step();
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) throw IoError::FromErrno(errno);
}

void PosixFile::Reserve(std::int64_t length) const {
    Step();
    int rc;
    do {
        rc = ::fallocate(fd_, 0, 0, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) throw IoError::FromErrno(errno);
}

void PosixFile::SyncData() const {
    Step();
    if (::fdatasync(fd_) != 0) throw IoError::FromErrno(errno);
}

void PosixFile::Close() {
    const int fd = fd_;
    // Cleared first so that the destructor cannot close the number a second time, when it may
    // already belong to another file.
    fd_ = -1;
    if (fd < 0) return;
    Step();
    // The descriptor is released even when close() reports an error, so it
    // is not retried on EINTR.
    if (::close(fd) != 0 && errno != EINTR) throw IoError::FromErrno(errno);
}

void SyncFolder(const std::string& folder) {
    PosixFile dir = PosixFile::Open(folder, O_RDONLY | O_DIRECTORY);
    Step();
    if (::fsync(dir.fd()) != 0) throw IoError::FromErrno(errno);
    dir.Close();
}

void RenameFile(const std::string& from, const std::string& to) {
    Step();
    if (::rename(from.c_str(), to.c_str()) != 0) throw IoError::FromErrno(errno);
    // Only the folder of the new name is synced, so both names must lie in it. If the sync throws,
    // the rename has already happened.
    SyncFolder(FolderOf(to));
}

bool RenameNew(const std::string& from, const std::string& to) {
    Step();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw IoError::FromErrno(errno);
    // A file system without the flag: a second name, which fails when taken,
    // then the first one gone.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throw IoError::FromErrno(errno);
    }
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        throw IoError::FromErrno(error);
    }
    return true;
}

bool RemoveFile(const std::string& path) {
    Step();
    // The folder is not synced here; until SyncFolder runs, the name may come back after a power
    // failure.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void MakeFolders(const std::string& folder, mode_t mode) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw IoError::FromErrno(ENOTDIR);
        return;
    }
    if (errno != ENOENT) throw IoError::FromErrno(errno);
    const std::string parent = FolderOf(folder);
    // Parents are made from the top down: for /a/b/c with only /a there, b is made and /a synced,
    // then c is made and b synced. The recursion ends at a folder that exists.
    if (parent != folder) MakeFolders(parent, mode);
    Step();
    // EEXIST is accepted because another process may make the folder after the stat above.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) throw IoError::FromErrno(errno);
    // A folder whose name is not on disk yet would take its records with it.
    SyncFolder(parent);
}

}  // namespace tarvis
