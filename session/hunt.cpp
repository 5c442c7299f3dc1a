#include "session/hunt.h"

// lib
#include "core/io_error.h"
#include "session/session.h"
// Qt
#include <QTimer>

namespace tarvis {

Hunt::Hunt(Session& session, HuntJudge& judge, QObject* parent)
    : QObject(parent), session_(session), judge_(judge) {}

Hunt::~Hunt() {
    if (inCycle_) judge_.cancel();
}

std::optional<std::string> Hunt::start(const HuntSettings& settings, const CorruptionSettings& rule) {
    if (running()) return "Поиск уже идёт.";
    const std::int32_t length = session_.study().IsOpen() ? session_.study().Length() : 0;
    if (auto refusal = CheckHuntSettings(settings, length)) return refusal;
    CorruptionSettings whole = rule;
    whole.First = settings.First;
    whole.Last = settings.Last;
    if (auto refusal = ValidateSettings(whole)) return refusal;
    settings_ = settings;
    rule_ = rule;
    plan_.emplace(settings, session_.map().Diagram);
    stopAsked_ = false;
    cycles_ = 0;
    judged_ = std::chrono::milliseconds{0};
    clock_.start();
    emit started(progress());
    QTimer::singleShot(0, this, &Hunt::runCycle);
    return std::nullopt;
}

void Hunt::stop() {
    if (!running()) return;
    stopAsked_ = true;
    if (inCycle_) judge_.cancel();
}

HuntProgress Hunt::progress() const {
    HuntProgress p;
    p.cycles = cycles_;
    p.level = plan_->Level();
    p.piecesLeft = plan_->PiecesLeft();
    p.levelPieces = plan_->LevelSize();
    if (cycles_ > 0) p.timeLeft = judged_ / cycles_ * static_cast<std::int64_t>(p.piecesLeft);
    p.next = plan_->Next();
    return p;
}

void Hunt::runCycle() {
    if (!running()) return;
    if (stopAsked_) return finish(HuntOutcome::End::Stopped);
    const std::optional<HuntPiece> piece = plan_->Next();
    if (!piece) return finish(HuntOutcome::End::Done);

    CorruptionSettings settings = rule_;
    settings.First = piece->First;
    settings.Last = piece->Last;
    JudgeAnswer answer;
    CycleUser user;
    user.askVerdict = [this, &answer](const VerdictQuestion&) {
        answer = judge_.judge(session_.study().StudyFileName);
        return answer.verdict;
    };
    QElapsedTimer cycleClock;
    cycleClock.start();
    std::optional<std::string> failure;
    inCycle_ = true;
    try {
        const CycleResult result = session_.runCycle(settings, true, user);
        if (!result.ran)
            failure = "Нет открытого файла.";
        else if (result.refusal)
            failure = result.refusal;
    } catch (const IoError& e) {
        failure = e.Description();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    inCycle_ = false;
    if (failure) {
        // A cycle cut short may have left its piece corrupted.
        try {
            session_.restoreUnrestoredRanges();
        } catch (const std::exception&) {
            // Its record stays: the next start asks about it.
        }
        return finish(HuntOutcome::End::Failed, *failure);
    }
    ++cycles_;
    judged_ += std::chrono::milliseconds(cycleClock.elapsed());
    if (answer.verdict != 0) plan_->Judged(answer.verdict);
    if (answer.stop) return finish(HuntOutcome::End::Failed, *answer.stop);
    if (stopAsked_) return finish(HuntOutcome::End::Stopped);
    // A judge that gave no verdict and no reason passes the piece by.
    if (answer.verdict == 0) plan_->Judged(0);
    if (plan_->Done()) return finish(HuntOutcome::End::Done);
    emit progressed(progress());
    QTimer::singleShot(0, this, &Hunt::runCycle);
}

void Hunt::finish(HuntOutcome::End end, std::string reason) {
    HuntOutcome outcome;
    outcome.end = end;
    outcome.reason = std::move(reason);
    outcome.found = plan_->Found();
    outcome.cycles = cycles_;
    outcome.elapsed = std::chrono::milliseconds(clock_.elapsed());
    plan_.reset();
    emit finished(outcome);
}

}  // namespace tarvis
