#pragma once
// A console reporter that also prints, after the run, chosen figures as
// ratios to their baseline of the same run: a shared, noisy machine moves
// both alike, so the ratio is what a change is judged by.

// Std
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvis::bench {

// Figures are grouped by one part of their name "BM_Name/Arg" and told apart
// within the group by the other; each group prints figure / baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class GroupBy { Name, Argument };
    struct Ratio {
        GroupBy groupBy;
        std::string figure;    // the other part of the figure's name
        std::string baseline;  // the other part of the baseline's name
        std::string caption;   // printed after the group, e.g. ": 100000 sections / 10 sections"
    };
    explicit RatioReporter(Ratio ratio) : ratio_(std::move(ratio)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const std::string name = r.benchmark_name();
            const auto slash = name.find('/');
            std::string bench = name.substr(0, slash),
                        arg = slash == std::string::npos ? "" : name.substr(slash + 1);
            if (ratio_.groupBy == GroupBy::Argument) std::swap(bench, arg);
            times_[bench][arg] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [group, members] : times_) {
            const auto figure = members.find(ratio_.figure), base = members.find(ratio_.baseline);
            if (figure == members.end() || base == members.end() || base->second <= 0) continue;
            std::printf("%s%s = %.2f\n", group.c_str(), ratio_.caption.c_str(),
                        figure->second / base->second);
        }
    }

private:
    Ratio ratio_;
    std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace tarvis::bench
