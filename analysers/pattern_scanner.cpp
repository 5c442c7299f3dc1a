// lib
#include "analysers/pattern_scanner.h"
#include "core/number_text.h"
#include "core/page_buffer.h"

// Std
#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#if defined(TARVIS_X86)
#include <immintrin.h>
#endif

namespace tarvis {

namespace {

// The four passes in merge order: equal, alternating, rising, falling.
enum Pass { Equal = 0, Alternating = 1, Rising = 2, Falling = 3, PassCount = 4 };
constexpr std::uint8_t PassKind[PassCount] = {1, 2, 3, 3};
// How far back the test looks, which is also where a run opens relative to the first k that passes.
constexpr int PassBack[PassCount] = {1, 2, 1, 1};

using RunLists = std::array<TArrayTotal, PassCount>;

TArrayTotal MergeRuns(const RunLists& lists) {
    TArrayTotal merged;
    std::size_t total = 0;
    for (const TArrayTotal& list : lists) total += list.size();
    merged.reserve(total);
    std::array<std::size_t, PassCount> head{};
    for (std::size_t taken = 0; taken < total; ++taken) {
        int best = 0;
        std::int32_t bestStart = std::numeric_limits<std::int32_t>::max();
        for (int p = 0; p < PassCount; ++p) {
            const std::int32_t start = head[p] < lists[p].size() ? lists[p][head[p]].Start
                                                                 : std::numeric_limits<std::int32_t>::max();
            if (start < bestStart) {
                bestStart = start;
                best = p;
            }
        }
        merged.push_back(lists[best][head[best]++]);
    }
    return merged;
}

// ---- reference: the four passes as plain loops ----

template <class Test>
void ReferencePass(std::int64_t n, int back, std::uint8_t kind, Test test, TArrayTotal& runs,
                   std::int32_t& longest) {
    bool open = false;
    std::int64_t start = 0;
    std::int64_t length = 0;
    auto close = [&] {
        if (length >= MinimumRunLength)
            runs.push_back(
                {static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + length - 1), kind});
        if (length > longest) longest = static_cast<std::int32_t>(length);
        open = false;
    };
    for (std::int64_t k = back; k < n; ++k) {
        if (test(k)) {
            if (open) {
                ++length;
            } else {
                open = true;
                start = k - back;
                length = back + 1;
            }
        } else if (open) {
            close();
        }
    }
    if (open) close();
}

// ---- fast scan: relation bits per byte, 64 to a word ----
//
// Bit i of a pass's word for the block at base says whether the pass's test
// holds at k = base + i. A run of the pass is a maximal stretch of set bits;
// its byte length is the number of bits plus the look-back. Most blocks hold
// only stretches too short to be recorded or to beat the longest so far, and
// a few shifts and ANDs on the OR of all four words tell those apart without
// walking any bits; fills are carried over whole words.

using Shifts = std::array<std::uint8_t, 4>;

// After x &= x >> s for each s, bit i is set iff bits i .. i+m-1 all were.
Shifts ShiftsFor(int m) {
    const int l1 = std::min(2, m), l2 = std::min(4, m), l3 = std::min(8, m);
    return {static_cast<std::uint8_t>(l1 - 1), static_cast<std::uint8_t>(l2 - l1),
            static_cast<std::uint8_t>(l3 - l2), static_cast<std::uint8_t>(m - l3)};
}

inline std::uint64_t Stretches(std::uint64_t x, const Shifts& s) {
    x &= x >> s[0];
    x &= x >> s[1];
    x &= x >> s[2];
    x &= x >> s[3];
    return x;
}

// Relation bits of up to 64 bytes from base, bytes at or past n giving zeros.
void ScalarMasks(const std::uint8_t* b, std::int64_t n, std::int64_t base, std::uint64_t* w) {
    w[0] = w[1] = w[2] = w[3] = 0;
    for (int i = 0; i < 64 && base + i < n; ++i) {
        const std::int64_t k = base + i;
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (k >= 1) {
            const int cur = b[k], prev = b[k - 1];
            if (cur == prev) w[Equal] |= bit;
            if (cur == prev + 1) w[Rising] |= bit;
            if (cur == prev - 1) w[Falling] |= bit;
            if (k >= 2 && cur == b[k - 2] && cur != prev) w[Alternating] |= bit;
        }
    }
}

#if defined(TARVIS_X86)
// Saturating subtraction gives exactly 1 only where the bytes differ by +1 without wrapping.
struct Relations16 {
    __m128i equal, alternating, rising, falling;
};

inline Relations16 Relate16(const std::uint8_t* p) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 2));
    const __m128i eq = _mm_cmpeq_epi8(v0, v1);
    return {eq, _mm_andnot_si128(eq, _mm_cmpeq_epi8(v0, v2)), _mm_cmpeq_epi8(_mm_subs_epu8(v0, v1), one),
            _mm_cmpeq_epi8(_mm_subs_epu8(v1, v0), one)};
}

