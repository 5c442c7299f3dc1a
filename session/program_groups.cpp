#include "session/program_groups.h"

// Qt
#include <QByteArray>
#include <QDir>
#include <QFile>
// Std
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
// POSIX
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvis {

namespace {

QString SystemReason(int err) {
    char buffer[256];
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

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

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_init(&actions_);
        // A group of its own, so the whole of it can be ended; signals as a
        // fresh process has them, whatever this one blocks or ignores.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM})
            sigaddset(&defaults, s);
        posix_spawnattr_setpgroup(&attr_, 0);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setflags(&attr_,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // None of this program's files (the study file, the journal) stays
        // open in the emulator.
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

}  // namespace

ProgramGroups::ProgramGroups(QObject* parent) : QObject(parent) {
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, &ProgramGroups::Poll);
}

ProgramGroups::~ProgramGroups() {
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
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    encoded.push_back(QFile::encodeName(program));
    for (const QString& a : arguments) encoded.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& a : encoded) argv.push_back(a.data());
    argv.push_back(nullptr);

    const SpawnAttributes spawn;
    pid_t pid = 0;
    const int err =
        ::posix_spawn(&pid, encoded.front().constData(), spawn.actions(), spawn.attr(), argv.data(), environ);
    if (err != 0) return SystemReason(err);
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
    if (std::any_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.ending; })) poll_.start();
}

bool ProgramGroups::Ending() {
    Tidy();
    return std::any_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.ending; });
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
    if (std::none_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.ending; })) poll_.stop();
}

}  // namespace tarvis
