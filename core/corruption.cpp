// lib
#include "core/corruption.h"
// Std
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#if defined(TARVIS_X86)
#include <immintrin.h>
#endif

namespace tarvis {
namespace {

// Each rule is a branch-free function of one byte, so the contiguous loops
// below vectorise; the strided loops reuse the same functions.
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

// Contiguous rules read the opened bytes and write the new buffer in one
// pass. Small intervals take one pass too, with a mask of the candidate
// offsets: a copy followed by a change of every N-th byte costs several times
// more for them, since the change goes byte by byte. Larger intervals change so few
// bytes that the copy is most of their cost, so they keep it.
constexpr std::size_t kMaskBlock = 4096;
constexpr std::size_t kMaskedIntervalMax = 64;

// 0xFF at the candidate offsets of a block. A block holds whole intervals, so one
// mask fits every block; returns the block length.
using CandidateMask = std::array<std::uint8_t, kMaskBlock>;
std::size_t MarkCandidates(CandidateMask& candidate, std::size_t stride) {
    const std::size_t period = kMaskBlock / stride * stride;
    candidate.fill(0);
    for (std::size_t j = 0; j < period; j += stride) candidate[j] = 0xFF;
    return period;
}

template <typename Op>
void Apply(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, std::size_t n,
           std::int32_t interval, Op op) {
    // An interval of 1 names the same candidates as no interval at all.
    if (interval <= 1) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = op(src[i]);
        return;
    }
    const auto stride = static_cast<std::size_t>(interval);
    if (stride <= kMaskedIntervalMax) {
        CandidateMask candidate;
        const std::size_t period = MarkCandidates(candidate, stride);
        for (std::size_t b = 0; b < n; b += period) {
            const std::size_t count = std::min(period, n - b);
            const std::uint8_t* const from = src + b;
            std::uint8_t* const to = dst + b;
            for (std::size_t j = 0; j < count; ++j) {
                const std::uint8_t c = from[j];
                to[j] = static_cast<std::uint8_t>((op(c) & candidate[j]) | (c & ~candidate[j]));
            }
        }
        return;
    }
    std::memcpy(dst, src, n);
    for (std::size_t i = 0; i < n; i += stride) dst[i] = op(dst[i]);
}

std::size_t SequencePeriod(std::uint8_t start, std::uint8_t end) {
    return static_cast<std::size_t>(start <= end ? end - start : start - end) + 1;
}

// S, S±1, ..., E repeated over the whole range, phase places into the period
// on. One period is built byte by byte; the rest is block copies of it.
void FillSequence(std::uint8_t* bytes, std::size_t n, std::uint8_t start, std::uint8_t end,
                  std::size_t phase = 0) {
    const bool rising = start <= end;
    const std::size_t period = SequencePeriod(start, end);
    const std::size_t head = std::min(n, period);
    for (std::size_t i = 0; i < head; ++i) {
        const std::size_t k = (phase + i) % period;
        bytes[i] = static_cast<std::uint8_t>(rising ? start + k : start - k);
    }
    // Grow the pattern to a cache-sized block of whole periods, then repeat it.
    constexpr std::size_t kBlock = std::size_t{64} * 1024;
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

// state -> state * mul + add advances the generator by a number of draws.
struct Jump {
    std::uint32_t mul = 1;
    std::uint32_t add = 0;
};

constexpr Jump JumpOf(std::size_t draws) {
    Jump jump;
    for (std::size_t i = 0; i < draws; ++i) {
        jump.mul *= RandomGenerator::kMultiplier;
        jump.add = jump.add * RandomGenerator::kMultiplier + 1u;
    }
    return jump;
}

// Lane j holds draw j of a group of kLanes draws; one jump of kLanes draws in
// every lane gives the next group. The lanes do not wait for each other, so
// they run as vectors, and there are enough of them to hide the latency of
// the multiply.
constexpr std::size_t kLanes = 32;
constexpr Jump kLaneJump = JumpOf(kLanes);

// Writes groups * kLanes draws after state and returns the state after the
// last of them. groups is at least 1.
[[gnu::always_inline]] inline std::uint32_t DrawLanes(std::uint32_t state, std::uint8_t* out,
                                                      std::size_t groups) {
    std::uint32_t lane[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
        state = state * RandomGenerator::kMultiplier + 1u;
        lane[j] = state;
    }
    for (std::size_t g = 0;; ++g, out += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) out[j] = static_cast<std::uint8_t>(lane[j] >> 24);
        if (g + 1 == groups) break;
        for (std::size_t j = 0; j < kLanes; ++j) lane[j] = lane[j] * kLaneJump.mul + kLaneJump.add;
    }
    return lane[kLanes - 1];
}

std::uint32_t DrawLanesPortable(std::uint32_t state, std::uint8_t* out, std::size_t groups) {
    return DrawLanes(state, out, groups);
}

#if defined(TARVIS_X86)
__attribute__((target("avx2"))) std::uint32_t DrawLanesAvx2(std::uint32_t state, std::uint8_t* out,
                                                            std::size_t groups) {
    return DrawLanes(state, out, groups);
}
#endif

// A byte in low .. high, tested as one unsigned comparison.
inline bool InFilter(std::uint8_t c, std::uint8_t low, std::uint8_t span) {
    return static_cast<std::uint8_t>(c - low) <= span;
}

// The random rule hands out its draws in blocks: count the bytes of a block
// that change, draw that many at once, then give them to those bytes in
// order. The buffer has room past a full block for the 8-byte loads of the
// vector code.
constexpr std::size_t kDrawBlock = kMaskBlock;
using DrawBuffer = std::array<std::uint8_t, kDrawBlock + 8>;

// How many of n contiguous bytes are candidates in the filter. The counts go
// in byte lanes for up to 255 bytes at a time, so the loop stays in narrow
// vectors.
[[gnu::always_inline]] inline std::size_t CountChanging(const std::uint8_t* p, const std::uint8_t* candidate,
                                                        std::size_t n, std::uint8_t low, std::uint8_t span) {
    constexpr std::size_t kChunk = 240;
    std::size_t count = 0;
    for (std::size_t b = 0; b < n; b += kChunk) {
        const std::size_t end = std::min(kChunk, n - b);
        std::uint8_t part = 0;
        for (std::size_t j = b; j < b + end; ++j)
            part = static_cast<std::uint8_t>(part + (InFilter(p[j], low, span) & candidate[j]));
        count += part;
    }
    return count;
}

std::size_t CountChangingPortable(const std::uint8_t* p, const std::uint8_t* candidate, std::size_t n,
                                  std::uint8_t low, std::uint8_t span) {
    return CountChanging(p, candidate, n, low, span);
}

#if defined(TARVIS_X86)
__attribute__((target("avx2"))) std::size_t CountChangingAvx2(const std::uint8_t* p,
                                                              const std::uint8_t* candidate, std::size_t n,
                                                              std::uint8_t low, std::uint8_t span) {
    return CountChanging(p, candidate, n, low, span);
}

// For each 8-bit mask of changing bytes, the index of the draw each set bit
// takes: the number of set bits below it.
constexpr std::array<std::uint64_t, 256> MakeRanks() {
    std::array<std::uint64_t, 256> ranks{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned rank = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (mask & (1u << bit)) ranks[mask] |= std::uint64_t{rank++} << (8 * bit);
    }
    return ranks;
}
constexpr std::array<std::uint64_t, 256> kRanks = MakeRanks();

inline long long Load8(const std::uint8_t* p) {
    long long v;
    std::memcpy(&v, p, 8);
    return v;
}

// Whole 32-byte pieces of a block: each quarter of 8 bytes takes its draws
// with one shuffle from 8 loaded at its first draw. Returns the bytes done;
// draw moves past the draws they took.
__attribute__((target("avx2,popcnt"))) std::size_t ReplaceAvx2(const std::uint8_t* src, std::uint8_t* dst,
                                                               const std::uint8_t* candidate, std::size_t n,
                                                               const std::uint8_t* draws, std::size_t& draw,
                                                               std::uint8_t low, std::uint8_t span) {
    const __m256i lowV = _mm256_set1_epi8(static_cast<char>(low));
    const __m256i spanV = _mm256_set1_epi8(static_cast<char>(span));
    // The second quarter of each 128-bit lane finds its draws in bytes 8 .. 15.
    const __m256i upper = _mm256_set_epi64x(0x0808080808080808LL, 0, 0x0808080808080808LL, 0);
    std::size_t k = draw;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i shifted = _mm256_sub_epi8(v, lowV);
        const __m256i changes =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(shifted, spanV), shifted),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(candidate + i)));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(changes));
        const std::uint32_t m0 = mask & 0xFF, m1 = (mask >> 8) & 0xFF, m2 = (mask >> 16) & 0xFF,
                            m3 = mask >> 24;
        const std::size_t k1 = k + static_cast<std::size_t>(_mm_popcnt_u32(m0));
        const std::size_t k2 = k1 + static_cast<std::size_t>(_mm_popcnt_u32(m1));
        const std::size_t k3 = k2 + static_cast<std::size_t>(_mm_popcnt_u32(m2));
        const __m256i taken =
            _mm256_set_epi64x(Load8(draws + k3), Load8(draws + k2), Load8(draws + k1), Load8(draws + k));
        const __m256i index = _mm256_or_si256(
            _mm256_set_epi64x(static_cast<long long>(kRanks[m3]), static_cast<long long>(kRanks[m2]),
                              static_cast<long long>(kRanks[m1]), static_cast<long long>(kRanks[m0])),
            upper);
        const __m256i spread = _mm256_shuffle_epi8(taken, index);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(v, spread, changes));
        k = k3 + static_cast<std::size_t>(_mm_popcnt_u32(m3));
    }
    draw = k;
    return i;
}
#endif

