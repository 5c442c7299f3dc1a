// Layout and drawing of the two map views for a map as a pattern transfer can
// leave (100,000 sections) beside the same for a short map (10 sections); and
// a verdict laid out by the entries it changed beside the whole layout, up
// to maps of 5 million entries.

// lib
#include "bench/ratio_reporter.h"
#include "sectionmap/section_map.h"
#include "ui/views/section_map_view.h"
// Qt
#include <QApplication>
#include <QImage>
#include <QWidget>
// Std
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

using namespace tarvis;
using namespace tarvis::ui;

namespace {

struct mapViews {
    QWidget window;
    SectionMap map;
    bool showHex = true;
    std::unique_ptr<SectionMapViews> views;
    QImage list{173, 620, QImage::Format_ARGB32_Premultiplied};
    QImage bar{135, 619, QImage::Format_ARGB32_Premultiplied};

    explicit mapViews(int sections) {
        window.resize(660, 640);
        views = std::make_unique<SectionMapViews>(map, showHex, &window);
        // Sections of unequal length, so bar rows carry different crowds.
        TDiagram diagram;
        std::int32_t start = 0;
        for (int i = 0; i < sections; ++i) {
            diagram.push_back({start, static_cast<std::uint8_t>(i % 8)});
            start += 1 + (i * 7919) % 301;
        }
        diagram.push_back({start, EndCode});
        map.Replace(std::move(diagram));
        window.show();
    }
    void Render() {
        views->ListCanvas()->render(&list);
        views->BarCanvas()->render(&bar);
        benchmark::DoNotOptimize(list.constBits());
        benchmark::DoNotOptimize(bar.constBits());
    }
};

// LayoutSectionMap and one repaint of both views.
void BM_LayoutAndRepaint(benchmark::State& state) {
    mapViews v(static_cast<int>(state.range(0)));
    for ([[maybe_unused]] auto _ : state) {
        v.views->LayoutSectionMap();
        v.Render();
    }
}
BENCHMARK(BM_LayoutAndRepaint)->Arg(10)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMillisecond);

// A verdict as the main window follows it: the merge, the layout of what it
// changed and one repaint of both views. Verdicts come in pairs on the first
// byte of a section: painted with a code none of its neighbours has, which
// splits the section, then painted back, which joins it again.
void BM_VerdictAndRelayout(benchmark::State& state) {
    mapViews v(static_cast<int>(state.range(0)));
    v.views->LayoutSectionMap();
    const auto sections = static_cast<std::size_t>(state.range(0));
    std::size_t k = 0;
    std::uint8_t own = 0;
    bool split = false;
    for ([[maybe_unused]] auto _ : state) {
        if (!split) k = 1 + (k + 7919) % (sections - 2);
        split = !split;
        const DiagramEntries& d = v.map.Diagram;
        const std::int32_t first = d[k].Start;
        std::uint8_t code = own;
        if (split) {
            own = d[k].Code;
            code = 1;
            while (code == d[k - 1].Code || code == own || code == d[k + 1].Code) ++code;
        }
        v.views->LayoutSectionMap(v.map.MergeVerdict(first, first, code));
        v.Render();
    }
}
BENCHMARK(BM_VerdictAndRelayout)->Arg(10)->Arg(100000)->Arg(5000000)->Unit(benchmark::kMillisecond);

// Scrolling the list to another section and drawing it again.
void BM_ScrollAndRepaintList(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    mapViews v(sections);
    v.views->LayoutSectionMap();
    int k = 0;
    for ([[maybe_unused]] auto _ : state) {
        k = (k + sections / 3 + 1) % sections;
        v.map.CurrentSection = k;
        v.views->ScrollToCurrentSection();
        v.views->ListCanvas()->render(&v.list);
        benchmark::DoNotOptimize(v.list.constBits());
    }
}
BENCHMARK(BM_ScrollAndRepaintList)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    using tarvis::bench::RatioReporter;
    RatioReporter reporter(std::vector<RatioReporter::Ratio>{
        {RatioReporter::GroupBy::Name, "100000", "10", ": 100000 sections / 10 sections"},
        {RatioReporter::GroupBy::Argument, "BM_VerdictAndRelayout", "BM_LayoutAndRepaint",
         " sections: a verdict laid out by its change / the whole layout"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
