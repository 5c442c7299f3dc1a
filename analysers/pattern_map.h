#pragma once
// lib
#include "analysers/pattern_scanner.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"

// Std
#include <array>
#include <cstdint>
#include <vector>

namespace tarvis {

// One entry of the pattern map: a displayed run (Code 1..7), a gap (Code 0)
// or the end entry (Start = file length, Last = INT32_MAX, Code 77).
// Its fields are set where it is made (no default values), so that a map of
// millions of entries is written once, not cleared first.
struct TShowEntry {
    std::int32_t Start;
    std::int32_t Last;  // inclusive
    std::uint8_t Code;
    friend bool operator==(const TShowEntry&, const TShowEntry&) = default;
};
using TArrayShow = std::vector<TShowEntry, UninitAllocator<TShowEntry>>;

// What the window shows of one kind.
struct KindFilter {
    bool Shown = true;
    std::int32_t MinimumLength = MinimumRunLength;
    std::uint8_t Code = 1;
};
using KindFilters = std::array<KindFilter, 3>;  // kinds 1, 2, 3

// The displayed runs with gaps between them, then the end entry.
TArrayShow BuildShow(const TArrayTotal& arrayTotal, std::int32_t n, const KindFilters& filters);
// The same into show, whose memory is used again: a map of millions of
// entries is rebuilt at every move of a track bar.
void BuildShow(TArrayShow& show, const TArrayTotal& arrayTotal, std::int32_t n, const KindFilters& filters);

// Lays the map over the section map: runs take their codes, gaps keep what the
// map had, equal neighbours join. CurrentSection becomes 0.
void TransferShow(const TArrayShow& arrayShow, SectionMap& map);

}  // namespace tarvis
