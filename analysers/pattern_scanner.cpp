// lib
#include "analysers/pattern_scanner.h"
#include "analysers/number_text.h"

// Std
#include <algorithm>
#include <bit>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARVIS_X86 1
#endif

namespace tarvis {

bool Avx2Supported() {
#if defined(TARVIS_X86)
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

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
            runs.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + length - 1), kind});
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
// its byte length is the number of bits plus the look-back. Most words hold
// only stretches too short to be recorded or to beat the longest so far, and
// a few shifts and ANDs tell those apart without walking the bits.

struct PassState {
    bool active = false;  // a stretch of set bits reaches the end of the previous word
    std::int64_t startK = 0;
    std::int64_t bits = 0;
    std::array<std::uint8_t, 4> shifts{};  // x &= x >> s for each s leaves bits that open a long enough stretch
};

struct FastScan {
    std::array<PassState, PassCount> pass;
    RunLists runs;
    std::array<std::int32_t, 3> longest{1, 1, 1};
    bool anyActive = false;

    FastScan() { UpdateThresholds(); }

    std::int32_t& Longest(int p) { return longest[PassKind[p] - 1]; }

    // Stretches of fewer bits than this can change nothing: they are shorter
    // than 16 bytes and no longer than the longest run of their kind so far.
    int ThresholdBits(int p) {
        const int cap = MinimumRunLength - PassBack[p];
        const std::int64_t beats = static_cast<std::int64_t>(Longest(p)) + 1 - PassBack[p];
        return static_cast<int>(std::clamp<std::int64_t>(beats, 1, cap));
    }

    void UpdateThresholds() {
        for (int p = 0; p < PassCount; ++p) {
            const int m = ThresholdBits(p);
            // Doubling: after steps covering lengths 2, 4, 8, m, bit i is set iff bits i .. i+m-1 all are.
            const int l1 = std::min(2, m), l2 = std::min(4, m), l3 = std::min(8, m);
            pass[p].shifts = {static_cast<std::uint8_t>(l1 - 1), static_cast<std::uint8_t>(l2 - l1),
                              static_cast<std::uint8_t>(l3 - l2), static_cast<std::uint8_t>(m - l3)};
        }
    }

    static std::uint64_t Stretches(std::uint64_t x, const std::array<std::uint8_t, 4>& s) {
        x &= x >> s[0];
        x &= x >> s[1];
        x &= x >> s[2];
        x &= x >> s[3];
        return x;
    }

    void Close(int p) {
        PassState& st = pass[p];
        const std::int64_t length = st.bits + PassBack[p];
        const std::int64_t start = st.startK - PassBack[p];
        if (length >= MinimumRunLength)
            runs[p].push_back(
                {static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + length - 1), PassKind[p]});
        std::int32_t& best = Longest(p);
        if (length > best) best = static_cast<std::int32_t>(length);
        st.active = false;
    }

    void WalkWord(int p, std::uint64_t w, std::int64_t base) {
        PassState& st = pass[p];
        int pos = 0;
        while (pos < 64) {
            const std::uint64_t x = w >> pos;
            if (st.active) {
                const std::uint64_t inverse = ~x;
                const int ones = inverse == 0 ? 64 : std::countr_zero(inverse);
                if (pos + ones >= 64) {
                    st.bits += 64 - pos;
                    return;
                }
                st.bits += ones;
                Close(p);
                pos += ones;
            } else {
                if (x == 0) return;
                pos += std::countr_zero(x);
                st.active = true;
                st.startK = base + pos;
                st.bits = 0;
            }
        }
    }

    [[gnu::noinline]] void WalkBlock(const std::uint64_t* w, std::int64_t base) {
        for (int p = 0; p < PassCount; ++p) WalkWord(p, w[p], base);
        anyActive = pass[0].active || pass[1].active || pass[2].active || pass[3].active;
        UpdateThresholds();
    }

    [[gnu::always_inline]] inline void Block(const std::uint64_t* w, std::int64_t base) {
        std::uint64_t interesting = anyActive;
        for (int p = 0; p < PassCount; ++p) interesting |= Stretches(w[p], pass[p].shifts) | (w[p] >> 63);
        if (interesting) [[unlikely]]
            WalkBlock(w, base);
    }

    void Finish() {
        for (int p = 0; p < PassCount; ++p)
            if (pass[p].active) Close(p);
    }
};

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
inline void Masks16(const std::uint8_t* p, std::uint32_t* e, std::uint32_t* a, std::uint32_t* r, std::uint32_t* f) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 2));
    const __m128i eq = _mm_cmpeq_epi8(v0, v1);
    *e = static_cast<std::uint32_t>(_mm_movemask_epi8(eq));
    *a = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(eq, _mm_cmpeq_epi8(v0, v2))));
    *r = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v0, v1), one)));
    *f = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v1, v0), one)));
}

