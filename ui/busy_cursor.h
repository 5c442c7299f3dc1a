#pragma once
// Qt
#include <QApplication>
#include <QCursor>

namespace tarvis::ui {

// Shows the busy cursor for the lifetime of the object, so work on a large
// file that keeps the event loop waiting for a second does not look like a hang.
// Nesting is fine: the toolkit keeps a stack of override cursors.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace tarvis::ui
