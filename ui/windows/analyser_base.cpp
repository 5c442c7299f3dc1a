#include "ui/windows/analyser_base.h"

// lib
#include "session/session.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/window_activation.h"
#include "ui/platform/window_placement.h"
// Qt
#include <QApplication>
#include <QKeyEvent>
#include <QShowEvent>

namespace tarvis::ui {

// Sees every key of the program while the window is shown, and takes Ctrl+Q
// (other modifiers are not looked at) once, before the control it is for.
class AnalyserBase::KeyWatcher : public QObject {
public:
    KeyWatcher(AnalyserBase& window, NumberBaseKey key) : QObject(&window), window_(window), key_(key) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Q || !(key->modifiers() & Qt::ControlModifier)) return false;
        if (!ForThisWindow(static_cast<QWidget*>(watched))) return false;
        RunCommand(window_.boxes_, [this] { window_.session_.switchNumberBase(); });
        return key_ == NumberBaseKey::Consumed;
    }

private:
    // A consumed key is seen once, at whichever control of the window gets it
    // first. A key passed on goes on to the parents of a control that leaves
    // it, so only its delivery to the control with the focus (or to the
    // window, when none of its controls has it) counts.
    bool ForThisWindow(QWidget* watched) const {
        if (key_ == NumberBaseKey::Consumed) return watched->window() == &window_;
        QWidget* first = QApplication::focusWidget();
        if (!first || first->window() != &window_) first = &window_;
        return watched == first;
    }

    AnalyserBase& window_;
    NumberBaseKey key_;
};

AnalyserBase::AnalyserBase(Session& session, MessageBoxes& boxes, NumberBaseKey key, QWidget* parent)
    : QDialog(parent), session_(session), boxes_(boxes), keys_(new KeyWatcher(*this, key)) {
    KeepInsideScreen(this);
    new ActivationRule(this, [this] {
        RunCommand(boxes_, [this] {
            ++activationCount_;
            activated();
        });
    });
}

AnalyserBase::~AnalyserBase() {
    qApp->removeEventFilter(keys_);
}

void AnalyserBase::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        releasedThisShowing_ = false;
        qApp->installEventFilter(keys_);
    }
    QDialog::showEvent(event);
}

void AnalyserBase::hideEvent(QHideEvent* event) {
    // hide() bypasses done(); what the showing held is released all the same.
    if (!event->spontaneous()) {
        qApp->removeEventFilter(keys_);
        releaseOnce();
    }
    QDialog::hideEvent(event);
}

void AnalyserBase::done(int result) {
    releaseOnce();
    QDialog::done(result);
}

void AnalyserBase::releaseOnce() {
    if (releasedThisShowing_) return;
    releasedThisShowing_ = true;
    RunCommand(boxes_, [this] { released(); });
}

}  // namespace tarvis::ui
