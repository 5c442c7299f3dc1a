#pragma once
// Starting a program in a process group of its own, never through a shell,
// for the external program and the hunt's check command alike.

// Qt
#include <QString>
#include <QStringList>
// POSIX
#include <sys/types.h>

namespace tarvis {

struct SpawnedProcess {
    pid_t pid = 0;  // the group's leader and id; 0 when it did not start
    QString error;  // the system's reason when it did not start
};

// Starts program with arguments as the leader of a new process group, with
// the signals as a fresh process has them and none of this program's files
// open. With searchPath, a program name without a slash is looked up on
// PATH. output >= 0 becomes the program's standard output and error, and its
// standard input is /dev/null; with -1 it inherits all three.
SpawnedProcess SpawnGroupLeader(const QString& program, const QStringList& arguments, bool searchPath = false,
                                int output = -1);

// The system's text for an errno value.
QString SystemReason(int err);

}  // namespace tarvis
