// lib
#include "core/corruption.h"
// Std
#include <algorithm>
#include <cstdio>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;

namespace {

// Checks the byte-corruption rules by passing settings to ValidateSettings and TransformRange and
// comparing the results with hand-written hex strings or with slower reference loops. Table cases
// expect either one exact warning or one exact output. For the random rule both the bytes and the
// generator's final state must match a draw-by-draw reference, because the state carries over from
// one call to the next. The fills and the block-wise random rule run at each SIMD level that
// Levels returns. Bytes and Hex convert between readable hex text and byte vectors.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::istringstream in(hex);
    // Extraction goes into an unsigned because reading into a uint8_t would take a single
    // character, '4' out of "41". The loop ends at the first token that is not hex, so a typing
    // error in a case shortens the vector without any message.
    unsigned value = 0;
    while (in >> std::hex >> value) out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

// Gives two upper-case digits per byte with one space between, so {0x0F, 0x10} becomes "0F 10" and
// no bytes give an empty string. Results are compared as text, so expected strings must use
// exactly this spelling.
std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Room for a space, two digits and the terminating zero; " FF" fills it completely.
    char cell[4];
    for (auto b : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", b);
        out += cell;
    }
    return out;
}

// The settings a user meets first, over bytes 0 .. last.
CorruptionSettings StartSettings(std::int32_t last) {
    CorruptionSettings s = StartCorruptionSettings();
    s.First = 0;
    s.Last = last;
    return s;
}

CorruptionSettings Contiguous(std::int32_t last, ReplaceRule rule) {
    CorruptionSettings s = StartSettings(last);
    s.Interval = 0;
    s.Rule = rule;
    return s;
}

// The exact texts a refused setting must produce. Their order is the numbering used by
// TransformCase::warning: 1 range limits, 2 value bounds, 3 increase or decrease of a single
// value, 4 sequence with a step, 5 sequence with a partial filter. A text inserted in the middle
// would shift the numbers in the case table.
const char* const kWarnings[] = {
    "Границы изменяемого участка выставлены некорректно. Пожалуйста, поправьте.",
    "Диапазон обрабатываемых значений байт выставлен некорректно. Пожалуйста, поправьте.",
    "Вследствие особенностей, действующих в данном коррупторе при операциях увеличения/уменьшение значений "
    "байт, "
    "данная комбинация переключателей содержимое файла никак не изменит. Рекомендую использовать замену на "
    "константу.",
    "Если установлен флажок напротив пункта 'Работать только с каждым xx-ым байтом', замена на "
    "последовательность "
    "становится невозможной.",
    "Замена на последовательность возможна, только если обработке подлежат байты любых значений (т.е. от $0 "
    "до "
    "$FF)",
};

// One settings object and what must come of it. A refused case has a nonzero warning and an empty
// output that the test does not look at; an accepted one has warning 0.
struct TransformCase {
    const char* name;
    // The whole opened file as hex text, not just the range to be changed.
    const char* input;
    CorruptionSettings settings;
    int warning;  // 1-based index into kWarnings, 0 when accepted
    // Covers First .. Last only, so it can be shorter than input:
    // RangeInsideFileKeepsOffsetsOfRange takes five bytes and expects three.
    const char* output;
};

// Takes the settings by value, so the edit works on a copy and can be used inside a table
// initialiser. The edit is a plain function pointer, which means the lambdas passed here cannot
// capture anything.
CorruptionSettings With(CorruptionSettings s, void (*edit)(CorruptionSettings&)) {
    edit(s);
    return s;
}

