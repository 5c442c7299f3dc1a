#include "session/process_spawn.h"

// Qt
#include <QByteArray>
#include <QFile>
// Std
#include <cstring>
#include <vector>
// POSIX
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tarvis {

namespace {

class SpawnAttributes {
public:
    explicit SpawnAttributes(int output) {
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
        if (output >= 0) {
            posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_adddup2(&actions_, output, 1);
            posix_spawn_file_actions_adddup2(&actions_, output, 2);
        }
        // None of this program's files (the study file, the journal) stays
        // open in the program.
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

QString SystemReason(int err) {
    char buffer[256];
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

SpawnedProcess SpawnGroupLeader(const QString& program, const QStringList& arguments, bool searchPath,
                                int output) {
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    encoded.push_back(QFile::encodeName(program));
    for (const QString& a : arguments) encoded.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& a : encoded) argv.push_back(a.data());
    argv.push_back(nullptr);

    const SpawnAttributes spawn(output);
    pid_t pid = 0;
    const char* const path = encoded.front().constData();
    const int err = searchPath
                        ? ::posix_spawnp(&pid, path, spawn.actions(), spawn.attr(), argv.data(), environ)
                        : ::posix_spawn(&pid, path, spawn.actions(), spawn.attr(), argv.data(), environ);
    if (err != 0) return {0, SystemReason(err)};
    return {pid, {}};
}

}  // namespace tarvis
