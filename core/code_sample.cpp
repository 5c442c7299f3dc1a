// lib
#include "core/code_sample.h"
#include "core/number_text.h"
// Std
#include <algorithm>

namespace tarvis {
namespace {

// The window of bytes a sample shows: up to two bytes of context before the
// clamped start, then up to count bytes.
struct SampleWindow {
    std::int32_t start = 0;
    std::int32_t n = 0;
    // Ranges from 0 to 2, and is below 2 only when start is 0 or 1.
    std::int32_t context = 0;
};

SampleWindow WindowOf(const StudyFile& file, std::int32_t start, std::int32_t count) {
    const std::int32_t length = file.Length();
    SampleWindow w;
    w.start = std::clamp(start, 0, length);
    // Compares count with the bytes left instead of adding it to start, so a huge count cannot
    // overflow: length 100, start 98 and count 16 give n = 2.
    w.n = std::max(0, std::min(count, length - w.start));
    w.context = std::min(w.start, 2);
    return w;
}

// One line of the sample over context + n bytes.
std::string SampleLine(const std::uint8_t* bytes, const SampleWindow& w, std::int32_t markerOffset) {
    std::string line;
    line.reserve(5 + 3 * static_cast<std::size_t>(w.n));
    // Each branch yields five characters, padded on the left where context is missing, so the
    // separator before byte k stays at column 5 + 3k.
    if (w.context == 0) {
        line = "     ";
    } else if (w.context == 1) {
        line = "   ";
        line += ByteHexText(bytes[0]);
    } else {
        line += ByteHexText(bytes[0]);
        line += ' ';
        line += ByteHexText(bytes[1]);
    }
    for (std::int32_t k = 0; k < w.n; ++k) {
        line += ' ';
        line += ByteHexText(bytes[w.context + k]);
    }
    if (w.n > 0) {
        line[5] = '|';
        // The bar replaces the separator before byte markerOffset: 4 gives column 17, between the
        // fourth and fifth bytes. At markerOffset == n that column would lie just past the line's
        // last character.
        if (markerOffset >= 0 && markerOffset < w.n)
            line[5 + 3 * static_cast<std::size_t>(markerOffset)] = '|';
    }
    return line;
}

}  // namespace

std::string CodeSample(const StudyFile& file, std::int32_t start, std::int32_t markerOffset,
                       std::int32_t count) {
    const SampleWindow w = WindowOf(file, start, count);
    // One window serves both buffers, so a given offset stands in the same column of either line.
    const std::vector<std::uint8_t> disk = file.ReadRange(w.start - w.context, w.n + w.context);
    const std::uint8_t* opened = file.OriginalBytes.data() + (w.start - w.context);
    return SampleLine(opened, w, markerOffset) + "\r\n" + SampleLine(disk.data(), w, markerOffset);
}

std::string OpenedSampleLine(const StudyFile& file, std::int32_t start, std::int32_t markerOffset,
                             std::int32_t count) {
    const SampleWindow w = WindowOf(file, start, count);
    return SampleLine(file.OriginalBytes.data() + (w.start - w.context), w, markerOffset);
}

}  // namespace tarvis
