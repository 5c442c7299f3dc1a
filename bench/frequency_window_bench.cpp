// The byte frequency window on 256 MiB images, each figure beside its
// baseline in the same run: the whole range's analysis (count, bar rows,
// texts, strip and the drawing of the histogram) beside the counting alone,
// and one mouse-move redraw beside a full paint of the histogram.

// lib
#include "analysers/frequency_table.h"
#include "bench/window_bench.h"
#include "core/study_file.h"
#include "sectionmap/section_map.h"
#include "session/frequency_analysis.h"
#include "session/session.h"
#include "ui/platform/file_dialogs.h"
#include "ui/windows/frequency_window.h"
#include "ui/windows/main_window.h"
#include "ui/platform/message_boxes.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
// Std
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace tarvis;
using namespace tarvis::bench;

// The main window and the frequency window over one image, the window
// shown with the whole image as its range.
struct Rig {
    Session session;
    const StudyFile& study = session.study();
    ui::QtMessageBoxes boxes;
    ui::QtFileDialogs dialogs;
    FrequencyAnalysis analysis{session};
    std::unique_ptr<ui::MainWindow> mainWindow;
    std::unique_ptr<ui::FrequencyWindow> frequencyWindow;

    std::unique_ptr<OpenedImage> image;

    explicit Rig(Input input) {
        image = std::make_unique<OpenedImage>(session, input, "frequency-window-bench");
        mainWindow = std::make_unique<ui::MainWindow>(session, boxes, dialogs);
        frequencyWindow = std::make_unique<ui::FrequencyWindow>(session, analysis, boxes, mainWindow.get());
        frequencyWindow->show();
        (void)QTest::qWaitForWindowExposed(frequencyWindow.get());
        QTest::qWait(50);
        for (ui::HexEdit* f : {frequencyWindow->rangeFirst, frequencyWindow->rangeLast})
            f->SetValueMax(study.Length() - 1);
        frequencyWindow->rangeFirst->SetValue(0);
        frequencyWindow->rangeLast->SetValue(study.Length() - 1);
    }
    void Analyse() { frequencyWindow->analyseRange(); }
};

// One image at a time; the windows go before the application does.
std::unique_ptr<Rig> rigs[4];

Rig& RigFor(Input input) {
    for (int other = 0; other < 4; ++other)
        if (other != input) rigs[other].reset();
    if (!rigs[input]) rigs[input] = std::make_unique<Rig>(input);
    return *rigs[input];
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(BufferSize));
}

void BM_Baseline_CountBytes(benchmark::State& state, Input input) {
    Rig& rig = RigFor(input);
    FrequencyTable table;
    for ([[maybe_unused]] auto _ : state) {
        CountBytes(table, rig.study.OriginalBytes);
        benchmark::DoNotOptimize(table.data());
    }
    SetBytes(state);
}

void BM_RangeAnalysis(benchmark::State& state, Input input) {
    Rig& rig = RigFor(input);
    for ([[maybe_unused]] auto _ : state) {
        rig.Analyse();
        benchmark::DoNotOptimize(rig.analysis.maxFrequency());
    }
    if (!rig.analysis.hasResult()) state.SkipWithError("no result");
    SetBytes(state);
}

// Everything a paint of the histogram draws when it has to draw the histogram anew.
void BM_Baseline_FullHistogramPaint(benchmark::State& state, Input input) {
    Rig& rig = RigFor(input);
    rig.Analyse();
    QImage picture(rig.frequencyWindow->histogram->size(), QImage::Format_RGB32);
    for ([[maybe_unused]] auto _ : state) {
        picture.fill(Qt::white);
        QPainter canvas(&picture);
        rig.frequencyWindow->paintHistogram(canvas);
    }
}

// The pointer going back and forth between two bars, each move changing the
// highlight: the readout text and the redrawn bars, ready to be shown.
void BM_MouseMoveRedraw(benchmark::State& state, Input input) {
    Rig& rig = RigFor(input);
    rig.Analyse();
    int step = 0;
    for ([[maybe_unused]] auto _ : state) {
        rig.frequencyWindow->highlightValueAt(step++ % 2 ? 400 : 403);
        benchmark::DoNotOptimize(rig.frequencyWindow->highlightedValue());
    }
    QCoreApplication::processEvents();
}

// The same on screen: a full paint of the histogram after a change of its height,
// and a mouse move with the repaint of the readout and the two bars, each
// ending with the window drawn on the (offscreen) screen.
void BM_Baseline_OnScreen_FullPaint(benchmark::State& state, Input input) {
    Rig& rig = RigFor(input);
    rig.Analyse();
    ui::FrequencyWindow& f = *rig.frequencyWindow;
    const int height = f.height();
    int step = 0;
    for ([[maybe_unused]] auto _ : state) {
        f.resize(f.width(), height - step++ % 2);
        f.histogram->repaint();
    }
    f.resize(f.width(), height);
}

void BM_OnScreen_MouseMove(benchmark::State& state, Input input) {
    Rig& rig = RigFor(input);
    rig.Analyse();
    ui::FrequencyWindow& f = *rig.frequencyWindow;
    int step = 0;
    for ([[maybe_unused]] auto _ : state) {
        const int x = step++ % 2 ? 400 : 403;
        f.highlightValueAt(x);
        f.valueReadout->repaint();
        f.histogram->repaint(QRect(397, 0, 9, f.histogram->height()));
    }
}

int Register() {
    for (Input input : {CartridgeLike, DenseRuns, Random}) {
        RegisterForInput("Baseline_CountBytes", BM_Baseline_CountBytes, input, benchmark::kMillisecond);
        RegisterForInput("RangeAnalysis", BM_RangeAnalysis, input, benchmark::kMillisecond);
        RegisterForInput("Baseline_FullHistogramPaint", BM_Baseline_FullHistogramPaint, input,
                         benchmark::kMicrosecond);
        RegisterForInput("MouseMoveRedraw", BM_MouseMoveRedraw, input, benchmark::kMicrosecond);
        RegisterForInput("Baseline_OnScreen_FullPaint", BM_Baseline_OnScreen_FullPaint, input,
                         benchmark::kMicrosecond);
        RegisterForInput("OnScreen_MouseMove", BM_OnScreen_MouseMove, input, benchmark::kMicrosecond);
    }
    return 0;
}

const int registered = Register();

}  // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, [] {
        for (auto& rig : rigs) rig.reset();
    });
}
