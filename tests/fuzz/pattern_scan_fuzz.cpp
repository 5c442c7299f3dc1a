// The fast pattern scan at every vector level this processor runs must give
// exactly the runs and longest lengths of the plain reference scan.

// lib
#include "analysers/pattern_scanner.h"
#include "core/simd_level.h"
#include "fuzz_input.h"
// Std
#include <algorithm>
#include <cstdint>
#include <vector>

using namespace tarvis;
using tarvis::fuzz::FuzzInput;

namespace {

constexpr std::size_t kMaxBytes = std::size_t{16} * 1024;

// Random bytes rarely hold long runs, and the long walk only starts once every
// kind has one; so an input may also describe the data as segments of a kind,
// a length and a value. Lengths near the 16-byte minimum are the likeliest,
// since a run of just 16 bytes that ends late in a 64-byte block is where the
// block-wise walks differ from a byte-by-byte count.
std::size_t SegmentLength(std::uint8_t lengthClass, std::uint8_t b) {
    switch (lengthClass % 4) {
        case 0:
            return 14 + b % 6;
        case 1:
            return b;
        case 2:
            return std::size_t{b} * 32;
        default:
            return 64 + b % 64;
    }
}

std::vector<std::uint8_t> Segments(FuzzInput& in) {
    std::vector<std::uint8_t> bytes;
    while (!in.Empty() && bytes.size() < kMaxBytes) {
        const std::uint8_t head = in.Byte();
        const std::size_t length = std::min(SegmentLength(head >> 3, in.Byte()), kMaxBytes - bytes.size());
        const std::uint8_t from = in.Byte(), other = in.Byte();
        std::uint8_t v = from;
        for (std::size_t i = 0; i < length; ++i) {
            switch (head % 5) {
                case 0:
                    v = static_cast<std::uint8_t>(v * 73 + 41);
                    break;  // noise
                case 1:
                    break;  // equal
                case 2:
                    v = i % 2 == 0 ? from : other;
                    break;  // two values in turn
                case 3:
                    ++v;
                    break;  // rising
                case 4:
                    --v;
                    break;  // falling
            }
            bytes.push_back(v);
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::vector<std::uint8_t> bytes;
    if (in.Byte() & 1) {
        const auto rest = in.Rest();
        bytes.assign(rest.begin(),
                     rest.begin() + static_cast<std::ptrdiff_t>(std::min(rest.size(), kMaxBytes)));
    } else {
        bytes = Segments(in);
    }
    // An exact-size copy, so that a read past either end is caught by the sanitizer.
    const PatternScan reference = ScanPatternsReference(bytes);
    for (const SimdLevel level : {SimdLevel::Auto, SimdLevel::Portable, SimdLevel::Avx2}) {
        if (level == SimdLevel::Avx2 && !Avx2Supported()) continue;
        const PatternScan fast = ScanPatterns(bytes, level);
        TARVIS_FUZZ_CHECK(fast.Longest == reference.Longest);
        TARVIS_FUZZ_CHECK(fast.ArrayTotal == reference.ArrayTotal);
    }
    return 0;
}
