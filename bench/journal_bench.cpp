// The journal's cost per cycle: the cycle's two writes (corrupt, then put the
// range back) with the journal of originals beside the same writes without
// it, and beside them with only the final sync the journal needs before it
// retires a record. Ranges of 4 KiB and 64 MiB.
// lib
#include "core/posix_file.h"
#include "core/study_file.h"
// Std
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
// POSIX
#include <fcntl.h>
#include <unistd.h>
// Google Benchmark
#include <benchmark/benchmark.h>

namespace {

// Has to hold the longest range behind its start offset: 4096 bytes plus 64 MiB is 67,112,960,
// below the 83,886,080 bytes here.
constexpr std::size_t kFileSize = 80u << 20;

struct Fixture {
    std::string dir;
    std::string path;
    tarvis::StudyFile study;
    // As long as the file, so the loops take views of it and allocate nothing for the corrupted
    // bytes.
    std::vector<std::uint8_t> corrupted;
};

Fixture& Files() {
    static Fixture f;
    return f;
}

void Prepare() {
    Fixture& f = Files();
    char pattern[] = "/tmp/tarvis-journal-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    f.dir = pattern;
    // The journal goes to a folder of the benchmark's own, never the user's.
    ::setenv("XDG_STATE_HOME", (f.dir + "/state").c_str(), 1);
    f.path = f.dir + "/study.bin";
    std::vector<std::uint8_t> bytes(kFileSize);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : bytes) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = static_cast<std::uint8_t>(x);
    }
    // The stream is a temporary that flushes and closes at the end of this statement, so the file
    // is complete before it is opened as a study below.
    std::ofstream(f.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Replaces the study built with the static fixture, which existed before the state folder was
    // set, by one created after it.
    f.study = tarvis::StudyFile{};
    if (!f.study.OpenStudyFile(f.path).ok()) {
        std::fputs("cannot open the study file\n", stderr);
        std::exit(1);
    }
    f.corrupted.assign(bytes.begin(), bytes.end());
    // Adding 1 wraps FF to 00 and changes every byte, so the corrupted range has no byte in common
    // with the original at the same offset.
    for (auto& b : f.corrupted) b = static_cast<std::uint8_t>(b + 1);
}

constexpr std::int32_t kFirst = 4096;

// A view into the fixture and not a copy; kFirst plus length must stay within the file size.
std::span<const std::uint8_t> CorruptedRange(std::int64_t length) {
    return std::span<const std::uint8_t>(Files().corrupted).subspan(kFirst, static_cast<std::size_t>(length));
}

void Finish(benchmark::State& state) {
    // Counts the range once per cycle although each cycle writes it twice, the same way in all
    // three benchmarks, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// One plain write of the study file: open, write, close.
void PlainWrite(std::span<const std::uint8_t> bytes, bool sync = false) {
    tarvis::PosixFile file = tarvis::PosixFile::Open(Files().path, O_RDWR);
    file.WriteAt(bytes.data(), bytes.size(), kFirst);
    if (sync) file.SyncData();
    file.Close();
}

void BM_CycleWrites_WithoutJournal(benchmark::State& state) {
    auto& study = Files().study;
    const auto length = static_cast<std::int32_t>(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        PlainWrite(CorruptedRange(length));
        PlainWrite(std::span<const std::uint8_t>(study.OriginalBytes).subspan(kFirst, length));
    }
    Finish(state);
}

// Only the write that puts the range back is synced; the corrupting write is left as in the
// unsynced baseline.
void BM_CycleWrites_WithoutJournalSynced(benchmark::State& state) {
    auto& study = Files().study;
    const auto length = static_cast<std::int32_t>(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        PlainWrite(CorruptedRange(length));
        PlainWrite(std::span<const std::uint8_t>(study.OriginalBytes).subspan(kFirst, length), true);
    }
    Finish(state);
}

void BM_CycleWrites_WithJournal(benchmark::State& state) {
    auto& study = Files().study;
    const auto length = static_cast<std::int32_t>(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        study.CorruptRange(kFirst, CorruptedRange(length));
        // Brings the range back to the opened bytes, so each pass and the next benchmark start
        // from the same file.
        study.RestoreRange(kFirst, length);
    }
    Finish(state);
}

void Ranges(benchmark::internal::Benchmark* b) {
    // Real time is needed because waiting for the disk during a sync uses hardly any CPU time.
    b->ArgName("bytes")->Arg(4096)->Arg(64 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_CycleWrites_WithoutJournal)->Apply(Ranges);
BENCHMARK(BM_CycleWrites_WithoutJournalSynced)->Apply(Ranges);
BENCHMARK(BM_CycleWrites_WithJournal)->Apply(Ranges);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Comes after the argument check, so a mistyped flag leaves no folder behind.
    Prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is static and would outlive the folder, so the study is let go while its files
    // still exist.
    Files().study = tarvis::StudyFile{};
    std::error_code ignored;
    std::filesystem::remove_all(Files().dir, ignored);
    return 0;
}
