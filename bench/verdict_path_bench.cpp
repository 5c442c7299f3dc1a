// The whole path a verdict takes before the user sees it, in the windows as
// the program holds them: the session merges it (with its history step and
// its hand-over to the writer of the kept map), the main window's views lay
// out what it changed, and both views are painted as the event loop paints
// them, off screen. On maps of 10, 100,000 and 5 million entries; and as the
// first verdict after a results load of 5 million entries and after a
// transfer of the pattern analyser's map of a dense image (about 6 million),
// splitting a section near the map's start. Each must fit in a frame (16 ms).

// lib
#include "bench/ratio_reporter.h"
#include "bench/window_bench.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "session/pattern_analysis.h"
#include "session/session.h"
#include "ui/platform/file_dialogs.h"
#include "ui/platform/message_boxes.h"
#include "ui/views/section_map_view.h"
#include "ui/windows/main_window.h"
// Qt
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTest>
#include <QWidget>
// Std
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tarvis;
using namespace tarvis::bench;

namespace {

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The session with the main window shown at its own size, off screen.
struct Program {
    Session session;
    ui::QtMessageBoxes boxes;
    ui::QtFileDialogs dialogs;
    ui::MainWindow mainWindow{session, boxes, dialogs};
    PaintCounter listPaints, barPaints;

    Program() {
        mainWindow.show();
        if (!QTest::qWaitForWindowExposed(&mainWindow)) std::fprintf(stderr, "the window was not exposed\n");
        mainWindow.mapViews->ListCanvas()->installEventFilter(&listPaints);
        mainWindow.mapViews->BarCanvas()->installEventFilter(&barPaints);
    }
    // Lets the event loop lay out and paint what changed; false when one of
    // the views was not painted.
    bool Paint() {
        const int list = listPaints.paints, bar = barPaints.paints;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return listPaints.paints > list && barPaints.paints > bar;
    }
};

constexpr std::int32_t kSectionLength = 3;

// Sections of kSectionLength bytes whose neighbours never share a code.
TDiagram DiagramOf(std::int64_t entries) {
    const auto sections = static_cast<std::int32_t>(entries - 1);
    TDiagram diagram;
    diagram.reserve(static_cast<std::size_t>(entries));
    for (std::int32_t s = 0; s < sections; ++s)
        diagram.push_back({s * kSectionLength, static_cast<std::uint8_t>(1 + s % 3)});
    diagram.push_back({sections * kSectionLength, EndCode});
    return diagram;
}

// A study file long enough for a map of as many entries as the figure's
// argument in the temporary folder, opened by the program's session (the
// figure fails when it cannot be); the file goes with the object.
class OpenedMapFile {
public:
    OpenedMapFile(Program& program, benchmark::State& state)
        : OpenedMapFile(program, state, state.range(0)) {}
    OpenedMapFile(const OpenedMapFile&) = delete;
    OpenedMapFile& operator=(const OpenedMapFile&) = delete;
    ~OpenedMapFile() { std::remove(path_.c_str()); }
    bool Opened() const { return opened_; }

private:
    OpenedMapFile(Program& program, benchmark::State& state, std::int64_t entries)
        : path_((QDir::tempPath() + QStringLiteral("/tarvis-verdict-path-bench-") + QString::number(entries) +
                 QStringLiteral(".bin"))
                    .toStdString()) {
        WriteNewFile(
            path_, std::vector<std::uint8_t>(static_cast<std::size_t>((entries - 1) * kSectionLength), 0x5A));
        opened_ = program.session.openStudyFile(path_).ok();
        if (!opened_) state.SkipWithError("cannot open the study file");
    }

