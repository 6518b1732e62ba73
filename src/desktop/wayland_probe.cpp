#include "display_probe.h"

#include <wayland-client.h>

#include <QDeadlineTimer>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <poll.h>

namespace {

void note_global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    auto *look = static_cast<WaylandLook *>(data);
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
        look->offers_layer_shell = true;
    // Not KDE's server-decoration protocol: wlroots offers it too, and sway and labwc with it.
    // The application-menu protocol is KWin's own, and offered to every client.
    else if (std::strcmp(interface, "org_kde_kwin_appmenu_manager") == 0)
        look->kwin = true;
}

void forget_global(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {note_global, forget_global};

void note_answer(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

const wl_callback_listener answer_listener = {note_answer};

// A connection handed over in WAYLAND_SOCKET is the toolkit's. libwayland would take that socket
// whatever the name, clear the variable and close the socket at the disconnect; and a look over
// it would leave its objects on the compositor's side, where the toolkit's ids would then meet
// them. So while a socket is handed over, the look goes through the display's socket by its name,
// and there is none to go through without a name.
wl_display *connect_to(const QByteArray &name)
{
    const char *handed_over = "WAYLAND_SOCKET";
    // An empty one hands over nothing, and libwayland connects nowhere, as it will for the
    // toolkit.
    if (qEnvironmentVariableIsEmpty(handed_over))
        return wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (name.isEmpty())
        return nullptr;
    const QByteArray handed = qgetenv(handed_over);
    qunsetenv(handed_over);
    wl_display *display = wl_display_connect(name.constData());
    qputenv(handed_over, handed);
    return display;
}

} // namespace

WaylandLook look_at_wayland_display(const QByteArray &name)
{
    WaylandLook look;
    wl_display *display = connect_to(name);
    if (display == nullptr) {
        // A socket handed over may well work where the program can't look: the toolkit finds out.
        look.opens = !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
        return look;
    }
    look.opens = true;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &look);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return look;
}

bool wayland_compositor_answers(const QByteArray &name, int deadline_ms)
{
    wl_display *display = connect_to(name);
    if (display == nullptr)
        return false;
    bool answered = false;
    wl_callback *answer = wl_display_sync(display);
    wl_callback_add_listener(answer, &answer_listener, &answered);
    const QDeadlineTimer deadline(deadline_ms);
    // A compositor on its way out may still take the connection into its socket's queue, and
    // then closes it without an answer.
    while (!answered && wl_display_flush(display) >= 0) {
        pollfd readable = {wl_display_get_fd(display), POLLIN, 0};
        const int ready = poll(&readable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || wl_display_dispatch(display) < 0)
            break;
    }
    wl_callback_destroy(answer);
    wl_display_disconnect(display);
    return answered;
}
