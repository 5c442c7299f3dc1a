// lib
#include "analysers/frequency_table.h"
#include "core/number_text.h"

// Std
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(TARVIS_X86)
#include <immintrin.h>
#endif

namespace tarvis {

namespace {

// Counts how often each byte value occurs in a range and turns the counts into rows and texts for
// a 256-bar histogram. CountBytes gathers 64-byte blocks and the remainder in a local Counter,
// whose sums overwrite the table's counts. The largest count then sets the vertical scale shared
// by the bars, the background bands and the uniform-share mark, so all three must be given the
// same maximum and height. FrequencyAnalysis keeps table, maximum and length between calls;
// Activate invalidates them and Analyse renews them.
constexpr std::size_t Block = 64;
// One table for each byte of a 64-bit word, as Word relies on.
constexpr int SubTables = 8;

// Eight tables so that a run of one value does not chain every increment
// through the same counter; the padding keeps them off each other's cache sets.
struct Counter {
    alignas(64) std::uint32_t sub[SubTables][256 + 16] = {};
    // Counts from single-value blocks, kept apart from sub and added back in Store.
    std::uint64_t bulk[256] = {};

    // Which byte lands in which table depends on byte order, but Store sums all eight, so the
    // totals do not.
    void Word(std::uint64_t x) {
        ++sub[0][x & 0xFF];
        ++sub[1][(x >> 8) & 0xFF];
        ++sub[2][(x >> 16) & 0xFF];
        ++sub[3][(x >> 24) & 0xFF];
        ++sub[4][(x >> 32) & 0xFF];
        ++sub[5][(x >> 40) & 0xFF];
        ++sub[6][(x >> 48) & 0xFF];
        // The shift leaves just the top 8 bits, so no mask is needed.
        ++sub[7][x >> 56];
    }

    void Mixed(const std::uint8_t* p) {
        for (std::size_t i = 0; i < Block; i += 8) {
            std::uint64_t x;
            std::memcpy(&x, p + i, 8);
            Word(x);
        }
    }

    void Tail(const std::uint8_t* p, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) ++sub[0][p[i]];
    }

    // Sums in 64 bits, then narrows: a value's total must fit a signed 32-bit Count.
    void Store(FrequencyTable& table) const {
        for (int v = 0; v < 256; ++v) {
            std::uint64_t total = bulk[v];
            for (int s = 0; s < SubTables; ++s) total += sub[s][v];
            table[v].Count = static_cast<std::int32_t>(total);
        }
    }
};

// Blocks of one repeated value (fills) are added in one step.
void CountPortable(Counter& c, const std::uint8_t* p, std::size_t blocks) {
    for (std::size_t b = 0; b < blocks; ++b, p += Block) {
        std::uint64_t first;
        std::memcpy(&first, p, 8);
        // The multiplication copies the first byte into all eight lanes: 0x41 becomes
        // 0x4141414141414141.
        const std::uint64_t fill = std::uint64_t{p[0]} * 0x0101010101010101ULL;
        // Differences are ORed together, so differ stays 0 only if all 64 bytes equal the first.
        std::uint64_t differ = first ^ fill;
        for (std::size_t i = 8; i < Block; i += 8) {
            std::uint64_t x;
            std::memcpy(&x, p + i, 8);
            differ |= x ^ fill;
        }
        if (differ == 0)
            c.bulk[p[0]] += Block;
        else
            c.Mixed(p);
    }
}

#if defined(TARVIS_X86)
__attribute__((target("avx2"))) void CountAvx2(Counter& c, const std::uint8_t* p, std::size_t blocks) {
    for (std::size_t b = 0; b < blocks; ++b, p += Block) {
        const __m256i fill = _mm256_set1_epi8(static_cast<char>(p[0]));
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi8(lo, fill), _mm256_cmpeq_epi8(hi, fill));
        // The AND of both halves leaves all 32 mask bits set, read as -1, only when all 64 bytes
        // match.
        if (_mm256_movemask_epi8(same) == -1)
            c.bulk[p[0]] += Block;
        else
            c.Mixed(p);
    }
}
#endif

double Round(double x) {
    return std::nearbyint(x);
}  // halves to even in the default mode

}  // namespace