    std::string path_;
    bool opened_ = false;
};

// Verdicts in pairs on the middle byte of one section, spread over the map:
// the first paints it with a code no section has, which splits it into
// three, the second paints it back, which joins them again.
void BM_VerdictPath(benchmark::State& state) {
    const std::int64_t entries = state.range(0);
    Program program;
    const OpenedMapFile file(program, state);
    if (!file.Opened()) return;
    Session& session = program.session;
    session.replaceMap(DiagramOf(entries), 0, MapChange::Loaded);
    session.flushKeptMap();
    program.Paint();

    const auto sections = static_cast<std::int32_t>(entries - 1);
    std::int32_t k = 0;
    bool split = false;
    for ([[maybe_unused]] auto _ : state) {
        if (!split) k = (k + 7919) % sections;
        split = !split;
        const std::int32_t middle = k * kSectionLength + 1;
        session.mergeVerdict(middle, middle, split ? 5 : static_cast<std::uint8_t>(1 + k % 3));
        if (!program.Paint()) {
            state.SkipWithError("a view was not painted");
            break;
        }
    }
    state.counters["entries"] = static_cast<double>(session.map().Diagram.size());
    // After the timed loop: the last write is not counted.
    session.flushKeptMap();
}
BENCHMARK(BM_VerdictPath)->Arg(10)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMillisecond);

// The first section of three bytes or more is split by a verdict on its
// middle byte, so that every entry behind it moves, and both views follow.
bool SplitNearStart(Program& program) {
    const DiagramEntries& d = program.session.map().Diagram;
    std::size_t s = 0;
    while (s + 2 < d.size() && d[s + 1].Start - d[s].Start < 3) ++s;
    const std::int32_t middle = d[s].Start + 1;
    program.session.mergeVerdict(middle, middle, static_cast<std::uint8_t>(d[s].Code == 5 ? 6 : 5));
    return program.Paint();
}

// The first verdict after a results file of 5 million entries replaced the
// map, laid out and painted.
void BM_FirstVerdictOnLoadedMap(benchmark::State& state) {
    const std::int64_t entries = state.range(0);
    Program program;
    const OpenedMapFile file(program, state);
    if (!file.Opened()) return;
    Session& session = program.session;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        session.replaceMap(DiagramOf(entries), 0, MapChange::Loaded);
        session.flushKeptMap();
        program.Paint();
        state.ResumeTiming();
        if (!SplitNearStart(program)) {
            state.SkipWithError("a view was not painted");
            break;
        }
    }
    session.flushKeptMap();
}
BENCHMARK(BM_FirstVerdictOnLoadedMap)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same after the pattern map of an image was laid over the section map.
// Between verdicts both changes are taken back.
void BM_FirstVerdictOnPatternMap(benchmark::State& state, Input input) {
    Program program;
    Session& session = program.session;
    PatternAnalysis analysis(session);
    const OpenedImage image(session, input, "verdict-path-bench");
    analysis.scan();
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        analysis.transfer();
        session.flushKeptMap();
        program.Paint();
        state.ResumeTiming();

        const bool painted = SplitNearStart(program);

        state.PauseTiming();
        state.counters["entries"] = static_cast<double>(session.map().Diagram.size());
        session.undoMapChange();
        session.undoMapChange();
        session.flushKeptMap();
        program.Paint();
        state.ResumeTiming();
        if (!painted) {
            state.SkipWithError("a view was not painted");
            break;
        }
    }
}

int Register() {
    benchmark::RegisterBenchmark(("FirstVerdictOnPatternMap/" + std::string(InputName(DenseRuns))).c_str(),
                                 BM_FirstVerdictOnPatternMap, DenseRuns)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    return 0;
}

const int registered = Register();

}  // namespace

int main(int argc, char** argv) {
    constexpr double kFrame = 0.016;
    RatioReporter reporter(std::vector<RatioReporter::Ratio>{
        {RatioReporter::GroupBy::Argument, "BM_VerdictPath", "",
         " entries: a verdict, its layout and paint / a frame of 16 ms", 1, kFrame},
        {RatioReporter::GroupBy::Argument, "BM_FirstVerdictOnLoadedMap", "",
         " entries: the first verdict on a loaded map, its layout and paint / a frame of 16 ms", 1, kFrame},
        {RatioReporter::GroupBy::Argument, "FirstVerdictOnPatternMap", "",
         ": the first verdict on a transferred pattern map, its layout and paint / a frame of 16 ms", 1,
         kFrame},
    });
    return RunWindowBenchmarks(argc, argv, {}, &reporter);
}
