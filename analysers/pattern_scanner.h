#pragma once
// lib
#include "core/simd_level.h"

// Std
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvis {

// One run of at least 16 bytes: equal bytes (kind 1), two alternating values
// (kind 2), or a sequence rising or falling by exactly one (kind 3).
struct TTotalEntry {
    std::int32_t Start = 0;
    std::int32_t Last = 0;  // inclusive
    std::uint8_t Kind = 0;
    friend bool operator==(const TTotalEntry&, const TTotalEntry&) = default;
};
using TArrayTotal = std::vector<TTotalEntry>;

inline constexpr std::int32_t MinimumRunLength = 16;

struct PatternScan {
    TArrayTotal ArrayTotal;                  // ascending Start
    std::array<std::int32_t, 3> Longest{};  // kinds 1, 2, 3; runs shorter than 16 count too
};

// The scan the program uses: one sweep over the bytes, vectorised.
PatternScan ScanPatterns(std::span<const std::uint8_t> originalBytes, SimdLevel level = SimdLevel::Auto);

// Four plain byte-by-byte passes and a merge; the fast scan must agree with it exactly.
PatternScan ScanPatternsReference(std::span<const std::uint8_t> originalBytes);

// Distance between tick marks of a minimum-length track bar.
std::int32_t TickStep(std::int32_t longestLength);

// Count, total length and share of the file of the runs of one kind that are at
// least minimumLength long, as the kind's statistics label shows them.
std::string PatternStatistics(int kind, std::int32_t minimumLength, const TArrayTotal& arrayTotal,
                              std::int64_t fileLength, char decimalSeparator);

}  // namespace tarvis