// One contiguous block: src to dst, the candidates in the filter replaced by
// the next draws in order.
void ReplaceMaskedBlock(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst,
                        const CandidateMask& candidate, std::size_t n, std::uint8_t low, std::uint8_t span,
                        RandomGenerator& random, DrawBuffer& draws, bool avx2) {
    std::size_t j = 0;
    std::size_t k = 0;
#if defined(TARVIS_X86)
    if (avx2) {
        random.Fill(
            std::span<std::uint8_t>(draws.data(), CountChangingAvx2(src, candidate.data(), n, low, span)),
            SimdLevel::Avx2);
        j = ReplaceAvx2(src, dst, candidate.data(), n, draws.data(), k, low, span);
    } else
#endif
    {
        random.Fill(
            std::span<std::uint8_t>(draws.data(), CountChangingPortable(src, candidate.data(), n, low, span)),
            SimdLevel::Portable);
    }
    for (; j < n; ++j) {
        const std::uint8_t c = src[j];
        const bool changes = (candidate[j] & InFilter(c, low, span)) != 0;
        // A select by mask: a branch on random bytes would be mispredicted.
        const auto keep = static_cast<std::uint8_t>(changes - 1);
        dst[j] = static_cast<std::uint8_t>((c & keep) | (draws[k] & ~keep));
        k += changes;
    }
}