inline std::uint64_t Bits16(__m128i v, int quarter) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << (16 * quarter);
}

#endif

struct PassState {
    bool active = false;  // a stretch of set bits reaches the end of the previous word
    std::int64_t startK = 0;
    std::int64_t bits = 0;
};

// Once every kind has a run of 16 bytes or more, no shorter run can change
// the longest lengths, so only stretches long enough to be recorded matter.
// This walk finds them with masks alone and visits recorded runs only, in the
// order they end, which is their start order: recorded runs share at most two
// bytes, so no two of them end at the same byte.
struct LongWalk {
    std::array<std::uint64_t, PassCount> carry{};      // bit 63 of the previous word
    std::array<std::int64_t, PassCount> carryBits{};   // length of the stretch reaching it
    std::array<std::int64_t, PassCount> carryStart{};  // k of that stretch's first bit
    std::int64_t best[PassCount] = {};                 // longest run of each pass

    [[gnu::always_inline]] inline void Block(const std::uint64_t* w, std::int64_t base, TArrayTotal& out) {
        std::uint64_t closing[PassCount], starts[PassCount];
        std::uint64_t all = 0;
        for (int p = 0; p < PassCount; ++p) {
            const std::uint64_t x = w[p];
            const std::uint64_t before = x << 1 | carry[p];
            starts[p] = x & ~before;
            const std::uint64_t ends = ~x & before;  // first clear bit after a stretch
            // Closings whose stretch holds the bits needed for 16 bytes.
            const int m = MinimumRunLength - PassBack[p];
            std::uint64_t y = x;
            y &= y >> 1;
            y &= y >> 2;
            y &= y >> 4;
            y &= y >> (m - 8);
            // A stretch carried in closes at the first closing of the word.
            const std::uint64_t carriedLong =
                carry[p] & std::uint64_t{carryBits[p] + std::countr_zero(ends) >= m};
            const std::uint64_t first = ends & (0 - ends) & (0 - carriedLong);
            closing[p] = ends & (y << m | first);
            all |= closing[p];
        }
        for (; all != 0; all &= all - 1) {
            const int j = std::countr_zero(all);
            const std::uint64_t bit = all & (0 - all);
            // At most one pass closes at j; Falling = Alternating | Rising.
            const int p = static_cast<int>(((closing[Alternating] | closing[Falling]) >> j & 1) |
                                           ((closing[Rising] | closing[Falling]) >> j & 1) << 1);
            const std::uint64_t below = starts[p] & (bit - 1);
            const std::int64_t startK = below != 0 ? base + 63 - std::countl_zero(below) : carryStart[p];
            const std::int64_t start = startK - (p == Alternating ? 2 : 1);
            const std::int64_t last = base + j - 1;
            out.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(last), PassKind[p]});
            best[p] = std::max(best[p], last - start + 1);
        }
        for (int p = 0; p < PassCount; ++p) {
            const std::uint64_t x = w[p];
            const std::int64_t top = std::countl_zero(starts[p]);
            carryStart[p] = top < 64 ? base + 63 - top : carryStart[p];
            const std::int64_t ones = std::countl_zero(~x);
            carryBits[p] = (ones == 64 ? carryBits[p] : 0) + ones;
            carry[p] = x >> 63;
        }
    }
};

