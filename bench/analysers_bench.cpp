// Each engine runs on the same 256 MiB buffers as the baseline, an AVX2 byte
// sum at memory speed; compare engine time with baseline time in one run.
// The pattern map's figures on a scan's runs: a track bar step of the kept
// map beside the whole map built afresh, and the kept map's set-up.

// lib
#include "analysers/frequency_table.h"
#include "analysers/pattern_map.h"
#include "analysers/pattern_scanner.h"
#include "bench/bench_inputs.h"
#include "bench/ratio_reporter.h"

// Std
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarvis::SimdLevel;
using namespace tarvis::bench;

std::vector<std::uint8_t> MakeInput(Input input) {
    std::vector<std::uint8_t> bytes(BufferSize);
    FillInput(input, bytes);
    return bytes;
}

// Each buffer is filled on first request and kept until the process ends, so a filtered run builds
// only the inputs it needs. The enumerator is the array index, so the Input values used here must
// stay within 0 to 3. Benchmarks call this before their timed loop, which keeps the filling out of
// the measurement.
const std::vector<std::uint8_t>& Buffer(Input input) {
    static std::vector<std::uint8_t> buffers[4];
    if (buffers[input].empty()) buffers[input] = MakeInput(input);
    return buffers[input];
}

// The target attribute enables AVX2 for this function alone, so the processor must support it
// whatever the build flags are.
__attribute__((target("avx2"))) std::uint64_t ByteSumAvx2(const std::uint8_t* p, std::size_t n) {
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    // Two accumulators take 32 bytes each per step, so the two additions do not wait for each
    // other.
    for (; i + 64 <= n; i += 64) {
        // The difference from zero is the byte itself, so each group of eight bytes adds at most 8
        // * 255 = 2040 to its 64-bit lane.
        acc0 = _mm256_add_epi64(
            acc0, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), zero));
        acc1 = _mm256_add_epi64(
            acc1, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), zero));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(acc0, acc1));
    std::uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    // Adds what is left after the 64-byte steps: with n = 70, the last 6 bytes.
    for (; i < n; ++i) sum += p[i];
    return sum;
}

// Call after the timed loop, when the iteration count is final.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(BufferSize));
}

void BM_Baseline_ByteSum(benchmark::State& state, Input input) {
    const auto& bytes = Buffer(input);
    // Without a use of the sum the compiler could drop the whole computation.
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(ByteSumAvx2(bytes.data(), bytes.size()));
    SetBytes(state);
}

void BM_ScanPatterns(benchmark::State& state, Input input, SimdLevel level) {
    const auto& bytes = Buffer(input);
    for ([[maybe_unused]] auto _ : state) {
        // The result is made anew in each iteration, so building and freeing its run list is part
        // of the measured time.
        tarvis::PatternScan scan = tarvis::ScanPatterns(bytes, level);
        benchmark::DoNotOptimize(scan.ArrayTotal.data());
    }
    SetBytes(state);
}

void BM_CountBytes(benchmark::State& state, Input input, SimdLevel level) {
    const auto& bytes = Buffer(input);
    tarvis::FrequencyTable table;
    for ([[maybe_unused]] auto _ : state) {
        tarvis::CountBytes(table, bytes, level);
        benchmark::DoNotOptimize(table.data());
    }
    SetBytes(state);
}

const tarvis::PatternScan& ScanOf(Input input) {
    static tarvis::PatternScan scans[4];
    if (scans[input].ArrayTotal.empty()) scans[input] = tarvis::ScanPatterns(Buffer(input));
    return scans[input];
}

constexpr tarvis::KindFilters kFilters = {tarvis::KindFilter{true, 16, 5}, tarvis::KindFilter{true, 16, 6},
                                          tarvis::KindFilter{true, 16, 7}};
constexpr int kBar = 640;

// Kind 1's minimum between 16 and 17, so that every step changes the map.
tarvis::KindFilters Step(tarvis::KindFilters filters) {
    filters[0].MinimumLength = filters[0].MinimumLength == 16 ? 17 : 16;
    return filters;
}

void BM_Baseline_BuildShow(benchmark::State& state, Input input) {
    const tarvis::PatternScan& scan = ScanOf(input);
    const auto n = static_cast<std::int32_t>(BufferSize);
    tarvis::TArrayShow show;
    tarvis::KindFilters filters = kFilters;
    for ([[maybe_unused]] auto _ : state) {
        filters = Step(filters);
        tarvis::BuildShow(show, scan.ArrayTotal, n, filters);
        tarvis::LayoutShow(show, n, kBar);
        benchmark::DoNotOptimize(show.data());
    }
    state.counters["entries"] = static_cast<double>(show.size());
}

void BM_PatternMapStep(benchmark::State& state, Input input) {
    tarvis::PatternMap map;
    map.Reset(ScanOf(input).ArrayTotal, static_cast<std::int32_t>(BufferSize), kFilters);
    tarvis::KindFilters filters = kFilters;
    for ([[maybe_unused]] auto _ : state) {
        filters = Step(filters);
        map.SetFilters(filters);
        const tarvis::ShowRows rows(map, kBar);
        benchmark::DoNotOptimize(rows.Y(map.EntryCount() - 1));
    }
    state.counters["entries"] = static_cast<double>(map.EntryCount());
}

void BM_PatternMapReset(benchmark::State& state, Input input) {
    tarvis::PatternMap map;
    for ([[maybe_unused]] auto _ : state) {
        map.Reset(ScanOf(input).ArrayTotal, static_cast<std::int32_t>(BufferSize), kFilters);
        benchmark::DoNotOptimize(map.EntryCount());
    }
}

int Register() {
    for (Input input : {CartridgeLike, DenseRuns}) {
        const std::string name = InputName(input);
        using Figure = void (*)(benchmark::State&, Input);
        const std::pair<std::string, Figure> figures[] = {{"Baseline_BuildShow/", BM_Baseline_BuildShow},
                                                          {"PatternMapStep/", BM_PatternMapStep},
                                                          {"PatternMapReset/", BM_PatternMapReset}};
        for (const auto& [figure, fn] : figures)
            benchmark::RegisterBenchmark((figure + name).c_str(), fn, input)->Unit(benchmark::kMillisecond);
    }
    for (Input input : {Random, CartridgeLike, Fill, DenseRuns}) {
        const std::string name = InputName(input);
        benchmark::RegisterBenchmark(("Baseline_ByteSum/" + name).c_str(), BM_Baseline_ByteSum, input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ScanPatterns_Avx2/" + name).c_str(), BM_ScanPatterns, input,
                                     SimdLevel::Avx2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ScanPatterns_Portable/" + name).c_str(), BM_ScanPatterns, input,
                                     SimdLevel::Portable)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CountBytes_Avx2/" + name).c_str(), BM_CountBytes, input,
                                     SimdLevel::Avx2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CountBytes_Portable/" + name).c_str(), BM_CountBytes, input,
                                     SimdLevel::Portable)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}

// Initialising this constant registers the benchmarks before main starts, in time for the library
// to find them.
const int registered = Register();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    using tarvis::bench::RatioReporter;
    RatioReporter reporter({RatioReporter::GroupBy::Argument, "PatternMapStep", "Baseline_BuildShow",
                            ": a step of the kept pattern map / the map built afresh"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
