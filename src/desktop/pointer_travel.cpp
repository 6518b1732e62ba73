#include "pointer_travel.h"

#include "relative-pointer-unstable-v1-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QLoggingCategory>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QtGui/qguiapplication_platform.h>
#else
#include <qpa/qplatformnativeinterface.h>
#endif

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// The program's pointer's events as they are taken: QT_LOGGING_RULES=orlune.pointer.debug=true.
Q_LOGGING_CATEGORY(pointer_log, "orlune.pointer", QtInfoMsg)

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

QPointF point(wl_fixed_t x, wl_fixed_t y)
{
    return QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
}

} // namespace

// The compositor's events, handed to the follower that asked for them.
struct PointerFollower::Listeners
{
    static PointerFollower &of(void *data) { return *static_cast<PointerFollower *>(data); }

    static void position(void *data, wl_fixed_t x, wl_fixed_t y)
    {
        qCDebug(pointer_log, "at (%g, %g) in the surface", wl_fixed_to_double(x),
                wl_fixed_to_double(y));
        of(data).track.in_surface(point(x, y));
    }

    static void other(void *data) { of(data).track.other_event(); }

    static void button(void *data, wl_pointer *, uint32_t, uint32_t time, uint32_t button,
                       uint32_t state)
    {
        if (button != BTN_LEFT) {
            other(data);
            return;
        }
        const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
        qCDebug(pointer_log, "left button %s", pressed ? "pressed" : "released");
        of(data).track.left_button(time, pressed);
    }

    static wl_pointer_listener pointer()
    {
        wl_pointer_listener listener{};
        listener.enter = [](void *data, wl_pointer *, uint32_t, wl_surface *, wl_fixed_t x,
                            wl_fixed_t y) { position(data, x, y); };
        listener.leave = [](void *data, wl_pointer *, uint32_t, wl_surface *) { other(data); };
        listener.motion = [](void *data, wl_pointer *, uint32_t, wl_fixed_t x, wl_fixed_t y) {
            position(data, x, y);
        };
        listener.button = button;
        listener.axis
            = [](void *data, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) { other(data); };
        listener.frame = [](void *data, wl_pointer *) { of(data).track.frame(); };
        listener.axis_source = [](void *data, wl_pointer *, uint32_t) { other(data); };
        listener.axis_stop = [](void *data, wl_pointer *, uint32_t, uint32_t) { other(data); };
        listener.axis_discrete = [](void *data, wl_pointer *, uint32_t, int32_t) { other(data); };
        return listener;
    }

    static void relative_motion(void *data, zwp_relative_pointer_v1 *, uint32_t, uint32_t,
                                wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t, wl_fixed_t)
    {
        qCDebug(pointer_log, "moved by (%g, %g)", wl_fixed_to_double(dx), wl_fixed_to_double(dy));
        of(data).track.relative_motion(point(dx, dy));
    }

