#pragma once
// lib
#include "core/study_file.h"
// Std
#include <cstdint>
#include <string>

namespace tarvis {

// Two-line hex dump of the start of a range: upper line as opened, lower line
// as on disk now, joined by "\r\n". Two context bytes precede a "|" before
// start; a second "|" follows the range's last byte when markerOffset < the
// number of bytes shown. Reads the disk file once (IoError on failure).
//
// Arguments a damaged section map can produce are clipped instead of trusted:
// start is clamped into 0 .. Length() (at Length() no byte of the range is
// shown, only the context before it), a count of 0 or less shows no byte, and
// a negative markerOffset adds no end mark.
std::string CodeSample(const StudyFile& file, std::int32_t start, std::int32_t markerOffset,
                       std::int32_t count);

// The upper line alone, from OriginalBytes; reads nothing from disk, so it
// cannot fail when the file on disk is gone.
std::string OpenedSampleLine(const StudyFile& file, std::int32_t start, std::int32_t markerOffset,
                             std::int32_t count);

}  // namespace tarvis
