#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a plain kill, Ctrl+C in a terminal)
// turned into a Qt signal of the event loop, so that the program can put the
// user's bytes back before it ends. The handler only writes the signal's
// number into a pipe; everything else runs on the user-interface thread.

// Qt
#include <QObject>

class QSocketNotifier;

namespace tarvis {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // One per process; installs the handlers, and puts the previous ones
    // back when it goes.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool installed() const { return notifier_ != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tarvis
