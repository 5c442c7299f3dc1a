#include "ui/platform/program_picture.h"

// lib
#include "session/program_groups.h"
// Qt
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#ifdef TARVIS_HAVE_XCB
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif
// Std
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
// POSIX
#include <unistd.h>

namespace tarvis::ui {

namespace {

QString NoConnection() {
    return QStringLiteral("Окно внешней программы здесь не снять: нет связи с X-сервером.");
}

}  // namespace

QString PictureUnavailableReason(const ProgramPicturer* picturer) {
    QString reason = PictureUnavailableReason();
    if (reason.isEmpty() && picturer == nullptr) reason = NoConnection();
    return reason;
}

QString PictureUnavailableReason() {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb"))
        return QStringLiteral(
                   "Окно внешней программы здесь не снять: Тарвис находит и снимает окна только в сеансе "
                   "X11, "
                   "а сейчас он показывает свои окна через «%1».")
            .arg(platform);
#ifdef TARVIS_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return NoConnection();
    return {};
#else
    return QStringLiteral("Окно внешней программы не снять: Тарвис собран без поддержки X11.");
#endif
}

#ifdef TARVIS_HAVE_XCB

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* p) {
    return Reply<T>(p, &std::free);
}

using Clock = std::chrono::steady_clock;

std::chrono::microseconds Since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t);
}

class X11Picturer : public ProgramPicturer {
public:
    explicit X11Picturer(xcb_connection_t* c) : c_(c) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        clientList_ = Atom("_NET_CLIENT_LIST");
        wmPid_ = Atom("_NET_WM_PID");
        activeWindow_ = Atom("_NET_ACTIVE_WINDOW");
        wmCheck_ = Atom("_NET_SUPPORTING_WM_CHECK");
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) host_ = host;
    }
    ~X11Picturer() override { xcb_disconnect(c_); }
    X11Picturer(const X11Picturer&) = delete;
    X11Picturer& operator=(const X11Picturer&) = delete;

    ProgramPicture Take(const QString& program, const QStringList& arguments,
                        const ProgramPictureSettings& settings) override;
    void Cancel() override {
        cancelled_ = true;
        if (loop_ != nullptr) loop_->quit();
    }

private:
    enum class Phase { Searching, Settling, Done };

    xcb_atom_t Atom(const char* name) {
        auto reply = Own(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Windows that come and go show on the root: its children map and unmap,
    // and a window manager lists its clients in a root property. Watched only
    // while a picture is wanted, so that no events pile up in between.
    void Watch(bool on) {
        const std::uint32_t mask =
            on ? std::uint32_t{XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE} : 0u;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }

    // Empties the connection's queue; what came matters only as a wake-up.
    void Drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
    }

    std::vector<xcb_window_t> Candidates();
    bool Viewable(xcb_window_t w);
    xcb_window_t FindWindow(pid_t leader);
    void Raise(xcb_window_t w);
    // Empty on success; otherwise why the picture failed.
    QString Capture(xcb_window_t w, Picture& out);

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t clientList_ = 0, wmPid_ = 0, activeWindow_ = 0, wmCheck_ = 0;
    std::string host_;
    ProgramGroups groups_;
    QEventLoop* loop_ = nullptr;
    bool cancelled_ = false;
};

std::vector<xcb_window_t> X11Picturer::Candidates() {
    std::vector<xcb_window_t> out;
    // The window manager's clients first, in the order they were mapped;
    // without one, the root's own children.
    const auto list = xcb_get_property(c_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, 4096);
    const auto tree = xcb_query_tree(c_, root_);
    if (auto reply = Own(xcb_get_property_reply(c_, list, nullptr));
        reply && reply->type == XCB_ATOM_WINDOW) {
        const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        out.assign(w, w + xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_window_t)));
    }
    if (auto reply = Own(xcb_query_tree_reply(c_, tree, nullptr))) {
        const xcb_window_t* w = xcb_query_tree_children(reply.get());
        for (int i = 0; i < xcb_query_tree_children_length(reply.get()); ++i)
            if (std::find(out.begin(), out.end(), w[i]) == out.end()) out.push_back(w[i]);
    }
    return out;
}

