#pragma once
// Std
#include <cstdint>
#include <optional>

namespace tarvis {

// A byte range by its first and last index, both inclusive.
struct IndexRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool operator==(const IndexRange&) const = default;
};

// A section cut into pieces of equal length (the last one may be shorter).
struct SectionSplit {
    IndexRange firstPiece;
    std::int32_t pieceLength = 1;  // the section's length divided by the number of pieces, rounded up
};

// Splits the section `section` into at most `pieces` pieces (pieces >= 1).
SectionSplit SplitSection(IndexRange section, std::int32_t pieces);

// The range after `current`, `step` bytes long, kept inside `limit`; nothing
// once `current` reaches the limit's end, so a walk never leaves the section.
std::optional<IndexRange> NextPiece(IndexRange current, std::int32_t step, IndexRange limit);

// The range before `current`, `step` bytes long, kept inside `limit`; nothing
// once `current` starts at the limit's start.
std::optional<IndexRange> PreviousPiece(IndexRange current, std::int32_t step, IndexRange limit);

}  // namespace tarvis