void CountBytes(FrequencyTable& table, std::span<const std::uint8_t> range, SimdLevel level) {
    Counter c;
    const std::size_t blocks = range.size() / Block;
#if defined(TARVIS_X86)
    // Both paths give the same counts; the level affects speed alone.
    if (RunLevel(level) == SimdLevel::Avx2)
        CountAvx2(c, range.data(), blocks);
    else
        CountPortable(c, range.data(), blocks);
#else
    (void)level;
    CountPortable(c, range.data(), blocks);
#endif
    // The bytes after the last whole block: 200 bytes make 3 blocks and a tail of 8.
    c.Tail(range.data() + blocks * Block, range.size() - blocks * Block);
    c.Store(table);
}

std::int32_t MaxFrequency(const FrequencyTable& table) {
    std::int32_t best = 0;
    for (const TFrequencyEntry& e : table) best = std::max(best, e.Count);
    return best;
}

void ComputeBarTops(FrequencyTable& table, std::int32_t maxFrequency, int histogramHeight) {
    const int baseline = HistogramBaseline(histogramHeight);
    // A resize between an activation and the next analysis would otherwise
    // scale the old counts by a negative factor, far outside 16 bits.
    if (maxFrequency < 1) {
        for (TFrequencyEntry& e : table) e.BarTop = static_cast<std::uint16_t>(baseline);
        return;
    }
    const double scale = static_cast<double>(histogramHeight - 36) / maxFrequency;
    for (TFrequencyEntry& e : table)
        e.BarTop = static_cast<std::uint16_t>(baseline - static_cast<int>(Round(e.Count * scale)));
}

double UniformShareHeight(std::int32_t analysedLength, std::int32_t maxFrequency, int histogramHeight) {
    const int baseline = HistogramBaseline(histogramHeight);
    return analysedLength * (1.0 / 256) * (baseline - 10) / maxFrequency;
}

std::vector<int> BandRows(std::int32_t analysedLength, std::int32_t maxFrequency, int histogramHeight) {
    const int baseline = HistogramBaseline(histogramHeight);
    const double t = UniformShareHeight(analysedLength, maxFrequency, histogramHeight);
    std::vector<int> rows{baseline};
    // No count exceeds the range, so 256 bands always reach row 10; the bound
    // only keeps a histogram too short to draw in from looping.
    for (int k = 1; k <= 256; ++k) {
        rows.push_back(baseline - static_cast<int>(Round(k * t)));
        if (rows.back() <= 10) break;
    }
    return rows;
}

int UniformShareRow(std::int32_t analysedLength, std::int32_t maxFrequency, int histogramHeight) {
    const double t = UniformShareHeight(analysedLength, maxFrequency, histogramHeight);
    return HistogramBaseline(histogramHeight) - static_cast<int>(Round(t));
}

std::string TopShareText(std::int32_t maxFrequency, std::int32_t analysedLength, char decimalSeparator) {
    return FixedTwoDecimals(static_cast<double>(maxFrequency) / analysedLength * 100.0, decimalSeparator) +
           "%";
}

std::string RangeStatistics(std::int32_t first, std::int32_t last, std::int64_t fileLength,
                            char decimalSeparator) {
    // Both ends are inclusive, and 64 bits are needed because 0..2147483647 is 2147483648 bytes
    // long.
    const std::int64_t length = std::int64_t{last} - first + 1;
    const double percent = static_cast<double>(length) / static_cast<double>(fileLength) * 100.0;
    auto both = [](std::int64_t value) {
        return HexText(static_cast<std::uint64_t>(value)) + " h = " + DecimalText(value) + " d";
    };
    return "Индекс первого байта:\t\t" + both(first) + "\rИндекс последнего байта:\t" + both(last) +
           "\rДлина участка:\t\t\t" + both(length) + "\rПо отношению к длине файла:\t" +
           FixedTwoDecimals(percent, decimalSeparator) + "%";
}

std::string ValueReadout(int value, std::int32_t count, std::int32_t analysedLength, char decimalSeparator) {
    // analysedLength must not be 0, and value must lie in 0..255, since the cast below would show
    // -1 as FF.
    const double percent = static_cast<double>(count) / analysedLength * 100.0;
    return "Значение:\t\t" + ByteHexText(static_cast<std::uint8_t>(value)) + "\rКоличество байт:\t" +
           DecimalText(count) + "\rВ процентах:\t\t" + FixedTwoDecimals(percent, decimalSeparator) + "%";
}

}  // namespace tarvis
