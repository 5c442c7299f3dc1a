#pragma once
// Qt
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
// Std
#include <chrono>
#include <functional>
#include <vector>
// POSIX
#include <sys/types.h>

namespace tarvis {

// The external programs this run started, each in a process group of its
// own, so that a wrapper script and the emulator it starts end together.
// A group's leader is left unreaped while anything of the group may still
// run: its pid, and with it the group's id, then cannot be given to another
// process, so a signal to the group can only reach what this object started.
class ProgramGroups : public QObject {
    Q_OBJECT
public:
    explicit ProgramGroups(QObject* parent = nullptr);
    ~ProgramGroups() override;
    ProgramGroups(const ProgramGroups&) = delete;
    ProgramGroups& operator=(const ProgramGroups&) = delete;

    // Starts `program` (a full path) with `arguments`, never through a shell,
    // and returns at once: empty on success, else the system's reason. The
    // group's leader, and so the group's id, goes to `leader` when asked.
    QString Start(const QString& program, const QStringList& arguments, pid_t* leader = nullptr);

    // True while the group of this leader, started here, has a running process.
    bool Running(pid_t leader);

    // Ends every group started here that still runs: SIGTERM now, SIGKILL to
    // whatever of it is left after the grace time. Returns at once.
    void EndAll();

    // True while a group asked to end still has a running process.
    bool Ending();

    // Runs `then` once no group asked to end has a running process: at once
    // when none has, else from the poll that finds the last of them gone,
    // within the grace time. One call waits at a time and goes with
    // `context`; a new one takes the place of the one waiting.
    void AfterEnding(QObject* context, std::function<void()> then);
    // Drops the call waiting, if any.
    void CancelAfterEnding();
    bool WaitsAfterEnding() const { return waiting_.then != nullptr; }

    // The leaders of the groups that still have a running process.
    std::vector<pid_t> RunningLeaders();

    // How long a group may take to end after SIGTERM.
    static constexpr std::chrono::milliseconds kGrace{2000};

private:
    struct Group {
        pid_t leader = 0;
        bool ending = false;
        bool killed = false;
        std::chrono::steady_clock::time_point killAt;
    };
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    // Reaps the leaders of groups with nothing left running and forgets them.
    void Tidy();
    void Poll();
    // The poll's tick: the call waiting runs once nothing is ending.
    void PollAndRun();
    // Whether a group asked to end is still known, as of the last tidy.
    bool AnyEnding() const;

    std::vector<Group> groups_;
    QTimer poll_;
    Waiting waiting_;
};

}  // namespace tarvis