// One block of a large interval, in place: every stride-th byte of p.
void ReplaceStridedBlock(std::uint8_t* p, std::size_t candidates, std::size_t stride, std::uint8_t low,
                         std::uint8_t span, RandomGenerator& random, DrawBuffer& draws, SimdLevel level) {
    std::size_t count = 0;
    for (std::size_t j = 0; j < candidates; ++j) count += InFilter(p[j * stride], low, span);
    random.Fill(std::span<std::uint8_t>(draws.data(), count), level);
    std::size_t k = 0;
    for (std::size_t j = 0; j < candidates; ++j) {
        const std::uint8_t c = p[j * stride];
        const bool changes = InFilter(c, low, span);
        const auto keep = static_cast<std::uint8_t>(changes - 1);
        p[j * stride] = static_cast<std::uint8_t>((c & keep) | (draws[k] & ~keep));
        k += changes;
    }
}

void ReplaceWithDraws(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t interval,
                      std::uint8_t low, std::uint8_t high, RandomGenerator& random, SimdLevel level) {
    // An upside-down filter admits no byte, so nothing is drawn.
    if (high < low) {
        std::memcpy(dst, src, n);
        return;
    }
    level = RunLevel(level);
    const auto span = static_cast<std::uint8_t>(high - low);
    const std::size_t stride = interval <= 1 ? 1 : static_cast<std::size_t>(interval);
    DrawBuffer draws{};
    // Every byte and small intervals: contiguous blocks under the mask of the
    // candidates, as for the arithmetic rules. Larger intervals: a copy, then the
    // candidates in place.
    if (stride <= kMaskedIntervalMax) {
        CandidateMask candidate;
        const std::size_t period = MarkCandidates(candidate, stride);
        for (std::size_t b = 0; b < n; b += period)
            ReplaceMaskedBlock(src + b, dst + b, candidate, std::min(period, n - b), low, span, random, draws,
                               level == SimdLevel::Avx2);
        return;
    }
    std::memcpy(dst, src, n);
    const std::size_t candidates = (n - 1) / stride + 1;
    for (std::size_t c = 0; c < candidates; c += kDrawBlock)
        ReplaceStridedBlock(dst + c * stride, std::min(kDrawBlock, candidates - c), stride, low, span, random,
                            draws, level);
}

}  // namespace

