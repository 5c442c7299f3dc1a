// lib
#include "core/code_sample.h"
#include "core/number_text.h"
// Std
#include <algorithm>

namespace tarvis {

std::string CodeSample(const StudyFile& file, std::int32_t start, std::int32_t markerOffset,
                       std::int32_t count) {
    const std::int32_t length = file.Length();
    start = std::clamp(start, 0, length);
    const std::int32_t n = std::max(0, std::min(count, length - start));
    const std::int32_t context = std::min(start, 2);
    const std::vector<std::uint8_t> disk = file.ReadRange(start - context, n + context);
    const std::uint8_t* opened = file.OriginalBytes.data() + (start - context);

    std::string upper;
    std::string lower;
    upper.reserve(5 + 3 * static_cast<std::size_t>(n));
    lower.reserve(upper.capacity());
    if (context == 0) {
        upper = lower = "     ";
    } else if (context == 1) {
        upper = lower = "   ";
        upper += ByteHexText(opened[0]);
        lower += ByteHexText(disk[0]);
    } else {
        upper += ByteHexText(opened[0]);
        lower += ByteHexText(disk[0]);
        upper += ' ';
        lower += ' ';
        upper += ByteHexText(opened[1]);
        lower += ByteHexText(disk[1]);
    }
    for (std::int32_t k = 0; k < n; ++k) {
        upper += ' ';
        lower += ' ';
        upper += ByteHexText(opened[context + k]);
        lower += ByteHexText(disk[static_cast<std::size_t>(context + k)]);
    }
    if (n > 0) {
        upper[5] = lower[5] = '|';
        if (markerOffset >= 0 && markerOffset < n)
            upper[5 + 3 * static_cast<std::size_t>(markerOffset)] =
                lower[5 + 3 * static_cast<std::size_t>(markerOffset)] = '|';
    }
    return upper + "\r\n" + lower;
}

}  // namespace tarvis
