#pragma once
// lib
#include "session/program_groups.h"
// Qt
#include <QString>
#include <QStringList>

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
    // True while something EndStarted asked to end still runs.
    virtual bool Ending() = 0;
};

// Each program in a process group of its own; ending one sends SIGTERM to
// its group and SIGKILL to what is left of it two seconds later.
class ProcessGroupLauncher : public ProgramLauncher {
public:
    QString Launch(const QString& program, const QStringList& arguments) override;
    void EndStarted() override;
    bool Ending() override;

    ProgramGroups& Groups() { return groups_; }

private:
    ProgramGroups groups_;
};

}  // namespace tarvis::ui
