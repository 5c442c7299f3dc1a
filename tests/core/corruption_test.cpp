// lib
#include "core/corruption.h"
// Std
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
// GoogleTest
#include <gtest/gtest.h>

using namespace tarvis;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::istringstream in(hex);
    unsigned value = 0;
    while (in >> std::hex >> value) out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char cell[4];
    for (auto b : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", b);
        out += cell;
    }
    return out;
}

// The settings a user meets first: every 4th byte, values 10 .. EF, +1.
CorruptionSettings StartSettings(std::int32_t last) {
    CorruptionSettings s;
    s.First = 0;
    s.Last = last;
    s.Step = 4;
    s.Filter = ValueFilter::Range;
    s.ValueLow = 0x10;
    s.ValueHigh = 0xEF;
    s.Rule = ReplaceRule::Increase;
    s.Amount = 1;
    s.ConstantValue = 0;
    s.SequenceStart = 0;
    s.SequenceEnd = 255;
    return s;
}

CorruptionSettings Contiguous(std::int32_t last, ReplaceRule rule) {
    CorruptionSettings s = StartSettings(last);
    s.Step = 0;
    s.Rule = rule;
    return s;
}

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

struct TransformCase {
    const char* name;
    const char* input;
    CorruptionSettings settings;
    int warning;  // 1-based index into kWarnings, 0 when accepted
    const char* output;
};

CorruptionSettings With(CorruptionSettings s, void (*edit)(CorruptionSettings&)) {
    edit(s);
    return s;
}

const TransformCase kTransformCases[] = {
    {"StartSettings", "0F 10 11 12 EE 20 21 22 EF", StartSettings(8), 0, "0F 10 11 12 EF 20 21 22 EF"},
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
          [](auto& s) { s.First = 1, s.ValueLow = 0x20, s.ValueHigh = 0x10, s.Step = 4; }),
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
    {"SequenceWithStepRefusedEvenForAllBytes", "AA",
     With(Contiguous(0, ReplaceRule::Sequence),
          [](auto& s) { s.Filter = ValueFilter::All, s.ValueLow = 0, s.ValueHigh = 255, s.Step = 4; }),
     4, ""},
    {"SequenceWithPartialFilterRefused", "AA",
     With(Contiguous(0, ReplaceRule::Sequence), [](auto& s) { s.ValueLow = 0, s.ValueHigh = 254; }), 5, ""},
    {"SequenceWithSingleValueFilterRefused", "AA",
     With(Contiguous(0, ReplaceRule::Sequence),
          [](auto& s) { s.Filter = ValueFilter::Single, s.ValueLow = s.ValueHigh = 0; }),
     5, ""},
    {"StepLongerThanRangeTouchesFirstOnly", "20 20 20",
     With(Contiguous(2, ReplaceRule::Constant), [](auto& s) { s.Step = 256, s.ConstantValue = 0xCC; }), 0,
     "CC 20 20"},
    {"RangeInsideFileKeepsOffsetsOfRange", "00 20 30 40 50",
     With(Contiguous(3, ReplaceRule::Constant),
          [](auto& s) { s.First = 1, s.Step = 2, s.ConstantValue = 0xCC; }),
     0, "CC 30 CC"},
};

void PrintTo(const TransformCase& c, std::ostream* os) {
    *os << c.name;
}

class TransformTest : public testing::TestWithParam<TransformCase> {};

TEST_P(TransformTest, ValidatesThenTransforms) {
    const TransformCase& c = GetParam();
    const auto warning = ValidateSettings(c.settings);
    if (c.warning != 0) {
        ASSERT_TRUE(warning.has_value());
        EXPECT_EQ(*warning, kWarnings[c.warning - 1]);
        return;
    }
    ASSERT_FALSE(warning.has_value()) << *warning;
    RandomGenerator random;
    EXPECT_EQ(Hex(TransformRange(Bytes(c.input), c.settings, random)), c.output);
    EXPECT_EQ(random.State(), 0u) << "only the random rule may draw";
}

