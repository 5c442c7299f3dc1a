#pragma once
// The rollback journal of originals: before a cycle writes into the study
// file, a record of the range's original bytes, of the bytes about to be
// written and of those the range held just before is written to the journal
// folder and synced. A run killed at any point leaves records from which the
// next run tells, byte by byte, what of the range is the program's own doing
// and puts the user's bytes back.

// Std
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct stat;

namespace tarvis {

class PosixFile;

// What tells one file from another. The device number is kept for the
// reader only: the same disk mounted again gets another one.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t MtimeSec = 0;
    std::int64_t MtimeNsec = 0;

    static FileIdentity Of(const struct stat& st);
    // The same file (by the path it was reached through) of the same length;
    // the time is information only, since the cycle's own writes move it.
    bool SameFileAndSize(const FileIdentity& other) const {
        return Inode == other.Inode && Size == other.Size;
    }
};

// XXH3, 64 bits.
std::uint64_t HashBytes(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

// Everything of a record but its bytes.
struct JournalEntry {
    std::string Path;   // canonical path of the study file
    FileIdentity File;  // as it was just before the write
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::uint64_t Sequence = 0;  // from the journal's counter, set by Write
    std::uint64_t Owner = 0;     // the run that wrote it, set by Write
};

// The bytes of a record as the cycle has them, without a copy.
struct RecordBytes {
    std::span<const std::uint8_t> Original, Written, Before;
};

struct JournalRecord {
    JournalEntry Entry;
    std::vector<std::uint8_t> Original;  // what the user had: put back by recovery
    std::vector<std::uint8_t> Written;   // what the program writes into the range
    // What the range held just before, where an earlier unrestored cycle had
    // changed it; empty when that was the originals.
    std::vector<std::uint8_t> Before;
    RecordBytes Bytes() const { return {Original, Written, Before}; }
};

// The one layout of a record on disk: magic and version, the entry and a
// checksum of it, the bytes, a checksum of everything.
std::vector<std::uint8_t> EncodeRecord(const JournalRecord& record);
// Empty for anything torn, truncated, extended or garbled.
std::optional<JournalRecord> DecodeRecord(std::span<const std::uint8_t> bytes);
// The entry alone, from the first bytes of a record; empty unless its own
// checksum holds.
std::optional<JournalEntry> DecodeRecordEntry(std::span<const std::uint8_t> bytes);

// $XDG_STATE_HOME/tarvis, or ~/.local/state/tarvis when that is unset or not
// an absolute path.
std::string DefaultJournalFolder();

// The path with every symbolic link and "." or ".." resolved; the path itself
// when it cannot be resolved.
std::string CanonicalPath(const std::string& path);

// A lock on one study file, held by an flock on an open descriptor of the file
// itself, so that it follows the file through hard links and other mounts and
// cannot be removed. Handles to one file in one process share one flock
// (looked up by device and inode), so a run never locks itself out.
class FileLock {
public:
    enum Status { Held, Busy, Unavailable };
    FileLock() = default;
    // Takes over the descriptor when the lock is not held in this process yet.
    static FileLock Take(PosixFile&& file);

    Status status() const { return status_; }
    bool held() const { return status_ == Held; }

    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
    Status status_ = Unavailable;
};

// What a record found after a killed run says about the file now.
enum class RecoveryState {
    StillCorrupted,   // parts hold the program's bytes, the rest the originals
    AlreadyOriginal,  // the whole range holds the original bytes
    Differs,          // parts hold bytes neither the user's nor the program's
    Replaced,         // another file, not a regular file, or another length
    Missing,          // no file at the path
};

// The range judged block by block (blocks of kRecoveryBlock bytes at file
// offsets that are multiples of it; the first and last may be shorter).
struct RangeAssessment {
    RecoveryState State = RecoveryState::Missing;
    // Offsets into the file and lengths of the runs of blocks of each kind.
    std::vector<std::pair<std::int64_t, std::int64_t>> Ours;    // the program's bytes, whole or torn
    std::vector<std::pair<std::int64_t, std::int64_t>> Others;  // anything else
};
inline constexpr std::int64_t kRecoveryBlock = 4096;

// Judges bytes now at record.Entry.Offset against the record.
RangeAssessment AssessBytes(const JournalRecord& record, std::span<const std::uint8_t> now);

// A record left behind by a run that is gone.
struct OrphanRecord {
    std::string Name;  // file name inside the journal folder
    JournalEntry Entry;
};

// The records of one study file whose runs are gone, newest first, with the
// file's lock held (when the file is there) until the group is dropped.
struct OrphanGroup {
    FileLock Lock;
    std::vector<OrphanRecord> Records;
};

class Journal {
public:
    explicit Journal(std::string folder = DefaultJournalFolder());

    const std::string& Folder() const { return folder_; }

    // Makes the folder (0700, synced in its parent) or checks the one there.
    // Throws Refusal when it is a symbolic link, not a folder, not the user's
    // or writable by others; IoError when it cannot be made.
    void CheckFolder() const;

    // Writes a record under the next number of the counter, syncs it and the
    // folder, and returns its file name; sets the entry's sequence and owner.
    // Throws IoError or Refusal; nothing of a failed record stays behind.
    std::string Write(JournalEntry& entry, const RecordBytes& bytes);

    // Removes a record once its range is safe; a record that cannot be
    // removed is found again by the next run as already original.
    void Retire(const std::string& name);

    // Records whose run is gone, grouped by study file, newest first; only
    // those of one canonical path when given. Records not owned by the user
    // or writable by others are ignored; torn ones of the user's are removed.
    std::vector<OrphanGroup> FindOrphans(const std::string* canonicalPath = nullptr);

    // The whole record, checked; empty (and the record removed) when torn.
    std::optional<JournalRecord> Load(const std::string& name);

private:
    std::string folder_;
};

// The questions recovery asks, and the answer Enter gives to each.
enum class RecoveryQuestion {
    PutBack,     // parts hold the program's bytes: put the originals back? (Yes)
    OtherBytes,  // parts hold other bytes: write the originals over them too? (No)
    Replaced,    // another file is at the path: write the originals into it? (No)
    Missing,     // the file is gone: forget the originals? (No)
};
enum class RecoveryAnswer { Yes, No, Cancel };
RecoveryAnswer DefaultAnswer(RecoveryQuestion question);

using RecoveryAsker = std::function<RecoveryAnswer(RecoveryQuestion, const JournalEntry&)>;

// Works through the records of killed runs (of one canonical path when
// given), one record at a time, newest first, asking ask what to do with
// each. A Cancel leaves that file's records for later. Returns false when
// something was cancelled. Throws Refusal or IoError, leaving the record at
// hand in place.
bool RecoverInterruptedCycles(Journal& journal, const RecoveryAsker& ask,
                              const std::string* canonicalPath = nullptr);

}  // namespace tarvis
