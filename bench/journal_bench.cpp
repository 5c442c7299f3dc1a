// The journal's cost per cycle: the cycle's work (the start settings'
// transform, the corrupting write, the put-back) with the journal of
// originals beside the same work without it, and beside it with only the
// final sync the put-back needs anyway. Ranges of 4 KiB and 64 MiB, medians
// of nine runs, interleaved; after them the ratios beside their goals, and the journal's
// space on disk while a 64 MiB range is corrupted.
// lib
#include "bench/bench_folder.h"
#include "core/corruption.h"
#include "core/journal.h"
#include "core/posix_file.h"
#include "core/study_file.h"
// Std
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>
// POSIX
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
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
};

Fixture& Files() {
    static Fixture f;
    return f;
}

// A fresh folder for the study file, and the journal in it: never the user's.
bool MakeFolder(Fixture& f, const std::string& name) {
    f.dir = tarvis::bench::MakeBenchFolder(name);
    if (f.dir.empty()) return false;
    ::setenv("XDG_STATE_HOME", (f.dir + "/state").c_str(), 1);
    f.path = f.dir + "/study.bin";
    return true;
}

void Prepare() {
    Fixture& f = Files();
    if (!MakeFolder(f, "journal-bench")) std::exit(1);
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
    s.Interval = 4;
    s.ValueLow = 0x10;
    s.ValueHigh = 0xEF;
    s.Rule = tarvis::ReplaceRule::Increase;
    s.Amount = 1;
    return s;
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
    // Untimed: the unsynced writes reach the disk before the next
    // repetition, whichever figure it measures, so that none pays for them.
    if (!sync) tarvis::PosixFile::Open(Files().path, O_RDWR).SyncData();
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

// The journal's files and the blocks they take while a cycle's range is
// corrupted: the records (the run's record files and their names) apart
// from the counter and the lock.
void ReportJournalSpace() {
    auto& study = Files().study;
    constexpr std::int64_t kLength = 64 << 20;
    tarvis::RandomGenerator random;
    study.CorruptRange(Settings(kLength), random);
    std::int64_t records = 0, others = 0;
    for (const auto& e : std::filesystem::directory_iterator(study.OriginalsJournal().Folder())) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        const std::string name = e.path().filename().string();
        const bool record = e.path().extension() == ".rec" || name.starts_with("spare-");
        (record ? records : others) += static_cast<std::int64_t>(st.st_blocks) * 512;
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
    b->Repetitions(9)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_CycleWrites_WithoutJournal)->Apply(Ranges);
BENCHMARK(BM_CycleWrites_WithoutJournalSynced)->Apply(Ranges);
BENCHMARK(BM_CycleWrites_WithJournal)->Apply(Ranges);

// --recovery_check[=MiB]: not a benchmark but the check that a run killed
// with a long range corrupted (1 GiB unless told) gets the file back byte for
// byte at the next start, answered with Enter at every question.
std::uint8_t CheckByte(std::uint64_t i) {
    std::uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<std::uint8_t>(x * 0xBF58476D1CE4E5B9ull >> 56);
}

// The most memory this process has held (its children apart), in MiB.
long long PeakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::atoll(line.c_str() + 6) / 1024;
    return -1;
}

int RecoveryCheck(std::int64_t mib) {
    Fixture& f = Files();
    if (!MakeFolder(f, "journal-check")) return 1;
    const std::int64_t length = mib << 20;
    const std::int64_t size = length + std::int64_t{2} * kFirst;
    {
        std::vector<std::uint8_t> chunk(1 << 20);
        tarvis::PosixFile out = tarvis::PosixFile::Open(f.path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(chunk.size())) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - at, chunk.size()));
            for (std::size_t k = 0; k < n; ++k) chunk[k] = CheckByte(static_cast<std::uint64_t>(at) + k);
            out.WriteAt(chunk.data(), n, at);
        }
        out.Close();
    }
    const auto same = [&] {
        std::vector<std::uint8_t> chunk(1 << 20);
        tarvis::PosixFile in = tarvis::PosixFile::Open(f.path, O_RDONLY);
        for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(chunk.size())) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - at, chunk.size()));
            in.ReadExactlyAt(chunk.data(), n, at);
            for (std::size_t k = 0; k < n; ++k)
                if (chunk[k] != CheckByte(static_cast<std::uint64_t>(at) + k)) return false;
        }
        return true;
    };
    const auto seconds = [](auto since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    };
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        tarvis::StudyFile study;
        char reached = 'x';
        if (study.OpenStudyFile(f.path).ok()) {
            tarvis::CorruptionSettings s = Settings(length);
            s.Interval = 0;
            s.ValueLow = 0;
            s.ValueHigh = 255;
            s.Rule = tarvis::ReplaceRule::Random;
            tarvis::RandomGenerator random(12345);
            study.CorruptRange(s, random);
            reached = 'k';
        }
        (void)!::write(fds[1], &reached, 1);
        for (;;) ::pause();
    }
    char reached = 0;
    const bool corrupted = ::read(fds[0], &reached, 1) == 1 && reached == 'k';
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const double cycle = seconds(start);
    std::printf("%lld MiB corrupted by a run killed then: %s (%.1f s from its start)\n",
                static_cast<long long>(mib), corrupted && !same() ? "yes" : "NO", cycle);
    std::int64_t journal = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.dir + "/state/tarvis")) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) == 0) journal += static_cast<std::int64_t>(st.st_blocks) * 512;
    }
    std::printf("journal on disk: %lld bytes = range + %lld\n", static_cast<long long>(journal),
                static_cast<long long>(journal - length));
    const auto recovery = std::chrono::steady_clock::now();
    tarvis::Journal journalFolder;
    std::vector<std::string> asked;
    bool complete = false;
    try {
        complete = tarvis::RecoverInterruptedCycles(
            journalFolder, [&](tarvis::RecoveryQuestion q, const tarvis::JournalEntry&) {
                asked.push_back(q == tarvis::RecoveryQuestion::PutBack ? "PutBack" : "another question");
                return tarvis::DefaultAnswer(q);
            });
    } catch (const std::exception& e) {
        std::printf("recovery failed: %s\n", e.what());
    }
    const double took = seconds(recovery);
    const bool back = same();
    std::printf(
        "next start, Enter at every question (%zu asked: %s), %.1f s, at most %lld MiB in memory: file %s "
        "byte "
        "for byte\n",
        asked.size(), asked.empty() ? "-" : asked.front().c_str(), took, PeakMemoryMiB(),
        back ? "given back" : "NOT given back");
    std::error_code ignored;
    std::filesystem::remove_all(f.dir, ignored);
    return complete && back && asked == std::vector<std::string>{"PutBack"} ? 0 : 1;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--recovery_check") return RecoveryCheck(1024);
        if (arg.starts_with("--recovery_check=")) return RecoveryCheck(std::atoll(argv[i] + 17));
    }
    // The repetitions of the figures a ratio compares run interleaved, so
    // that a load coming and going on the machine falls on both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
        }))
        args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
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
