#pragma once
// Qt
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace tarvis::ui::testing {

// Closes every message box that comes up, counting them, and then gives the
// focus back to the window under the box, as a window manager does (the
// offscreen platform leaves the focus on the hidden box).
struct BoxCloser {
    int closed = 0;
    QTimer timer;
    BoxCloser() {
        timer.setInterval(30);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++closed;
                QWidget* below = box->parentWidget() ? box->parentWidget()->window() : nullptr;
                box->done(0);
                if (below && below->isVisible()) below->activateWindow();
            }
        });
        timer.start();
    }
};

}  // namespace tarvis::ui::testing
