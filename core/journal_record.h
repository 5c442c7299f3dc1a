#pragma once
// One record of the journal of originals and its layout on disk: the entry
// (which file, which range), the range's original bytes once, and what the
// cycle wrote there, kept as the rule that computes those bytes again from
// the originals wherever it can, as the bytes themselves elsewhere.

// lib
#include "core/corruption.h"
#include "core/hash.h"
// Std
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct stat;

namespace tarvis {

class PosixFile;

// What tells one file from another. The device number is kept for the
// reader only: the same disk mounted again gets another one. The file
// system's own identity (its UUID where the kernel tells it, the statfs
// identity otherwise) does survive a remount and tells another disk mounted
// at the same place; 0 where it is unknown.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t MtimeSec = 0;
    std::int64_t MtimeNsec = 0;
    std::uint64_t FileSystemUuid = 0;  // a hash of the UUID
    std::uint64_t FileSystemId = 0;    // statfs's f_fsid

    // Without the file system's identity.
    static FileIdentity Of(const struct stat& st);
    // With it, from the open file.
    static FileIdentity Of(const PosixFile& file);

    // False only when both sides know their file system and the two differ.
    bool SameFileSystem(const FileIdentity& other) const;
    // The same file of the same length; the time is information only, since
    // the cycle's own writes move it.
    bool SameFileAndSize(const FileIdentity& other) const {
        return Inode == other.Inode && Size == other.Size && SameFileSystem(other);
    }
    bool KnowsFileSystem() const { return FileSystemUuid != 0 || FileSystemId != 0; }
};

// Everything of a record but its bytes.
struct JournalEntry {
    std::string Path;   // canonical path of the study file
    FileIdentity File;  // as it was just before the write
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::uint64_t Sequence = 0;  // from the journal's counter, set by Write
    std::uint64_t Owner = 0;     // the run that wrote it, set by Write
};

// A cycle's rule over its range: enough to compute any stretch of what it
// wrote from the original bytes of that stretch.
struct RuleStretch {
    CorruptionSettings Rule;        // First and Last are not kept
    std::int64_t Origin = 0;        // where the cycle's range began
    std::uint32_t RandomState = 0;  // the generator's state at the stretch's first byte
};

// Bytes the program wrote over Offset .. Offset + Length - 1 of the file:
// by a rule, or as they stand.
struct Stretch {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::optional<RuleStretch> Rule;
    std::vector<std::uint8_t> Bytes;  // when there is no rule
    std::int64_t End() const { return Offset + Length; }
};

// The bytes the stretches give over the range that original holds (from
// file offset offset on); the original bytes where no stretch reaches.
void ComputeStretches(const std::vector<Stretch>& stretches, std::span<const std::uint8_t> original,
                      std::int64_t offset, std::span<std::uint8_t> out);

// The parts of the stretches inside from .. to - 1, each able to stand on its
// own; opened holds the file's original bytes from file offset 0 on.
std::vector<Stretch> ClipStretches(const std::vector<Stretch>& stretches, std::int64_t from, std::int64_t to,
                                   std::span<const std::uint8_t> opened);

// The layout records are written in, and the one the previous version wrote
// (every byte of the range kept twice or three times), still read.
inline constexpr std::uint32_t kRecordLayout = 3;
inline constexpr std::uint32_t kPreviousRecordLayout = 2;

struct JournalRecord {
    JournalEntry Entry;
    std::vector<std::uint8_t> Original;  // what the user had: put back by recovery
    std::vector<std::uint8_t> Written;   // what the program writes into the range
    // What the range held just before, where an earlier unrestored cycle had
    // changed it; empty when that was the originals.
    std::vector<std::uint8_t> Before;
    // How the layout keeps Written and Before: the stretches they were
    // computed from; empty for a record built from the bytes alone.
    std::vector<Stretch> WrittenStretches;
    std::vector<Stretch> BeforeStretches;
    std::uint32_t Layout = kRecordLayout;
};

// A record as it goes to disk, the long originals apart so that nothing
// copies them: Head, then Original, then Tail (which ends in the checksum
// of all three).
struct RecordPieces {
    std::vector<std::uint8_t> Head;
    std::span<const std::uint8_t> Original;
    std::vector<std::uint8_t> Tail;
};
// The written stretches cover the entry's range exactly, in order; the
// earlier ones lie inside it, in order, apart.
RecordPieces EncodeRecordPieces(const JournalEntry& entry, std::span<const std::uint8_t> original,
                                const std::vector<Stretch>& written, const std::vector<Stretch>& before);

// The whole record in the layout it names: the bytes it was decoded from.
std::vector<std::uint8_t> EncodeRecord(const JournalRecord& record);
// Empty for anything torn, truncated, extended or garbled.
std::optional<JournalRecord> DecodeRecord(std::span<const std::uint8_t> bytes);
// The entry alone, from the first bytes of a record; empty unless its own
// checksum holds.
std::optional<JournalEntry> DecodeRecordEntry(std::span<const std::uint8_t> bytes);
// Enough of a record's first bytes for DecodeRecordEntry.
inline constexpr std::size_t kMaxEntryBytes = 160 + PATH_MAX;

// A record read from its file piece by piece, so that a long one is never
// in memory whole: checked whole (layout and checksum) as DecodeRecord checks
// it when it is opened, its bytes read as asked for afterwards.
class RecordReader {
public:
    // Empty for anything torn, truncated, extended or garbled.
    static std::optional<RecordReader> Open(PosixFile&& file);
    RecordReader(RecordReader&&) noexcept;
    RecordReader& operator=(RecordReader&&) noexcept;
    ~RecordReader();

    const JournalEntry& Entry() const { return entry_; }
    bool HasBefore() const { return !before_.empty(); }
    // The range's bytes from file offset at on, as many as out holds.
    void ReadOriginal(std::int64_t at, std::span<std::uint8_t> out) const;
    // What the cycle wrote there, and what it found there when HasBefore
    // (before is empty otherwise), from the originals given for the same
    // bytes; quickest asked for in order.
    void ReadWritten(std::int64_t at, std::span<const std::uint8_t> original, std::span<std::uint8_t> written,
                     std::span<std::uint8_t> before);

    // Where a stretch's bytes lie in the record file: literal bytes, or a
    // rule's generator moved as far as the reading has come.
    struct Piece {
        Stretch Part;
        std::int64_t BytesAt = 0;
        std::int64_t ReachedAt = 0;
        std::uint32_t State = 0;
    };

private:
    RecordReader();
    void Compute(std::vector<Piece>& pieces, std::int64_t at, std::span<const std::uint8_t> original,
                 std::span<std::uint8_t> out);

    std::unique_ptr<PosixFile> file_;
    JournalEntry entry_;
    std::int64_t originalAt_ = 0;
    std::vector<Piece> written_, before_;
};

}  // namespace tarvis
