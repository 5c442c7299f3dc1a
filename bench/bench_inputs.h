/*
 * Produces repeatable byte images for timing. A caller hands FillInput a kind and a span, and it
 * draws from a generator started afresh with the same seed on each call, so kind and length alone
 * settle the bytes. The kinds run from plain noise to a single repeated value, with two mixtures
 * of stretches between them. InputName turns the same enumerator into a label by using it as an
 * index, so the enumerators, the switch and the name table have to stay in step.
 */
#pragma once
// The 256 MiB images every analyser benchmark runs on.

// Std
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvis::bench {

inline constexpr std::size_t BufferSize = std::size_t{256} << 20;

enum Input { Random = 0, CartridgeLike = 1, Fill = 2, DenseRuns = 3 };

struct Xorshift {
    // Must not be zero: from a zero state the shifts and XORs yield zero for ever.
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    std::uint64_t operator()() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Both ends are included: for 2 and 40 the remainder is 0 to 38, which gives 2 to 40. high
    // must not be below low.
    std::size_t Between(std::size_t low, std::size_t high) { return low + (*this)() % (high - low + 1); }
};

// Fills bytes with an image of the given kind; the same bytes on every run.
inline void FillInput(Input input, std::span<std::uint8_t> bytes) {
    Xorshift rng;
    switch (input) {
        case Random:
            for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() >> 24);
            break;
        case CartridgeLike:
            // Alternating stretches of random bytes and 00 or FF fills of 256 B to 64 KiB.
            for (std::size_t i = 0; i < bytes.size();) {
                // Cut to what is left, so the last stretch ends with the span; if data reaches the
                // end, fill becomes 0.
                const std::size_t data = std::min(bytes.size() - i, rng.Between(256, 65536));
                for (std::size_t j = 0; j < data; ++j) bytes[i + j] = static_cast<std::uint8_t>(rng() >> 24);
                i += data;
                const std::size_t fill = std::min(bytes.size() - i, rng.Between(256, 65536));
                const std::uint8_t value = rng() & 1 ? 0xFF : 0x00;
                for (std::size_t j = 0; j < fill; ++j) bytes[i + j] = value;
                i += fill;
            }
            break;
        case Fill:
            std::fill(bytes.begin(), bytes.end(), 0xFF);
            break;
        case DenseRuns:
            // Back-to-back runs of 2 to 40 bytes of every kind.
            for (std::size_t i = 0; i < bytes.size();) {
                const std::size_t length = std::min(bytes.size() - i, rng.Between(2, 40));
                const auto a = static_cast<std::uint8_t>(rng() >> 24);
                // Never equal to a, since the mask is not zero.
                const auto other = static_cast<std::uint8_t>(a ^ 0x5A);
                const int kind = static_cast<int>(rng() % 4);
                for (std::size_t j = 0; j < length; ++j) {
                    // Sums wrap within a byte: from FE, rising values go FE, FF, 00, 01.
                    const auto step = static_cast<std::uint8_t>(j);
                    bytes[i + j] = kind == 0   ? a
                                   : kind == 1 ? (j % 2 ? other : a)
                                   : kind == 2 ? static_cast<std::uint8_t>(a + step)
                                               : static_cast<std::uint8_t>(a - step);
                }
                i += length;
            }
            break;
    }
}

inline const char* InputName(Input input) {
    static const char* names[] = {"random", "cartridge_like", "fill", "dense_runs"};
    return names[input];
}

}  // namespace tarvis::bench
