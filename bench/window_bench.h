#pragma once
// What the benchmarks of the windows share: figures registered once per input
// image, and a main that runs them under an application object, off screen.

// lib
#include "bench/bench_inputs.h"
#include "core/study_file.h"
#include "session/session.h"
// Qt
#include <QApplication>
#include <QDir>
// Std
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvis::bench {

// Registers fn(state, input) as "figure/<input name>", timed in unit.
template <class Fn>
void RegisterForInput(const std::string& figure, Fn fn, Input input, benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark((figure + "/" + InputName(input)).c_str(), fn, input)->Unit(unit);
}

// The input image as a study file in the temporary folder, opened by the
// session as the open command opens one; the file goes with the object.
class OpenedImage {
public:
    OpenedImage(Session& session, Input input, const std::string& benchName)
        : path_((QDir::tempPath() + QStringLiteral("/tarvis-") + QString::fromStdString(benchName) +
                 QStringLiteral("-") + QString::fromLatin1(InputName(input)) + QStringLiteral(".bin"))
                    .toStdString()) {
        {
            std::vector<std::uint8_t> bytes(BufferSize);
            FillInput(input, bytes);
            WriteNewFile(path_, bytes);
        }
        if (!session.openStudyFile(path_).ok()) throw std::runtime_error("cannot open " + path_);
    }
    OpenedImage(const OpenedImage&) = delete;
    OpenedImage& operator=(const OpenedImage&) = delete;
    ~OpenedImage() { std::remove(path_.c_str()); }

private:
    std::string path_;
};

// Runs the benchmarks the command line selects, through reporter when one is
// given. The windows are built and painted off screen unless a platform is
// set; beforeQuit runs while the application still exists, for windows kept
// between figures.
inline int RunWindowBenchmarks(int argc, char** argv, const std::function<void()>& beforeQuit = {},
                               benchmark::BenchmarkReporter* reporter = nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    if (beforeQuit) beforeQuit();
    return 0;
}

}  // namespace tarvis::bench