    // A seat loses its pointer when its last pointing device goes, and the compositor sends
    // nothing more to the pointers made before; the next device brings a new one.
    static void capabilities(void *data, wl_seat *seat, uint32_t capabilities)
    {
        PointerFollower &follower = of(data);
        const bool has_pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
        qCDebug(pointer_log, "the seat %s pointer; relative motion %s",
                has_pointer ? "has a" : "has no",
                follower.manager != nullptr ? "offered" : "not offered");
        if (has_pointer && follower.pointer == nullptr) {
            // The seat's events go to the toolkit's queue, so that a pointer comes as soon as
            // its device does; the pointer's go to the program's.
            auto *seat_on_queue = static_cast<wl_seat *>(wl_proxy_create_wrapper(seat));
            wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(seat_on_queue), follower.queue);
            follower.pointer = wl_seat_get_pointer(seat_on_queue);
            wl_proxy_wrapper_destroy(seat_on_queue);
            wl_pointer_add_listener(follower.pointer, &pointer_events, &follower);
            if (follower.manager != nullptr) {
                follower.relative = zwp_relative_pointer_manager_v1_get_relative_pointer(
                    follower.manager, follower.pointer);
                zwp_relative_pointer_v1_add_listener(follower.relative, &relative_events,
                                                     &follower);
            }
        } else if (!has_pointer && follower.pointer != nullptr) {
            if (follower.relative != nullptr)
                zwp_relative_pointer_v1_destroy(follower.relative);
            if (wl_pointer_get_version(follower.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
                wl_pointer_release(follower.pointer);
            else
                wl_pointer_destroy(follower.pointer);
            follower.relative = nullptr;
            follower.pointer = nullptr;
            follower.track.lost();
        }
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t version)
    {
        PointerFollower &follower = of(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && follower.seat == nullptr) {
            follower.seat = static_cast<wl_seat *>(
                wl_registry_bind(registry, name, &wl_seat_interface, qMin(version, 5u)));
            // The compositor answers the bind with the seat's capabilities, and an event that
            // finds no listener is dropped: the program would never make its pointer.
            wl_seat_add_listener(follower.seat, &seat_events, &follower);
        } else if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0) {
            follower.manager = static_cast<zwp_relative_pointer_manager_v1 *>(
                wl_registry_bind(registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
        }
    }

    // The compositor has taken every request sent before the round trip's, a move of the
    // surface among them: the events after its answer count from the new place.
    static void place_taken(void *data, wl_callback *callback, uint32_t)
    {
        PointerFollower &follower = of(data);
        auto &asks = follower.place_asks;
        const auto ask = std::find_if(asks.begin(), asks.end(), [callback](const auto &ask) {
            return ask.first == callback;
        });
        if (ask != asks.end()) {
            qCDebug(pointer_log, "the surface stands at (%g, %g)", ask->second.x(),
                    ask->second.y());
            follower.track.surface_at(ask->second);
            asks.erase(ask);
        }
        wl_callback_destroy(callback);
    }

    static const wl_pointer_listener pointer_events;
    static const zwp_relative_pointer_v1_listener relative_events;
    static const wl_seat_listener seat_events;
    static const wl_registry_listener registry_events;
    static const wl_callback_listener place_taken_events;
};

const wl_pointer_listener PointerFollower::Listeners::pointer_events
    = PointerFollower::Listeners::pointer();
const zwp_relative_pointer_v1_listener PointerFollower::Listeners::relative_events
    = {relative_motion};
const wl_seat_listener PointerFollower::Listeners::seat_events
    = {capabilities, [](void *, wl_seat *, const char *) {}};
const wl_registry_listener PointerFollower::Listeners::registry_events
    = {global, [](void *, wl_registry *, uint32_t) {}};
const wl_callback_listener PointerFollower::Listeners::place_taken_events = {place_taken};

PointerFollower::PointerFollower(EmptyFrame empty_frame) : track(empty_frame) {}

std::unique_ptr<PointerFollower> PointerFollower::make(EmptyFrame empty_frame)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    wl_display *display = toolkit_display();
    if (display == nullptr)
        return nullptr;

    std::unique_ptr<PointerFollower> follower(new PointerFollower(empty_frame));
    follower->display = display;
    follower->queue = wl_display_create_queue(display);
    follower->display_on_queue = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(follower->display_on_queue), follower->queue);
    wl_registry *registry = wl_display_get_registry(follower->display_on_queue);
    wl_registry_add_listener(registry, &Listeners::registry_events, follower.get());
    wl_display_roundtrip_queue(display, follower->queue);
    wl_registry_destroy(registry);
    if (follower->seat == nullptr)
        return nullptr;
    // The seat's first capabilities, and with them the program's pointer, come before the
    // answer to a second round trip, on the program's queue, whenever the toolkit's reader
    // thread happens to read them.
    wl_display_roundtrip_queue(display, follower->queue);
    // A later change of capabilities (a pointing device that comes or goes) comes with the
    // toolkit's events, so that a new pointer is made before its device's first press.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(follower->seat), nullptr);
    // The compositor sends the pointer's events for every motion over any of the program's
    // surfaces, button down or not: taken whenever the program is about to wait, the queue
    // stays short however long the clock runs. Each press keeps its own motion, so a drag finds
    // the same wherever the queue has been taken to.
    PointerFollower *taking = follower.get();
    follower->catch_up = QObject::connect(QAbstractEventDispatcher::instance(),
                                          &QAbstractEventDispatcher::aboutToBlock,
                                          [taking] { taking->take_events(); });
    return follower;
}

PointerFollower::~PointerFollower()
{
    let_go();
}

void PointerFollower::let_go()
{
    if (display == nullptr)
        return;
    // Nothing is sent for these: destroying a proxy only frees it.
    QObject::disconnect(catch_up);
    for (const auto &ask : place_asks)
        wl_callback_destroy(ask.first);
    place_asks.clear();
    if (relative != nullptr)
        zwp_relative_pointer_v1_destroy(relative);
    if (pointer != nullptr)
        wl_pointer_destroy(pointer);
    if (manager != nullptr)
        zwp_relative_pointer_manager_v1_destroy(manager);
    if (seat != nullptr)
        wl_seat_destroy(seat);
    wl_proxy_wrapper_destroy(display_on_queue);
    wl_event_queue_destroy(queue);
    relative = nullptr;
    pointer = nullptr;
    manager = nullptr;
    seat = nullptr;
    display_on_queue = nullptr;
    queue = nullptr;
    display = nullptr;
    track.lost();
}

void PointerFollower::take_events()
{
    if (display != nullptr)
        wl_display_dispatch_queue_pending(display, queue);
}

void PointerFollower::surface_placed(const QPointF &place, bool first_showing)
{
    if (first_showing) {
        track.surface_at(place);
        return;
    }
    if (display == nullptr)
        return;
    wl_callback *callback = wl_display_sync(display_on_queue);
    wl_callback_add_listener(callback, &Listeners::place_taken_events, this);
    place_asks.emplace_back(callback, place);
    wl_display_flush(display);
}

std::optional<QPointF> PointerFollower::start_travel(quint64 time, const QPointF &fallback)
{
    if (display == nullptr)
        return std::nullopt;
    take_events();
    std::optional<QPointF> press = track.begin_drag(uint32_t(time), fallback);
    // The toolkit may have read its own pointer's press and not yet the program's.
    if (!press) {
        wl_display_roundtrip_queue(display, queue);
        press = track.begin_drag(uint32_t(time), fallback);
    }
    // A pointer made after the press (its device has just come) saw none.
    return press;
}

std::optional<QPointF> PointerFollower::travel()
{
    // A compositor may send the motion after the pointer event the toolkit is handling now, and
    // the toolkit may have read only that far: a round trip brings in all it sent before.
    if (display != nullptr && !track.drag_released())
        wl_display_roundtrip_queue(display, queue);
    return track.drag_pointer();
}
