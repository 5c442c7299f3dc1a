#include "session/check_command_judge.h"

// lib
#include "session/external_program.h"
#include "session/process_spawn.h"
// Qt
#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
// Std
#include <cerrno>
#include <cstring>
#include <utility>
// POSIX
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvis {

namespace {

// The end of the command's output is what says why it failed.
constexpr qsizetype kKeptOutput = 1500;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// How the leader ended, read without reaping it: while it is unreaped its
// pid, and so the group's id, cannot go to another process.
std::optional<siginfo_t> Ended(pid_t pid, bool wait) {
    siginfo_t info{};
    const int flags = WEXITED | WNOWAIT | (wait ? 0 : WNOHANG);
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, flags) != 0)
        if (errno != EINTR) return std::nullopt;
    if (info.si_pid == 0) return std::nullopt;
    return info;
}

void ReadInto(int fd, QByteArray& kept) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            kept.append(buffer, n);
            if (kept.size() > 2 * kKeptOutput) kept.remove(0, kept.size() - kKeptOutput);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

QString WithOutput(QString text, QByteArray output) {
    output = output.right(kKeptOutput).trimmed();
    if (output.isEmpty()) return text;
    return text + QStringLiteral("\nЕё вывод:\n") + QString::fromLocal8Bit(output);
}

std::string Stop(const QString& text) {
    return text.toStdString();
}

}  // namespace

CheckCommandJudge::CheckCommandJudge(QString command, std::chrono::milliseconds limit)
    : command_(std::move(command)), limit_(limit) {}

std::optional<std::uint8_t> CheckCommandJudge::VerdictOfStatus(int status) {
    switch (status) {
        case 0:
            return 2;  // "Искомые данные не проявились"
        case 1:
            return 1;  // "Искомые данные исказились"
        case 2:
            return 3;  // "Работа файла парализована"
        case 125:
            return 4;  // "Затрудняюсь сказать"
        default:
            return std::nullopt;
    }
}

JudgeAnswer CheckCommandJudge::judge(const std::string& path) {
    cancelled_ = false;
    const QString named = QStringLiteral("Проверочная команда \"") + command_ + QStringLiteral("\"");
    const ProgramArguments split =
        ExpandProgramArguments(command_, QFile::decodeName(QByteArray::fromStdString(path)));
    if (command_.trimmed().isEmpty()) return {0, Stop(QStringLiteral("Проверочная команда не задана."))};
    if (!split.error.isEmpty()) return {0, Stop(named + QStringLiteral(" не разобрана: ") + split.error)};
    QStringList arguments = split.arguments;
    const QString program = arguments.takeFirst();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return {0, Stop(named + QStringLiteral(" не запущена: ") + SystemReason(errno))};
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);
    const SpawnedProcess spawned = SpawnGroupLeader(program, arguments, true, writeEnd.get());
    writeEnd.reset();
    if (!spawned.error.isEmpty())
        return {0, Stop(named + QStringLiteral(" не запустилась: ") + spawned.error)};
    const pid_t pid = spawned.pid;

    QByteArray output;
    bool timedOut = false;
    std::optional<siginfo_t> ended;
    {
        QEventLoop loop;
        waiting_ = &loop;
        const auto check = [&] {
            if ((ended = Ended(pid, false))) loop.quit();
        };
        QSocketNotifier outputNotifier(readEnd.get(), QSocketNotifier::Read);
        QObject::connect(&outputNotifier, &QSocketNotifier::activated, &loop, [&] {
            ReadInto(readEnd.get(), output);
            check();
        });
        // The leader's end wakes the loop through a pidfd; a kernel without
        // one is polled.
        Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        std::optional<QSocketNotifier> endNotifier;
        QTimer poll;
        if (pidfd.get() >= 0) {
            endNotifier.emplace(pidfd.get(), QSocketNotifier::Read);
            QObject::connect(&*endNotifier, &QSocketNotifier::activated, &loop, check);
        } else {
            QObject::connect(&poll, &QTimer::timeout, &loop, check);
            poll.start(10);
        }
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        limit.start(limit_);
        check();
        if (!ended && !cancelled_) loop.exec();
        waiting_ = nullptr;
    }
    // Whatever of the group is left goes now, the leader while it is still
    // unreaped; then the leader is reaped.
    ::kill(-pid, SIGKILL);
    if (!ended) ended = Ended(pid, true);
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ReadInto(readEnd.get(), output);

    if (cancelled_) return {};
    if (timedOut) {
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
        return {0,
                Stop(WithOutput(named + QStringLiteral(" не завершилась за %1 с и остановлена.").arg(seconds),
                                output))};
    }
    if (!ended) return {0, Stop(named + QStringLiteral(" пропала: её состояние не удалось узнать."))};
    if (ended->si_code == CLD_EXITED) {
        if (const auto verdict = VerdictOfStatus(ended->si_status)) return {*verdict, std::nullopt};
        return {0, Stop(WithOutput(
                       named + QStringLiteral(" завершилась с кодом %1; ожидались коды 0, 1, 2 или 125.")
                                   .arg(ended->si_status),
                       output))};
    }
    const char* const name = sigabbrev_np(ended->si_status);
    return {0, Stop(WithOutput(
                   named + QStringLiteral(" аварийно завершилась по сигналу %1%2.")
                               .arg(ended->si_status)
                               .arg(name ? QStringLiteral(" (SIG") + QLatin1String(name) + QLatin1Char(')')
                                         : QString()),
                   output))};
}

void CheckCommandJudge::cancel() {
    cancelled_ = true;
    if (waiting_) waiting_->quit();
}

}  // namespace tarvis
