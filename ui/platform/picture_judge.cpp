#include "ui/platform/picture_judge.h"

// Std
#include <utility>

namespace tarvis::ui {

namespace {

using Outcome = ProgramPicture::Outcome;

std::chrono::microseconds Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t);
}

// The program's arguments for this file, or why there are none.
QString Arguments(const ExternalProgramSettings& program, const QString& path, QStringList& out) {
    if (program.path.isEmpty()) return NoProgramText();
    ProgramArguments expanded = ExpandProgramArguments(program.arguments, path);
    if (!expanded.error.isEmpty()) return expanded.error;
    out = std::move(expanded.arguments);
    return {};
}

QString CannotStart(const QString& reason) {
    return QStringLiteral("Внешняя программа не запустилась: %1.").arg(reason);
}

QString Failed(const QString& detail) {
    return QStringLiteral("Снимок окна внешней программы не удался: %1.").arg(detail);
}

}  // namespace

QString NoProgramText() {
    return QStringLiteral("Внешняя программа не выбрана: задайте её в «Прочее → Внешняя программа…».");
}

BaselineAttempt TakeBaseline(ProgramPicturer& picturer, const ExternalProgramSettings& program,
                             const QString& studyPath, const PictureJudgeSettings& settings) {
    BaselineAttempt attempt;
    QStringList arguments;
    if (QString why = Arguments(program, studyPath, arguments); !why.isEmpty()) {
        attempt.refusal = why;
        return attempt;
    }
    ProgramPictureSettings shots = settings.picture;
    shots.shots = kBaselineShots;
    for (int run = 0; run < 2; ++run) {
        ProgramPicture taken = picturer.Take(program.path, arguments, shots);
        switch (taken.outcome) {
            case Outcome::Taken:
                for (Picture& p : taken.pictures) attempt.pictures.push_back(std::move(p));
                continue;
            case Outcome::Cancelled:
                attempt.cancelled = true;
                attempt.refusal = QStringLiteral("Образец не снят: его съёмку прервали.");
                break;
            case Outcome::NoWindow:
                attempt.refusal =
                    QStringLiteral(
                        "Внешняя программа не открыла окна за %1 с на файле в его нынешнем виде: "
                        "судить по её окну не выйдет. Выберите проверочную команду.")
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(settings.picture.windowLimit)
                                 .count());
                break;
            case Outcome::Ended:
                attempt.refusal = QStringLiteral(
                    "Внешняя программа завершилась, не показав окна, на файле в его нынешнем виде: судить по "
                    "её окну не выйдет. Выберите проверочную команду.");
                break;
            case Outcome::CannotStart:
                attempt.refusal = CannotStart(taken.detail);
                break;
            case Outcome::Failed:
                attempt.refusal = Failed(taken.detail);
                break;
        }
        attempt.pictures.clear();
        return attempt;
    }
    RemakeBaseline(attempt, settings.compare);
    return attempt;
}

void RemakeBaseline(BaselineAttempt& attempt, const PictureCompareSettings& compare) {
    if (attempt.pictures.empty()) return;
    BaselineResult made = MakeBaseline(attempt.pictures, compare.tolerance);
    if (made.baseline.reference.pixels.empty()) {
        attempt.baseline.reset();
        attempt.refusal = QString::fromStdString(made.refusal);
        return;
    }
    attempt.baseline = std::move(made.baseline);
    attempt.refusal = QString::fromStdString(AreaRefusal(*attempt.baseline, compare.area));
}

PictureJudge::PictureJudge(ProgramPicturer& picturer, ExternalProgramSettings program,
                           PictureBaseline baseline, const PictureJudgeSettings& settings)
    : picturer_(picturer), program_(std::move(program)), baseline_(std::move(baseline)), settings_(settings) {
    settings_.picture.shots = 1;
}

JudgeAnswer PictureJudge::judge(const std::string& path) {
    JudgeAnswer answer;
    QStringList arguments;
    if (QString why = Arguments(program_, QString::fromStdString(path), arguments); !why.isEmpty()) {
        answer.stop = why.toStdString();
        return answer;
    }
    const auto started = std::chrono::steady_clock::now();
    ProgramPicture taken = picturer_.Take(program_.path, arguments, settings_.picture);
    const auto run = Since(started);
    switch (taken.outcome) {
        case Outcome::Taken: {
            const auto t = std::chrono::steady_clock::now();
            answer.verdict = PictureVerdict(baseline_, taken.pictures.front(), settings_.compare);
            costs_.compare += Since(t);
            break;
        }
        case Outcome::NoWindow:
        case Outcome::Ended:
            answer.verdict = kVerdictParalysed;
            break;
        case Outcome::Cancelled:
            return answer;
        case Outcome::CannotStart:
            answer.stop = CannotStart(taken.detail).toStdString();
            return answer;
        case Outcome::Failed:
            answer.stop = Failed(taken.detail).toStdString();
            return answer;
    }
    ++costs_.cycles;
    costs_.capture += taken.capture;
    costs_.program += run - taken.capture;
    return answer;
}

}  // namespace tarvis::ui
