#include "pointer_travel.h"

#include "relative-pointer-unstable-v1-client-protocol.h"

#include <QGuiApplication>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QtGui/qguiapplication_platform.h>
#else
#include <qpa/qplatformnativeinterface.h>
#endif

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstring>

namespace {

wl_display *toolkit_display()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (auto *wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>())
        return wayland->display();
    return nullptr;
#elif QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return nullptr;
#else
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (native == nullptr)
        return nullptr;
    return static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
#endif
}

// The program's own pointer of the seat, on an event queue of its own on the toolkit's
// connection: the toolkit reads the connection and keeps its own pointer; these events wait in
// the queue until the program asks for them.
struct Travel
{
    wl_display *display = nullptr;
    wl_event_queue *queue = nullptr;
    wl_seat *seat = nullptr;
    zwp_relative_pointer_manager_v1 *manager = nullptr;
    wl_pointer *pointer = nullptr;
    zwp_relative_pointer_v1 *relative = nullptr;

    bool counting = false; // between a press of the left button and its release
    bool moved = false;    // motion arrived since the press
    double dx = 0;
    double dy = 0;
};

void note_global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                 uint32_t version)
{
    auto *travel = static_cast<Travel *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && travel->seat == nullptr) {
        travel->seat = static_cast<wl_seat *>(
            wl_registry_bind(registry, name, &wl_seat_interface, qMin(version, 5u)));
    } else if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0) {
        travel->manager = static_cast<zwp_relative_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
    }
}

void forget_global(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {note_global, forget_global};

void on_button(void *data, wl_pointer *, uint32_t, uint32_t, uint32_t button, uint32_t state)
{
    auto *travel = static_cast<Travel *>(data);
    if (button != BTN_LEFT)
        return;
    travel->counting = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (travel->counting) {
        travel->moved = false;
        travel->dx = travel->dy = 0;
    }
}

void on_relative_motion(void *data, zwp_relative_pointer_v1 *, uint32_t, uint32_t, wl_fixed_t dx,
                        wl_fixed_t dy, wl_fixed_t, wl_fixed_t)
{
    auto *travel = static_cast<Travel *>(data);
    if (!travel->counting || (dx == 0 && dy == 0))
        return;
    travel->moved = true;
    travel->dx += wl_fixed_to_double(dx);
    travel->dy += wl_fixed_to_double(dy);
}

wl_pointer_listener pointer_listener()
{
    wl_pointer_listener listener{};
    listener.enter = [](void *, wl_pointer *, uint32_t, wl_surface *, wl_fixed_t, wl_fixed_t) {};
    listener.leave = [](void *, wl_pointer *, uint32_t, wl_surface *) {};
    listener.motion = [](void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {};
    listener.button = on_button;
    listener.axis = [](void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {};
    listener.frame = [](void *, wl_pointer *) {};
    listener.axis_source = [](void *, wl_pointer *, uint32_t) {};
    listener.axis_stop = [](void *, wl_pointer *, uint32_t, uint32_t) {};
    listener.axis_discrete = [](void *, wl_pointer *, uint32_t, int32_t) {};
    return listener;
}

const wl_pointer_listener pointer_events = pointer_listener();
const zwp_relative_pointer_v1_listener relative_events = {on_relative_motion};

// A seat loses its pointer when its last pointing device goes, and the compositor sends nothing
// more to the pointers made before; the next device brings a new one.
void on_capabilities(void *data, wl_seat *seat, uint32_t capabilities)
{
    auto *travel = static_cast<Travel *>(data);
    const bool has_pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (has_pointer && travel->pointer == nullptr) {
        travel->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(travel->pointer, &pointer_events, travel);
        travel->relative = zwp_relative_pointer_manager_v1_get_relative_pointer(travel->manager,
                                                                                travel->pointer);
        zwp_relative_pointer_v1_add_listener(travel->relative, &relative_events, travel);
    } else if (!has_pointer && travel->pointer != nullptr) {
        zwp_relative_pointer_v1_destroy(travel->relative);
        if (wl_pointer_get_version(travel->pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(travel->pointer);
        else
            wl_pointer_destroy(travel->pointer);
        travel->relative = nullptr;
        travel->pointer = nullptr;
        travel->counting = false;
    }
}

void on_seat_name(void *, wl_seat *, const char *) {}

const wl_seat_listener seat_listener = {on_capabilities, on_seat_name};

// Made the first time it is asked for, on the toolkit's connection; null off Wayland or where
// the compositor offers no relative motion.
Travel *travel()
{
    static Travel *made = nullptr;
    static bool tried = false;
    if (tried)
        return made;
    tried = true;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    wl_display *display = toolkit_display();
    if (display == nullptr)
        return nullptr;

    auto *found = new Travel;
    found->display = display;
    found->queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), found->queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &registry_listener, found);
    wl_display_roundtrip_queue(display, found->queue);
    wl_registry_destroy(registry);
    if (found->seat == nullptr || found->manager == nullptr) {
        if (found->seat != nullptr)
            wl_seat_destroy(found->seat);
        if (found->manager != nullptr)
            zwp_relative_pointer_manager_v1_destroy(found->manager);
        wl_event_queue_destroy(found->queue);
        delete found;
        return nullptr;
    }
    wl_seat_add_listener(found->seat, &seat_listener, found);
    // The seat's capabilities, and with them the program's pointer.
    wl_display_roundtrip_queue(display, found->queue);
    made = found;
    return made;
}

} // namespace

bool pointer_travel_offered()
{
    return travel() != nullptr;
}

void start_pointer_travel()
{
    Travel *counted = travel();
    if (counted == nullptr)
        return;
    wl_display_dispatch_queue_pending(counted->display, counted->queue);
    // A pointer made after the press (the program's first press, or the first after a device came)
    // hasn't seen it: count from here.
    if (!counted->counting && counted->pointer != nullptr) {
        counted->counting = true;
        counted->moved = false;
        counted->dx = counted->dy = 0;
    }
}

std::optional<QPointF> pointer_travel()
{
    Travel *counted = travel();
    if (counted == nullptr)
        return std::nullopt;
    // A compositor may send the motion after the pointer event the toolkit is handling now, and
    // the toolkit may have read only that far: a round trip brings in all it sent before.
    if (counted->counting)
        wl_display_roundtrip_queue(counted->display, counted->queue);
    else
        wl_display_dispatch_queue_pending(counted->display, counted->queue);
    if (!counted->moved)
        return std::nullopt;
    return QPointF(counted->dx, counted->dy);
}
