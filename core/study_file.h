#pragma once
// lib
#include "core/corruption.h"
#include "core/journal.h"
#include "core/page_buffer.h"
#include "core/posix_file.h"
// Std
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvis {

// Outcome of OpenStudyFile. On anything but Opened the workspace is unchanged
// and Message holds the text its caller shows (UTF-8, "\r" as line breaks).
struct OpenResult {
    enum Status { Opened, CannotOpen, Empty, TooLarge, InUse };
    Status status = Opened;
    std::string message;
    bool ok() const { return status == Opened; }
};

// The one file under study. Every disk access opens the file, does its work
// and closes it again, so the external program may use the file meanwhile.
// Paths are byte strings as the file system takes them (UTF-8 here).
class StudyFile {
public:
    // data access API
    std::string StudyFileName;  // full path; empty until the first open
    ByteArray OriginalBytes;    // the file as last opened; never modified

    bool IsOpen() const { return !OriginalBytes.empty(); }
    std::int32_t Length() const { return static_cast<std::int32_t>(OriginalBytes.size()); }

    // The file as opened (inode, size) and the journal of the originals of
    // its corrupted ranges.
    FileIdentity Identity;
    Journal& OriginalsJournal() { return journal_; }
    const Journal& OriginalsJournal() const { return journal_; }

    // Refusals (cannot open or not a regular file, empty, too large, open in
    // another run of the program) come back in the result; a failure after
    // the open succeeded throws IoError. Either way nothing changes unless
    // the whole file was read.
    OpenResult OpenStudyFile(const std::string& path);

    // True when the disk file differs from OriginalBytes (or cannot be opened).
    bool IsFileChanged() const;

    // Rewrites the whole file from OriginalBytes in place, the length last;
    // the file at the path becomes the one held. Returns the report text.
    std::string RestoreFile();

    // Throws IoError on failure.
    std::vector<std::uint8_t> ReadRange(std::int32_t offset, std::int32_t count) const;

    // The writes of the cycle. CorruptRange first records the range's
    // original bytes in the journal; RestoreRange puts them back, syncs and
    // retires the record. Before writing, both compare the range on disk with
    // what the program left there (the originals, or its own bytes) and throw
    // FileChangedElsewhere, writing nothing, when the file was replaced or the
    // bytes differ; Refusal when the journal cannot be written; IoError on a
    // failed write.
    void CorruptRange(std::int32_t offset, std::span<const std::uint8_t> bytes);
    // The same for the bytes TransformRange gives the settings, computed
    // here; the record keeps the rule and the generator's state instead of
    // the bytes. random moves on as TransformRange moves it, once the record
    // is written.
    void CorruptRange(const CorruptionSettings& settings, RandomGenerator& random);
    void RestoreRange(std::int32_t offset, std::int32_t count);

    // True while a range written by CorruptRange has not been put back.
    bool HasUnrestoredRanges() const { return !records_.empty(); }
    // Puts back every such range, as RestoreRange does each.
    void RestoreUnrestoredRanges();

    // Forgets the journal records of the file, once the user has chosen to
    // keep it changed.
    void RetireRecords();

    // Before the file is loaded again after another program changed it: puts
    // the original bytes back wherever a range still holds the program's own,
    // block by block as recovery does by default, and forgets the records.
    // True when it wrote into the file.
    bool PutBackOwnBytes();

private:
    // A record of this run whose range the program has not put back. Its
    // originals stay in the journal; a hash tells the usual state at once.
    struct LiveRecord {
        std::string Name;
        std::int64_t Offset;
        std::int64_t Length;
        std::uint64_t WrittenHash;
        std::vector<Stretch> Written, Before;  // as in the record
        // Each byte of the range holds the original or the written one.
        bool Clean;
        std::int64_t End() const { return Offset + Length; }
    };

    PosixFile OpenSameFile() const;
    // Throws FileChangedElsewhere unless each byte of the range on disk is
    // the original one or one the program wrote there.
    void CheckExpected(const PosixFile& file, std::int64_t from, std::int64_t to);
    // Replaces every record that reaches across from or to by records of its
    // parts, so that each lies wholly inside or outside from .. to.
    void SplitRecordsAt(std::int64_t from, std::int64_t to);
    LiveRecord WriteRecord(std::int64_t offset, std::int64_t length, std::vector<Stretch> written,
                           std::vector<Stretch> before, std::uint64_t writtenHash);
    std::uint64_t HashOfStretches(const std::vector<Stretch>& stretches, std::int64_t from, std::int64_t to);
    // The record, then bytes (what written gives) into the range.
    void WriteCycle(Stretch written, std::span<const std::uint8_t> bytes);
    JournalRecord LoadOwnRecord(const LiveRecord& r);

    Journal journal_;
    FileLock lock_;
    std::string canonicalPath_;
    std::vector<LiveRecord> records_;
};

// Replaces the file at path (through a symbolic link, its target) by one
// holding exactly bytes: written beside it, synced and renamed over it, so a
// failure leaves the previous file whole. Temporary files that interrupted
// saves left in that folder go first. Throws IoError on failure.
void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The whole content of a regular file, opened without blocking; anything
// else (a pipe, a device, a folder) counts as a file that cannot be opened.
// A file longer than maxSize is refused before it is read; one whose first
// kFirstPartSize bytes firstPartAcceptable turns down, after those alone.
struct FileContent {
    enum Status { Read, CannotOpen, TooLarge, ReadFailed, Refused };
    Status status = Read;
    std::vector<std::uint8_t> bytes;
};
inline constexpr std::size_t kFirstPartSize = std::size_t{64} * 1024;
FileContent ReadRegularFile(
    const std::string& path, std::int64_t maxSize,
    const std::function<bool(std::span<const std::uint8_t>)>& firstPartAcceptable = nullptr);

// The same file given to piece in pieces of at most kReadPieceSize bytes as
// they are read, never held whole: Read once all of it went, Refused when
// piece turned one down (nothing more is read), TooLarge when the file holds
// more than maxSize bytes (before any is read, or once more came).
inline constexpr std::size_t kReadPieceSize = std::size_t{1} << 20;
FileContent::Status ReadRegularFileInPieces(const std::string& path, std::int64_t maxSize,
                                            const std::function<bool(std::span<const std::uint8_t>)>& piece);

// The file name part of a path (everything after the last '/').
std::string FileNamePart(const std::string& path);

}  // namespace tarvis