void SweepSse2(FastScan& scan, const std::uint8_t* b, std::int64_t from, std::int64_t to) {
    for (std::int64_t base = from; base + 64 <= to; base += 64) {
        std::uint64_t w[PassCount] = {0, 0, 0, 0};
        for (int q = 0; q < 4; ++q) {
            std::uint32_t e, a, r, f;
            Masks16(b + base + 16 * q, &e, &a, &r, &f);
            w[Equal] |= std::uint64_t{e} << (16 * q);
            w[Alternating] |= std::uint64_t{a} << (16 * q);
            w[Rising] |= std::uint64_t{r} << (16 * q);
            w[Falling] |= std::uint64_t{f} << (16 * q);
        }
        scan.Block(w, base);
    }
}

__attribute__((target("avx2"))) inline void Masks32(const std::uint8_t* p, std::uint32_t* e, std::uint32_t* a,
                                                    std::uint32_t* r, std::uint32_t* f) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 2));
    const __m256i eq = _mm256_cmpeq_epi8(v0, v1);
    *e = static_cast<std::uint32_t>(_mm256_movemask_epi8(eq));
    *a = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(eq, _mm256_cmpeq_epi8(v0, v2))));
    *r = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_subs_epu8(v0, v1), one)));
    *f = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_subs_epu8(v1, v0), one)));
}

__attribute__((target("avx2"))) void SweepAvx2(FastScan& scan, const std::uint8_t* b, std::int64_t from,
                                               std::int64_t to) {
    for (std::int64_t base = from; base + 64 <= to; base += 64) {
        std::uint32_t e0, a0, r0, f0, e1, a1, r1, f1;
        Masks32(b + base, &e0, &a0, &r0, &f0);
        Masks32(b + base + 32, &e1, &a1, &r1, &f1);
        const std::uint64_t w[PassCount] = {
            e0 | std::uint64_t{e1} << 32, a0 | std::uint64_t{a1} << 32,
            r0 | std::uint64_t{r1} << 32, f0 | std::uint64_t{f1} << 32};
        scan.Block(w, base);
    }
}
#endif

}  // namespace

PatternScan ScanPatternsReference(std::span<const std::uint8_t> originalBytes) {
    const std::uint8_t* b = originalBytes.data();
    const auto n = static_cast<std::int64_t>(originalBytes.size());
    RunLists lists;
    PatternScan scan;
    scan.Longest = {1, 1, 1};
    ReferencePass(n, 1, 1, [b](std::int64_t k) { return b[k] == b[k - 1]; }, lists[Equal], scan.Longest[0]);
    ReferencePass(n, 2, 2, [b](std::int64_t k) { return b[k] == b[k - 2] && b[k] != b[k - 1]; },
                  lists[Alternating], scan.Longest[1]);
    ReferencePass(n, 1, 3, [b](std::int64_t k) { return int{b[k]} == int{b[k - 1]} + 1; }, lists[Rising],
                  scan.Longest[2]);
    ReferencePass(n, 1, 3, [b](std::int64_t k) { return int{b[k]} == int{b[k - 1]} - 1; }, lists[Falling],
                  scan.Longest[2]);
    scan.ArrayTotal = MergeRuns(lists);
    return scan;
}

PatternScan ScanPatterns(std::span<const std::uint8_t> originalBytes, SimdLevel level) {
    const std::uint8_t* b = originalBytes.data();
    const auto n = static_cast<std::int64_t>(originalBytes.size());
    FastScan scan;
    std::uint64_t w[PassCount];

    // The first word looks back before byte 0, so it is built byte by byte.
    ScalarMasks(b, n, 0, w);
    scan.Block(w, 0);
    std::int64_t base = 64;
    const std::int64_t wholeEnd = n < 64 ? 64 : n - (n - 64) % 64;
#if defined(TARVIS_X86)
    if (level == SimdLevel::Auto) level = Avx2Supported() ? SimdLevel::Avx2 : SimdLevel::Portable;
    if (level == SimdLevel::Avx2 && Avx2Supported())
        SweepAvx2(scan, b, base, wholeEnd);
    else
        SweepSse2(scan, b, base, wholeEnd);
    base = wholeEnd;
#else
    (void)level;
#endif
    for (; base < n; base += 64) {
        ScalarMasks(b, n, base, w);
        scan.Block(w, base);
    }
    scan.Finish();

    PatternScan result;
    result.Longest = scan.longest;
    result.ArrayTotal = MergeRuns(scan.runs);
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
    const double percent = static_cast<double>(sum) / static_cast<double>(fileLength) * 100.0;
    return "Минимальная длина отрезка: " + DecimalText(minimumLength) + " d   = " +
           HexText(static_cast<std::uint32_t>(minimumLength)) + " h\r\rКоличество таковых отрезков: " +
           DecimalText(count) + "\rСуммарная длина в байтах: " + DecimalText(sum) + " d   = " +
           HexText(static_cast<std::uint64_t>(sum)) + " h\rВ процентах от длины файла: " +
           FixedTwoDecimals(percent, decimalSeparator) + "%";
}

}  // namespace tarvis
