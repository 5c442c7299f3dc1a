// lib
#include "analysers/pattern_scanner.h"
#include "tests/analysers/byte_text.h"

// Std
#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace tarvis {
namespace {

using testing::ParseBytes;

std::string RunsText(const TArrayTotal& runs) {
    std::ostringstream out;
    // tellp() is 0 until something is written, so only the first run goes without a leading space.
    for (const TTotalEntry& t : runs)
        out << (out.tellp() > 0 ? " " : "") << t.Start << ".." << t.Last << ":" << int{t.Kind};
    return out.str();
}

// Kind 1 is one repeated value, kind 2 two alternating values and kind 3 values that step by one
// up or down. The longest lengths are in the same order and include runs too short to be listed.
struct ScanCase {
    const char* bytes;
    const char* runs;  // Start..Last:Kind in ArrayTotal order
    std::array<std::int32_t, 3> longest;
};

// A run is listed from 16 bytes, so 15 equal bytes give only a longest length of 15. Lengths start
// at 1 even for an empty buffer, and two differing bytes do not yet count as an alternation.
// Stepping does not wrap: FF followed by 00 ends one run and starts another. In "00..13 12..01"
// byte 19 is both the top of the rise and the start of the fall, so both runs contain it.
const ScanCase scanCases[] = {
    {"", "", {1, 1, 1}},
    {"41", "", {1, 1, 1}},
    {"41 41", "", {2, 1, 1}},
    {"41*16", "0..15:1", {16, 1, 1}},
    {"41*15", "", {15, 1, 1}},
    {"F0..FF 00..0F", "0..15:3 16..31:3", {1, 1, 16}},
    {"0F..00 FF..F0", "0..15:3 16..31:3", {1, 1, 16}},
    {"00..13 12..01", "0..19:3 19..37:3", {1, 3, 20}},
    {"FF.FE*10", "0..19:2", {1, 20, 2}},
    {"05*20 06..1E", "0..19:1 19..44:3", {20, 1, 26}},
    {"01.02*10 03.02*10", "0..19:2 19..39:2", {1, 21, 3}},
    {"09 07 01.02*10 03..1D", "2..21:2 20..48:3", {1, 20, 29}},
    {"01.02*8 02 01.02*8", "0..15:2 16..32:2", {2, 17, 2}},
    {"00*40 11 22 33 44 55 66 77 88 99 AA", "0..39:1", {40, 1, 1}},
    {"10 12 14 16 18 1A 1C 1E 20 22 24 26 28 2A 2C 2E 30 32", "", {1, 1, 1}},
};

// The AVX2 path is added only when the processor reports support, since running its instructions
// without it would crash the test. On other machines only the portable path is compared.
std::vector<SimdLevel> Levels() {
    std::vector<SimdLevel> levels{SimdLevel::Portable};
    if (Avx2Supported()) levels.push_back(SimdLevel::Avx2);
    return levels;
}

TEST(PatternScannerTest, EdgeCasesAgreeInEveryImplementation) {
    for (const ScanCase& c : scanCases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<std::uint8_t> bytes = ParseBytes(c.bytes);
        // The reference is checked against the handwritten results first, because the random tests
        // below take its answer as the truth.
        const PatternScan reference = ScanPatternsReference(bytes);
        EXPECT_EQ(RunsText(reference.ArrayTotal), c.runs);
        EXPECT_EQ(reference.Longest, c.longest);
        for (SimdLevel level : Levels()) {
            const PatternScan fast = ScanPatterns(bytes, level);
            EXPECT_EQ(RunsText(fast.ArrayTotal), c.runs) << "level " << int(level);
            EXPECT_EQ(fast.Longest, c.longest) << "level " << int(level);
        }
    }
}

// Random bytes from a small alphabet with planted runs of every kind, some
// long enough to cross several 64-byte words, some just under or over 16.
std::vector<std::uint8_t> PlantedBytes(std::mt19937& rng, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    // A small alphabet makes short runs arise by chance, while one of 256 values is close to plain
    // noise.
    const int alphabet = std::uniform_int_distribution<int>(2, 256)(rng);
    const int base = std::uniform_int_distribution<int>(0, 255)(rng);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(base + std::uniform_int_distribution<int>(0, alphabet - 1)(rng));
    const int plants = std::uniform_int_distribution<int>(0, 12)(rng);
    // The length check also guards the distribution below, where length - 1 would wrap for an
    // empty buffer. Plants may overwrite each other, which cuts runs at odd places.
    for (int i = 0; i < plants && length > 0; ++i) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, length - 1)(rng);
        // One plant in five is 40 to 300 bytes long; the others are 2 to 20, around the 16-byte
        // limit.
        const int runLength = std::uniform_int_distribution<int>(0, 4)(rng) == 0
                                  ? std::uniform_int_distribution<int>(40, 300)(rng)
                                  : std::uniform_int_distribution<int>(2, 20)(rng);
        const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
        // The value XORed in is 1 to 255 and never 0, so the two alternating values always differ.
        const auto a = static_cast<std::uint8_t>(rng()),
                   other = static_cast<std::uint8_t>(a ^ (1 + rng() % 255));
        for (int j = 0; j < runLength && at + j < length; ++j) {
            switch (kind) {
                case 0:
                    bytes[at + j] = a;
                    break;
                case 1:
                    bytes[at + j] = j % 2 ? other : a;
                    break;
                case 2:
                    bytes[at + j] = static_cast<std::uint8_t>(a + j);
                    break;
                default:
                    bytes[at + j] = static_cast<std::uint8_t>(a - j);
                    break;
            }
        }
    }
    return bytes;
}

