// The pattern window on the 256 MiB images of the analyser benchmark, each
// figure beside the scan alone in the same run: opening the window (scan,
// panels, statistics, map, list layout, one paint of both diagrams) and one
// track bar change (statistics, map, layout, paint; no scan). A track bar
// change must take at most a frame of 16 ms; the run ends with each input's
// change in frames beside that goal.

// lib
#include "analysers/pattern_scanner.h"
#include "bench/ratio_reporter.h"
#include "bench/window_bench.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "session/pattern_analysis.h"
#include "session/session.h"
#include "ui/views/section_map_view.h"
#include "ui/platform/file_dialogs.h"
#include "ui/windows/main_window.h"
#include "ui/platform/message_boxes.h"
#include "ui/windows/pattern_window.h"
// Qt
#include <QImage>
#include <QWidget>
// Std
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace tarvis::bench;

// The windows as the program holds them, on one image.
struct Windows {
    tarvis::Session session;
    tarvis::ui::QtMessageBoxes boxes;
    tarvis::ui::QtFileDialogs dialogs;
    tarvis::PatternAnalysis analysis{session};
    tarvis::ui::MainWindow mainWindow{session, boxes, dialogs};
    tarvis::ui::PatternWindow patternWindow{session, analysis, boxes, &mainWindow};
    QImage list{173, 664, QImage::Format_ARGB32_Premultiplied};
    QImage bar{135, 663, QImage::Format_ARGB32_Premultiplied};
    OpenedImage image;

    explicit Windows(Input input) : image(session, input, "pattern-window-bench") {}
    // One paint of both diagrams, as the window's repaint asks for.
    void Paint() {
        patternWindow.mapViews->ListCanvas()->render(&list);
        patternWindow.mapViews->BarCanvas()->render(&bar);
        benchmark::DoNotOptimize(list.constBits());
        benchmark::DoNotOptimize(bar.constBits());
    }
};

void BM_ScanPatterns(benchmark::State& state, Input input) {
    std::vector<std::uint8_t> bytes(BufferSize);
    FillInput(input, bytes);
    for ([[maybe_unused]] auto _ : state) {
        tarvis::PatternScan scan = tarvis::ScanPatterns(bytes);
        benchmark::DoNotOptimize(scan.ArrayTotal.data());
    }
}

void BM_OpenWindow(benchmark::State& state, Input input) {
    Windows w(input);
    double entries = 0, runs = 0;
    for ([[maybe_unused]] auto _ : state) {
        w.patternWindow.scanFile();
        w.Paint();
        state.PauseTiming();
        entries = static_cast<double>(w.analysis.map().EntryCount());
        runs = static_cast<double>(w.analysis.runs().size());
        // Closed between openings: each opening builds its arrays anew.
        w.analysis.release();
        state.ResumeTiming();
    }
    state.counters["entries"] = entries;
    state.counters["runs"] = runs;
}

void BM_ChangeMinimumLength(benchmark::State& state, Input input) {
    Windows w(input);
    w.patternWindow.scanFile();
    tarvis::ui::TrackBar* track = w.patternWindow.minimumLengths[0];
    int value = track->value();
    for ([[maybe_unused]] auto _ : state) {
        // Between two positions, so every step is a change that rebuilds the map.
        value = value == 16 ? 17 : 16;
        track->setValue(value);
        w.Paint();
    }
    state.counters["entries"] = static_cast<double>(w.analysis.map().EntryCount());
}

int Register() {
    for (Input input : {CartridgeLike, DenseRuns}) {
        RegisterForInput("Baseline_ScanPatterns", BM_ScanPatterns, input, benchmark::kMillisecond);
        RegisterForInput("OpenWindow", BM_OpenWindow, input, benchmark::kMillisecond);
        RegisterForInput("changeMinimumLength", BM_ChangeMinimumLength, input, benchmark::kMillisecond);
    }
    return 0;
}

const int registered = Register();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    using tarvis::bench::RatioReporter;
    RatioReporter reporter(std::vector<RatioReporter::Ratio>{
        {RatioReporter::GroupBy::Argument, "changeMinimumLength", "",
         ": a track bar change / a frame of 16 ms", 1, 0.016},
        {RatioReporter::GroupBy::Argument, "changeMinimumLength", "Baseline_ScanPatterns",
         ": a track bar change / the scan"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
