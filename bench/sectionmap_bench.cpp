// Layout and drawing of the two map views for a map as a pattern transfer can
// leave (100,000 sections) beside the same for a short map (10 sections).

// lib
#include "sectionmap/section_map.h"
#include "ui/views/section_map_view.h"
// Qt
#include <QApplication>
#include <QImage>
#include <QWidget>
// Std
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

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
        std::int32_t start = 0;
        for (int i = 0; i < sections; ++i) {
            map.Diagram.push_back({start, static_cast<std::uint8_t>(i % 8), 0});
            start += 1 + (i * 7919) % 301;
        }
        map.Diagram.push_back({start, EndCode, 0});
        window.show();
    }
    void Render() {
        views->ListBox()->render(&list);
        views->BarBox()->render(&bar);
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
BENCHMARK(BM_LayoutAndRepaint)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);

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
        v.views->ListBox()->render(&v.list);
        benchmark::DoNotOptimize(v.list.constBits());
    }
}
BENCHMARK(BM_ScrollAndRepaintList)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);

// Prints each large figure as a ratio to its 10-section baseline of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const std::string name = r.benchmark_name();
            const auto slash = name.find('/');
            times_[name.substr(0, slash)][name.substr(slash + 1)] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [bench, byArg] : times_) {
            const auto base = byArg.find("10"), big = byArg.find("100000");
            if (base == byArg.end() || big == byArg.end() || base->second <= 0) continue;
            std::printf("%s: 100000 sections / 10 sections = %.2f\n", bench.c_str(),
                        big->second / base->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