struct FastScan {
    const std::uint8_t* b;
    std::int64_t n;
    TArrayTotal& out;
    std::array<PassState, PassCount> pass;
    std::array<std::int32_t, 3> longest{1, 1, 1};
    std::array<Shifts, PassCount> shifts{};
    Shifts anyShifts{};
    bool anyActive = false;
    bool onlyEqualActive = false;
    bool longestChanged = false;
    bool saturated = false;  // every kind has a run of 16 bytes or more: the long walk may take over

    FastScan(const std::uint8_t* bytes, std::int64_t length, TArrayTotal& runs)
        : b(bytes), n(length), out(runs) {
        UpdateThresholds();
    }

    std::int32_t& Longest(int p) { return longest[PassKind[p] - 1]; }

    // Stretches of fewer bits than this can change nothing: they are shorter
    // than 16 bytes and no longer than the longest run of their kind so far.
    int ThresholdBits(int p) {
        const int cap = MinimumRunLength - PassBack[p];
        const std::int64_t beats = static_cast<std::int64_t>(Longest(p)) + 1 - PassBack[p];
        return static_cast<int>(std::clamp<std::int64_t>(beats, 1, cap));
    }

    void UpdateThresholds() {
        int least = MinimumRunLength;
        for (int p = 0; p < PassCount; ++p) {
            const int m = ThresholdBits(p);
            shifts[p] = ShiftsFor(m);
            least = std::min(least, m);
        }
        anyShifts = ShiftsFor(least);
        saturated = std::min({longest[0], longest[1], longest[2]}) >= MinimumRunLength;
    }

    LongWalk EnterLongWalk() const {
        LongWalk walk;
        for (int p = 0; p < PassCount; ++p) {
            walk.carry[p] = pass[p].active ? 1 : 0;
            walk.carryBits[p] = pass[p].active ? pass[p].bits : 0;
            walk.carryStart[p] = pass[p].startK;
        }
        for (int p = 0; p < PassCount; ++p) walk.best[p] = longest[PassKind[p] - 1];
        return walk;
    }

    void LeaveLongWalk(const LongWalk& walk) {
        for (int p = 0; p < PassCount; ++p) {
            pass[p].active = walk.carry[p] != 0;
            pass[p].bits = walk.carryBits[p];
            pass[p].startK = walk.carryStart[p];
        }
        for (int p = 0; p < PassCount; ++p)
            longest[PassKind[p] - 1] =
                std::max(longest[PassKind[p] - 1], static_cast<std::int32_t>(walk.best[p]));
        anyActive = pass[0].active || pass[1].active || pass[2].active || pass[3].active;
        onlyEqualActive = pass[0].active && !pass[1].active && !pass[2].active && !pass[3].active;
    }

