#pragma once
// Fakes for the seams of ui/: each records what it was asked and answers from
// a queue the test fills. An unexpected request is recorded, never hidden.

// lib
#include "ui/platform/file_dialogs.h"
#include "ui/platform/message_boxes.h"
#include "ui/platform/program_launcher.h"
// Qt
#include <QList>
#include <QPointer>
#include <QStringList>
// Std
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace tarvis::ui::testing {

struct BoxRecord {
    BoxKind kind;
    QString text;
    bool yesDefault = true;  // a confirmation's default button
};

class FakeMessageBoxes : public MessageBoxes {
public:
    QList<BoxRecord> shown;
    std::deque<BoxAnswer> answers;  // for confirmations; empty answers Cancel
    int unansweredConfirmations = 0;

    BoxAnswer Show(BoxKind kind, const QString& text) override {
        shown.append({kind, text});
        if (kind != BoxKind::Confirmation) return BoxAnswer::Ok;
        if (answers.empty()) {
            ++unansweredConfirmations;
            return BoxAnswer::Cancel;
        }
        BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    BoxAnswer ConfirmNoDefault(const QString& text) override {
        const BoxAnswer a = Show(BoxKind::Confirmation, text);
        shown.last().yesDefault = false;
        return a;
    }
    struct NumberRequest {
        QString title;
        QString text;
        int value, min, max;
    };
    QList<NumberRequest> numberRequests;
    std::deque<std::optional<int>> numberAnswers;  // empty queue: cancel

    std::optional<int> AskNumber(const QString& title, const QString& text, int value, int min,
                                 int max) override {
        numberRequests.append({title, text, value, min, max});
        if (numberAnswers.empty()) return std::nullopt;
        const std::optional<int> a = numberAnswers.front();
        numberAnswers.pop_front();
        return a;
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& r : shown) out << r.text;
        return out;
    }
};

class FakeFileDialogs : public FileDialogs {
public:
    // What each dialog looked like when it was shown.
    QList<OpenDialogState> openRequests;
    QList<SaveDialogState> saveRequests;
    std::deque<std::optional<QString>> openAnswers;  // empty queue: cancel
    std::deque<std::optional<QString>> saveAnswers;

    std::optional<QString> ExecuteOpen(OpenDialogState& state) override {
        openRequests.append(state);
        return Answer(openAnswers, state.FileName);
    }
    std::optional<QString> ExecuteSave(SaveDialogState& state) override {
        saveRequests.append(state);
        return Answer(saveAnswers, state.FileName);
    }

private:
    static std::optional<QString> Answer(std::deque<std::optional<QString>>& q, QString& fileName) {
        if (q.empty()) return std::nullopt;
        auto a = q.front();
        q.pop_front();
        if (a) fileName = *a;
        return a;
    }
};

class FakeLauncher : public ProgramLauncher {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };
    QList<Call> calls;
    // "launch" and "end" in the order they were asked for.
    QStringList log;
    QString failure;  // the reason every launch fails with; empty: it starts
    QString Launch(const QString& program, const QStringList& arguments) override {
        calls.append({program, arguments});
        log << QStringLiteral("launch");
        return failure;
    }
    void EndStarted() override { log << QStringLiteral("end"); }
    // Whether what EndStarted asked to end still runs; FinishEnding ends it.
    bool ending = false;
    void AfterEnding(QObject* context, std::function<void()> then) override {
        waiting_ = {};
        if (!ending) {
            then();
            return;
        }
        waiting_ = {context, std::move(then)};
    }
    void CancelAfterEnding() override { waiting_ = {}; }
    bool WaitsAfterEnding() const override { return waiting_.then != nullptr; }
    // The programs asked to end are gone: the call waiting for them runs.
    void FinishEnding() {
        ending = false;
        const Waiting w = std::exchange(waiting_, {});
        if (w.then && w.context) w.then();
    }

private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    Waiting waiting_;
};

}  // namespace tarvis::ui::testing
