// lib
#include "analysers/frequency_table.h"

// Std
#include <gtest/gtest.h>

#include <random>

namespace tarvis {
namespace {

// The portable code is tested everywhere, the AVX2 code only where the processor can run it.
std::vector<SimdLevel> Levels() {
    std::vector<SimdLevel> levels{SimdLevel::Portable};
    if (Avx2Supported()) levels.push_back(SimdLevel::Avx2);
    return levels;
}

TEST(FrequencyTableTest, CountingMatchesAPlainLoop) {
    // The fixed seed gives the same data on every run, so a failing round can be repeated.
    std::mt19937 rng(5);
    std::vector<std::uint8_t> file(40000);
    for (int round = 0; round < 300; ++round) {
        // Random bytes with fills of one value, some long enough to cover whole blocks.
        for (auto& b : file) b = static_cast<std::uint8_t>(rng() % (round % 3 == 0 ? 3 : 256));
        // Every third round draws only 0, 1 and 2. The four fills cover at most 4 * 2999 = 11996
        // bytes, so at least 28004 of the 40000 stay in those three values and drive their counts
        // high.
        for (int f = 0; f < 4; ++f) {
            const std::size_t at = rng() % file.size(), length = rng() % 3000;
            const auto value = static_cast<std::uint8_t>(rng());
            for (std::size_t i = at; i < std::min(file.size(), at + length); ++i) file[i] = value;
        }
        const std::size_t first = rng() % file.size();
        // The first 70 rounds use the round number as the length, which covers the empty range and
        // the short ones. The modulus keeps the range inside the file: from 39990, round 20 gives
        // 20 % 11 = 9 bytes.
        const std::size_t count = round < 70 ? static_cast<std::size_t>(round) % (file.size() - first + 1)
                                             : rng() % (file.size() - first + 1);
        const std::span<const std::uint8_t> range(file.data() + first, count);
        std::array<std::int32_t, 256> expected{};
        for (std::uint8_t b : range) ++expected[b];
        for (SimdLevel level : Levels()) {
            FrequencyTable table;
            table[7].Count = 12345;  // left over from an earlier analysis
            CountBytes(table, range, level);
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(table[v].Count, expected[v]) << "round " << round << " value " << v;
        }
    }
}

// Histogram 495 high: baseline 469, 459 rows for the tallest bar.
TEST(FrequencyTableTest, BarTopsScaleToTheTallestAndRoundHalvesToEven) {
    struct Case {
        int height;
        std::vector<std::int32_t> counts;  // values 0, 1, 2, ...
        std::vector<int> tops;
    };
    // The baseline is the height less 26 and the tallest bar ends at row 10, so height 46 leaves
    // 20 - 10 = 10 rows. A count of 1 out of 4 is 2.5 rows, which rounds to the even 2 and gives
    // the top 20 - 2 = 18.
    const Case cases[] = {
        {495, {1}, {10, 469}},
        {495, {0, 7, 14}, {469, 239, 10, 469}},  // 229.5 -> 230
        // scale 2.5: 2.5 -> 2, 7.5 -> 8, 5 -> 5, 10 -> 10
        {46, {1, 3, 2, 4}, {18, 12, 15, 10, 20}},
    };
    for (const Case& c : cases) {
        FrequencyTable table{};
        for (std::size_t v = 0; v < c.counts.size(); ++v) table[v].Count = c.counts[v];
        ComputeBarTops(table, MaxFrequency(table), c.height);
        std::vector<int> tops;
        // Each case lists one top more than it has counts, so an entry with count zero is also
        // checked to lie on the baseline.
        for (std::size_t v = 0; v < c.tops.size(); ++v) tops.push_back(table[v].BarTop);
        EXPECT_EQ(tops, c.tops) << "height " << c.height;
    }
}

TEST(FrequencyTableTest, BandsAndScaleMarks) {
    struct Case {
        std::int32_t length, maxFrequency;
        int height;
        std::size_t bands;
        int firstBandTop, uniformRow;
        const char* topShare;
    };
    // t is the height of an even share, length / 256 / maxFrequency * 459 rows. For 1000 and 100
    // that is 17.93: the first band ends at 469 - 17.93, row 451, and 459 / 17.93 = 25.6 takes 26
    // bands.
    const Case cases[] = {
        {1, 1, 495, 256, 467, 467, "100,00%"},     // t under 2 pixels
        {512, 2, 495, 1, 10, 10, "0,39%"},         // every value equally often
        {1000, 100, 495, 26, 451, 451, "10,00%"},  // t = 17.93
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<int> rows = BandRows(c.length, c.maxFrequency, c.height);
        // The baseline is a row too, hence one more than the bands. This must be an ASSERT, as the
        // indexing below relies on the size.
        ASSERT_EQ(rows.size(), c.bands + 1);
        EXPECT_EQ(rows.front(), HistogramBaseline(c.height));
        EXPECT_EQ(rows[1], c.firstBandTop);
        EXPECT_LE(rows.back(), 10);
        // Only the last row may reach row 10, so there is no band too many.
        EXPECT_GT(rows[rows.size() - 2], 10);
        EXPECT_EQ(UniformShareRow(c.length, c.maxFrequency, c.height), c.uniformRow);
        EXPECT_EQ(TopShareText(c.maxFrequency, c.length, ','), c.topShare);
    }
}

TEST(FrequencyTableTest, Texts) {
    // The range includes its last byte: 0x100 to 0x1FF is 256 bytes, and 256 / 65536 is 0.39
    // percent. The last argument is the decimal separator.
    EXPECT_EQ(RangeStatistics(0x100, 0x1FF, 65536, ','),
              "Индекс первого байта:\t\t100 h = 256 d\rИндекс последнего байта:\t1FF h = 511 d\r"
              "Длина участка:\t\t\t100 h = 256 d\rПо отношению к длине файла:\t0,39%");
    EXPECT_EQ(ValueReadout(0x0A, 1, 3, '.'), "Значение:\t\t0A\rКоличество байт:\t1\rВ процентах:\t\t33.33%");
    EXPECT_EQ(ValueReadout(0xFF, 0, 3, ','), "Значение:\t\tFF\rКоличество байт:\t0\rВ процентах:\t\t0,00%");
}

TEST(FrequencyTableTest, ValueUnderTheMouse) {
    const std::pair<int, int> cases[] = {{-5, -1}, {9, -1}, {10, 0}, {12, 0}, {13, 1}, {777, 255}, {778, -1}};
    for (auto [x, value] : cases) EXPECT_EQ(HistogramValueAt(x), value) << "x " << x;
}

// The bars of a count of 7, 7, 8 at the design height; and, after an
// activation has dropped the result, a resize must not scale the counts by
// the "no result" marker, which for a large image lands far outside 16 bits.
TEST(FrequencyTableTest, BarTopsOfAResultAndOfNone) {
    FrequencyTable table{};
    const std::vector<std::uint8_t> bytes{7, 7, 8};
    CountBytes(table, bytes);
    ComputeBarTops(table, MaxFrequency(table), 495);
    EXPECT_EQ(table[7].BarTop, 10);
    EXPECT_EQ(table[8].BarTop, 239);  // 229.5 rows round to 230
    EXPECT_EQ(table[9].BarTop, 469);

    table[7].Count = 2147483647;
    table[8].Count = 1000;
    ComputeBarTops(table, -1, 300);
    for (const TFrequencyEntry& e : table) ASSERT_EQ(e.BarTop, 274);
}

}  // namespace
}  // namespace tarvis