    void Close(int p, std::int64_t startK, std::int64_t bits) {
        const std::int64_t length = bits + PassBack[p];
        const std::int64_t start = startK - PassBack[p];
        if (length >= MinimumRunLength) {
            // Runs close in the order they end, and since recorded runs share at
            // most two bytes that is their start order too, except that within
            // a block the passes are walked one after the other.
            out.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + length - 1),
                           PassKind[p]});
            for (std::size_t i = out.size() - 1; i > 0 && out[i - 1].Start > out[i].Start; --i)
                std::swap(out[i - 1], out[i]);
        }
        std::int32_t& best = Longest(p);
        if (length > best) {
            best = static_cast<std::int32_t>(length);
            longestChanged = true;
        }
    }

    // Exact for everything that matters: the stretch carried in, every stretch
    // of at least the threshold, and the stretch that runs on into the next word.
    void WalkWord(int p, std::uint64_t w, std::int64_t base) {
        PassState& st = pass[p];
        if (st.active) {
            const std::uint64_t inverse = ~w;
            if (inverse == 0) {
                st.bits += 64;
                return;
            }
            const int ones = std::countr_zero(inverse);
            Close(p, st.startK, st.bits + ones);
            st.active = false;
            w &= ~std::uint64_t{0} << ones;
        }
        std::uint64_t inner = w;
        if (w >> 63) {
            const int top = std::countl_one(w);
            st.active = true;
            st.startK = base + 64 - top;
            st.bits = top;
            inner = top == 64 ? 0 : w & (~std::uint64_t{0} >> top);
        }
        // inner's top bit is clear, so every stretch ends inside the word.
        for (std::uint64_t s = Stretches(inner, shifts[p]); s != 0;) {
            const int i = std::countr_zero(s);
            const int bits = std::countr_zero(~(inner >> i));
            Close(p, base + i, bits);
            s &= ~std::uint64_t{0} << (i + bits);
        }
    }

    [[gnu::noinline]] void WalkBlock(const std::uint64_t* w, std::int64_t base) {
        for (int p = 0; p < PassCount; ++p) {
            if (!pass[p].active && (Stretches(w[p], shifts[p]) | (w[p] >> 63)) == 0) continue;
            WalkWord(p, w[p], base);
        }
        anyActive = pass[0].active || pass[1].active || pass[2].active || pass[3].active;
        onlyEqualActive = pass[0].active && !pass[1].active && !pass[2].active && !pass[3].active;
        if (longestChanged) {
            UpdateThresholds();
            longestChanged = false;
        }
    }

    // Blocks at the edges of the data, built byte by byte.
    void WalkEdgeBlock(std::int64_t base) {
        std::uint64_t w[PassCount];
        ScalarMasks(b, n, base, w);
        WalkBlock(w, base);
    }

    [[gnu::always_inline]] inline void Block(const std::uint64_t* w, std::int64_t base) {
        const std::uint64_t others = w[Alternating] | w[Rising] | w[Falling];
        if (!anyActive) [[likely]] {
            const std::uint64_t any = w[Equal] | others;
            if ((Stretches(any, anyShifts) | (any >> 63)) == 0) [[likely]]
                return;
        } else if (onlyEqualActive && w[Equal] == ~std::uint64_t{0} && others == 0) {
            pass[Equal].bits += 64;  // inside a fill
            return;
        }
        WalkBlock(w, base);
    }

    void Finish() {
        for (int p = 0; p < PassCount; ++p)
            if (pass[p].active) Close(p, pass[p].startK, pass[p].bits);
    }
};

// Each recorded run starts at least 14 bytes after the one before it (16
// bytes long, at most two shared), which bounds the count. Only the pages the
// runs fill are ever touched; on a large file they are asked for as huge pages,
// since faulting in tens of megabytes of small pages costs more than the scan.
void ReserveRuns(TArrayTotal& runs, std::int64_t n) {
    const auto bound = static_cast<std::size_t>(n / (MinimumRunLength - 2) + 1);
    runs.reserve(bound);
    AdviseHugePages(runs.data(), bound * sizeof(TTotalEntry));
}

// The sweep over whole blocks: the filtered walk until every kind has a run
// of 16 bytes, then the long walk with its state held in registers. MASKS
// gives a block's relation bits; ENTER, BLOCK and LEAVE run the long walk.
// A macro rather than a template, so that each sweep is compiled whole for
// the processor features of the function it stands in.
#define TARVIS_SWEEP(MASKS, ENTER, BLOCK, LEAVE)             \
    std::int64_t base = from;                                \
    std::uint64_t w[PassCount];                              \
    for (; base + 64 <= to && !scan.saturated; base += 64) { \
        MASKS(b + base, w);                                  \
        scan.Block(w, base);                                 \
    }                                                        \
    if (base + 64 <= to) {                                   \
        auto walk = ENTER(scan);                             \
        for (; base + 64 <= to; base += 64) {                \
            MASKS(b + base, w);                              \
            BLOCK(walk, w, base, scan.out);                  \
        }                                                    \
        LEAVE(scan, walk, base);                             \
    }