// Both fast paths against the reference on the bytes copied to offset
// round % 64, so that over the rounds runs meet word edges everywhere.
void ExpectFastMatchesReference(const std::vector<std::uint8_t>& source, int round) {
    const std::size_t length = source.size();
    // The 64 spare bytes leave room for the largest offset, 63. The span does not own its bytes,
    // so padded must live until the scans are done.
    std::vector<std::uint8_t> padded(length + 64);
    const std::size_t offset = static_cast<std::size_t>(round) % 64;
    std::copy(source.begin(), source.end(), padded.begin() + offset);
    const std::span<const std::uint8_t> bytes(padded.data() + offset, length);

    const PatternScan reference = ScanPatternsReference(bytes);
    for (SimdLevel level : Levels()) {
        const PatternScan fast = ScanPatterns(bytes, level);
        ASSERT_EQ(fast.ArrayTotal, reference.ArrayTotal) << "round " << round << " level " << int(level);
        ASSERT_EQ(fast.Longest, reference.Longest) << "round " << round << " level " << int(level);
    }
}

TEST(PatternScannerTest, FastScanMatchesReferenceOnRandomBuffers) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 1500; ++round) {
        // The first 200 rounds take each length from 0 to 199 once, which covers empty input and
        // the edges of the first words; later rounds go up to 5000.
        const std::size_t length = round < 200 ? static_cast<std::size_t>(round)
                                               : std::uniform_int_distribution<std::size_t>(0, 5000)(rng);
        const std::vector<std::uint8_t> source = PlantedBytes(rng, length);
        ExpectFastMatchesReference(source, round);
        // A failed ASSERT in the helper only returns from the helper, so the loop has to look for
        // it and stop itself.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Back-to-back runs of every kind, as in data tables and graphics: once every
// kind has a run of 16 bytes the scan only follows runs that long, so the
// buffers open with one of each and go on with runs of 1 to 200 bytes that
// sometimes carry on from the value before them.
std::vector<std::uint8_t> BackToBackRuns(std::mt19937& rng, std::size_t length) {
    std::vector<std::uint8_t> bytes;
    auto plant = [&bytes](int kind, std::uint8_t a, std::size_t runLength) {
        // XOR with a nonzero constant gives a second value that differs from a.
        const auto other = static_cast<std::uint8_t>(a ^ 0x5A);
        for (std::size_t j = 0; j < runLength; ++j) {
            const auto step = static_cast<std::uint8_t>(j);
            bytes.push_back(kind == 0   ? a
                            : kind == 1 ? (j % 2 ? other : a)
                            : kind == 2 ? static_cast<std::uint8_t>(a + step)
                                        : static_cast<std::uint8_t>(a - step));
        }
    };
    // These four runs of 16 to 23 bytes also guarantee that bytes.back() below has something to
    // read.
    for (int kind = 0; kind < 4; ++kind) plant(kind, static_cast<std::uint8_t>(rng()), 16 + rng() % 8);
    while (bytes.size() < length) {
        const int kind = static_cast<int>(rng() % 4);
        // One run in eight may reach 200 bytes; the rest stay within 40, so many fall short of 16
        // and must be skipped.
        const std::size_t runLength = rng() % 8 == 0 ? 1 + rng() % 200 : 1 + rng() % 40;
        // Starting from the last byte written, one time in three, makes the new run share that
        // byte with the old one, as when a rise ending in 09 is followed by a fill of 09.
        const auto a = rng() % 3 == 0 ? bytes.back() : static_cast<std::uint8_t>(rng());
        plant(kind, a, runLength);
    }
    // The last run usually overshoots and is cut here, so buffers can end in the middle of a run.
    bytes.resize(length);
    return bytes;
}

TEST(PatternScannerTest, FastScanMatchesReferenceOnBackToBackRuns) {
    std::mt19937 rng(31337);
    for (int round = 0; round < 400; ++round) {
        const std::size_t length = 64 + std::uniform_int_distribution<std::size_t>(0, 6000)(rng);
        const std::vector<std::uint8_t> source = BackToBackRuns(rng, length);
        ExpectFastMatchesReference(source, round);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(PatternScannerTest, FastScanMatchesReferenceOnLongFills) {
    // Fills of thousands of bytes give words that are all ones, and the longest
    // run of a kind may lie far after a long stretch without any.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint8_t> bytes(1 << 16);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        // The fill is 0 to 8999 bytes and is clipped at the end of the buffer. Odd rounds use one
        // value throughout; even rounds count upwards and wrap after FF, which breaks the fill
        // into rises of at most 256 bytes.
        const std::size_t fillAt = rng() % bytes.size(), fillLength = rng() % 9000;
        for (std::size_t i = fillAt; i < std::min(bytes.size(), fillAt + fillLength); ++i)
            bytes[i] = round % 2 ? 0xFF : static_cast<std::uint8_t>(i - fillAt);
        // Up to nine equal bytes are placed within the last 300. That is too short to be listed as
        // a run, yet it can be the longest of its kind when the fill is a rise, so a scan that
        // stops tracking short runs too early would report a wrong length.
        const std::size_t lateAt = bytes.size() - 1 - rng() % 300;
        for (std::size_t i = lateAt; i < std::min(bytes.size(), lateAt + 9); ++i) bytes[i] = 0x5A;
        const PatternScan reference = ScanPatternsReference(bytes);
        for (SimdLevel level : Levels()) {
            const PatternScan fast = ScanPatterns(bytes, level);
            ASSERT_EQ(fast.ArrayTotal, reference.ArrayTotal) << "round " << round;
            ASSERT_EQ(fast.Longest, reference.Longest) << "round " << round;
        }
    }
}

TEST(PatternScannerTest, TickStepFollowsLongestLength) {
    // The pairs sit on both sides of each limit, which belongs to the smaller step: 32 still gives
    // 1 and 33 gives 5. Above 5000 the step stays at 1000.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {16, 1},   {32, 1},    {33, 5},     {50, 5},     {51, 10},    {100, 10},    {101, 50},
        {500, 50}, {501, 100}, {1000, 100}, {1001, 500}, {5000, 500}, {5001, 1000}, {2000000000, 1000},
    };
    for (const auto& [longest, step] : cases) EXPECT_EQ(TickStep(longest), step) << longest;
}

TEST(PatternScannerTest, StatisticsCountOnlyTheKindAtOrAboveTheMinimum) {
    // Kind 1 has runs of 20, 20 and 16 bytes. A minimum of 16 gives 3 runs and 56 bytes, 5.60% of
    // 1000; a minimum of 20 drops the last and gives 40 bytes. The kind 3 run has 21 bytes, so a
    // minimum of 22 leaves nothing and the text shows zeros.
    const TArrayTotal total = {{0, 19, 1}, {30, 49, 1}, {60, 75, 2}, {80, 95, 1}, {100, 120, 3}};
    struct Case {
        int kind;
        std::int32_t minimum;
        char separator;
        const char* text;
    };
    const Case cases[] = {
        {1, 16, ',',
         "Минимальная длина отрезка: 16 d   = 10 h\r\rКоличество таковых отрезков: 3\r"
         "Суммарная длина в байтах: 56 d   = 38 h\rВ процентах от длины файла: 5,60%"},
        {1, 20, '.',
         "Минимальная длина отрезка: 20 d   = 14 h\r\rКоличество таковых отрезков: 2\r"
         "Суммарная длина в байтах: 40 d   = 28 h\rВ процентах от длины файла: 4.00%"},
        {3, 22, ',',
         "Минимальная длина отрезка: 22 d   = 16 h\r\rКоличество таковых отрезков: 0\r"
         "Суммарная длина в байтах: 0 d   = 0 h\rВ процентах от длины файла: 0,00%"},
    };
    // Both overloads, the one that walks the runs and the one that asks the table, must produce
    // the same text.
    const RunLengthTable table(total);
    for (const Case& c : cases) {
        EXPECT_EQ(PatternStatistics(c.kind, c.minimum, total, 1000, c.separator), c.text);
        EXPECT_EQ(PatternStatistics(c.kind, c.minimum, table, 1000, c.separator), c.text);
    }
}

// The table answers as the walk for every kind and minimum, over runs short
// and long (past the lengths it counts in place) and a run near 2 GiB.
TEST(PatternScannerTest, LengthTableAnswersAsTheWalk) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> kind(1, 3), shortLength(16, 300), pick(0, 9);
    std::uniform_int_distribution<std::int32_t> longLength(4000, 100000);
    TArrayTotal total;
    std::int32_t start = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::int32_t length = pick(rng) == 0 ? longLength(rng) : shortLength(rng);
        total.push_back({start, start + length - 1, static_cast<std::uint8_t>(kind(rng))});
        // The extra 1 leaves a free byte between runs. Even 3000 runs of 100000 bytes stay near
        // 300 million, so start fits in 32 bits.
        start += length + 1;
    }
    total.push_back({start, 0x7FFFFFFE, 2});
    const RunLengthTable table(total);
    for (int k = 1; k <= 3; ++k) {
        // The minimums straddle the ends of the short lengths (300, 301) and long ones (100000,
        // 100001), and the values around 4096. The largest exceeds even the final run, which does
        // not start at 0, so it must give zero runs and zero bytes.
        for (std::int32_t m : {16, 17, 100, 300, 301, 4095, 4096, 4097, 50000, 100000, 100001, 0x7FFFFFFF}) {
            std::int64_t count = 0, sum = 0;
            for (const TTotalEntry& t : total) {
                const std::int64_t length = std::int64_t{t.Last} - t.Start + 1;
                if (t.Kind == k && length >= m) {
                    ++count;
                    sum += length;
                }
            }
            EXPECT_EQ(table.AtLeast(k, m), (RunLengthTable::Totals{count, sum}))
                << "kind " << k << " minimum " << m;
        }
    }
}

}  // namespace
}  // namespace tarvis
