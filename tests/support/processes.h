#pragma once
// Waiting on processes in the tests: whether one still runs, and a wait for
// an event with the event loop turning meanwhile.

// Qt
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
// POSIX
#include <sys/types.h>
#include <unistd.h>

namespace tarvis::testing_support {

// Running and not a zombie.
inline bool Alive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Until done() holds, at most ms milliseconds; false when it never did.
template <typename Done>
bool WaitFor(Done done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(10000);
    }
    return true;
}

}  // namespace tarvis::testing_support
