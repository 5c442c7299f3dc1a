#pragma once
// The one layer through which the study file, the journal and the results
// file reach the disk: opens without blocking on special files, read and
// write loops that never stop short silently, syncs of data and folders.
// Every failure is an IoError.

// Std
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
// POSIX
#include <sys/stat.h>
#include <sys/types.h>

namespace tarvis {

// One open descriptor; closed when the object goes unless Close() ran first.
class PosixFile {
public:
    PosixFile() = default;
    PosixFile(PosixFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile();

    // Throws IoError; O_CLOEXEC is always added.
    static PosixFile Open(const std::string& path, int flags, mode_t mode = 0);
    // Empty with errno's value in error when the open fails.
    static std::optional<PosixFile> TryOpen(const std::string& path, int flags, int& error, mode_t mode = 0);
    // Takes over a descriptor opened elsewhere (mkostemp).
    static PosixFile Adopt(int fd) { return PosixFile(fd); }

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    struct stat Stat() const;
    // The same without the times, which stay zero: a file whose times were
    // read gets a finer time at its next write, and the sync of its data
    // then writes the inode too. For the files a cycle syncs.
    struct stat StatWithoutTimes() const;
    // Up to count bytes at offset; fewer only at the end of the file.
    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) const;
    // Exactly count bytes or IoError ReadBeyondEnd.
    void ReadExactlyAt(void* buffer, std::size_t count, std::int64_t offset) const;
    void WriteAt(const void* bytes, std::size_t count, std::int64_t offset) const;
    // The pieces one after another from offset on, in as few calls as the
    // system allows.
    void WriteAllAt(std::initializer_list<std::span<const std::uint8_t>> pieces, std::int64_t offset) const;
    void Truncate(std::int64_t length) const;
    // Blocks for the first length bytes, taken in one request so that they
    // lie together (and the file's map of them fits its inode); the length
    // grows to length. Nothing where the file system cannot.
    void Reserve(std::int64_t length) const;
    void SyncData() const;
    // Reports the failure of close(); the descriptor is gone either way.
    void Close();

private:
    explicit PosixFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// A name's identity as StatWithoutTimes gives it, not followed; empty when
// the name is gone.
std::optional<struct stat> StatNameWithoutTimes(const std::string& path);

// fsync of a folder, so that names created, renamed or removed in it last.
void SyncFolder(const std::string& folder);
// Renames and syncs the folder that holds both names.
void RenameFile(const std::string& from, const std::string& to);
// Renames unless the new name is taken (then false), without a sync.
bool RenameNew(const std::string& from, const std::string& to);
// Removes a name; a name already gone is no error. Returns false on failure.
bool RemoveFile(const std::string& path);
// The folder with its missing parents, each made with the mode given and
// synced in its parent. Throws IoError.
void MakeFolders(const std::string& folder, mode_t mode);
// The folder part of a path ("." for a bare name, "/" for the root).
std::string FolderOf(const std::string& path);

// A test seam: the Nth system call from now made through this layer ends the
// process at once, as a kill would; with tear set, a write first puts half
// its bytes. 0 switches it off. CallsSinceArmed counts the calls made since,
// BytesReadSinceArmed the bytes the reads brought in.
namespace fault_injection {
void EndProcessAtCall(long call, bool tear, int exitCode);
long CallsSinceArmed();
std::int64_t BytesReadSinceArmed();
}  // namespace fault_injection

}  // namespace tarvis
