#pragma once
// lib
#include "core/page_buffer.h"
#include "core/simd_level.h"
// Std
#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvis {

enum class ReplaceRule { Increase, Decrease, Constant, Sequence, Random };

// Which radio button produced ValueLow .. ValueHigh.
enum class ValueFilter { Range /*rb21*/, All /*rb22*/, Single /*rb23*/ };

struct CorruptionSettings {
    std::int32_t First = 0;
    std::int32_t Last = 0;
    std::int32_t Interval = 0;  // 0: every byte; N: offsets 0, N, 2N, ... of the range
    ValueFilter Filter = ValueFilter::Range;
    std::uint8_t ValueLow = 0;
    std::uint8_t ValueHigh = 255;
    ReplaceRule Rule = ReplaceRule::Random;
    std::uint8_t Amount = 0;
    std::uint8_t ConstantValue = 0;
    std::uint8_t SequenceStart = 0;
    std::uint8_t SequenceEnd = 255;
};

// The main window's settings as it starts: every fourth byte of the range
// whose value lies in 10h..EFh, increased by 1. The one place they are set:
// the session's cycle settings start from them.
constexpr CorruptionSettings StartCorruptionSettings() {
    return {.Interval = 4,
            .Filter = ValueFilter::Range,
            .ValueLow = 0x10,
            .ValueHigh = 0xEF,
            .Rule = ReplaceRule::Increase,
            .Amount = 1};
}

// The first failing check's warning text, or nothing when the settings can run.
std::optional<std::string> ValidateSettings(const CorruptionSettings& settings);

// The corruptor's own linear congruential generator: the same bytes on every
// run, whatever the machine.
class RandomGenerator {
public:
    RandomGenerator() = default;
    // Goes on from a state an earlier generator reached.
    explicit RandomGenerator(std::uint32_t state) : state_(state) {}

    static constexpr std::uint32_t kMultiplier = 134775813u;

    std::uint8_t Next() {
        state_ = state_ * kMultiplier + 1u;
        return static_cast<std::uint8_t>(state_ >> 24);
    }
    // The next out.size() draws in order, exactly as that many calls of Next()
    // would give them, computed in several lanes at once.
    void Fill(std::span<std::uint8_t> out, SimdLevel level = SimdLevel::Auto);
    std::uint32_t State() const { return state_; }

private:
    std::uint32_t state_ = 0;
};

// The one generator of the run; never reseeded.
RandomGenerator& ProcessRandom();

// The new content of originalBytes[First .. Last]: a copy of the opened bytes
// with the rule applied. Draws from random only for ReplaceRule::Random, in
// the order of the changed bytes. level picks the vector code, as in Fill.
// Throws std::out_of_range when the range does not lie inside originalBytes.
ByteArray TransformRange(std::span<const std::uint8_t> originalBytes, const CorruptionSettings& settings,
                         RandomGenerator& random, SimdLevel level = SimdLevel::Auto);

// The same rule's bytes for a stretch of a cycle's range, so that a journal
// can compute them again instead of keeping them: opened holds the opened
// bytes at file offsets at .. at + n - 1 of a cycle whose range began at
// origin, random the state the cycle's generator had at at; out gets the n
// bytes TransformRange gave there, and random moves past their draws.
// Successive stretches with one generator give the whole range.
void TransformStretch(std::span<const std::uint8_t> opened, std::int64_t at, std::int64_t origin,
                      const CorruptionSettings& rule, RandomGenerator& random, std::span<std::uint8_t> out);

}  // namespace tarvis
