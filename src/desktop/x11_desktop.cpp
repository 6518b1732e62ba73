#include "x11_desktop.h"

#include "kwin_show_desktop.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointF>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QtGui/qguiapplication_platform.h>
#else
#include <QX11Info>
#endif

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <iterator>
#include <memory>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeResult = qintptr;
#else
using NativeResult = long;
#endif

template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply>
ReplyPointer<Reply> owned(Reply *reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

// Qt's own connection, so that what the clock sends is ordered with what Qt sends: hints set
// here reach the server before Qt maps the window.
xcb_connection_t *qt_connection()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const auto *x11
        = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
#else
    return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
#endif
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct X11Screen
{
    int number = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
};

// The screen that DISPLAY names, which is the one Qt opened.
X11Screen default_screen(xcb_connection_t *connection)
{
    X11Screen screen;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen.number) == 0)
        screen.number = 0;
    std::free(host);
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; roots.rem > 0; ++index, xcb_screen_next(&roots)) {
        if (index == screen.number || screen.root == XCB_WINDOW_NONE)
            screen.root = roots.data->root;
        if (index == screen.number)
            break;
    }
    return screen;
}

void set_desktop_hints(xcb_connection_t *connection, xcb_window_t window)
{
    // Every workspace, by the number that means all of them, and by the sticky state for the
    // window managers that go by that.
    const uint32_t all_desktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &all_desktops);
    // Qt keeps these when it adds its own states as it maps the window. KWin leaves a window out
    // of its task switcher by a state of its own.
    const xcb_atom_t states[]
        = {atom(connection, "_NET_WM_STATE_STICKY"), atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
           atom(connection, "_NET_WM_STATE_SKIP_PAGER"),
           atom(connection, "_KDE_NET_WM_STATE_SKIP_SWITCHER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(std::size(states)), states);
}

// Asks the window manager for every workspace once the window is mapped, as EWMH has it for a
// mapped window: KWin puts a window on the current desktop whatever _NET_WM_DESKTOP said before.
void ask_for_all_desktops(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "_NET_WM_DESKTOP");
    message.data.data32[0] = 0xFFFFFFFF;
    message.data.data32[1] = 1; // from an application
    xcb_send_event(connection, false, default_screen(connection).root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// While KWin's Show Desktop raises the desktop window over every window, the clock asks to be
// kept above, as EWMH has it for a mapped window, and not when it ends.
void keep_above(xcb_connection_t *connection, xcb_window_t window, bool above)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "_NET_WM_STATE");
    message.data.data32[0] = above ? 1 : 0; // add or remove
    message.data.data32[1] = atom(connection, "_NET_WM_STATE_ABOVE");
    message.data.data32[3] = 1; // from an application
    xcb_send_event(connection, false, default_screen(connection).root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// Puts the hints on each native window the widget gets: Qt makes a new one when it has to.
class DesktopHints : public QObject
{
public:
    using QObject::QObject;

    static void apply(const QWidget *window)
    {
        xcb_connection_t *connection = qt_connection();
        if (connection != nullptr && window->internalWinId() != 0)
            set_desktop_hints(connection, xcb_window_t(window->internalWinId()));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::WinIdChange) {
            apply(window);
        } else if (event->type() == QEvent::Show) {
            // Queued: the Show event comes just before Qt maps the window.
            QTimer::singleShot(0, window, [window] {
                xcb_connection_t *connection = qt_connection();
                if (connection != nullptr && window->internalWinId() != 0)
                    ask_for_all_desktops(connection, xcb_window_t(window->internalWinId()));
            });
        }
        return false;
    }
};

// Keeps the popup's window without a transient parent while it shows: Qt gives it one again
// after the Show event, just before it writes WM_TRANSIENT_FOR and maps the window.
class PopupUntie : public QObject
{
public:
    explicit PopupUntie(QWidget &popup) : QObject(&popup) { popup.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWindow *window = event->type() == QEvent::Show
                              ? static_cast<QWidget *>(watched)->windowHandle()
                              : nullptr;
        if (window == nullptr)
            return false;
        if (window != untied) {
            untied = window;
            connect(window, &QWindow::transientParentChanged, this, [window](QWindow *parent) {
                if (parent != nullptr)
                    window->setTransientParent(nullptr);
            });
        }
        window->setTransientParent(nullptr);
        return false;
    }

private:
    QPointer<QWindow> untied;
};

// Follows the owner of _NET_WM_CM_S<screen>, the selection a compositing manager holds while it
// runs, through XFixes' notice of a new or vanished owner.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    CompositorWatch(QWidget *window, xcb_connection_t *connection,
                    std::function<void(bool)> changed)
        : QObject(window), changed(std::move(changed))
    {
        const X11Screen screen = default_screen(connection);
        selection = atom(connection, "_NET_WM_CM_S" + QByteArray::number(screen.number));

        const xcb_query_extension_reply_t *xfixes
            = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes != nullptr && xfixes->present) {
            owned(xcb_xfixes_query_version_reply(
                connection, xcb_xfixes_query_version(connection, 1, 0), nullptr));
            notify_event = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
            xcb_xfixes_select_selection_input(
                connection, screen.root, selection,
                XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            xcb_flush(connection);
            QCoreApplication::instance()->installNativeEventFilter(this);
        } else {
            qWarning("Orlune: the X server has no XFixes; a compositor that starts or stops later "
                     "goes unnoticed");
        }

        const auto owner = owned(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, selection), nullptr));
        running = owner && owner->owner != XCB_WINDOW_NONE;
        this->changed(running);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, NativeResult *) override
    {
        if (notify_event == 0 || type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != notify_event)
            return false;
        const auto *notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        if (notice->selection != selection)
            return false;
        const bool now_running = notice->owner != XCB_WINDOW_NONE;
        if (now_running != running) {
            running = now_running;
            changed(running);
        }
        return false;
    }

private:
    std::function<void(bool)> changed;
    xcb_atom_t selection = XCB_ATOM_NONE;
    uint8_t notify_event = 0;
    bool running = false;
};

} // namespace

void set_x11_desktop_hints(QWidget *window)
{
    if (qt_connection() == nullptr)
        return;
    window->installEventFilter(new DesktopHints(window));
    DesktopHints::apply(window);
    new ShowDesktopWatch(window, [window](bool showing) {
        xcb_connection_t *connection = qt_connection();
        if (connection != nullptr && window->internalWinId() != 0)
            keep_above(connection, xcb_window_t(window->internalWinId()), showing);
    });
}

void untie_x11_popup(QWidget &popup)
{
    if (qt_connection() != nullptr)
        new PopupUntie(popup);
}

std::optional<QPoint> x11_window_origin(const QWidget *window)
{
    xcb_connection_t *connection = qt_connection();
    if (connection == nullptr || window->internalWinId() == 0)
        return std::nullopt;
    const auto origin = owned(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, xcb_window_t(window->internalWinId()),
                                  default_screen(connection).root, 0, 0),
        nullptr));
    if (!origin)
        return std::nullopt;

    // The server counts device pixels; Qt scales them about the screen's corner.
    const QPointF native(origin->dst_x, origin->dst_y);
    const QScreen *screen = window->screen();
    const QPointF corner = screen != nullptr ? QPointF(screen->geometry().topLeft()) : QPointF();
    return (corner + (native - corner) / window->devicePixelRatioF()).toPoint();
}

bool watch_x11_compositing(QWidget *window, const std::function<void(bool running)> &changed)
{
    xcb_connection_t *connection = qt_connection();
    if (connection == nullptr)
        return false;
    new CompositorWatch(window, connection, changed);
    return true;
}