// The long walk of the baseline code, one pass at a time.
inline LongWalk EnterLongWalk(const FastScan& scan) {
    return scan.EnterLongWalk();
}
[[gnu::always_inline]] inline void LongBlock(LongWalk& walk, const std::uint64_t* w, std::int64_t base,
                                             TArrayTotal& out) {
    walk.Block(w, base, out);
}
inline void LeaveLongWalk(FastScan& scan, const LongWalk& walk, std::int64_t) {
    scan.LeaveLongWalk(walk);
}

#if defined(TARVIS_X86)
// Relation bits of the 64 bytes from p, which has two readable bytes before it.
inline void MasksSse2(const std::uint8_t* p, std::uint64_t* w) {
    w[0] = w[1] = w[2] = w[3] = 0;
    for (int q = 0; q < 4; ++q) {
        const Relations16 r = Relate16(p + std::ptrdiff_t{16} * q);
        w[Equal] |= Bits16(r.equal, q);
        w[Alternating] |= Bits16(r.alternating, q);
        w[Rising] |= Bits16(r.rising, q);
        w[Falling] |= Bits16(r.falling, q);
    }
}

__attribute__((target("avx2"))) inline void Relate32(const std::uint8_t* p, std::uint32_t* w) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 2));
    const __m256i eq = _mm256_cmpeq_epi8(v0, v1);
    w[Equal] = static_cast<std::uint32_t>(_mm256_movemask_epi8(eq));
    w[Alternating] =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(eq, _mm256_cmpeq_epi8(v0, v2))));
    w[Rising] =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_subs_epu8(v0, v1), one)));
    w[Falling] =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_subs_epu8(v1, v0), one)));
}

__attribute__((target("avx2"))) inline void MasksAvx2(const std::uint8_t* p, std::uint64_t* w) {
    std::uint32_t lo[PassCount], hi[PassCount];
    Relate32(p, lo);
    Relate32(p + 32, hi);
    for (int q = 0; q < PassCount; ++q) w[q] = lo[q] | std::uint64_t{hi[q]} << 32;
}

void SweepSse2(FastScan& scan, const std::uint8_t* b, std::int64_t from, std::int64_t to) {
    TARVIS_SWEEP(MasksSse2, EnterLongWalk, LongBlock, LeaveLongWalk)
}

// The long walk with the four passes side by side in one vector, a pass to a
// 64-bit lane. A stretch closing near the start of a word is judged on the
// word before it shifted in (15 bits are enough), so no counts are carried;
// the start of a stretch that began in an earlier word is the top start bit
// of the last word that had any.
struct LongWalkAvx2 {
    __m256i prevX, lastStarts, lastStartsBase;
    std::int64_t best[PassCount];
};

__attribute__((target("avx2,bmi,bmi2,lzcnt"))) inline LongWalkAvx2 EnterLongWalkAvx2(const FastScan& scan) {
    alignas(32) std::uint64_t prev[PassCount];
    alignas(32) std::int64_t startsBase[PassCount];
    LongWalkAvx2 walk;
    for (int p = 0; p < PassCount; ++p) {
        const PassState& st = scan.pass[p];
        prev[p] = !st.active ? 0 : st.bits >= 64 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (64 - st.bits);
        startsBase[p] = st.startK - 63;  // with the start bit at 63
        walk.best[p] = scan.longest[PassKind[p] - 1];
    }
    walk.prevX = _mm256_load_si256(reinterpret_cast<const __m256i*>(prev));
    walk.lastStarts = _mm256_set1_epi64x(static_cast<std::int64_t>(std::uint64_t{1} << 63));
    walk.lastStartsBase = _mm256_load_si256(reinterpret_cast<const __m256i*>(startsBase));
    return walk;
}

