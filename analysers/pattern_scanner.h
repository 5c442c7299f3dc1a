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
    TArrayTotal ArrayTotal;                 // ascending Start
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

// The runs of each kind counted by length once per scan, so that the
// statistics of any minimum length come without a walk over all the runs: a
// track bar moved over a large image answers at once.
class RunLengthTable {
public:
    explicit RunLengthTable(const TArrayTotal& arrayTotal);
    RunLengthTable() = default;

    struct Totals {
        std::int64_t Count = 0;
        std::int64_t Sum = 0;  // shared bytes counted once per run
        friend bool operator==(const Totals&, const Totals&) = default;
    };
    // The runs of a kind (1..3) at least minimumLength long.
    Totals AtLeast(int kind, std::int32_t minimumLength) const;

private:
    // Lengths below Direct are counted in place; longer ones are few and kept sorted.
    static constexpr std::int32_t Direct = 4096;
    struct Kind {
        std::vector<Totals> FromLength;      // [m]: the runs of Direct > length >= m
        std::vector<std::int32_t> Long;      // ascending
        std::vector<std::int64_t> LongSums;  // [i]: the sum of Long[i ..]
    };
    std::array<Kind, 3> kinds_;
};

// The same text as PatternStatistics, from the table.
std::string PatternStatistics(int kind, std::int32_t minimumLength, const RunLengthTable& table,
                              std::int64_t fileLength, char decimalSeparator);

}  // namespace tarvis
