#pragma once
// The rollback journal of originals: before a cycle writes a corrupted range
// into the study file, the range's original bytes are written to a record of
// their own in the journal folder and synced, so that a run killed with the
// range corrupted can be undone by the next run.

// Std
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct stat;

namespace tarvis {

// What tells one file from another and notices a rewrite by another tool.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t MtimeSec = 0;
    std::int64_t MtimeNsec = 0;

    static FileIdentity Of(const struct stat& st);
    // The same file of the same length; the time is information only, since
    // the cycle's own writes move it.
    bool SameFileAndSize(const FileIdentity& other) const {
        return Device == other.Device && Inode == other.Inode && Size == other.Size;
    }
};

// A 64-bit hash for integrity checks (not against an adversary).
std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

// Everything of a record but its original bytes.
struct JournalEntry {
    std::string Path;   // canonical path of the study file
    FileIdentity File;  // as it was just before the corrupting write
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::uint64_t CorruptedHash = 0;  // HashBytes of the bytes the cycle writes
    // HashBytes of the range just before the write: the original bytes, or,
    // where an earlier unrestored cycle of the same run reached into the
    // range, its bytes. Either state is the program's and is undone alike.
    std::uint64_t BeforeHash = 0;
};

struct JournalRecord {
    JournalEntry Entry;
    std::vector<std::uint8_t> Original;
};

// The record as stored: magic and version, the entry, the original bytes and
// a checksum of all that. Encode is what Write puts on disk.
std::vector<std::uint8_t> EncodeRecord(const JournalEntry& entry, std::span<const std::uint8_t> original);
// Empty for anything torn, truncated, extended or garbled.
std::optional<JournalRecord> DecodeRecord(std::span<const std::uint8_t> bytes);

// $XDG_STATE_HOME/tarvis, or ~/.local/state/tarvis when that is unset or not
// an absolute path.
std::string DefaultJournalFolder();

// The path with every symbolic link and "." or ".." resolved; the path itself
// when it cannot be resolved.
std::string CanonicalPath(const std::string& path);

// A lock held on one study file for as long as a handle to it lives. Locks
// taken twice in one process share one flock, so a run never locks itself out.
class FileLock {
public:
    enum Status { Held, Busy, Unavailable };
    FileLock() = default;
    Status status() const { return status_; }
    bool held() const { return status_ == Held; }
    int error() const { return error_; }  // errno when Unavailable

    struct Entry;  // one open lock file, shared by the handles of one process

private:
    friend class Journal;
    std::shared_ptr<Entry> entry_;
    Status status_ = Unavailable;
    int error_ = 0;
};

// What a record found after a killed run says about its range now.
enum class RecoveryState {
    StillCorrupted,   // the range holds the bytes the cycle wrote, or those it found there
    AlreadyOriginal,  // the range holds the original bytes
    Differs,          // the range holds anything else
    Replaced,         // another file, not a regular file, or another length
    Missing,          // no file at the path
};

// A record left behind by a run that is gone.
struct OrphanRecord {
    std::string Name;  // file name inside the journal folder
    JournalRecord Record;
};

// The records of one study file whose owner is gone, oldest first, with the
// file's lock held until the group is dropped.
struct OrphanGroup {
    FileLock Lock;
    std::vector<OrphanRecord> Records;
};

class Journal {
public:
    explicit Journal(std::string folder = DefaultJournalFolder());

    const std::string& Folder() const { return folder_; }

    // The lock of the study file at this canonical path; creates the folder.
    FileLock Lock(const std::string& canonicalPath);

    // Writes a record, syncs it and the folder, and returns its file name.
    // Throws IoError; nothing of a failed record stays behind.
    std::string Write(const JournalEntry& entry, std::span<const std::uint8_t> original);

    // Removes a record once its range is safe; a record that cannot be
    // removed is found again by the next run as already original.
    void Retire(const std::string& name);

    // Records whose owner is gone, grouped by study file, oldest first; only
    // those of one canonical path when given. Torn and garbled records are
    // removed, never returned: a record is complete before its range is written.
    std::vector<OrphanGroup> FindOrphans(const std::string* canonicalPath = nullptr);

private:
    FileLock LockKey(const std::string& key);

    std::string folder_;
};

// Decides a record's state from the file on disk; never blocks on a special file.
RecoveryState AssessRecord(const JournalRecord& record);

// Writes the original bytes back into the range and syncs the file. Throws
// IoError; a file too short for the range is refused with Refusal, and so is
// a file other than the one assessed (unless it was assessed as Replaced).
void PutBackOriginal(const JournalRecord& record, RecoveryState assessed);

}  // namespace tarvis
