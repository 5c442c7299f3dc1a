#pragma once
// The programs the tests start and the waits on them: an executable script,
// whether a process still runs, and a wait for an event with the event loop
// turning meanwhile.

// Qt
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
// Std
#include <algorithm>
#include <initializer_list>
// POSIX
#include <sys/types.h>
#include <unistd.h>

namespace tarvis::testing_support {

// Writes text as a program at path that its owner may read, write and run;
// false when it could not be written whole.
inline bool WriteProgram(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) return false;
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Running and not a zombie.
inline bool Alive(qint64 pid) {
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

// Until none of the processes runs, at most ms milliseconds; false when one
// still did.
inline bool WaitUntilGone(std::initializer_list<qint64> pids, int ms) {
    return WaitFor([&] { return std::none_of(pids.begin(), pids.end(), Alive); }, ms);
}

}  // namespace tarvis::testing_support