const TransformCase kTransformCases[] = {
    // Every fourth byte in 10 .. EF, up by one: 10 and 30 rise, EE meets the
    // top, 0F and EF are outside, the bytes between are no candidates.
    {"StartSettings", "0F 20 20 20 10 20 20 20 EE 20 20 20 EF 20 20 20 30", StartSettings(16), 0,
     "0F 20 20 20 11 20 20 20 EF 20 20 20 EF 20 20 20 31"},
    {"IncreaseCapsAtHigh", "EE EF 0F 10 80",
     With(Contiguous(4, ReplaceRule::Increase), [](auto& s) { s.Amount = 5; }), 0, "EF EF 0F 15 85"},
    {"DecreaseCapsAtLow", "12 10 F0 EF 80",
     With(Contiguous(4, ReplaceRule::Decrease), [](auto& s) { s.Amount = 5; }), 0, "10 10 F0 EA 7B"},
    {"IncreaseByZeroChangesNothing", "10 80 EE",
     With(Contiguous(2, ReplaceRule::Increase), [](auto& s) { s.Amount = 0; }), 0, "10 80 EE"},
    {"IncreaseAllValuesNeverWraps", "00 FE FF",
     With(Contiguous(2, ReplaceRule::Increase),
          [](auto& s) { s.Filter = ValueFilter::All, s.ValueLow = 0, s.ValueHigh = 255, s.Amount = 255; }),
     0, "FF FF FF"},
    {"DecreaseAllValuesNeverWraps", "00 01 FF",
     With(Contiguous(2, ReplaceRule::Decrease),
          [](auto& s) { s.Filter = ValueFilter::All, s.ValueLow = 0, s.ValueHigh = 255, s.Amount = 255; }),
     0, "00 00 00"},
    {"SingleValueConstant", "41 42 41 43",
     With(Contiguous(3, ReplaceRule::Constant),
          [](auto& s) {
              s.Filter = ValueFilter::Single, s.ValueLow = s.ValueHigh = 0x41, s.ConstantValue = 0x99;
          }),
     0, "99 42 99 43"},
    {"SingleValueIncreaseRefused", "41",
     With(Contiguous(0, ReplaceRule::Increase),
          [](auto& s) { s.Filter = ValueFilter::Single, s.ValueLow = s.ValueHigh = 0x41; }),
     3, ""},
    {"SingleValueDecreaseRefused", "41",
     With(Contiguous(0, ReplaceRule::Decrease),
          [](auto& s) { s.Filter = ValueFilter::Single, s.ValueLow = s.ValueHigh = 0x41; }),
     3, ""},
    {"RangeOfOneValueIncreaseRefused", "41",
     With(Contiguous(0, ReplaceRule::Increase), [](auto& s) { s.ValueLow = s.ValueHigh = 0x41; }), 3, ""},
    {"RangeEqualBoundsConstantAccepted", "41 40",
     With(Contiguous(1, ReplaceRule::Constant),
          [](auto& s) { s.ValueLow = s.ValueHigh = 0x41, s.ConstantValue = 7; }),
     0, "07 40"},
    {"FirstAfterLastRefusedBeforeAll", "00",
     With(Contiguous(0, ReplaceRule::Sequence),
          [](auto& s) { s.First = 1, s.ValueLow = 0x20, s.ValueHigh = 0x10, s.Interval = 4; }),
     1, ""},
    {"RangeBoundsReversedRefused", "00",
     With(Contiguous(0, ReplaceRule::Constant), [](auto& s) { s.ValueLow = 0x20, s.ValueHigh = 0x1F; }), 2,
     ""},
    {"SequenceRising", "AA AA AA AA AA AA",
     With(Contiguous(5, ReplaceRule::Sequence),
          [](auto& s) { s.ValueLow = 0, s.ValueHigh = 255, s.SequenceStart = 2, s.SequenceEnd = 5; }),
     0, "02 03 04 05 02 03"},
    {"SequenceFalling", "AA AA AA AA AA AA",
     With(Contiguous(5, ReplaceRule::Sequence),
          [](auto& s) { s.ValueLow = 0, s.ValueHigh = 255, s.SequenceStart = 5, s.SequenceEnd = 2; }),
     0, "05 04 03 02 05 04"},
    {"SequenceSingleValue", "AA AA AA",
     With(Contiguous(2, ReplaceRule::Sequence),
          [](auto& s) { s.ValueLow = 0, s.ValueHigh = 255, s.SequenceStart = s.SequenceEnd = 9; }),
     0, "09 09 09"},
    {"SequenceWithIntervalRefusedEvenForAllBytes", "AA",
     With(Contiguous(0, ReplaceRule::Sequence),
          [](auto& s) { s.Filter = ValueFilter::All, s.ValueLow = 0, s.ValueHigh = 255, s.Interval = 4; }),
     4, ""},
    {"SequenceWithPartialFilterRefused", "AA",
     With(Contiguous(0, ReplaceRule::Sequence), [](auto& s) { s.ValueLow = 0, s.ValueHigh = 254; }), 5, ""},
    {"SequenceWithSingleValueFilterRefused", "AA",
     With(Contiguous(0, ReplaceRule::Sequence),
          [](auto& s) { s.Filter = ValueFilter::Single, s.ValueLow = s.ValueHigh = 0; }),
     5, ""},
    {"IntervalLongerThanRangeTouchesFirstOnly", "20 20 20",
     With(Contiguous(2, ReplaceRule::Constant), [](auto& s) { s.Interval = 256, s.ConstantValue = 0xCC; }), 0,
     "CC 20 20"},
    {"RangeInsideFileKeepsOffsetsOfRange", "00 20 30 40 50",
     With(Contiguous(3, ReplaceRule::Constant),
          [](auto& s) { s.First = 1, s.Interval = 2, s.ConstantValue = 0xCC; }),
     0, "CC 30 CC"},
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failure would show the
// struct as a dump of raw bytes.
void PrintTo(const TransformCase& c, std::ostream* os) {
    *os << c.name;
}

// Has no state of its own; it ties the parameter type to the test below.
class TransformTest : public testing::TestWithParam<TransformCase> {};

TEST_P(TransformTest, ValidatesThenTransforms) {
    const TransformCase& c = GetParam();
    const auto warning = ValidateSettings(c.settings);
    if (c.warning != 0) {
        // Ends the test when nothing was refused, because the next line would otherwise read an
        // empty optional.
        ASSERT_TRUE(warning.has_value());
        // The number is 1-based, so warning 3 selects kWarnings[2].
        EXPECT_EQ(*warning, kWarnings[c.warning - 1]);
        return;
    }
    // The streamed *warning is evaluated only when the assertion fails, which is exactly when
    // there is a text to show.
    ASSERT_FALSE(warning.has_value()) << *warning;
    RandomGenerator random;
    EXPECT_EQ(Hex(TransformRange(Bytes(c.input), c.settings, random)), c.output);
    // A new generator is expected to stand at state 0, so a state still at 0 shows that no draw
    // was made. This holds for the table because no case in it uses the random rule.
    EXPECT_EQ(random.State(), 0u) << "only the random rule may draw";
}

// The case name becomes part of the test name, so names in the table have to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, TransformTest, testing::ValuesIn(kTransformCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the first four draws of a default generator. Other expectations, such as the 00, 08, DC and
// 33 in the next test, are built on them.
TEST(RandomTest, DrawsTheSameBytesInEveryRun) {
    RandomGenerator random;
    // A braced list is evaluated from left to right, so the four calls are stored in the order of
    // the draws. Function arguments would give no such guarantee.
    const std::vector<std::uint8_t> draws = {random.Next(), random.Next(), random.Next(), random.Next()};
    EXPECT_EQ(Hex(draws), "00 08 DC 33");
}

TEST(RandomTest, DrawsOnlyForChangedBytesAndCarriesOver) {
    // 05 and FF lie outside 10 .. EF: they keep their value and cost no draw.
    const auto input = Bytes("10 05 20 FF 30 40 50");
    // The five bytes 10, 20, 30, 40 and 50 pass the filter and take draws one to five.
    CorruptionSettings s = Contiguous(6, ReplaceRule::Random);
    RandomGenerator reference;
    // Skips the four draws whose values are already known, so that the reference yields the fifth
    // and the sixth.
    for (int i = 0; i < 4; ++i) reference.Next();
    const std::uint8_t fifth = reference.Next();
    const std::uint8_t sixth = reference.Next();
    RandomGenerator random;
    EXPECT_EQ(Hex(TransformRange(input, s, random)),
              "00 05 08 FF DC 33 " + Hex(std::vector<std::uint8_t>{fifth}));
    // The next corruption goes on where this one stopped.
    s.Last = 0;
    // The range is now offset 0 alone. Its byte 10 passes the filter and takes exactly one draw,
    // the sixth, because the same generator object is used again.
    EXPECT_EQ(TransformRange(input, s, random), ByteArray{sixth});
}

TEST(TransformRangeTest, UnrestoredCorruptionsDoNotAccumulate) {
    const auto opened = Bytes("10 11 12 13 14 15 16 17");
    auto disk = opened;
    auto corrupt = [&](std::int32_t first, std::int32_t last) {
        CorruptionSettings s = Contiguous(last, ReplaceRule::Increase);
        s.First = first;
        s.Interval = 2;
        RandomGenerator random;
        const auto bytes = TransformRange(opened, s, random);
        std::copy(bytes.begin(), bytes.end(), disk.begin() + first);
    };
    corrupt(0, 5);
    EXPECT_EQ(Hex(disk), "11 11 13 13 15 15 16 17");
    // Offsets 2 and 4 are no candidates now: they get their opened values back.
    corrupt(1, 7);
    EXPECT_EQ(Hex(disk), "11 12 12 14 14 16 16 18");
}

// The straightforward reading of the rules, in wide integers.
std::uint8_t ReferenceByte(ReplaceRule rule, int c, int low, int high, int amount, int constant) {
    // Plain int arithmetic cannot wrap here, so the caps can be applied after the sum: with bounds
    // 0 .. 255 and amount 200, 100 rises to 300 and is cut to 255, or falls to -100 and is raised
    // to 0.
    switch (rule) {
        case ReplaceRule::Increase:
            return static_cast<std::uint8_t>(low <= c && c < high ? std::min(c + amount, high) : c);
        case ReplaceRule::Decrease:
            return static_cast<std::uint8_t>(low < c && c <= high ? std::max(c - amount, low) : c);
        case ReplaceRule::Constant:
            return static_cast<std::uint8_t>(low <= c && c <= high ? constant : c);
        // The random and sequence rules depend on more than the byte itself, so they have
        // references of their own and are not passed in here.
        default:
            return 0;
    }
}

TEST(TransformRangeTest, WholeRangesMatchTheByteRules) {
    // Every byte value, several times over, so the wide loops and their tails
    // both meet each value, over enough bytes that the strided passes cross
    // their blocks.
    std::vector<std::uint8_t> opened(256 * 40 + 13);
    for (std::size_t i = 0; i < opened.size(); ++i) opened[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
    const struct {
        int low, high, amount;
    } filters[] = {{0x10, 0xEF, 1}, {0, 255, 200}, {0x40, 0x41, 255}, {0x80, 0x80, 3}, {0, 0, 0}};
    for (ReplaceRule rule : {ReplaceRule::Increase, ReplaceRule::Decrease, ReplaceRule::Constant})
        for (const auto& f : filters)
            for (std::int32_t interval : {0, 1, 3, 4, 64, 65, 256}) {
                CorruptionSettings s = Contiguous(static_cast<std::int32_t>(opened.size()) - 2, rule);
                s.First = 1;
                s.Interval = interval;
                s.ValueLow = static_cast<std::uint8_t>(f.low);
                s.ValueHigh = static_cast<std::uint8_t>(f.high);
                s.Amount = static_cast<std::uint8_t>(f.amount);
                s.ConstantValue = 0x5A;
                RandomGenerator random;
                const auto got = TransformRange(opened, s, random);
                ASSERT_EQ(got.size(), opened.size() - 2);
                for (std::size_t k = 0; k < got.size(); ++k) {
                    const int c = opened[k + 1];
                    const bool candidate = interval == 0 || k % static_cast<std::size_t>(interval) == 0;
                    const auto want = candidate ? ReferenceByte(rule, c, f.low, f.high, f.amount, 0x5A) : c;
                    ASSERT_EQ(got[k], want) << "rule " << static_cast<int>(rule) << " filter " << f.low
                                            << ".." << f.high << " interval " << interval << " offset " << k;
                }
            }
}

TEST(TransformRangeTest, LongSequencesFollowTheRunningValue) {
    const std::pair<int, int> ends[] = {{0, 255}, {2, 5}, {5, 2}, {7, 7}, {3, 200}, {255, 0}};
    // The periods differ widely: 0 .. 255 repeats after 256 bytes, 2 .. 5 after 4, 3 .. 200 after
    // 198 and 7 .. 7 after one. Lengths 255, 256 and 257 stop just before, at and just after a
    // full period of the longest.
    for (const auto& [start, end] : ends)
        for (std::int32_t length : {1, 3, 255, 256, 257, 70000, 200003}) {
            CorruptionSettings s = Contiguous(length - 1, ReplaceRule::Sequence);
            s.ValueLow = 0;
            s.ValueHigh = 255;
            s.SequenceStart = static_cast<std::uint8_t>(start);
            s.SequenceEnd = static_cast<std::uint8_t>(end);
            RandomGenerator random;
            const auto got =
                TransformRange(std::vector<std::uint8_t>(static_cast<std::size_t>(length), 0xAA), s, random);
            // Starting from end makes the first step fall back to start: for 2 .. 5 the value goes
            // from 5 to 2, then 3, 4, 5 and 2 again.
            int running = end;
            for (std::int32_t k = 0; k < length; ++k) {
                // Equal ends take this branch too; running is then not below end and is set to the
                // same start value each time.
                if (start <= end)
                    running = running < end ? running + 1 : start;
                else
                    running = running > end ? running - 1 : start;
                ASSERT_EQ(got[static_cast<std::size_t>(k)], running)
                    << start << ".." << end << " length " << length << " offset " << k;
            }
        }
}

TEST(TransformRangeTest, RangeOutsideTheBytesIsRejected) {
    const auto opened = Bytes("01 02 03");
    RandomGenerator random;
    // With three bytes the highest offset is 2, so the pairs stand for an end one past the data, a
    // negative start and a start after the end.
    for (auto [first, last] : {std::pair{0, 3}, std::pair{-1, 1}, std::pair{2, 1}}) {
        CorruptionSettings s = Contiguous(last, ReplaceRule::Constant);
        // Set separately because Contiguous begins at offset 0.
        s.First = first;
        EXPECT_THROW(TransformRange(opened, s, random), std::out_of_range) << first << ".." << last;
    }
}

// AVX2 is added only when Avx2Supported agrees, because running its instructions on a processor
// without them ends the process.
std::vector<SimdLevel> Levels() {
    std::vector<SimdLevel> levels{SimdLevel::Portable};
    if (Avx2Supported()) levels.push_back(SimdLevel::Avx2);
    return levels;
}

// Used in failure messages. Any level other than Avx2 reads as portable, so a further level would
// need its own name here.
const char* LevelName(SimdLevel level) {
    return level == SimdLevel::Avx2 ? "avx2" : "portable";
}

// The random rule one draw after another, straight from its definition.
std::vector<std::uint8_t> RandomOneByOne(std::span<const std::uint8_t> opened, const CorruptionSettings& s,
                                         RandomGenerator& random) {
    std::vector<std::uint8_t> bytes(opened.begin() + s.First, opened.begin() + s.Last + 1);
    const std::size_t interval = s.Interval <= 1 ? 1 : static_cast<std::size_t>(s.Interval);
    for (std::size_t i = 0; i < bytes.size(); i += interval)
        if (bytes[i] >= s.ValueLow && bytes[i] <= s.ValueHigh) bytes[i] = random.Next();
    return bytes;
}

// Fill has to equal count calls of Next in two ways: the same bytes and the same state afterwards.
// A wrong state would show up only in the corruption that follows.
TEST(RandomTest, FillGivesTheDrawsOfNextInOrder) {
    // Counts around the lane width and far past it, from states that wrap.
    const std::size_t counts[] = {0, 1, 31, 32, 33, 63, 64, 65, 1000, 4096, 4097, 100003};
    const std::uint32_t states[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678};
    for (SimdLevel level : Levels())
        for (std::uint32_t state : states)
            for (std::size_t count : counts) {
                RandomGenerator reference(state);
                std::vector<std::uint8_t> want(count);
                for (auto& b : want) b = reference.Next();
                RandomGenerator random(state);
                std::vector<std::uint8_t> got(count);
                random.Fill(got, level);
                ASSERT_EQ(got, want) << LevelName(level) << " state " << state << " count " << count;
                ASSERT_EQ(random.State(), reference.State())
                    << LevelName(level) << " state " << state << " count " << count;
            }
}

TEST(RandomTest, BlockWiseRuleMatchesOneDrawAfterAnother) {
    // Random bytes with runs of one value, so the masks of changing bytes
    // meet every shape, empty and full ones included.
    std::mt19937 rng(12);
    std::vector<std::uint8_t> opened(70000);
    for (std::size_t i = 0; i < opened.size();) {
        const std::size_t run = rng() % 4 == 0 ? rng() % 300 : 1;
        const auto value = static_cast<std::uint8_t>(rng());
        for (std::size_t end = std::min(opened.size(), i + run + 1); i < end; ++i)
            opened[i] = run > 1 ? value : static_cast<std::uint8_t>(rng());
    }
    const std::int32_t intervals[] = {0, 1, 2, 3, 4, 7, 31, 32, 33, 64, 65, 255, 256};
    const auto size = static_cast<std::int32_t>(opened.size());
    for (SimdLevel level : Levels()) {
        // One generator pair for the whole series: every corruption carries
        // the state over to the next one, and some start from a random state.
        RandomGenerator random;
        RandomGenerator reference;
        for (int round = 0; round < 600; ++round) {
            if (round % 50 == 25) random = reference = RandomGenerator(static_cast<std::uint32_t>(rng()));
            CorruptionSettings s = Contiguous(0, ReplaceRule::Random);
            // Short ranges, ranges near the block length and ranges up to the whole file.
            const std::int32_t lengths[] = {
                1 + static_cast<std::int32_t>(rng() % 100),
                4096 * static_cast<std::int32_t>(1 + rng() % 3) - 40 + static_cast<std::int32_t>(rng() % 80),
                1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(size))};
            const std::int32_t length = lengths[rng() % 3];
            s.First = static_cast<std::int32_t>(rng() % static_cast<unsigned>(size - length + 1));
            s.Last = s.First + length - 1;
            s.Interval = intervals[rng() % std::size(intervals)];
            switch (rng() % 5) {
                case 0:
                    s.Filter = ValueFilter::All, s.ValueLow = 0, s.ValueHigh = 255;
                    break;
                case 1:
                    s.Filter = ValueFilter::Single;
                    s.ValueLow = s.ValueHigh = static_cast<std::uint8_t>(rng());
                    break;
                case 2:
                    // Bounds the other way round admit no byte and draw nothing.
                    s.ValueLow = static_cast<std::uint8_t>(0x80 + rng() % 128);
                    s.ValueHigh = static_cast<std::uint8_t>(rng() % 128);
                    break;
                default: {
                    auto a = static_cast<std::uint8_t>(rng()), b = static_cast<std::uint8_t>(rng());
                    s.Filter = ValueFilter::Range, s.ValueLow = std::min(a, b), s.ValueHigh = std::max(a, b);
                }
            }
            const auto want = RandomOneByOne(opened, s, reference);
            const auto got = TransformRange(opened, s, random, level);
            ASSERT_EQ(got.size(), want.size());
            const auto differ = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
            ASSERT_EQ(differ, std::ssize(got))
                << LevelName(level) << " round " << round << " range " << s.First << ".." << s.Last
                << " interval " << s.Interval << " filter " << int{s.ValueLow} << ".." << int{s.ValueHigh};
            ASSERT_EQ(random.State(), reference.State()) << LevelName(level) << " round " << round;
        }
    }
}

// Ranges past the page-buffer threshold take their memory another way; the
// bytes must not notice.
TEST(TransformRangeTest, LargeRangesMatchTheByteRules) {
    // The size is built from the library's own constants, so the test stays past the threshold if
    // that is changed.
    std::vector<std::uint8_t> opened(kPageBufferThreshold + 3 * kHugePageSize + 12345);
    // A xorshift generator must not start at zero, because shifts and exclusive-ors would keep it
    // there.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : opened) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = static_cast<std::uint8_t>(x >> 56);
    }
    CorruptionSettings s = Contiguous(static_cast<std::int32_t>(opened.size()) - 1, ReplaceRule::Random);
    RandomGenerator reference(77);
    RandomGenerator random(77);
    const auto want = RandomOneByOne(opened, s, reference);
    const auto got = TransformRange(opened, s, random);
    ASSERT_EQ(got.size(), want.size());
    // Compared as one yes or no, so a failure does not print parts of two very large buffers.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
    EXPECT_EQ(random.State(), reference.State());

    // Filter, range and opened bytes stay the same; only the rule changes, to one that computes
    // each byte without a draw.
    s.Rule = ReplaceRule::Decrease;
    s.Amount = 9;
    std::vector<std::uint8_t> wantLowered(opened.size());
    for (std::size_t k = 0; k < opened.size(); ++k)
        wantLowered[k] = ReferenceByte(s.Rule, opened[k], s.ValueLow, s.ValueHigh, s.Amount, 0);
    const auto lowered = TransformRange(opened, s, random);
    ASSERT_EQ(lowered.size(), opened.size());
    EXPECT_TRUE(std::equal(lowered.begin(), lowered.end(), wantLowered.begin()));
}

