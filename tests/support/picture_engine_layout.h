#pragma once
// The study file the picture engine reads, for the engine and the tests that
// run it: where its parts lie and how a fresh one is made.

// Std
#include <cstdint>
#include <vector>

namespace tarvis::testing::engine {

inline constexpr std::int32_t kFileSize = 0x10000;
// Checked at start: the engine exits with an error when it differs.
inline constexpr std::int32_t kHeaderFirst = 0x0000, kHeaderLast = 0x00FF;
// 8 × 8 tiles, two bits a pixel, four pixels a byte: the window's picture.
inline constexpr std::int32_t kTilesFirst = 0x4000, kTilesLast = 0x47FF;
// Checked at start: an error box in place of the window when it differs.
inline constexpr std::int32_t kCheckedFirst = 0x8000, kCheckedLast = 0x80FF;

// A fresh file. Every byte lies in 10h..EFh, so that the start settings'
// corruption (every fourth byte in that band, plus 1) reaches each part.
inline std::vector<std::uint8_t> FreshFile() {
    std::vector<std::uint8_t> bytes(kFileSize);
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(0x10 + state % 0xE0);
    }
    return bytes;
}

}  // namespace tarvis::testing::engine
