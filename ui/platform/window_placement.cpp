#include "ui/platform/window_placement.h"

// Qt
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#ifdef TARVIS_HAVE_XCB
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif
// Std
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tarvis::ui {

namespace {

int FitAxis(int start, int length, int areaStart, int areaLength) {
    if (start + length > areaStart + areaLength) start = areaStart + areaLength - length;
    if (start < areaStart) start = areaStart;
    return start;
}

// A window as the window system counts pixels: its inside on the screen and
// the window manager's frame round it.
struct NativeFrame {
    QRect client;
    QMargins extents;
    bool extentsKnown = false;  // published by the window manager, or no frame at all
};

bool Sane(const QMargins& m) {
    return m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
}

// How the toolkit turns a window's logical place into the window system's
// pixels: scaled about the top-left corner of its screen, which it keeps as
// it is, and rounded to the nearest pixel.
struct Scaling {
    double factor = 1;
    QPoint origin;

    int native(int logical, int from) const { return from + qRound((logical - from) * factor); }
    QPoint native(QPoint p) const { return {native(p.x(), origin.x()), native(p.y(), origin.y())}; }
};

// One side of the available area in the window system's pixels, from the
// toolkit's rounded logical figures; a pixel the real area may lack counts
// as outside, so that a frame inside this range is inside the real one. The
// toolkit rounds the start (about the origin) and the length each to the
// nearest logical pixel.
void NativeRange(int start, int length, int origin, double f, int& nativeStart, int& nativeEnd) {
    const int from = start - origin;
    nativeStart = from == 0 ? origin : origin + int(std::floor((from + 0.5) * f));
    nativeEnd = origin + int(std::ceil((from - 0.5) * f)) + int(std::ceil((length - 0.5) * f));
    if (from == 0) nativeEnd = std::max(nativeEnd, origin + int(std::ceil((length - 0.5) * f)));
}

QRect NativeArea(const QRect& area, const Scaling& s) {
    if (s.factor == 1) return area;
    int left = 0, right = 0, top = 0, bottom = 0;
    NativeRange(area.x(), area.width(), s.origin.x(), s.factor, left, right);
    NativeRange(area.y(), area.height(), s.origin.y(), s.factor, top, bottom);
    return {left, top, right - left, bottom - top};
}

// The logical coordinate whose native pixel comes nearest `wanted` while
// staying within lo .. hi; without such a one (a window as large as the
// area), the first one at or past lo, which keeps the title bar in reach.
int LogicalFor(int wanted, int lo, int hi, int origin, double f) {
    const int guess = origin + qRound((wanted - origin) / f);
    std::optional<int> best;
    int bestDistance = 0;
    std::optional<int> firstPastLo;
    for (int k = guess - 3; k <= guess + 3; ++k) {
        const int n = origin + qRound((k - origin) * f);
        if (n >= lo && !firstPastLo) firstPastLo = k;
        if (n < lo || n > hi) continue;
        const int distance = std::abs(n - wanted);
        if (!best || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    if (best) return *best;
    return firstPastLo ? *firstPastLo : guess;
}

#ifdef TARVIS_HAVE_XCB
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The X server's own word on the program's windows, where the program runs
// on X11: the toolkit learns the window manager's frame only from the events
// that follow the framing, and reads it back rounded to logical pixels.
class X11Windows {
public:
    // Null on other platforms, and on the offscreen one.
    static X11Windows* Get() {
        static X11Windows* const instance = [] {
            auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
            return c != nullptr && xcb_connection_has_error(c) == 0 ? new X11Windows(c) : nullptr;
        }();
        return instance;
    }

    xcb_atom_t frameExtentsAtom() const { return frameExtents_; }

    // The name the running window manager gives itself; empty without one.
    std::string managerName() const {
        const std::optional<xcb_window_t> wm = manager();
        return wm ? property(*wm, atom("_NET_WM_NAME"), atom("UTF8_STRING")) : std::string();
    }

    bool hasManager() const { return manager().has_value(); }

    // The frame extents the window manager has published on `w`.
    std::optional<QMargins> frameExtents(xcb_window_t w) const {
        const std::string data = property(w, frameExtents_, XCB_ATOM_CARDINAL);
        if (data.size() != 4 * sizeof(std::uint32_t)) return std::nullopt;
        std::uint32_t e[4];  // left, right, top, bottom
        std::memcpy(e, data.data(), sizeof e);
        for (const std::uint32_t v : e)
            if (v > 10000) return std::nullopt;
        return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
    }

    // Asks the window manager for the extents the frame of `w` will have and
    // waits for its answer, so that a window can be placed before it is
    // framed. False when the manager does not answer such requests or has
    // not answered within a generous limit.
    bool askFrameExtents(xcb_window_t w) const {
        if (!supported(requestFrameExtents_)) return false;
        xcb_delete_property(c_, w, frameExtents_);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = w;
        request.type = requestFrameExtents_;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(c_);
        // The answer is a property change that the toolkit's own event
        // reader would take, so it is read back until it is there.
        const QDeadlineTimer deadline(1000);
        while (!frameExtents(w)) {
            if (deadline.hasExpired()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Where the inside of `w` stands on the screen, and its size.
    std::optional<QRect> client(xcb_window_t w) const {
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &std::free);
        if (!geometry) return std::nullopt;
        const Reply<xcb_translate_coordinates_reply_t> onRoot(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr),
            &std::free);
        if (!onRoot) return std::nullopt;
        return QRect(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
    }

private:
    explicit X11Windows(xcb_connection_t* c) : c_(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root_ = screen != nullptr ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
        frameExtents_ = atom("_NET_FRAME_EXTENTS");
        requestFrameExtents_ = atom("_NET_REQUEST_FRAME_EXTENTS");
    }

    xcb_atom_t atom(const char* name) const {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::string property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type, std::uint32_t words = 256) const {
        if (w == XCB_WINDOW_NONE || name == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return {};
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name, type, 0, words), nullptr),
            &std::free);
        if (!reply || reply->type != type) return {};
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(data, std::size_t(xcb_get_property_value_length(reply.get())));
    }

    // The window manager's check window; none without an EWMH window manager.
    std::optional<xcb_window_t> manager() const {
        const std::string check = property(root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
        if (check.size() != sizeof(xcb_window_t)) return std::nullopt;
        xcb_window_t wm = 0;
        std::memcpy(&wm, check.data(), sizeof wm);
        return wm;
    }

    bool supported(xcb_atom_t what) const {
        if (what == XCB_ATOM_NONE || !hasManager()) return false;
        const std::string list = property(root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
        for (std::size_t i = 0; i + sizeof(xcb_atom_t) <= list.size(); i += sizeof(xcb_atom_t)) {
            xcb_atom_t a = 0;
            std::memcpy(&a, list.data() + i, sizeof a);
            if (a == what) return true;
        }
        return false;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t frameExtents_ = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents_ = XCB_ATOM_NONE;
};
#endif

// Watches one top-level window and keeps its frame inside the screen's
// available area at each showing. The place is worked out in the window
// system's pixels: at a fractional scale factor the toolkit's logical frame
// is rounded, and a frame taken a pixel too small ends a pixel past the edge.
class Placer : public QObject, public QAbstractNativeEventFilter {
public:
    // With a design place, the first showing puts the frame there; without
    // one, each showing starts from where the toolkit put the window.
    Placer(QWidget* window, std::optional<QPoint> design)
        : QObject(window), window_(window), design_(design) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Placer() override {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ && watched != handle_) return false;
        switch (event->type()) {
            case QEvent::Show:
                if (watched == window_ && !event->spontaneous()) placeForShowing();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
            case QEvent::Expose:  // to the native window: the frame is on the screen
                if (event->spontaneous()) checkPlace();
                break;
            default:
                break;
        }
        return false;
    }

    // The window manager publishes the frame's extents on the window itself
    // when it frames it; the toolkit sends no event for that.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
#ifdef TARVIS_HAVE_XCB
        if (!settling_ || type != QByteArrayLiteral("xcb_generic_event_t")) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        const X11Windows* x11 = X11Windows::Get();
        if (x11 == nullptr || change->atom != x11->frameExtentsAtom() ||
            change->window != xcb_window_t(window_->internalWinId()))
            return false;
        // Queued: the toolkit has not seen the change yet.
        QMetaObject::invokeMethod(
            this, [this] { checkPlace(); }, Qt::QueuedConnection);
#else
        (void)type;
        (void)message;
#endif
        return false;
    }

private:
    // Shown, not yet mapped: the frame goes to its place before the user can
    // see it, with the extents the window manager tells for it.
    void placeForShowing() {
        if (design_ && !shownBefore_) {
            target_ = *design_;
            targetIsFrame_ = true;
        } else if (!design_ || window_->geometry().topLeft() != placed_) {
            // The toolkit's place (a dialog over its owner), or where the user left the window.
            target_ = design_ ? window_->geometry().topLeft() : window_->pos();
            targetIsFrame_ = !design_;
        }
        shownBefore_ = true;
        if (QWindow* handle = window_->windowHandle(); handle != handle_) {
            handle_ = handle;
            if (handle != nullptr) handle->installEventFilter(this);
        }
        NativeFrame frame = measure();
#ifdef TARVIS_HAVE_XCB
        if (const X11Windows* x11 = X11Windows::Get();
            !frame.extentsKnown && x11 != nullptr && x11->askFrameExtents(xcb_window_t(window_->winId())))
            frame = measure();
#endif
        if (!frame.extentsKnown) frame.extents = EstimatedExtents();
        const bool movedBefore = window_->testAttribute(Qt::WA_Moved);
        // A dialog centres itself over its owner only in its own show event,
        // after this filter: centred here, the place checked is the one shown,
        // and the dialog keeps it while it still counts as moved.
        const QWidget* owner =
            window_->parentWidget() != nullptr ? window_->parentWidget()->window() : nullptr;
        const bool centred = !design_ && !movedBefore && qobject_cast<QDialog*>(window_) != nullptr &&
                             owner != nullptr && owner->isVisible();
        if (centred) {
            target_ = owner->geometry().center() - QPoint(window_->width() / 2, window_->height() / 2);
            targetIsFrame_ = false;
        }
        placeAt(frame);
        if (centred) {
            QMetaObject::invokeMethod(
                this, [this] { window_->setAttribute(Qt::WA_Moved, false); }, Qt::QueuedConnection);
        } else if (!design_ && !movedBefore) {
            window_->setAttribute(Qt::WA_Moved, false);  // centred again next time
        }
        settling_ = true;
        attempts_ = 4;
    }

    // The window manager has framed or moved the window: once the frame is
    // known, the place is checked with it and asked again where it differs.
    // A manager that insists on its own place has the last word after a few
    // tries.
    void checkPlace() {
        if (!settling_ || !window_->isVisible()) return;
        const NativeFrame frame = measure();
        if (!frame.extentsKnown) return;  // the frame's own report follows
        const Scaling s = scaling();
        const QPoint wanted = clientPlace(frame, s);
        if (frame.client.topLeft() == s.native(wanted) || --attempts_ <= 0) {
            settling_ = false;
            return;
        }
        placeAt(frame);
    }

    void placeAt(const NativeFrame& frame) {
        const QPoint p = clientPlace(frame, scaling());
        window_->setGeometry(QRect(p, window_->size()));
        placed_ = p;
    }

    QScreen* targetScreen() const {
        QScreen* screen = QGuiApplication::screenAt(QRect(target_, window_->frameGeometry().size()).center());
        return screen != nullptr ? screen : window_->screen();
    }

    Scaling scaling() const {
        Scaling s;
#ifdef TARVIS_HAVE_XCB
        if (X11Windows::Get() != nullptr) {
            s.factor = window_->devicePixelRatioF();
            if (const QScreen* screen = targetScreen()) s.origin = screen->geometry().topLeft();
        }
#endif
        return s;
    }

    // The window's logical top-left (inside the frame) that puts the frame
    // at the target, moved inside the available area where it would not fit.
    QPoint clientPlace(const NativeFrame& frame, const Scaling& s) const {
        const QScreen* screen = targetScreen();
        if (screen == nullptr) return target_;
        const QPoint frameAt = targetIsFrame_
                                   ? s.native(target_)
                                   : s.native(target_) - QPoint(frame.extents.left(), frame.extents.top());
        return ScaledClientPlace(frameAt, frame.client.size(), frame.extents, screen->availableGeometry(),
                                 s.factor, s.origin);
    }

    // The window as it stands now, in the window system's pixels.
    NativeFrame measure() const {
        NativeFrame frame;
#ifdef TARVIS_HAVE_XCB
        if (const X11Windows* x11 = X11Windows::Get()) {
            const auto w = xcb_window_t(window_->winId());
            if (const std::optional<QRect> client = x11->client(w)) {
                frame.client = *client;
                if (const std::optional<QMargins> extents = x11->frameExtents(w)) {
                    frame.extents = *extents;
                    frame.extentsKnown = true;
                } else if (!x11->hasManager()) {
                    frame.extentsKnown = true;  // nothing frames the window
                }
                return frame;
            }
        }
#endif
        frame.client = window_->geometry();
        const QMargins margins =
            window_->windowHandle() != nullptr ? window_->windowHandle()->frameMargins() : QMargins();
        // While the window manager builds its frame the toolkit may work out
        // margins from a frame window still being sized.
        frame.extentsKnown = Sane(margins);
        if (frame.extentsKnown) frame.extents = margins;
        return frame;
    }

    // Before the window manager has framed the window: the frame of the
    // window it stands over.
    QMargins EstimatedExtents() const {
        if (window_->parentWidget() == nullptr) return {};
        const QWidget* owner = window_->parentWidget()->window();
        if (!owner->isVisible()) return {};
#ifdef TARVIS_HAVE_XCB
        if (const X11Windows* x11 = X11Windows::Get())
            return x11->frameExtents(xcb_window_t(owner->winId())).value_or(QMargins());
#endif
        const QMargins margins =
            owner->windowHandle() != nullptr ? owner->windowHandle()->frameMargins() : QMargins();
        return Sane(margins) ? margins : QMargins();
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    std::optional<QPoint> design_;
    QPoint target_;
    bool targetIsFrame_ = true;  // a frame's top-left, or the window's inside
    QPoint placed_;              // the window's logical top-left as last placed
    bool shownBefore_ = false;
    bool settling_ = false;
    int attempts_ = 0;
};

// Openbox keeps the minimise and close buttons whatever the window asks
// through its Motif hints, and minimises a dialog together with the window it
// stands over. Of the window types it takes only toolbars and menus as
// windows that cannot be minimised, so under it the dialog is announced as a
// toolbar first and as a dialog second.
void AskForNoMinimiseButton(QWidget* window) {
#ifdef TARVIS_HAVE_XCB
    if (const X11Windows* x11 = X11Windows::Get(); x11 == nullptr || x11->managerName() != "Openbox") return;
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

QPoint ScaledClientPlace(QPoint frameAt, QSize client, const QMargins& extents, const QRect& available,
                         double factor, QPoint origin) {
    const Scaling s{factor, origin};
    const QRect area = NativeArea(available, s);
    const QPoint inset(extents.left(), extents.top());
    const QPoint fitted = FitInside(frameAt, client.grownBy(extents), area) + inset;
    const int right = area.x() + area.width() - extents.right() - client.width();
    const int bottom = area.y() + area.height() - extents.bottom() - client.height();
    return {LogicalFor(fitted.x(), area.x() + extents.left(), right, origin.x(), factor),
            LogicalFor(fitted.y(), area.y() + extents.top(), bottom, origin.y(), factor)};
}

void PlaceAtDesignPosition(QWidget* window, QPoint design) {
    window->move(design);
    window->installEventFilter(new Placer(window, design));
}

void KeepInsideScreen(QWidget* window) {
    window->installEventFilter(new Placer(window, std::nullopt));
}

void KeepModalWindowsInReach(QWidget* window) {
    qApp->installEventFilter(new ModalWindowKeeper(window));
}

}  // namespace tarvis::ui
