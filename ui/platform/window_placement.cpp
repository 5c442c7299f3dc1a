#include "ui/platform/window_placement.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#ifdef TARVIS_HAVE_XCB
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif
// Std
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace tarvis::ui {

namespace {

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
    Placer(QWidget* window, QPoint design) : QObject(window), window_(window), target_(design) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
            case QEvent::Show:
                if (!event->spontaneous()) {
                    // The first showing goes to the design place, later ones
                    // start where the user left the window.
                    if (shownBefore_) target_ = window_->frameGeometry().topLeft();
                    shownBefore_ = true;
                    target_ = Fit(target_, EstimatedFrame());
                    // The window manager's frame is known once it has taken
                    // the window in. While it does, it reports positions of
                    // its own (the window inside the frame, its first
                    // placement), so the place asked for is asked again until
                    // the frame stands there; a manager that insists on its
                    // own place has the last word after a few tries.
                    corrections_ = 4;
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
                if (corrections_ > 0 && event->spontaneous() && FrameKnown()) {
                    const QPoint fitted = Fit(target_, window_->frameGeometry().size());
                    corrections_ = fitted == window_->frameGeometry().topLeft() ? 0 : corrections_ - 1;
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    bool FrameKnown() const { return window_->frameGeometry() != window_->geometry(); }

    // The frame's size; before the window manager has framed the window, the
    // window's size with the margins of the window it stands over.
    QSize EstimatedFrame() const {
        QSize frame = window_->frameGeometry().size();
        if (!FrameKnown() && window_->parentWidget() != nullptr) {
            const QWidget* owner = window_->parentWidget()->window();
            if (owner->isVisible()) frame = frame.grownBy(FrameMargins(owner));
        }
        return frame;
    }

    // Puts the frame at `topLeft`, moved inside the available area where it
    // would not fit there; returns where the frame was asked to go.
    QPoint Fit(QPoint topLeft, QSize frame) {
        QScreen* screen = QGuiApplication::screenAt(QRect(topLeft, frame).center());
        if (screen == nullptr) screen = window_->screen();
        const QPoint fitted = screen ? FitInside(topLeft, frame, screen->availableGeometry()) : topLeft;
        // Moved by the difference: before the window is framed, the toolkit
        // may take a position as that of the window's inside.
        const QPoint now = window_->frameGeometry().topLeft();
        if (fitted != now) window_->move(window_->pos() + (fitted - now));
        return fitted;
    }

    QWidget* window_;
    QPoint target_;
    bool shownBefore_ = false;
    int corrections_ = 0;
};

#ifdef TARVIS_HAVE_XCB
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The name the running X11 window manager gives itself; empty without one.
std::string WindowManagerName() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return {};
    xcb_connection_t* c = x11->connection();
    // The offscreen platform offers the interface without a connection.
    if (c == nullptr || xcb_connection_has_error(c) != 0) return {};
    const auto atom = [c](const char* name) -> xcb_atom_t {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const auto property = [c](xcb_window_t w, xcb_atom_t name, xcb_atom_t type) -> std::string {
        if (name == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return {};
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 256), nullptr), &std::free);
        if (!reply || reply->type != type) return {};
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(data, std::size_t(xcb_get_property_value_length(reply.get())));
    };
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr) return {};
    const std::string check = property(screen->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() != sizeof(xcb_window_t)) return {};
    xcb_window_t wm = 0;
    std::memcpy(&wm, check.data(), sizeof wm);
    return property(wm, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
}
#endif

// Openbox keeps the minimise and close buttons whatever the window asks
// through its Motif hints, and minimises a dialog together with the window it
// stands over. Of the window types it takes only toolbars and menus as
// windows that cannot be minimised, so under it the dialog is announced as a
// toolbar first and as a dialog second.
void AskForNoMinimiseButton(QWidget* window) {
#ifdef TARVIS_HAVE_XCB
    if (WindowManagerName() != "Openbox") return;
    window->winId();
    // Set anew at every showing: the attribute only reaches the native window
    // when it changes, and that window may be a new one since the last showing.
    window->setAttribute(Qt::WA_X11NetWmWindowTypeToolBar, false);
    window->setAttribute(Qt::WA_X11NetWmWindowTypeToolBar, true);
#else
    (void)window;
#endif
}

// Brings a window that the window manager has minimised back at once.
void ComeBackIfMinimised(QWidget* window) {
    if (!window->isVisible() || !window->isMinimized()) return;
    // Queued: the state change is still being delivered.
    QMetaObject::invokeMethod(
        window,
        [window] {
            if (!window->isVisible() || !window->isMinimized()) return;
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->show();
            window->raise();
            window->activateWindow();
        },
        Qt::QueuedConnection);
}

// Watches every modal window of the program: message boxes, file dialogs,
// the question dialog, the analysers.
class ModalWindowKeeper : public QObject {
public:
    explicit ModalWindowKeeper(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowStateChange) ||
            !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !w->isModal()) return false;
        if (type == QEvent::WindowStateChange) {
            ComeBackIfMinimised(w);
            return false;
        }
        if (event->spontaneous()) return false;
        if (type == QEvent::Show) {
            // Shown, not yet mapped: the window manager reads the type at the mapping.
            AskForNoMinimiseButton(w);
            return false;
        }
        if (w->parentWidget() == nullptr) return false;
        QPointer<QWidget> owner = w->parentWidget()->window();
        // Queued: the modal window is still on its way out.
        QMetaObject::invokeMethod(
            this,
            [owner] {
                // Not while another modal window (shown since) keeps the keyboard.
                const QWidget* modal = QApplication::activeModalWidget();
                if (owner && owner->isVisible() && (modal == nullptr || modal == owner))
                    owner->activateWindow();
            },
            Qt::QueuedConnection);
        return false;
    }
};

}  // namespace

QPoint FitInside(QPoint design, QSize frame, const QRect& available) {
    return {FitAxis(design.x(), frame.width(), available.x(), available.width()),
            FitAxis(design.y(), frame.height(), available.y(), available.height())};
}

void PlaceAtDesignPosition(QWidget* window, QPoint design) {
    window->move(design);
    window->installEventFilter(new Placer(window, design));
}

void KeepModalWindowsInReach(QWidget* window) {
    qApp->installEventFilter(new ModalWindowKeeper(window));
}

}  // namespace tarvis::ui
