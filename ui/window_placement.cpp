/*
 * Keeps top-level windows on the screen and, where asked, keeps them from staying minimised. Both
 * jobs are done by event filters that are children of the window they watch, so they live exactly
 * as long as it does and need no clean-up. Placement works in two passes for each showing: one at
 * the show event with an estimated frame, and one at the first move or paint from the window
 * system, when the real frame is known. The filters only observe; the events go on to the window.
 */
#include "ui/window_placement.h"

// Qt
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace tarvis::ui {

namespace {

// The far edge is corrected first and the near edge last, so a window longer than the area keeps
// its left or top edge visible. In an area from 0 to 1920, a start of 1800 with length 300 becomes
// 1620; with length 2000 it becomes 0.
int FitAxis(int start, int length, int areaStart, int areaLength) {
    if (start + length > areaStart + areaLength) start = areaStart + areaLength - length;
    if (start < areaStart) start = areaStart;
    return start;
}

QMargins FrameMargins(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Watches one top-level window and keeps its frame inside the screen's
// available area at each showing.
class Placer : public QObject {
public:
    explicit Placer(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
            case QEvent::Show:
                if (!event->spontaneous()) {
                    Fit();
                    // The window manager's frame is known only once the window
                    // is mapped; the first move or paint it causes comes after.
                    settling_ = true;
                }
                break;
            case QEvent::Move:
            case QEvent::Paint:
                // The flag is cleared before fitting, so a move caused by Fit() itself does not
                // start another pass. Later moves by the user are left alone until the next
                // showing.
                if (settling_ && event->spontaneous()) {
                    settling_ = false;
                    Fit();
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    void Fit() {
        QRect frame = window_->frameGeometry();
        // Until the window is mapped its frame is not known; take the margins
        // of the window this one stands over.
        if (frame.size() == window_->size() && window_->parentWidget() != nullptr) {
            const QWidget* owner = window_->parentWidget()->window();
            if (owner->isVisible()) frame.setSize(frame.size().grownBy(FrameMargins(owner)));
        }
        QScreen* screen = QGuiApplication::screenAt(frame.center());
        // No screen contains the centre when the position lies outside them all; the window's own
        // screen is used then.
        if (screen == nullptr) screen = window_->screen();
        if (screen == nullptr) return;
        const QPoint fitted = FitInside(frame.topLeft(), frame.size(), screen->availableGeometry());
        if (fitted != frame.topLeft()) window_->move(fitted);
    }

    QWidget* window_;
    bool settling_ = false;
};

// Undoes a minimise as soon as the event loop runs again. The window must be visible, so a state
// set before it is shown is left alone.
class MinimiseRefuser : public QObject {
public:
    explicit MinimiseRefuser(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowStateChange && window_->isVisible() &&
            window_->isMinimized()) {
            // Queued: the state change is still being delivered.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The window may have been hidden or restored between the queuing of this call
                    // and its run, so both conditions are checked again.
                    if (!window_->isVisible() || !window_->isMinimized()) return;
                    // Only the minimised bit is cleared; a maximised window comes back maximised.
                    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
                    window_->show();
                    window_->raise();
                    window_->activateWindow();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

QPoint FitInside(QPoint design, QSize frame, const QRect& available) {
    return {FitAxis(design.x(), frame.width(), available.x(), available.width()),
            FitAxis(design.y(), frame.height(), available.y(), available.height())};
}

// For a top-level window move() places the frame's corner, so the design position is that of the
// frame, as in Fit(). The filter must be installed before the first showing, or that showing is
// not corrected.
void PlaceAtDesignPosition(QWidget* window, QPoint design) {
    window->move(design);
    window->installEventFilter(new Placer(window));
}

void RefuseMinimising(QWidget* window) {
    window->installEventFilter(new MinimiseRefuser(window));
}

}  // namespace tarvis::ui
