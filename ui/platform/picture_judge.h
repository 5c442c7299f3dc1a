#pragma once
// The hunt's judge by the picture of the external program's window.

// lib
#include "analysers/picture_compare.h"
#include "session/external_program.h"
#include "session/hunt_judge.h"
#include "ui/platform/program_picture.h"
// Qt
#include <QString>
// Std
#include <chrono>
#include <optional>

namespace tarvis::ui {

struct PictureJudgeSettings {
    ProgramPictureSettings picture;  // the settling time and the window's time limit
    PictureCompareSettings compare;  // the tolerance, the minimum of changed pixels, the area
};

// The baseline step's outcome: the pictures of two runs on the file as it is.
struct BaselineAttempt {
    std::vector<Picture>
        pictures;  // every shot of both runs, kept so that a new tolerance can remake the baseline
    std::optional<PictureBaseline> baseline;  // also when refused for what changes by itself
    QString refusal;                          // empty when the hunt may start
    bool cancelled = false;
};

// What the judge and its setup say while no external program is chosen.
QString NoProgramText();

// Pictures taken in each baseline run, an interval apart: an animation that
// comes round to the same frame at the same time in both runs still shows.
inline constexpr int kBaselineShots = 2;

// Runs the program twice on `studyPath` as it is and makes the baseline.
BaselineAttempt TakeBaseline(ProgramPicturer& picturer, const ExternalProgramSettings& program,
                             const QString& studyPath, const PictureJudgeSettings& settings);

// The baseline of the pictures again, for another tolerance or area.
void RemakeBaseline(BaselineAttempt& attempt, const PictureCompareSettings& compare);

// Each cycle: the program started on the corrupted file, its window's picture
// compared with the baseline.
class PictureJudge : public HuntJudge {
public:
    PictureJudge(ProgramPicturer& picturer, ExternalProgramSettings program, PictureBaseline baseline,
                 const PictureJudgeSettings& settings);

    JudgeAnswer judge(const std::string& path) override;
    void cancel() override { picturer_.Cancel(); }

    // What the cycles cost so far: the judge's own work beside the program's.
    struct Costs {
        int cycles = 0;
        std::chrono::microseconds capture{0};  // taking the pictures
        std::chrono::microseconds compare{0};  // comparing them with the baseline
        std::chrono::microseconds program{0};  // the program's run: to its window, the settling, its end
    };
    const Costs& costs() const { return costs_; }

private:
    ProgramPicturer& picturer_;
    ExternalProgramSettings program_;
    PictureBaseline baseline_;
    PictureJudgeSettings settings_;
    Costs costs_;
};

}  // namespace tarvis::ui