bool X11Picturer::Viewable(xcb_window_t w) {
    auto reply = Own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t X11Picturer::FindWindow(pid_t leader) {
    const std::vector<xcb_window_t> windows = Candidates();
    // All questions first, then all answers: one round trip for the lot.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> pids, machines;
    for (xcb_window_t w : windows) {
        attributes.push_back(xcb_get_window_attributes(c_, w));
        pids.push_back(xcb_get_property(c_, 0, w, wmPid_, XCB_ATOM_CARDINAL, 0, 1));
        machines.push_back(xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 256));
    }
    xcb_window_t found = XCB_WINDOW_NONE;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto a = Own(xcb_get_window_attributes_reply(c_, attributes[i], nullptr));
        auto p = Own(xcb_get_property_reply(c_, pids[i], nullptr));
        auto m = Own(xcb_get_property_reply(c_, machines[i], nullptr));
        if (found != XCB_WINDOW_NONE) continue;
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->override_redirect != 0 ||
            a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        if (!p || p->type != XCB_ATOM_CARDINAL || xcb_get_property_value_length(p.get()) < 4) continue;
        std::uint32_t pid = 0;
        std::memcpy(&pid, xcb_get_property_value(p.get()), sizeof pid);
        // A pid of this machine only: another host's program may have the same number.
        if (m && m->type == XCB_ATOM_STRING && xcb_get_property_value_length(m.get()) > 0) {
            std::string machine(static_cast<const char*>(xcb_get_property_value(m.get())),
                                std::size_t(xcb_get_property_value_length(m.get())));
            while (!machine.empty() && machine.back() == '\0') machine.pop_back();
            if (!host_.empty() && machine != host_) continue;
        }
        if (pid == 0 || pid > std::uint32_t(INT32_MAX) || ::getpgid(pid_t(pid)) != leader) continue;
        found = windows[i];
    }
    return found;
}

void X11Picturer::Raise(xcb_window_t w) {
    // A window in front of it would be in its picture: the window manager is
    // asked to activate it, and without one it goes on top itself.
    auto check = Own(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, wmCheck_, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (check && check->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(check.get()) == 4) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = activeWindow_;
        ev.data.data32[0] = 2;  // from a pager: honoured without focus-stealing checks
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c_);
}

QString X11Picturer::Capture(xcb_window_t w, Picture& out) {
    auto geometry = Own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    auto origin =
        Own(xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr));
    auto screen = Own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr));
    if (!geometry || !origin || !screen) return QStringLiteral("окно программы закрылось");
    // Only the part on the screen can be read.
    const int left = std::max(0, -origin->dst_x), top = std::max(0, -origin->dst_y);
    const int right = std::min<int>(geometry->width, screen->width - origin->dst_x);
    const int bottom = std::min<int>(geometry->height, screen->height - origin->dst_y);
    if (right <= left || bottom <= top) return QStringLiteral("окно программы целиком за краями экрана");
    const int width = right - left, height = bottom - top;
    xcb_generic_error_t* error = nullptr;
    auto image = Own(xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, std::int16_t(left), std::int16_t(top),
                      std::uint16_t(width), std::uint16_t(height), ~0u),
        &error));
    if (error != nullptr) {
        std::free(error);
        return QStringLiteral("окно программы не удалось прочесть");
    }
    if (!image) return QStringLiteral("окно программы не удалось прочесть");
    const xcb_setup_t* setup = xcb_get_setup(c_);
    int bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == image->depth) bitsPerPixel = f.data->bits_per_pixel;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (bitsPerPixel != 32 || std::size_t(xcb_get_image_data_length(image.get())) < count * 4)
        return QStringLiteral("точки окна глубиной %1 бит не поддерживаются").arg(image->depth);
    out.width = width;
    out.height = height;
    out.pixels.resize(count);
    std::memcpy(out.pixels.data(), xcb_get_image_data(image.get()), count * 4);
    const bool swap =
        (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) != (std::endian::native == std::endian::big);
    // The byte above 24 bits of colour is padding, whatever it holds.
    const std::uint32_t opaque = image->depth == 32 ? 0u : 0xFF000000u;
    for (std::uint32_t& px : out.pixels) {
        if (swap) px = __builtin_bswap32(px);
        px |= opaque;
    }
    return {};
}

