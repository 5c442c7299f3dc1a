// The comparison of a cycle's window picture with the baseline, beside a
// memcmp of two equal pictures of that size (the least any comparison reads).
// The absolute times matter as well: a cycle waits seconds for the program's
// window to settle, and the comparison should be a small part of that.

// lib
#include "analysers/picture_compare.h"
#include "bench/ratio_reporter.h"

// Std
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>

namespace {

using namespace tarvis;

struct Pictures {
    PictureBaseline baseline;
    Picture cycle;
};

// A window of width × width·9/16 pixels with a live corner, and a cycle's
// picture that differs from it in scattered stable pixels.
const Pictures& PicturesOf(int width) {
    static std::array<Pictures, 8> made;
    static std::array<int, 8> widths{};
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (widths[i] == width) return made[i];
        if (widths[i] != 0) continue;
        const int height = width * 9 / 16;
        std::mt19937 rng(7);
        Picture a{width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height))};
        for (auto& px : a.pixels) px = 0xFF000000u | (rng() & 0x00FFFFFFu);
        Picture b = a;
        for (int y = 0; y < height / 10; ++y)
            for (int x = 0; x < width / 10; ++x)
                b.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] ^= 0xFF;
        const std::array pair{a, b};
        made[i].baseline = MakeBaseline(pair, 1).baseline;
        made[i].cycle = a;
        for (std::size_t k = 0; k < made[i].cycle.pixels.size(); k += 97) made[i].cycle.pixels[k] ^= 0x0400;
        widths[i] = width;
        return made[i];
    }
    std::abort();
}

// Two equal pictures, so that memcmp reads them to the end.
void BM_Baseline_Memcmp(benchmark::State& state) {
    const Pictures& p = PicturesOf(static_cast<int>(state.range(0)));
    const std::vector<std::uint32_t> copy = p.baseline.reference.pixels;
    const std::size_t bytes = copy.size() * sizeof(std::uint32_t);
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(std::memcmp(p.baseline.reference.pixels.data(), copy.data(), bytes));
}

void BM_ComparePicture(benchmark::State& state) {
    const Pictures& p = PicturesOf(static_cast<int>(state.range(0)));
    const PictureCompareSettings settings;
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(PictureVerdict(p.baseline, p.cycle, settings));
}

// The baseline step's own work: two pictures into the reference and its mask.
void BM_MakeBaseline(benchmark::State& state) {
    const Pictures& p = PicturesOf(static_cast<int>(state.range(0)));
    const std::array pair{p.baseline.reference, p.cycle};
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(MakeBaseline(pair, 1).baseline.liveCount);
}

BENCHMARK(BM_Baseline_Memcmp)->Arg(640)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComparePicture)->Arg(640)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeBaseline)->Arg(640)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tarvis::bench::RatioReporter reporter(
        {tarvis::bench::RatioReporter::GroupBy::Argument, "BM_ComparePicture", "BM_Baseline_Memcmp",
         " pixels wide: comparison with the baseline / memcmp of the pictures"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
