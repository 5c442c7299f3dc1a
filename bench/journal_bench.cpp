// The journal's cost per cycle: the cycle's work (the start settings'
// transform, the corrupting write, the put-back) with the journal of
// originals beside the same work without it, and beside it with only the
// final sync the put-back needs anyway. Ranges of 4 KiB and 64 MiB, medians
// of five runs; after them the ratios beside their goals, and the journal's
// space on disk while a 64 MiB range is corrupted.
// lib
#include "core/corruption.h"
#include "core/posix_file.h"
#include "core/study_file.h"
// Std
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
// POSIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// Google Benchmark
#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t kFileSize = 80u << 20;

struct Fixture {
    std::string dir;
    std::string path;
    tarvis::StudyFile study;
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
    std::ofstream(f.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.study = tarvis::StudyFile{};
    if (!f.study.OpenStudyFile(f.path).ok()) {
        std::fputs("cannot open the study file\n", stderr);
        std::exit(1);
    }
}

constexpr std::int32_t kFirst = 4096;

// The settings a user meets first, over length bytes from kFirst on.
tarvis::CorruptionSettings Settings(std::int64_t length) {
    tarvis::CorruptionSettings s;
    s.First = kFirst;
    s.Last = kFirst + static_cast<std::int32_t>(length) - 1;
    s.Step = 4;
    s.ValueLow = 0x10;
    s.ValueHigh = 0xEF;
    s.Rule = tarvis::ReplaceRule::Increase;
    s.Amount = 1;
    return s;
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// One plain write of the study file: open, write, close.
void PlainWrite(std::span<const std::uint8_t> bytes, bool sync = false) {
    tarvis::PosixFile file = tarvis::PosixFile::Open(Files().path, O_RDWR);
    file.WriteAt(bytes.data(), bytes.size(), kFirst);
    if (sync) file.SyncData();
    file.Close();
}

void PlainCycle(benchmark::State& state, bool sync) {
    auto& study = Files().study;
    const auto length = static_cast<std::int32_t>(state.range(0));
    const tarvis::CorruptionSettings s = Settings(length);
    tarvis::RandomGenerator random;
    for ([[maybe_unused]] auto _ : state) {
        const tarvis::ByteArray bytes = tarvis::TransformRange(study.OriginalBytes, s, random);
        PlainWrite(bytes);
        PlainWrite(std::span<const std::uint8_t>(study.OriginalBytes).subspan(kFirst, length), sync);
    }
    Finish(state);
}

void BM_CycleWrites_WithoutJournal(benchmark::State& state) {
    PlainCycle(state, false);
}

void BM_CycleWrites_WithoutJournalSynced(benchmark::State& state) {
    PlainCycle(state, true);
}

void BM_CycleWrites_WithJournal(benchmark::State& state) {
    auto& study = Files().study;
    const auto length = static_cast<std::int32_t>(state.range(0));
    const tarvis::CorruptionSettings s = Settings(length);
    tarvis::RandomGenerator random;
    for ([[maybe_unused]] auto _ : state) {
        study.CorruptRange(s, random);
        study.RestoreRange(kFirst, length);
    }
    Finish(state);
}

// After the table: each journal figure over the synced plain one of its
// range, beside its goal.
class JournalRatios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            // "BM_Name/bytes:N/...": the figure, then its range.
            const std::string name = r.run_name.str();
            const auto slash = name.find('/');
            const std::string figure = name.substr(0, slash),
                              range = name.substr(slash + 1, name.find('/', slash + 1) - slash - 1);
            auto& slot = times_[range][figure];
            if (median || slot.second == false) slot = {r.GetAdjustedRealTime(), median};
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::map<std::string, double> goals = {{"bytes:4096", 4.0}, {"bytes:67108864", 2.5}};
        for (const auto& [range, figures] : times_) {
            const auto with = figures.find("BM_CycleWrites_WithJournal"),
                       plain = figures.find("BM_CycleWrites_WithoutJournalSynced");
            const auto goal = goals.find(range);
            if (with == figures.end() || plain == figures.end() || plain->second.first <= 0 ||
                goal == goals.end())
                continue;
            const double ratio = with->second.first / plain->second.first;
            std::printf("%s: with the journal / without it, synced = %.2f (goal <= %.1f)%s\n", range.c_str(),
                        ratio, goal->second, ratio <= goal->second ? "" : "  MISSED");
        }
    }

private:
    std::map<std::string, std::map<std::string, std::pair<double, bool>>> times_;
};

// The journal's files and the blocks they take while a cycle's range is corrupted.
void ReportJournalSpace() {
    auto& study = Files().study;
    constexpr std::int64_t kLength = 64 << 20;
    tarvis::RandomGenerator random;
    study.CorruptRange(Settings(kLength), random);
    std::int64_t records = 0, others = 0;
    for (const auto& e : std::filesystem::directory_iterator(study.OriginalsJournal().Folder())) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        (e.path().extension() == ".rec" ? records : others) += static_cast<std::int64_t>(st.st_blocks) * 512;
    }
    study.RestoreRange(kFirst, static_cast<std::int32_t>(kLength));
    constexpr std::int64_t kHeader = 4096;
    std::printf(
        "journal on disk with %lld bytes corrupted: records %lld bytes = range + %lld (goal <= range + "
        "%lld)%s; its other files %lld bytes\n",
        static_cast<long long>(kLength), static_cast<long long>(records),
        static_cast<long long>(records - kLength), static_cast<long long>(kHeader),
        records - kLength <= kHeader ? "" : "  MISSED", static_cast<long long>(others));
}

void Ranges(benchmark::internal::Benchmark* b) {
    b->ArgName("bytes")->Arg(4096)->Arg(64 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
    b->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_CycleWrites_WithoutJournal)->Apply(Ranges);
BENCHMARK(BM_CycleWrites_WithoutJournalSynced)->Apply(Ranges);
BENCHMARK(BM_CycleWrites_WithJournal)->Apply(Ranges);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Prepare();
    JournalRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ReportJournalSpace();
    benchmark::Shutdown();
    Files().study = tarvis::StudyFile{};
    std::error_code ignored;
    std::filesystem::remove_all(Files().dir, ignored);
    return 0;
}
