// The cost of one verdict on the window's thread with the map kept on disk
// and the undo history beside the verdict alone, on maps of 10, 100,000 and
// 5 million entries; and the write itself, which runs on the writer's thread.
// A verdict with its history step and its hand-over to the writer must fit
// in a frame (16 ms) on any map.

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
    TDiagram diagram;
    diagram.reserve(static_cast<std::size_t>(entries) + 2);
    for (std::int32_t s = 0; s < sections; ++s)
        diagram.push_back({s * kSectionLength, static_cast<std::uint8_t>(1 + s % 3)});
    diagram.push_back({sections * kSectionLength, EndCode});
    map.Replace(std::move(diagram));
    return map;
}

// Verdicts in pairs on the middle byte of one section: the first paints it
// with a code no section has, which splits the section into three, the
// second paints it back, which joins them again. Every verdict changes the
// map and moves every entry behind it by two places, the costliest kind.
struct Verdicts {
    std::int32_t sections;
    std::int32_t k = 0;
    bool split = false;
    MapSplice Next(SectionMap& map, TDiagram* replaced = nullptr) {
        if (!split) k = (k + 7919) % sections;
        split = !split;
        const std::int32_t middle = k * kSectionLength + 1;
        const std::uint8_t code = split ? 5 : static_cast<std::uint8_t>(1 + k % 3);
        return map.MergeVerdict(middle, middle, code, replaced);
    }
};

void BM_Verdict(benchmark::State& state) {
    SectionMap map = MapOf(state.range(0));
    Verdicts verdicts{static_cast<std::int32_t>(state.range(0) - 1)};
    for ([[maybe_unused]] auto _ : state) {
        verdicts.Next(map);
        benchmark::ClobberMemory();
    }
}

// What the window's thread does for the same verdict with the map kept, as
// the session does it: the merge, which tells the entries it replaced, the
// history's step and the change handed to the writer. The writer runs
// meanwhile, as it does in the program, and has the whole map once, before
// the timed loop, as after the first change of a file.
void BM_VerdictWithAutosave(benchmark::State& state) {
    SectionMap map = MapOf(state.range(0));
    const auto length = static_cast<std::size_t>(map.Diagram.back().Start);
    const std::vector<std::uint8_t> bytes(length, 0x5A);
    MapKeeper keeper;
    keeper.Opened("/bench/study.bin", bytes);
    Verdicts verdicts{static_cast<std::int32_t>(state.range(0) - 1)};
    const auto verdict = [&] {
        const std::int32_t current = map.CurrentSection;
        TDiagram replaced;
        const MapSplice change = verdicts.Next(map, &replaced);
        keeper.Changed(change, std::move(replaced), current, map);
    };
    verdict();
    for ([[maybe_unused]] auto _ : state) {
        verdict();
        benchmark::ClobberMemory();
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
    using tarvis::bench::RatioReporter;
    constexpr double kFrame = 0.016;
    RatioReporter reporter(std::vector<RatioReporter::Ratio>{
        {RatioReporter::GroupBy::Argument, "BM_VerdictWithAutosave", "BM_Verdict",
         " entries: verdict with autosave / verdict alone"},
        {RatioReporter::GroupBy::Argument, "BM_Verdict", "", " entries: verdict / a frame of 16 ms", 1,
         kFrame},
        {RatioReporter::GroupBy::Argument, "BM_VerdictWithAutosave", "",
         " entries: verdict with autosave / a frame of 16 ms", 1, kFrame},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