ProgramPicture X11Picturer::Take(const QString& program, const QStringList& arguments,
                                 const ProgramPictureSettings& settings) {
    ProgramPicture result;
    cancelled_ = false;
    Watch(true);
    Drain();
    pid_t leader = 0;
    const QString reason = groups_.Start(program, arguments, &leader);
    if (!reason.isEmpty()) {
        Watch(false);
        result.outcome = ProgramPicture::Outcome::CannotStart;
        result.detail = reason;
        return result;
    }
    const auto started = Clock::now();

    QEventLoop loop;
    loop_ = &loop;
    Phase phase = Phase::Searching;
    xcb_window_t window = XCB_WINDOW_NONE;
    const auto finish = [&](ProgramPicture::Outcome outcome) {
        result.outcome = outcome;
        phase = Phase::Done;
        loop.quit();
    };
    QTimer settle;
    settle.setSingleShot(true);
    // Each wake-up looks at the whole state again: a window event, the
    // program's end, the limit.
    const auto step = [&] {
        Drain();
        if (phase == Phase::Done) return;
        if (cancelled_) return finish(ProgramPicture::Outcome::Cancelled);
        if (xcb_connection_has_error(c_) != 0) {
            result.detail = QStringLiteral("связь с X-сервером прервалась");
            return finish(ProgramPicture::Outcome::Failed);
        }
        if (!groups_.Running(leader)) return finish(ProgramPicture::Outcome::Ended);
        if (phase == Phase::Settling && Viewable(window)) return;
        // A window that went before its picture (a splash screen) leaves the
        // search to go on for the next one.
        settle.stop();
        phase = Phase::Searching;
        window = FindWindow(leader);
        if (window != XCB_WINDOW_NONE) {
            if (result.toWindow.count() == 0) result.toWindow = Since(started);
            phase = Phase::Settling;
            Raise(window);
            settle.start(settings.settle);
        } else if (Clock::now() - started > settings.windowLimit) {
            finish(ProgramPicture::Outcome::NoWindow);
        }
        Drain();
    };
    QObject::connect(&settle, &QTimer::timeout, &loop, [&] {
        if (phase != Phase::Settling) return;
        Picture picture;
        const auto t = Clock::now();
        const QString failure = Capture(window, picture);
        result.capture += Since(t);
        if (!failure.isEmpty()) {
            // Gone in between: as when it went during the settling.
            if (!groups_.Running(leader)) return finish(ProgramPicture::Outcome::Ended);
            if (!Viewable(window)) return step();
            result.detail = failure;
            return finish(ProgramPicture::Outcome::Failed);
        }
        result.pictures.push_back(std::move(picture));
        if (int(result.pictures.size()) >= std::max(settings.shots, 1))
            return finish(ProgramPicture::Outcome::Taken);
        settle.start(settings.interval);
    });
    QSocketNotifier notifier(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, step);
    // The program's end and the limit have no event of their own here.
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, step);
    tick.start();
    QTimer::singleShot(0, &loop, step);
    if (!cancelled_) loop.exec();
    loop_ = nullptr;
    if (phase != Phase::Done) result.outcome = ProgramPicture::Outcome::Cancelled;
    if (result.outcome != ProgramPicture::Outcome::Taken) result.pictures.clear();
    tick.stop();
    settle.stop();
    notifier.setEnabled(false);

    // The group ends before the next start, so that no window of this run
    // lies over the next one's.
    const auto ending = Clock::now();
    groups_.EndAll();
    QEventLoop wait;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (!groups_.Running(leader) ||
            Clock::now() - ending > ProgramGroups::kGrace + std::chrono::seconds(3))
            wait.quit();
    });
    poll.start(20);
    if (groups_.Running(leader)) wait.exec();
    result.ending = Since(ending);
    Watch(false);
    Drain();
    return result;
}

}  // namespace

std::unique_ptr<ProgramPicturer> MakeProgramPicturer() {
    if (!PictureUnavailableReason().isEmpty()) return nullptr;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        if (c != nullptr) xcb_disconnect(c);
        return nullptr;
    }
    return std::make_unique<X11Picturer>(c);
}

#else

std::unique_ptr<ProgramPicturer> MakeProgramPicturer() {
    return nullptr;
}

#endif

}  // namespace tarvis::ui