__attribute__((target("avx2,bmi,bmi2,lzcnt"))) inline void LeaveLongWalkAvx2(FastScan& scan,
                                                                             const LongWalkAvx2& walk,
                                                                             std::int64_t end) {
    alignas(32) std::uint64_t prev[PassCount], starts[PassCount];
    alignas(32) std::int64_t startsBase[PassCount];
    _mm256_store_si256(reinterpret_cast<__m256i*>(prev), walk.prevX);
    _mm256_store_si256(reinterpret_cast<__m256i*>(starts), walk.lastStarts);
    _mm256_store_si256(reinterpret_cast<__m256i*>(startsBase), walk.lastStartsBase);
    LongWalk scalar;
    for (int p = 0; p < PassCount; ++p) {
        const std::int64_t startK = startsBase[p] + 63 - std::countl_zero(starts[p]);
        scalar.carry[p] = prev[p] >> 63;
        scalar.carryBits[p] = scalar.carry[p] != 0 ? end - startK : 0;
        scalar.carryStart[p] = startK;
        scalar.best[p] = walk.best[p];
    }
    scan.LeaveLongWalk(scalar);
}

__attribute__((target("avx2,bmi,bmi2,lzcnt"))) inline __m256i RunsOf(__m256i v, __m256i mMinus8) {
    v = _mm256_and_si256(v, _mm256_srli_epi64(v, 1));
    v = _mm256_and_si256(v, _mm256_srli_epi64(v, 2));
    v = _mm256_and_si256(v, _mm256_srli_epi64(v, 4));
    return _mm256_and_si256(v, _mm256_srlv_epi64(v, mMinus8));
}

[[gnu::always_inline]] __attribute__((target("avx2,bmi,bmi2,lzcnt"))) inline void LongBlockAvx2(
    LongWalkAvx2& walk, const std::uint64_t* w, std::int64_t base, TArrayTotal& out) {
    // Bits a stretch needs for 16 bytes, per pass.
    const __m256i m = _mm256_set_epi64x(15, 15, 14, 15);
    const __m256i mMinus8 = _mm256_set_epi64x(7, 7, 6, 7);
    const __m256i fifteenMinusM = _mm256_set_epi64x(0, 0, 1, 0);
    const __m256i x = _mm256_set_epi64x(static_cast<std::int64_t>(w[3]), static_cast<std::int64_t>(w[2]),
                                        static_cast<std::int64_t>(w[1]), static_cast<std::int64_t>(w[0]));
    const __m256i prev = walk.prevX;
    // z holds the word shifted up by 15 with the top of the word before below it.
    const __m256i z = _mm256_or_si256(_mm256_slli_epi64(x, 15), _mm256_srli_epi64(prev, 49));
    const __m256i longBefore = _mm256_or_si256(_mm256_sllv_epi64(RunsOf(x, mMinus8), m),
                                               _mm256_srlv_epi64(RunsOf(z, mMinus8), fifteenMinusM));
    const __m256i before = _mm256_or_si256(_mm256_slli_epi64(x, 1), _mm256_srli_epi64(prev, 63));
    const __m256i starts = _mm256_andnot_si256(before, x);
    const __m256i closing = _mm256_and_si256(_mm256_andnot_si256(x, before), longBefore);
    alignas(32) std::uint64_t c[PassCount], st[PassCount], oldStarts[PassCount];
    alignas(32) std::int64_t oldBase[PassCount];
    _mm256_store_si256(reinterpret_cast<__m256i*>(c), closing);
    std::uint64_t all = c[0] | c[1] | c[2] | c[3];
    if (all != 0) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(st), starts);
        _mm256_store_si256(reinterpret_cast<__m256i*>(oldStarts), walk.lastStarts);
        _mm256_store_si256(reinterpret_cast<__m256i*>(oldBase), walk.lastStartsBase);
        const std::uint64_t odd = c[Alternating] | c[Falling], high = c[Rising] | c[Falling];
        for (; all != 0; all &= all - 1) {
            const int j = std::countr_zero(all);
            const std::uint64_t bit = all & (0 - all);
            const int p = static_cast<int>((odd >> j & 1) | (high >> j & 1) << 1);
            const std::uint64_t below = st[p] & (bit - 1);
            // Chosen by mask: which one holds is as random as the data.
            const std::int64_t carried = oldBase[p] + 63 - std::countl_zero(oldStarts[p]);
            const std::int64_t within = base + 63 - std::countl_zero(below);
            const std::int64_t useWithin = -static_cast<std::int64_t>(below != 0);
            const std::int64_t startK = (within & useWithin) | (carried & ~useWithin);
            const std::int64_t start = startK - (p == Alternating ? 2 : 1);
            const std::int64_t last = base + j - 1;
            out.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(last), PassKind[p]});
            walk.best[p] = std::max(walk.best[p], last - start + 1);
        }
    }
    const __m256i none = _mm256_cmpeq_epi64(starts, _mm256_setzero_si256());
    walk.lastStarts = _mm256_blendv_epi8(starts, walk.lastStarts, none);
    walk.lastStartsBase = _mm256_blendv_epi8(_mm256_set1_epi64x(base), walk.lastStartsBase, none);
    walk.prevX = x;
}