// A cycle's range cut anywhere into stretches, each computed on its own from
// the generator's state at its start, gives the whole range's bytes: what a
// journal relies on when it keeps the rule instead of the bytes.
TEST(TransformStretchTest, StretchesCutAnywhereGiveTheWholeRange) {
    std::mt19937 rng(20260101);
    std::vector<std::uint8_t> opened(30000);
    for (auto& b : opened) b = static_cast<std::uint8_t>(rng());
    struct Case {
        const char* name;
        ReplaceRule rule;
        std::int32_t interval;
        std::uint8_t low, high;
    };
    const Case cases[] = {
        {"IncreaseEveryFourth", ReplaceRule::Increase, 4, 0x10, 0xEF},
        {"DecreaseEveryByte", ReplaceRule::Decrease, 0, 0x00, 0xFF},
        {"ConstantIntervalOne", ReplaceRule::Constant, 1, 0x20, 0x80},
        {"ConstantLargeInterval", ReplaceRule::Constant, 1000, 0x00, 0xFF},
        {"RandomEveryByte", ReplaceRule::Random, 0, 0x00, 0xFF},
        {"RandomFiltered", ReplaceRule::Random, 0, 0x40, 0x9F},
        {"RandomMaskedInterval", ReplaceRule::Random, 7, 0x10, 0xEF},
        {"RandomWideInterval", ReplaceRule::Random, 65, 0x00, 0xFF},
        {"RandomUpsideDown", ReplaceRule::Random, 0, 0x90, 0x10},
        {"SequenceRising", ReplaceRule::Sequence, 0, 0x00, 0xFF},
        {"SequenceFalling", ReplaceRule::Sequence, 0, 0x00, 0xFF},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            CorruptionSettings s = Contiguous(0, c.rule);
            s.First = static_cast<std::int32_t>(rng() % 5000);
            s.Last = s.First + static_cast<std::int32_t>(rng() % 24000);
            s.Interval = c.interval;
            s.ValueLow = c.low;
            s.ValueHigh = c.high;
            s.Amount = 3;
            s.ConstantValue = 0x5A;
            s.SequenceStart = std::string_view(c.name) == "SequenceFalling" ? 0xF0 : 0x07;
            s.SequenceEnd = std::string_view(c.name) == "SequenceFalling" ? 0x13 : 0xC1;
            const auto state = static_cast<std::uint32_t>(rng());
            RandomGenerator whole(state);
            const ByteArray want = TransformRange(opened, s, whole);

            std::vector<std::int64_t> cuts = {s.First, s.Last + std::int64_t{1}};
            for (int k = 0; k < 4; ++k) cuts.push_back(s.First + rng() % (s.Last - s.First + 2));
            std::sort(cuts.begin(), cuts.end());
            RandomGenerator pieces(state);
            std::vector<std::uint8_t> got(want.size());
            for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
                const auto at = static_cast<std::size_t>(cuts[k]);
                const auto n = static_cast<std::size_t>(cuts[k + 1] - cuts[k]);
                // Each stretch starts from the state alone, as a journal keeps it.
                RandomGenerator fresh(pieces.State());
                TransformStretch(std::span(opened).subspan(at, n), cuts[k], s.First, s, fresh,
                                 std::span(got).subspan(at - static_cast<std::size_t>(s.First), n));
                pieces = fresh;
            }
            ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin()))
                << c.name << " round " << round << " range " << s.First << ".." << s.Last;
            EXPECT_EQ(pieces.State(), whole.State()) << c.name << " round " << round;
        }
    }
}

}  // namespace
