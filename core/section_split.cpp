#include "core/section_split.h"

// Std
#include <algorithm>

namespace tarvis {

namespace {

// Sums in 64 bits: a range may end at the largest index.
std::int32_t ClampInto(std::int64_t v, IndexRange limit) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, limit.first, limit.last));
}

}  // namespace

SectionSplit SplitSection(IndexRange section, std::int32_t pieces) {
    const std::int64_t length = std::int64_t{section.last} - section.first + 1;
    const std::int64_t count = std::max<std::int32_t>(pieces, 1);
    const std::int64_t pieceLength = std::max<std::int64_t>((length + count - 1) / count, 1);
    return {{section.first, ClampInto(std::int64_t{section.first} + pieceLength - 1, section)},
            static_cast<std::int32_t>(pieceLength)};
}

std::optional<IndexRange> NextPiece(IndexRange current, std::int32_t step, IndexRange limit) {
    if (current.last >= limit.last) return std::nullopt;
    const std::int32_t first = ClampInto(std::int64_t{current.last} + 1, limit);
    const std::int32_t last = ClampInto(std::int64_t{current.last} + std::max(step, 1), limit);
    return IndexRange{first, std::max(first, last)};
}

std::optional<IndexRange> PreviousPiece(IndexRange current, std::int32_t step, IndexRange limit) {
    if (current.first <= limit.first) return std::nullopt;
    const std::int32_t last = ClampInto(std::int64_t{current.first} - 1, limit);
    // Counted back from the current piece, not from the section's start: from 10-43 with step 34
    // and a limit starting at 0, the result is 0-9.
    const std::int32_t first = ClampInto(std::int64_t{current.first} - std::max(step, 1), limit);
    return IndexRange{std::min(first, last), last};
}

}  // namespace tarvis