__attribute__((target("avx2,bmi,bmi2,lzcnt"))) void SweepAvx2(FastScan& scan, const std::uint8_t* b,
                                                              std::int64_t from, std::int64_t to) {
    TARVIS_SWEEP(MasksAvx2, EnterLongWalkAvx2, LongBlockAvx2, LeaveLongWalkAvx2)
}
#else
inline void MasksScalar(const std::uint8_t* p, std::uint64_t* w) {
    ScalarMasks(p - 64, 128, 64, w);
}

void SweepScalar(FastScan& scan, const std::uint8_t* b, std::int64_t from, std::int64_t to) {
    TARVIS_SWEEP(MasksScalar, EnterLongWalk, LongBlock, LeaveLongWalk)
}
#endif

}  // namespace

PatternScan ScanPatternsReference(std::span<const std::uint8_t> originalBytes) {
    const std::uint8_t* b = originalBytes.data();
    const auto n = static_cast<std::int64_t>(originalBytes.size());
    RunLists lists;
    PatternScan scan;
    scan.Longest = {1, 1, 1};
    ReferencePass(
        n, 1, 1, [b](std::int64_t k) { return b[k] == b[k - 1]; }, lists[Equal], scan.Longest[0]);
    ReferencePass(
        n, 2, 2, [b](std::int64_t k) { return b[k] == b[k - 2] && b[k] != b[k - 1]; }, lists[Alternating],
        scan.Longest[1]);
    ReferencePass(
        n, 1, 3, [b](std::int64_t k) { return int{b[k]} == int{b[k - 1]} + 1; }, lists[Rising],
        scan.Longest[2]);
    ReferencePass(
        n, 1, 3, [b](std::int64_t k) { return int{b[k]} == int{b[k - 1]} - 1; }, lists[Falling],
        scan.Longest[2]);
    scan.ArrayTotal = MergeRuns(lists);
    return scan;
}

PatternScan ScanPatterns(std::span<const std::uint8_t> originalBytes, SimdLevel level) {
    const std::uint8_t* b = originalBytes.data();
    const auto n = static_cast<std::int64_t>(originalBytes.size());
    PatternScan result;
    ReserveRuns(result.ArrayTotal, n);
    FastScan scan(b, n, result.ArrayTotal);

    // The first block looks back before byte 0 and the last may be partial;
    // both are built byte by byte.
    scan.WalkEdgeBlock(0);
    const std::int64_t wholeEnd = n < 64 ? 64 : n - (n - 64) % 64;
#if defined(TARVIS_X86)
    if (RunLevel(level) == SimdLevel::Avx2)
        SweepAvx2(scan, b, 64, wholeEnd);
    else
        SweepSse2(scan, b, 64, wholeEnd);
#else
    (void)level;
    SweepScalar(scan, b, 64, wholeEnd);
#endif
    for (std::int64_t base = wholeEnd; base < n; base += 64) scan.WalkEdgeBlock(base);
    scan.Finish();
    result.Longest = scan.longest;
    return result;
}

std::int32_t TickStep(std::int32_t longestLength) {
    if (longestLength <= 32) return 1;
    if (longestLength <= 50) return 5;
    if (longestLength <= 100) return 10;
    if (longestLength <= 500) return 50;
    if (longestLength <= 1000) return 100;
    if (longestLength <= 5000) return 500;
    return 1000;
}

