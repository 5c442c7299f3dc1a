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

// Runs `work` under the busy cursor and returns what it returns; the cursor
// goes back however the work ends, an exception included.
template <class Work>
decltype(auto) WithBusyCursor(Work&& work) {
    const BusyCursor busy;
    return work();
}

// The normal cursor over a window that waits for the user (a message box)
// while a busy cursor is up, for the lifetime of the object.
class NormalCursor {
public:
    NormalCursor() : active_(QApplication::overrideCursor() != nullptr) {
        if (active_) QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~NormalCursor() {
        if (active_) QApplication::restoreOverrideCursor();
    }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    bool active_;
};

}  // namespace tarvis::ui
