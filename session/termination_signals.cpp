/*
 * Carries termination signals into the event loop through a pipe: the handler writes one byte, the
 * notifier wakes the loop, and readPipe empties the pipe and emits received for each byte. The
 * descriptors and earlier actions are file-wide because a plain signal handler is given no object.
 */
#include "session/termination_signals.h"

// Qt
#include <QSocketNotifier>
// Std
#include <array>
#include <cerrno>
// POSIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarvis {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler, read by the notifier; -1 while nobody listens.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;
std::array<struct sigaction, kSignals.size()> previous{};

extern "C" void OnTerminationSignal(int signalNumber) {
    // write may change errno, and the interrupted code may be just about to read its own.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a signal that is still to be handled.
    if (writeEnd >= 0) (void)!::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    // Non-blocking ends keep the handler from stalling on a full pipe and let readPipe's loop stop
    // at an empty one.
    if (readEnd >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd = fds[0];
    writeEnd = fds[1];
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readPipe(); });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    // The earlier handlers return before the pipe closes, so no new signal is written to a closed
    // descriptor.
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    const int fd = writeEnd;
    writeEnd = -1;
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
}

void TerminationSignals::readPipe() {
    unsigned char byte = 0;
    while (::read(readEnd, &byte, 1) == 1) emit received(byte);
}

}  // namespace tarvis