namespace {

std::string StatisticsText(std::int32_t minimumLength, std::int64_t count, std::int64_t sum,
                           std::int64_t fileLength, char decimalSeparator) {
    const double percent = static_cast<double>(sum) / static_cast<double>(fileLength) * 100.0;
    return "Минимальная длина отрезка: " + DecimalText(minimumLength) +
           " d   = " + HexText(static_cast<std::uint32_t>(minimumLength)) +
           " h\r\rКоличество таковых отрезков: " + DecimalText(count) +
           "\rСуммарная длина в байтах: " + DecimalText(sum) +
           " d   = " + HexText(static_cast<std::uint64_t>(sum)) +
           " h\rВ процентах от длины файла: " + FixedTwoDecimals(percent, decimalSeparator) + "%";
}

}  // namespace

std::string PatternStatistics(int kind, std::int32_t minimumLength, const TArrayTotal& arrayTotal,
                              std::int64_t fileLength, char decimalSeparator) {
    std::int64_t count = 0;
    // Shared bytes are counted once per run, so the sum can pass 2^31 on a file near 2 GiB.
    std::int64_t sum = 0;
    for (const TTotalEntry& t : arrayTotal) {
        const std::int64_t length = std::int64_t{t.Last} - t.Start + 1;
        if (t.Kind == kind && length >= minimumLength) {
            ++count;
            sum += length;
        }
    }
    return StatisticsText(minimumLength, count, sum, fileLength, decimalSeparator);
}

RunLengthTable::RunLengthTable(const TArrayTotal& arrayTotal) {
    // One pass counting runs by kind and length (the sums follow from the
    // counts); kind 0 takes whatever is no kind.
    std::vector<std::int64_t> counts(4 * static_cast<std::size_t>(Direct), 0);
    std::int64_t* const count = counts.data();
    for (const TTotalEntry& t : arrayTotal) {
        const std::int64_t length = std::int64_t{t.Last} - t.Start + 1;
        const std::size_t kind = t.Kind <= 3 ? t.Kind : 0;
        if (length >= 0 && length < Direct)
            ++count[kind * Direct + static_cast<std::size_t>(length)];
        else if (kind != 0 && length >= Direct)
            kinds_[kind - 1].Long.push_back(static_cast<std::int32_t>(length));
    }
    for (std::size_t kind = 1; kind <= 3; ++kind) {
        Kind& k = kinds_[kind - 1];
        k.FromLength.assign(Direct + 1, Totals{});
        for (std::size_t m = Direct; m-- > 0;) {
            const std::int64_t c = count[kind * Direct + m];
            k.FromLength[m].Count = k.FromLength[m + 1].Count + c;
            k.FromLength[m].Sum = k.FromLength[m + 1].Sum + c * static_cast<std::int64_t>(m);
        }
        std::sort(k.Long.begin(), k.Long.end());
        k.LongSums.assign(k.Long.size() + 1, 0);
        for (std::size_t i = k.Long.size(); i-- > 0;) k.LongSums[i] = k.LongSums[i + 1] + k.Long[i];
    }
}

RunLengthTable::Totals RunLengthTable::AtLeast(int kind, std::int32_t minimumLength) const {
    if (kind < 1 || kind > 3) return {};
    const Kind& k = kinds_[static_cast<std::size_t>(kind - 1)];
    Totals t;
    if (k.FromLength.empty()) return t;
    if (minimumLength < Direct) t = k.FromLength[static_cast<std::size_t>(std::max(minimumLength, 0))];
    const auto first = std::lower_bound(k.Long.begin(), k.Long.end(), minimumLength) - k.Long.begin();
    t.Count += static_cast<std::int64_t>(k.Long.size()) - first;
    t.Sum += k.LongSums[static_cast<std::size_t>(first)];
    return t;
}

std::string PatternStatistics(int kind, std::int32_t minimumLength, const RunLengthTable& table,
                              std::int64_t fileLength, char decimalSeparator) {
    const RunLengthTable::Totals t = table.AtLeast(kind, minimumLength);
    return StatisticsText(minimumLength, t.Count, t.Sum, fileLength, decimalSeparator);
}

}  // namespace tarvis
