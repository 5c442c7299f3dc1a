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

struct TFrequencyEntry {
    std::int32_t Count = 0;
    std::uint16_t BarTop = 0;  // histogram row of the top of the value's bar
};
using FrequencyTable = std::array<TFrequencyEntry, 256>;

// Sets every Count to the number of bytes of that value in range; BarTop is left alone.
void CountBytes(FrequencyTable& table, std::span<const std::uint8_t> range,
                SimdLevel level = SimdLevel::Auto);

// The largest Count; at least 1 for a counted range of one byte or more.
std::int32_t MaxFrequency(const FrequencyTable& table);

// First histogram row below the bars.
inline int HistogramBaseline(int histogramHeight) {
    return histogramHeight - 26;
}

// The tallest count reaches row 10; a count of 0 sits on the baseline. Without a
// result (maxFrequency below 1) every bar sits on the baseline.
void ComputeBarTops(FrequencyTable& table, std::int32_t maxFrequency, int histogramHeight);

// Height in pixels of a count of exactly 1/256 of the range.
double UniformShareHeight(std::int32_t analysedLength, std::int32_t maxFrequency, int histogramHeight);

// Rows y0 = baseline, y1, ... of the background bands, up to the first row at or above row 10;
// band k (1-based) fills rows y[k] .. y[k-1]-1, light grey when k is odd.
std::vector<int> BandRows(std::int32_t analysedLength, std::int32_t maxFrequency, int histogramHeight);

// Row of the scale mark for the uniform share, labelled UniformShareText.
int UniformShareRow(std::int32_t analysedLength, std::int32_t maxFrequency, int histogramHeight);
inline constexpr const char* UniformShareText = "0,39%";

// Label of the mark at row 10: the tallest bar's share of the range.
std::string TopShareText(std::int32_t maxFrequency, std::int32_t analysedLength, char decimalSeparator);

// The four-line statistics text of an analysed range first..last.
std::string RangeStatistics(std::int32_t first, std::int32_t last, std::int64_t fileLength,
                            char decimalSeparator);

// The three-line readout of one byte value.
std::string ValueReadout(int value, std::int32_t count, std::int32_t analysedLength, char decimalSeparator);

// Histogram columns of the bars: value v fills columns 10 + 3v .. 12 + 3v.
inline constexpr int ChartLeft = 10;
inline constexpr int BarWidth = 3;
inline constexpr int ChartRight = ChartLeft + 256 * BarWidth;  // first column right of the bars

// The byte value whose bar covers histogram column x; -1 left or right of the bars.
inline int HistogramValueAt(int x) {
    return x < ChartLeft || x >= ChartRight ? -1 : (x - ChartLeft) / BarWidth;
}

}  // namespace tarvis
