#pragma once
// The automatic hunt: the plan's pieces corrupted one by one through the
// session's cycle, each verdict asked of a judge instead of the user. The
// hunt owns its queue and its progress; the windows and the command line
// only start it, show what it signals and stop it.

// lib
#include "core/corruption.h"
#include "sectionmap/hunt_plan.h"
#include "session/hunt_judge.h"
// Qt
#include <QElapsedTimer>
#include <QObject>
// Std
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvis {

class Session;

struct HuntProgress {
    int cycles = 0;  // run by this hunt so far
    int level = 1;
    std::size_t piecesLeft = 0;   // of the level, the next one included
    std::size_t levelPieces = 0;  // of the level, judged or not
    // The level's pieces left times the mean cycle so far; none before the first cycle.
    std::optional<std::chrono::milliseconds> timeLeft;
    std::optional<HuntPiece> next;  // the piece corrupted next
};

struct HuntOutcome {
    enum class End {
        Done,     // every piece judged
        Stopped,  // stop() asked for it
        Failed,   // the judge or the file said why in reason
    };
    End end = End::Done;
    std::string reason;
    std::vector<HuntPiece> found;  // the smallest pieces found distorted so far
    int cycles = 0;
    std::chrono::milliseconds elapsed{0};
};

// A hunt as the user set it up: where, how and who judges.
struct HuntStart {
    HuntSettings settings;
    std::unique_ptr<HuntJudge> judge;
};

class Hunt : public QObject {
    Q_OBJECT
public:
    Hunt(Session& session, HuntJudge& judge, QObject* parent = nullptr);
    ~Hunt() override;

    // Starts a hunt over the open study file with rule's corruption (its
    // First and Last are the pieces'), each cycle restoring its piece. The
    // cycles run from the event loop, one at a time. Returns why it cannot
    // start (nothing started), or nothing once it runs.
    std::optional<std::string> start(const HuntSettings& settings, const CorruptionSettings& rule);
    // The running cycle ends without a verdict, its bytes put back, and the
    // hunt ends with Stopped. Nothing happens when none runs.
    void stop();
    bool running() const { return plan_.has_value(); }
    const HuntSettings& settings() const { return settings_; }

signals:
    void started(const tarvis::HuntProgress& progress);
    // After each cycle while more are to come.
    void progressed(const tarvis::HuntProgress& progress);
    void finished(const tarvis::HuntOutcome& outcome);

private:
    void runCycle();
    HuntProgress progress() const;
    void finish(HuntOutcome::End end, std::string reason = {});

    Session& session_;
    HuntJudge& judge_;
    HuntSettings settings_;
    CorruptionSettings rule_;
    std::optional<HuntPlan> plan_;
    bool stopAsked_ = false;
    bool inCycle_ = false;
    int cycles_ = 0;
    QElapsedTimer clock_;
    std::chrono::milliseconds judged_{0};  // time of the cycles that ran
};

}  // namespace tarvis
