#pragma once
// lib
#include "session/program_groups.h"
// Qt
#include <QString>
#include <QStringList>
// Std
#include <functional>

namespace tarvis::ui {

// Starts the external program and returns at once; the program is never
// waited for. Arguments go to it as they are, never through a shell.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Empty when the program started; otherwise the system's reason why not.
    virtual QString Launch(const QString& program, const QStringList& arguments) = 0;
    // Ends whatever of the programs started here still runs, the processes
    // they started included. Returns at once.
    virtual void EndStarted() = 0;
    // Runs `then` once nothing EndStarted asked to end still runs: at once
    // when nothing does, else later from the event loop. One call waits at
    // a time and goes with `context`.
    virtual void AfterEnding(QObject* context, std::function<void()> then) = 0;
    // Drops the call waiting, if any.
    virtual void CancelAfterEnding() = 0;
    virtual bool WaitsAfterEnding() const = 0;
};

// Each program in a process group of its own; ending one sends SIGTERM to
// its group and SIGKILL to what is left of it two seconds later. The groups
// watch the ending ones and run the call that waits for them.
class ProcessGroupLauncher : public ProgramLauncher {
public:
    QString Launch(const QString& program, const QStringList& arguments) override;
    void EndStarted() override;
    void AfterEnding(QObject* context, std::function<void()> then) override;
    void CancelAfterEnding() override;
    bool WaitsAfterEnding() const override;

    ProgramGroups& Groups() { return groups_; }

private:
    ProgramGroups groups_;
};

}  // namespace tarvis::ui
