#pragma once
// What the benchmarks of the windows share: figures registered once per input
// image, and a main that runs them under an application object, off screen.

// lib
#include "bench/bench_inputs.h"
// Qt
#include <QApplication>
// Std
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace tarvis::bench {

// Registers fn(state, input) as "figure/<input name>", timed in unit.
template <class Fn>
void RegisterForInput(const std::string& figure, Fn fn, Input input, benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark((figure + "/" + InputName(input)).c_str(), fn, input)->Unit(unit);
}

// Runs the benchmarks the command line selects. The windows are built and
// painted off screen unless a platform is set; beforeQuit runs while the
// application still exists, for windows kept between figures.
inline int RunWindowBenchmarks(int argc, char** argv, const std::function<void()>& beforeQuit = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeQuit) beforeQuit();
    return 0;
}

}  // namespace tarvis::bench
