// lib
#include "core/corruption.h"
// Std
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tarvis {
namespace {

// Each rule is a branch-free function of one byte, so the contiguous loops
// below vectorise; the stepped loops reuse the same functions.
struct IncreaseOp {
    std::uint8_t low, high, amount;
    std::uint8_t operator()(std::uint8_t c) const {
        // c + amount, capped at high, without leaving the byte's width.
        const std::uint8_t room = static_cast<std::uint8_t>(high - c);
        const std::uint8_t raised = amount >= room ? high : static_cast<std::uint8_t>(c + amount);
        return ((c >= low) & (c < high)) ? raised : c;
    }
};

struct DecreaseOp {
    std::uint8_t low, high, amount;
    std::uint8_t operator()(std::uint8_t c) const {
        const std::uint8_t room = static_cast<std::uint8_t>(c - low);
        const std::uint8_t lowered = amount >= room ? low : static_cast<std::uint8_t>(c - amount);
        return ((c > low) & (c <= high)) ? lowered : c;
    }
};

struct ConstantOp {
    std::uint8_t low, high, value;
    std::uint8_t operator()(std::uint8_t c) const { return ((c >= low) & (c <= high)) ? value : c; }
};

template <typename Op>
void ApplyEvery(std::uint8_t* bytes, std::size_t n, Op op) {
    for (std::size_t i = 0; i < n; ++i) bytes[i] = op(bytes[i]);
}

template <typename Op>
void ApplyStepped(std::uint8_t* bytes, std::size_t n, std::size_t step, Op op) {
    for (std::size_t i = 0; i < n; i += step) bytes[i] = op(bytes[i]);
}

template <typename Op>
void Apply(std::uint8_t* bytes, std::size_t n, std::int32_t step, Op op) {
    // A step of 1 names the same candidates as no step at all.
    if (step <= 1)
        ApplyEvery(bytes, n, op);
    else
        ApplyStepped(bytes, n, static_cast<std::size_t>(step), op);
}

// S, S±1, ..., E repeated over the whole range. One period is built byte by
// byte; the rest is block copies of it.
void FillSequence(std::uint8_t* bytes, std::size_t n, std::uint8_t start, std::uint8_t end) {
    const bool rising = start <= end;
    const std::size_t period = static_cast<std::size_t>(rising ? end - start : start - end) + 1;
    const std::size_t head = std::min(n, period);
    for (std::size_t i = 0; i < head; ++i)
        bytes[i] = static_cast<std::uint8_t>(rising ? start + i : start - i);
    // Grow the pattern to a cache-sized block of whole periods, then repeat it.
    constexpr std::size_t kBlock = 64 * 1024;
    std::size_t filled = head;
    while (filled < n && filled < kBlock) {
        const std::size_t count = std::min(filled, n - filled);
        std::memcpy(bytes + filled, bytes, count);
        filled += count;
    }
    const std::size_t block = filled - filled % period;
    while (filled < n) {
        const std::size_t count = std::min(block, n - filled);
        std::memcpy(bytes + filled, bytes, count);
        filled += count;
    }
}

}  // namespace

std::optional<std::string> ValidateSettings(const CorruptionSettings& s) {
    if (s.First > s.Last) return "Границы изменяемого участка выставлены некорректно. Пожалуйста, поправьте.";
    if (s.Filter == ValueFilter::Range && s.ValueHigh < s.ValueLow)
        return "Диапазон обрабатываемых значений байт выставлен некорректно. Пожалуйста, поправьте.";
    if (s.ValueLow == s.ValueHigh && (s.Rule == ReplaceRule::Increase || s.Rule == ReplaceRule::Decrease))
        return "Вследствие особенностей, действующих в данном коррупторе при операциях увеличения/уменьшение "
               "значений байт, данная комбинация переключателей содержимое файла никак не изменит. "
               "Рекомендую использовать замену на константу.";
    if (s.Rule == ReplaceRule::Sequence && s.Step != 0)
        return "Если установлен флажок напротив пункта 'Работать только с каждым xx-ым байтом', замена на "
               "последовательность становится невозможной.";
    if (s.Rule == ReplaceRule::Sequence && (s.ValueLow != 0 || s.ValueHigh != 255))
        return "Замена на последовательность возможна, только если обработке подлежат байты любых значений "
               "(т.е. от $0 до $FF)";
    return std::nullopt;
}

RandomGenerator& ProcessRandom() {
    static RandomGenerator generator;
    return generator;
}

std::vector<std::uint8_t> TransformRange(std::span<const std::uint8_t> originalBytes,
                                         const CorruptionSettings& s, RandomGenerator& random) {
    if (s.First < 0 || s.First > s.Last || static_cast<std::size_t>(s.Last) >= originalBytes.size())
        throw std::out_of_range("TransformRange: range outside the study file");
    const auto range = originalBytes.subspan(static_cast<std::size_t>(s.First),
                                             static_cast<std::size_t>(s.Last - s.First) + 1);
    std::vector<std::uint8_t> bytes(range.begin(), range.end());
    std::uint8_t* const p = bytes.data();
    const std::size_t n = bytes.size();
    const std::uint8_t low = s.ValueLow;
    const std::uint8_t high = s.ValueHigh;
    switch (s.Rule) {
        case ReplaceRule::Increase:
            Apply(p, n, s.Step, IncreaseOp{low, high, s.Amount});
            break;
        case ReplaceRule::Decrease:
            Apply(p, n, s.Step, DecreaseOp{low, high, s.Amount});
            break;
        case ReplaceRule::Constant:
            Apply(p, n, s.Step, ConstantOp{low, high, s.ConstantValue});
            break;
        case ReplaceRule::Sequence:
            FillSequence(p, n, s.SequenceStart, s.SequenceEnd);
            break;
        case ReplaceRule::Random: {
            // A draw only for a byte that is changed, so this loop stays scalar.
            const std::size_t step = s.Step <= 1 ? 1 : static_cast<std::size_t>(s.Step);
            for (std::size_t i = 0; i < n; i += step)
                if (p[i] >= low && p[i] <= high) p[i] = random.Next();
            break;
        }
    }
    return bytes;
}

}  // namespace tarvis