INSTANTIATE_TEST_SUITE_P(Cases, TransformTest, testing::ValuesIn(kTransformCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RandomTest, DrawsTheSameBytesInEveryRun) {
    RandomGenerator random;
    const std::vector<std::uint8_t> draws = {random.Next(), random.Next(), random.Next(), random.Next()};
    EXPECT_EQ(Hex(draws), "00 08 DC 33");
}

TEST(RandomTest, DrawsOnlyForChangedBytesAndCarriesOver) {
    // 05 and FF lie outside 10 .. EF: they keep their value and cost no draw.
    const auto input = Bytes("10 05 20 FF 30 40 50");
    CorruptionSettings s = Contiguous(6, ReplaceRule::Random);
    RandomGenerator reference;
    for (int i = 0; i < 4; ++i) reference.Next();
    const std::uint8_t fifth = reference.Next();
    const std::uint8_t sixth = reference.Next();
    RandomGenerator random;
    EXPECT_EQ(Hex(TransformRange(input, s, random)), "00 05 08 FF DC 33 " + Hex({fifth}));
    // The next corruption goes on where this one stopped.
    s.Last = 0;
    EXPECT_EQ(TransformRange(input, s, random), std::vector<std::uint8_t>{sixth});
}

TEST(TransformRangeTest, UnrestoredCorruptionsDoNotAccumulate) {
    const auto opened = Bytes("10 11 12 13 14 15 16 17");
    auto disk = opened;
    auto corrupt = [&](std::int32_t first, std::int32_t last) {
        CorruptionSettings s = Contiguous(last, ReplaceRule::Increase);
        s.First = first;
        s.Step = 2;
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
    switch (rule) {
        case ReplaceRule::Increase:
            return static_cast<std::uint8_t>(low <= c && c < high ? std::min(c + amount, high) : c);
        case ReplaceRule::Decrease:
            return static_cast<std::uint8_t>(low < c && c <= high ? std::max(c - amount, low) : c);
        case ReplaceRule::Constant:
            return static_cast<std::uint8_t>(low <= c && c <= high ? constant : c);
        default:
            return 0;
    }
}

TEST(TransformRangeTest, WholeRangesMatchTheByteRules) {
    // Every byte value, several times over, so the wide loops and their tails
    // both meet each value.
    std::vector<std::uint8_t> opened(256 * 7 + 13);
    for (std::size_t i = 0; i < opened.size(); ++i) opened[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
    const struct {
        int low, high, amount;
    } filters[] = {{0x10, 0xEF, 1}, {0, 255, 200}, {0x40, 0x41, 255}, {0x80, 0x80, 3}, {0, 0, 0}};
    for (ReplaceRule rule : {ReplaceRule::Increase, ReplaceRule::Decrease, ReplaceRule::Constant})
        for (const auto& f : filters)
            for (std::int32_t step : {0, 1, 3, 256}) {
                CorruptionSettings s = Contiguous(static_cast<std::int32_t>(opened.size()) - 2, rule);
                s.First = 1;
                s.Step = step;
                s.ValueLow = static_cast<std::uint8_t>(f.low);
                s.ValueHigh = static_cast<std::uint8_t>(f.high);
                s.Amount = static_cast<std::uint8_t>(f.amount);
                s.ConstantValue = 0x5A;
                RandomGenerator random;
                const auto got = TransformRange(opened, s, random);
                ASSERT_EQ(got.size(), opened.size() - 2);
                for (std::size_t k = 0; k < got.size(); ++k) {
                    const int c = opened[k + 1];
                    const bool candidate = step == 0 || k % static_cast<std::size_t>(step) == 0;
                    const auto want = candidate ? ReferenceByte(rule, c, f.low, f.high, f.amount, 0x5A) : c;
                    ASSERT_EQ(got[k], want) << "rule " << static_cast<int>(rule) << " filter " << f.low
                                            << ".." << f.high << " step " << step << " offset " << k;
                }
            }
}

TEST(TransformRangeTest, LongSequencesFollowTheRunningValue) {
    const std::pair<int, int> ends[] = {{0, 255}, {2, 5}, {5, 2}, {7, 7}, {3, 200}, {255, 0}};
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
            int running = end;
            for (std::int32_t k = 0; k < length; ++k) {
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
    for (auto [first, last] : {std::pair{0, 3}, std::pair{-1, 1}, std::pair{2, 1}}) {
        CorruptionSettings s = Contiguous(last, ReplaceRule::Constant);
        s.First = first;
        EXPECT_THROW(TransformRange(opened, s, random), std::out_of_range) << first << ".." << last;
    }
}

}  // namespace
