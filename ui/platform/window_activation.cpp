#include "ui/platform/window_activation.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QWidget>
// Std
#include <utility>

namespace tarvis::ui {

ActivationRule::ActivationRule(QWidget* window, std::function<void()> onActivate)
    : QObject(window), window_(window), onActivate_(std::move(onActivate)) {
    window_->installEventFilter(this);
}

bool ActivationRule::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous()) cameFromOtherApplication_ = false;
            break;
        case QEvent::WindowDeactivate:
            // Qt has already made the new window the active one: none means
            // that another application took over.
            cameFromOtherApplication_ = QApplication::activeWindow() == nullptr;
            break;
        case QEvent::WindowActivate:
            if (cameFromOtherApplication_) {
                cameFromOtherApplication_ = false;
                break;
            }
            // Queued, so that a message box shown by the handler does not run
            // its own event loop inside Qt's activation change.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (window_->isVisible()) onActivate_();
                },
                Qt::QueuedConnection);
            break;
        default:
            break;
    }
    return false;
}

}  // namespace tarvis::ui
