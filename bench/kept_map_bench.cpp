// The cost of one verdict on the window's thread with the map kept on disk
// and the undo history beside the verdict alone, on maps of 10, 100,000 and
// 5 million entries; and the write itself, which runs on the writer's thread.

// lib
#include "bench/ratio_reporter.h"
#include "sectionmap/kept_map.h"
#include "sectionmap/map_keeper.h"
#include "sectionmap/section_map.h"
// Std
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tarvis;

namespace {

constexpr std::int32_t kSectionLength = 3;

// Sections of kSectionLength bytes whose neighbours never share a code.
SectionMap MapOf(std::int64_t entries) {
    SectionMap map;
    const auto sections = static_cast<std::int32_t>(entries - 1);
    map.Diagram.reserve(static_cast<std::size_t>(entries) + 2);
    for (std::int32_t s = 0; s < sections; ++s)
        map.Diagram.push_back({s * kSectionLength, static_cast<std::uint8_t>(1 + s % 3), 0});
    map.Diagram.push_back({sections * kSectionLength, EndCode, 0});
    return map;
}

// A verdict over one whole section, its code toggled between one of its own
// and one no neighbour has: every verdict changes the map, none grows it.
struct Verdicts {
    std::int32_t sections;
    std::int32_t k = 0;
    void Next(SectionMap& map) {
        k = (k + 7919) % sections;
        const std::int32_t first = map.Diagram[static_cast<std::size_t>(k)].Start;
        const std::uint8_t own = static_cast<std::uint8_t>(1 + k % 3);
        const std::uint8_t code = map.Diagram[static_cast<std::size_t>(k)].Code == own ? 5 : own;
        map.MergeVerdict(first, first + kSectionLength - 1, code);
    }
};

void BM_Verdict(benchmark::State& state) {
    SectionMap map = MapOf(state.range(0));
    Verdicts verdicts{static_cast<std::int32_t>(state.range(0) - 1)};
    for ([[maybe_unused]] auto _ : state) {
        verdicts.Next(map);
        benchmark::DoNotOptimize(map.Diagram.data());
    }
}

// What the window's thread does for the same verdict with the map kept: the
// copy the history compares with, the step, and the snapshot handed to the
// writer. The writer runs meanwhile, as it does in the program.
void BM_VerdictWithAutosave(benchmark::State& state) {
    SectionMap map = MapOf(state.range(0));
    const auto length = static_cast<std::size_t>(map.Diagram.back().Start);
    const std::vector<std::uint8_t> bytes(length, 0x5A);
    MapKeeper keeper;
    keeper.Opened("/bench/study.bin", bytes);
    Verdicts verdicts{static_cast<std::int32_t>(state.range(0) - 1)};
    for ([[maybe_unused]] auto _ : state) {
        const TDiagram before = map.Diagram;
        const std::int32_t current = map.CurrentSection;
        verdicts.Next(map);
        keeper.Changed(before, current, map);
        benchmark::DoNotOptimize(map.Diagram.data());
    }
    // After the timed loop: the last write is not counted.
    keeper.Flush();
}

// One write of the kept map on the writer's thread: text, sync, rename.
void BM_KeptMapWrite(benchmark::State& state) {
    const SectionMap map = MapOf(state.range(0));
    const KeptMap kept{"/bench/study.bin", map.Diagram.back().Start, 1, map.Diagram};
    const std::string folder = KeptMapFolder();
    for ([[maybe_unused]] auto _ : state) WriteKeptMap(folder, kept, "20:00:00");
}

BENCHMARK(BM_Verdict)->Arg(10)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerdictWithAutosave)->Arg(10)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptMapWrite)->Arg(10)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tarvis::bench::RatioReporter reporter({tarvis::bench::RatioReporter::GroupBy::Argument,
                                           "BM_VerdictWithAutosave", "BM_Verdict",
                                           " entries: verdict with autosave / verdict alone"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
