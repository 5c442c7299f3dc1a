#pragma once
// lib
#include "core/journal.h"
#include "core/page_buffer.h"
// Std
#include <cstdint>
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

    // The file as opened (device, inode, size) and the journal of the
    // originals of its corrupted ranges.
    FileIdentity Identity;
    Journal& OriginalsJournal() { return journal_; }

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

    // Throw IoError on failure.
    void WriteRange(std::int32_t offset, std::span<const std::uint8_t> bytes) const;
    std::vector<std::uint8_t> ReadRange(std::int32_t offset, std::int32_t count) const;

    // The writes of the cycle. CorruptRange first records the range's
    // original bytes in the journal; RestoreRange puts them back, syncs and
    // retires the record. Both throw Refusal, writing nothing, when the
    // journal cannot be written or the file on disk is no longer the one
    // opened, and IoError on a failed write.
    void CorruptRange(std::int32_t offset, std::span<const std::uint8_t> bytes);
    void RestoreRange(std::int32_t offset, std::int32_t count);

    // Forgets the journal records of the file, once the user has chosen to
    // keep it changed.
    void RetireRecords();

private:
    struct LiveRecord {
        std::string Name;
        std::int64_t Offset;
        std::int64_t Length;
    };

    Journal journal_;
    FileLock lock_;
    std::string canonicalPath_;
    std::vector<LiveRecord> records_;
};

// Replaces the file at path (through a symbolic link, its target) by one
// holding exactly bytes: written beside it, synced and renamed over it, so a
// failure leaves the previous file whole. Throws IoError on failure.
void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The whole content of a regular file, opened without blocking; anything
// else (a pipe, a device, a folder) counts as a file that cannot be opened.
struct FileContent {
    enum Status { Read, CannotOpen, TooLarge, ReadFailed };
    Status status = Read;
    std::vector<std::uint8_t> bytes;
};
FileContent ReadRegularFile(const std::string& path, std::int64_t maxSize);

// The file name part of a path (everything after the last '/').
std::string FileNamePart(const std::string& path);

}  // namespace tarvis
