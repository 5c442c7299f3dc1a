#pragma once
// lib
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
    enum Status { Opened, CannotOpen, Empty, TooLarge };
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
    std::string StudyFileName;             // full path; empty until the first open
    ByteArray OriginalBytes;  // the file as last opened; never modified

    bool IsOpen() const { return !OriginalBytes.empty(); }
    std::int32_t Length() const { return static_cast<std::int32_t>(OriginalBytes.size()); }

    // Refusals (cannot open, empty, too large) come back in the result; a
    // failure after the open succeeded throws IoError. Either way nothing
    // changes unless the whole file was read.
    OpenResult OpenStudyFile(const std::string& path);

    // True when the disk file differs from OriginalBytes (or cannot be opened).
    bool IsFileChanged() const;

    // Rewrites the whole file from OriginalBytes; returns the report text.
    std::string RestoreFile() const;

    // Throw IoError on failure.
    void WriteRange(std::int32_t offset, std::span<const std::uint8_t> bytes) const;
    std::vector<std::uint8_t> ReadRange(std::int32_t offset, std::int32_t count) const;
};

// Creates the file anew (truncating an existing one) holding exactly bytes;
// throws IoError on failure.
void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The file name part of a path (everything after the last '/').
std::string FileNamePart(const std::string& path);

}  // namespace tarvis