void RandomGenerator::Fill(std::span<std::uint8_t> out, SimdLevel level) {
    const std::size_t groups = out.size() / kLanes;
    if (groups > 0) {
#if defined(TARVIS_X86)
        state_ = RunLevel(level) == SimdLevel::Avx2 ? DrawLanesAvx2(state_, out.data(), groups)
                                                    : DrawLanesPortable(state_, out.data(), groups);
#else
        (void)level;
        state_ = DrawLanesPortable(state_, out.data(), groups);
#endif
    }
    for (std::size_t i = groups * kLanes; i < out.size(); ++i) out[i] = Next();
}

std::optional<std::string> ValidateSettings(const CorruptionSettings& s) {
    if (s.First > s.Last) return "Границы изменяемого участка выставлены некорректно. Пожалуйста, поправьте.";
    if (s.Filter == ValueFilter::Range && s.ValueHigh < s.ValueLow)
        return "Диапазон обрабатываемых значений байт выставлен некорректно. Пожалуйста, поправьте.";
    if (s.ValueLow == s.ValueHigh && (s.Rule == ReplaceRule::Increase || s.Rule == ReplaceRule::Decrease))
        return "Вследствие особенностей, действующих в данном коррупторе при операциях увеличения/уменьшение "
               "значений байт, данная комбинация переключателей содержимое файла никак не изменит. "
               "Рекомендую использовать замену на константу.";
    if (s.Rule == ReplaceRule::Sequence && s.Interval != 0)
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

namespace {

void TransformInto(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const CorruptionSettings& s,
                   RandomGenerator& random, SimdLevel level, std::size_t sequencePhase = 0) {
    const std::uint8_t low = s.ValueLow;
    const std::uint8_t high = s.ValueHigh;
    switch (s.Rule) {
        case ReplaceRule::Increase:
            Apply(src, dst, n, s.Interval, IncreaseOp{low, high, s.Amount});
            break;
        case ReplaceRule::Decrease:
            Apply(src, dst, n, s.Interval, DecreaseOp{low, high, s.Amount});
            break;
        case ReplaceRule::Constant:
            Apply(src, dst, n, s.Interval, ConstantOp{low, high, s.ConstantValue});
            break;
        case ReplaceRule::Sequence:
            FillSequence(dst, n, s.SequenceStart, s.SequenceEnd, sequencePhase);
            break;
        case ReplaceRule::Random:
            ReplaceWithDraws(src, dst, n, s.Interval, low, high, random, level);
            break;
    }
}

}  // namespace

ByteArray TransformRange(std::span<const std::uint8_t> originalBytes, const CorruptionSettings& s,
                         RandomGenerator& random, SimdLevel level) {
    if (s.First < 0 || s.First > s.Last || static_cast<std::size_t>(s.Last) >= originalBytes.size())
        throw std::out_of_range("TransformRange: range outside the study file");
    const auto range = originalBytes.subspan(static_cast<std::size_t>(s.First),
                                             static_cast<std::size_t>(s.Last - s.First) + 1);
    // Every byte of the result is written below, so it starts unfilled.
    ByteArray bytes(range.size());
    TransformInto(range.data(), bytes.data(), bytes.size(), s, random, level);
    return bytes;
}

void TransformStretch(std::span<const std::uint8_t> opened, std::int64_t at, std::int64_t origin,
                      const CorruptionSettings& rule, RandomGenerator& random, std::span<std::uint8_t> out) {
    if (at < origin || out.size() != opened.size())
        throw std::out_of_range("TransformStretch: stretch outside its cycle's range");
    const auto into = static_cast<std::uint64_t>(at - origin);
    const std::size_t n = opened.size();
    if (rule.Rule == ReplaceRule::Sequence) {
        const std::size_t phase = into % SequencePeriod(rule.SequenceStart, rule.SequenceEnd);
        TransformInto(opened.data(), out.data(), n, rule, random, SimdLevel::Auto, phase);
        return;
    }
    // The bytes before the stretch's first candidate are no candidates.
    std::size_t skip = 0;
    if (rule.Interval > 1) {
        const auto interval = static_cast<std::uint64_t>(rule.Interval);
        skip = static_cast<std::size_t>(std::min<std::uint64_t>((interval - into % interval) % interval, n));
    }
    std::memcpy(out.data(), opened.data(), skip);
    if (skip < n)
        TransformInto(opened.data() + skip, out.data() + skip, n - skip, rule, random, SimdLevel::Auto);
}

}  // namespace tarvis
