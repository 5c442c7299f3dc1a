#include "session/program_groups.h"

// lib
#include "session/process_spawn.h"

// Qt
#include <QByteArray>
#include <QDir>
#include <QFile>
// Std
#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>
// POSIX
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvis {

namespace {

// Still unreaped and not yet ended; false once it has exited (and waits to be
// reaped) or is not a child of this process at all.
bool LeaderRunning(pid_t leader) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

bool IsOurChild(pid_t leader) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Whether any process of the group but a zombie is left: the leader may
// have exited while a child it started runs on.
bool GroupRunning(pid_t pgid) {
    if (LeaderRunning(pgid)) return true;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid) continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid pgrp ...": the name may hold anything, so
        // the fields are counted from its closing bracket.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3) continue;
        const char state = fields[0].isEmpty() ? '?' : fields[0][0];
        if (fields[2].toLongLong() == pgid && state != 'Z' && state != 'X') return true;
    }
    return false;
}

void Reap(pid_t leader) {
    int status = 0;
    while (::waitpid(leader, &status, WNOHANG) < 0 && errno == EINTR) {
    }
}

}  // namespace

ProgramGroups::ProgramGroups(QObject* parent) : QObject(parent) {
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, &ProgramGroups::PollAndRun);
}

ProgramGroups::~ProgramGroups() {
    // Nothing is started from here any more.
    CancelAfterEnding();
    // Groups asked to end get their grace time even now; the rest run on.
    const auto deadline = std::chrono::steady_clock::now() + kGrace;
    for (;;) {
        Poll();
        const bool waiting =
            std::any_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.ending && !g.killed; });
        if (!waiting || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const Group& g : groups_)
        if (g.ending && !g.killed && IsOurChild(g.leader)) ::kill(-g.leader, SIGKILL);
}

QString ProgramGroups::Start(const QString& program, const QStringList& arguments, pid_t* leader) {
    Tidy();
    const SpawnedProcess spawned = SpawnGroupLeader(program, arguments);
    if (!spawned.error.isEmpty()) return spawned.error;
    const pid_t pid = spawned.pid;
    groups_.push_back({pid, false, false, {}});
    if (leader != nullptr) *leader = pid;
    return {};
}

bool ProgramGroups::Running(pid_t leader) {
    Tidy();
    return std::any_of(groups_.begin(), groups_.end(),
                       [leader](const Group& g) { return g.leader == leader; });
}

void ProgramGroups::EndAll() {
    Tidy();
    const auto killAt = std::chrono::steady_clock::now() + kGrace;
    for (Group& g : groups_) {
        if (g.ending) continue;
        // The leader is still our unreaped child, so the group's id is still ours.
        if (!IsOurChild(g.leader)) continue;
        g.ending = true;
        g.killAt = killAt;
        ::kill(-g.leader, SIGTERM);
    }
    Poll();
    if (AnyEnding()) poll_.start();
}

bool ProgramGroups::Ending() {
    Tidy();
    return AnyEnding();
}

void ProgramGroups::AfterEnding(QObject* context, std::function<void()> then) {
    if (!Ending()) {
        waiting_ = {};
        then();
        return;
    }
    waiting_ = {context, std::move(then)};
    poll_.start();
}

void ProgramGroups::CancelAfterEnding() {
    waiting_ = {};
}

std::vector<pid_t> ProgramGroups::RunningLeaders() {
    Tidy();
    std::vector<pid_t> out;
    for (const Group& g : groups_) out.push_back(g.leader);
    return out;
}

void ProgramGroups::Tidy() {
    std::erase_if(groups_, [](const Group& g) {
        if (!IsOurChild(g.leader)) return true;  // reaped elsewhere: never signalled again
        if (GroupRunning(g.leader)) return false;
        Reap(g.leader);
        return true;
    });
}

void ProgramGroups::Poll() {
    const auto now = std::chrono::steady_clock::now();
    for (Group& g : groups_) {
        if (!g.ending || g.killed || now < g.killAt) continue;
        if (IsOurChild(g.leader)) ::kill(-g.leader, SIGKILL);
        g.killed = true;
    }
    Tidy();
    // A call waiting keeps the poll going: its next tick runs it.
    if (!waiting_.then && !AnyEnding()) poll_.stop();
}

// Only the timer's tick runs the call: EndAll and the destructor poll too,
// and a call run from inside them would start a program in the middle of them.
void ProgramGroups::PollAndRun() {
    Poll();
    if (!waiting_.then || AnyEnding()) return;
    poll_.stop();
    const Waiting waiting = std::exchange(waiting_, {});
    if (waiting.context) waiting.then();
}

bool ProgramGroups::AnyEnding() const {
    return std::any_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.ending; });
}

}  // namespace tarvis
