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
// within the group by the other; each group prints figure / baseline, and
// the goal beside it when the ratio has one. A baseline may also be a fixed
// time, such as the frame a command must fit in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class GroupBy { Name, Argument };
    struct Ratio {
        GroupBy groupBy;
        std::string figure;          // the other part of the figure's name
        std::string baseline;        // the other part of the baseline's name; unused with baselineSeconds
        std::string caption;         // printed after the group, e.g. ": 100000 sections / 10 sections"
        double goal = 0;             // the most the ratio may be; 0: none
        double baselineSeconds = 0;  // a fixed baseline instead of a figure of the run
    };
    explicit RatioReporter(Ratio ratio) : ratios_{std::move(ratio)} {}
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // Without the suffixes of a fixed iteration count, a minimum time and the like.
            const std::string name =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            const auto slash = name.find('/');
            const std::string bench = name.substr(0, slash),
                              arg = slash == std::string::npos ? "" : name.substr(slash + 1);
            // In seconds, whatever unit the figure is shown in.
            seconds_[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            byName_[bench][arg] = name;
            byArgument_[arg][bench] = name;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Ratio& ratio : ratios_) {
            const auto& groups = ratio.groupBy == GroupBy::Argument ? byArgument_ : byName_;
            for (const auto& [group, members] : groups) {
                const auto figure = members.find(ratio.figure);
                if (figure == members.end()) continue;
                double base = ratio.baselineSeconds;
                if (base <= 0) {
                    const auto named = members.find(ratio.baseline);
                    if (named == members.end()) continue;
                    base = seconds_[named->second];
                }
                if (base <= 0) continue;
                const double value = seconds_[figure->second] / base;
                if (ratio.goal > 0)
                    std::printf("%s%s = %.3g (goal: at most %.3g)\n", group.c_str(), ratio.caption.c_str(),
                                value, ratio.goal);
                else
                    std::printf("%s%s = %.3g\n", group.c_str(), ratio.caption.c_str(), value);
            }
        }
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> seconds_;  // by full name
    // group -> the other part of the name -> full name
    std::map<std::string, std::map<std::string, std::string>> byName_, byArgument_;
};

}  // namespace tarvis::bench
