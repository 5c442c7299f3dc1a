// Each figure beside its baseline: the change check beside a plain chunked
// read and `cmp -s`, the open beside plain reads into a fresh and into an
// already touched buffer, every transformation beside a copy of the range
// into a fresh buffer, the random rule beside the one-draw-at-a-time loop it
// replaced, and a whole cycle on a 64 MiB range beside a plain write of it.
// lib
#include "bench/bench_folder.h"
#include "core/code_sample.h"
#include "core/corruption.h"
#include "core/study_file.h"
// Std
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>
// POSIX
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Google Benchmark
#include <benchmark/benchmark.h>

// POSIX leaves this declaration to the program; RunCmp passes it on so that cmp inherits the
// environment.
extern char** environ;

namespace {

// A multiple of 8, which MakeFiles needs to store whole 8-byte words up to the end, and small
// enough for the 32-bit offsets in CorruptionSettings.
constexpr std::size_t kSize = 256u << 20;

struct Files {
    std::string dir;
    std::string original;  // the study file
    std::string copy;      // equal to it
    std::string lastByte;  // differs in the last byte only
    std::string cycle;     // corrupted and restored by the cycle figures
    // What original, copy and cycle hold, kept in memory as the source for studies, copies and
    // plain writes.
    std::vector<std::uint8_t> bytes;
};

// Built empty on the first call. MakeFiles has to run before any benchmark, or the paths and bytes
// are still empty.
Files& TestFiles() {
    static Files files;
    return files;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void MakeFiles() {
    Files& f = TestFiles();
    f.dir = tarvis::bench::MakeBenchFolder("core-bench");
    if (f.dir.empty()) std::exit(1);
    f.original = f.dir + "/original.bin";
    f.copy = f.dir + "/copy.bin";
    f.lastByte = f.dir + "/last_byte.bin";
    f.cycle = f.dir + "/cycle.bin";
    f.bytes.resize(kSize);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < kSize; i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(f.bytes.data() + i, &x, 8);
    }
    WriteBytes(f.original, f.bytes);
    WriteBytes(f.copy, f.bytes);
    WriteBytes(f.cycle, f.bytes);
    f.bytes.back() ^= 0xFF;
    WriteBytes(f.lastByte, f.bytes);
    f.bytes.back() ^= 0xFF;
}

// Sets name and bytes directly instead of opening the file, so the file on disk may differ from
// the bytes in memory. The last-byte figure depends on that. The 256 MiB copy is made before the
// timed loop starts.
tarvis::StudyFile StudyOf(const std::string& path) {
    tarvis::StudyFile study;
    study.StudyFileName = path;
    study.OriginalBytes.assign(TestFiles().bytes.begin(), TestFiles().bytes.end());
    return study;
}

void BM_IsFileChanged_Equal(benchmark::State& state) {
    const auto study = StudyOf(TestFiles().original);
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(study.IsFileChanged());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The only difference is at offset 268,435,455, so a comparison from front to back passes over
// everything else before it finds it.
void BM_IsFileChanged_LastByte(benchmark::State& state) {
    const auto study = StudyOf(TestFiles().lastByte);
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(study.IsFileChanged());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_PlainRead128K(benchmark::State& state) {
    // One small buffer serves all reads, so no large allocation enters the figure. With full
    // reads, 2048 chunks cover the file and one more read returns 0 and ends the loop.
    std::vector<char> chunk(std::size_t{128} * 1024);
    for ([[maybe_unused]] auto _ : state) {
        const int fd = ::open(TestFiles().original.c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, chunk.data(), chunk.size()) > 0) benchmark::DoNotOptimize(chunk.data());
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Times the whole life of a cmp process: start, comparison and exit. With -s it prints nothing and
// tells the result by its exit status only.
void RunCmp(benchmark::State& state, const std::string& other) {
    const std::string& original = TestFiles().original;
    for ([[maybe_unused]] auto _ : state) {
        // posix_spawnp wants pointers to non-const char, hence the casts, and a null pointer to
        // end the list. Both path strings outlive the child because they belong to the static
        // Files.
        char* argv[] = {const_cast<char*>("cmp"), const_cast<char*>("-s"),
                        const_cast<char*>(original.c_str()), const_cast<char*>(other.c_str()), nullptr};
        pid_t pid = 0;
        // Failure comes back as a nonzero return value. The loop must be left after SkipWithError,
        // and there is no child to wait for.
        if (::posix_spawnp(&pid, "cmp", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cmp cannot be started");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Cmp_Equal(benchmark::State& state) {
    RunCmp(state, TestFiles().copy);
}
void BM_Cmp_LastByte(benchmark::State& state) {
    RunCmp(state, TestFiles().lastByte);
}

void BM_OpenStudyFile(benchmark::State& state) {
    for ([[maybe_unused]] auto _ : state) {
        // Declared inside the loop so that each pass opens into an empty study; building and
        // destroying it is part of the figure.
        tarvis::StudyFile study;
        benchmark::DoNotOptimize(study.OpenStudyFile(TestFiles().original).status);
        benchmark::DoNotOptimize(study.OriginalBytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_PlainReadIntoFreshBuffer(benchmark::State& state) {
    for ([[maybe_unused]] auto _ : state) {
        const int fd = ::open(TestFiles().original.c_str(), O_RDWR | O_CLOEXEC);
        // This moves the file offset to the end, which does no harm because pread takes its own
        // offset.
        const off_t size = ::lseek(fd, 0, SEEK_END);
        // new without parentheses leaves the bytes uninitialised, so pread is the first to touch
        // the memory. A vector would fill it with zeros first and add a second pass to the figure.
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[static_cast<std::size_t>(size)]);
        std::size_t done = 0;
        // A read may return fewer bytes than asked for, so the loop goes on from done until the
        // buffer is full, and stops at the end of the file or on an error.
        while (done < static_cast<std::size_t>(size)) {
            const ssize_t got = ::pread(fd, buffer.get() + done, static_cast<std::size_t>(size) - done,
                                        static_cast<off_t>(done));
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_PlainReadIntoTouchedBuffer(benchmark::State& state) {
    // Filling with 1 writes to the whole buffer before timing starts. The gap to the fresh-buffer
    // figure is then the cost of obtaining and first touching new memory.
    std::vector<std::uint8_t> buffer(kSize, 1);
    for ([[maybe_unused]] auto _ : state) {
        const int fd = ::open(TestFiles().original.c_str(), O_RDWR | O_CLOEXEC);
        std::size_t done = 0;
        while (done < kSize) {
            const ssize_t got = ::pread(fd, buffer.data() + done, kSize - done, static_cast<off_t>(done));
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_CopyRange(benchmark::State& state) {
    const auto& bytes = TestFiles().bytes;
    for ([[maybe_unused]] auto _ : state) {
        // Allocated and freed in every pass and left uninitialised, so the copy also pays for
        // first touching its target.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[kSize]);
        std::memcpy(copy.get(), bytes.data(), kSize);
        benchmark::DoNotOptimize(copy.get());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_TransformRange(benchmark::State& state) {
    tarvis::CorruptionSettings s;
    s.First = 0;
    s.Last = static_cast<std::int32_t>(kSize) - 1;
    s.Interval = 0;
    s.Filter = tarvis::ValueFilter::Range;
    s.ValueLow = 0x10;
    s.ValueHigh = 0xEF;
    s.Rule = static_cast<tarvis::ReplaceRule>(state.range(0));
    s.Amount = 1;
    s.ConstantValue = 0;
    if (s.Rule == tarvis::ReplaceRule::Sequence) {
        s.ValueLow = 0;
        s.ValueHigh = 255;
        s.SequenceStart = 2;
        s.SequenceEnd = 250;
    }
    tarvis::RandomGenerator random;
    for ([[maybe_unused]] auto _ : state) {
        auto bytes = tarvis::TransformRange(TestFiles().bytes, s, random);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The random rule as it was: a copy of the range, then one draw after another.
std::vector<std::uint8_t> RandomOneByOne(std::span<const std::uint8_t> opened,
                                         const tarvis::CorruptionSettings& s,
                                         tarvis::RandomGenerator& random) {
    std::vector<std::uint8_t> bytes(opened.begin() + s.First, opened.begin() + s.Last + 1);
    const std::size_t interval = s.Interval <= 1 ? 1 : static_cast<std::size_t>(s.Interval);
    for (std::size_t i = 0; i < bytes.size(); i += interval)
        if (bytes[i] >= s.ValueLow && bytes[i] <= s.ValueHigh) bytes[i] = random.Next();
    return bytes;
}

// Last is right for a range that starts at offset 0; a caller with another range sets both ends
// itself, as BM_Cycle64M does. Fields not set here keep their defaults.
tarvis::CorruptionSettings RandomSettings(std::size_t size) {
    tarvis::CorruptionSettings s;
    s.Last = static_cast<std::int32_t>(size) - 1;
    s.ValueLow = 0x10;
    s.ValueHigh = 0xEF;
    s.Rule = tarvis::ReplaceRule::Random;
    return s;
}

// Meant to be read beside BM_TransformRange with rule 4, which has the same value limits.
void BM_RandomOneByOne(benchmark::State& state) {
    const auto s = RandomSettings(kSize);
    tarvis::RandomGenerator random;
    for ([[maybe_unused]] auto _ : state) {
        auto bytes = RandomOneByOne(TestFiles().bytes, s, random);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// A cycle corrupts a range in the middle of a study file and restores it.
constexpr std::size_t kCycleRange = 64u << 20;
// Signed 32-bit like the offsets in the settings. The range covers offsets 67,108,864 to
// 134,217,727, well inside the 256 MiB file.
constexpr std::int32_t kCycleFirst = 64 << 20;

void BM_PlainWrite64M(benchmark::State& state) {
    // Memory and file are addressed at the same offset, so the write puts back what the file
    // already holds and leaves it fit for the cycle figures.
    const std::uint8_t* bytes = TestFiles().bytes.data() + kCycleFirst;
    for ([[maybe_unused]] auto _ : state) {
        const int fd = ::open(TestFiles().cycle.c_str(), O_RDWR | O_CLOEXEC);
        std::size_t done = 0;
        while (done < kCycleRange) {
            const ssize_t put =
                ::pwrite(fd, bytes + done, kCycleRange - done, kCycleFirst + static_cast<off_t>(done));
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCycleRange));
}

// Transform, write with its journal record, code sample of what is on disk,
// restore from the opened bytes.
void BM_Cycle64M(benchmark::State& state) {
    tarvis::StudyFile study;
    if (!study.OpenStudyFile(TestFiles().cycle).ok()) {
        state.SkipWithError("the study file cannot be opened");
        return;
    }
    tarvis::CorruptionSettings s = RandomSettings(kCycleRange);
    s.First = kCycleFirst;
    s.Last = kCycleFirst + static_cast<std::int32_t>(kCycleRange) - 1;
    if (state.range(0) == 0) {
        // The settings a user meets first: every fourth byte, 10 .. EF, +1.
        s.Interval = 4;
        s.Rule = tarvis::ReplaceRule::Increase;
        s.Amount = 1;
    }
    tarvis::RandomGenerator random;
    for ([[maybe_unused]] auto _ : state) {
        const auto changed = tarvis::TransformRange(study.OriginalBytes, s, random);
        study.CorruptRange(s.First, changed);
        benchmark::DoNotOptimize(
            tarvis::CodeSample(study, s.First, static_cast<std::int32_t>(kCycleRange), 24));
        study.RestoreRange(s.First, static_cast<std::int32_t>(kCycleRange));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCycleRange));
}

// The numbers are cast straight to ReplaceRule, so the bound has to follow if that enumeration
// grows.
void RuleNames(benchmark::internal::Benchmark* b) {
    b->ArgName("rule");
    for (int rule = 0; rule <= 4; ++rule) b->Arg(rule);
}

}  // namespace

BENCHMARK(BM_PlainRead128K)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsFileChanged_Equal)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsFileChanged_LastByte)->UseRealTime()->Unit(benchmark::kMillisecond);
// The work is done in a child process whose CPU time does not show in the benchmark's own thread,
// so the rate has to come from real time.
BENCHMARK(BM_Cmp_Equal)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmp_LastByte)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadIntoFreshBuffer)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadIntoTouchedBuffer)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStudyFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRange)->UseRealTime()->Unit(benchmark::kMillisecond);
// rule: 0 increase, 1 decrease, 2 constant, 3 sequence, 4 random
BENCHMARK(BM_TransformRange)->Apply(RuleNames)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomOneByOne)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite64M)->UseRealTime()->Unit(benchmark::kMillisecond);
// settings: 0 the start settings (every fourth byte increased), 1 random over every byte
BENCHMARK(BM_Cycle64M)->ArgName("settings")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is a mistake. Checking before
    // MakeFiles avoids writing four files of 256 MiB for a mistyped flag.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MakeFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed removal cannot spoil a finished
    // run.
    std::filesystem::remove_all(TestFiles().dir, ignored);
    return 0;
}
