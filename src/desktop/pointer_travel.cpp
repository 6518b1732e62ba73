#include "pointer_travel.h"

#include "relative-pointer-unstable-v1-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QObject>
#include <QScreen>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QtGui/qguiapplication_platform.h>
#else
#include <qpa/qplatformnativeinterface.h>
#endif

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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

// The program's own pointer of the seat, on an event queue of its own on the toolkit's
// connection: the toolkit reads the connection and keeps its own pointer; these events wait in
// the queue until the program asks for them, in the order the compositor sent them.
struct Travel
{
    wl_display *display = nullptr;
    wl_event_queue *queue = nullptr;
    wl_display *display_on_queue = nullptr; // the display's wrapper that sends to this queue
    wl_seat *seat = nullptr;
    zwp_relative_pointer_manager_v1 *manager = nullptr;
    wl_pointer *pointer = nullptr;
    zwp_relative_pointer_v1 *relative = nullptr;

    // Where the compositor has the clock's surface, as far as the events so far tell.
    std::optional<QPointF> surface_place;
    // The pointer on the desktop at its last position in the surface.
    std::optional<QPointF> position;

    // The last presses of the left button, anywhere in the program's surfaces (its menus too):
    // when, where the pointer was, and how it went from there until the release. Each keeps its
    // own motion, so that events taken ahead of the toolkit's, a release and the next press
    // among them, can't change what the toolkit's events of an earlier drag find.
    struct Press
    {
        uint32_t time = 0;
        std::optional<QPointF> position;
        bool moved = false; // relative motion arrived while the button was down
        // Where the relative motion since the press has taken the pointer, stopped at the
        // desktop's edges as the compositor stops it; while the press's position isn't known,
        // the motion's sum is kept instead.
        std::optional<QPointF> cursor;
        QPointF unplaced_motion;
        bool released = false;
        std::optional<QPointF> release_position; // the pointer's position at the release
    };
    std::array<Press, 8> presses{};
    size_t next_press = 0;
    std::optional<size_t> held; // the press of the left button that is down now
    // The press the toolkit's last press on the clock was, from which the drag counts. Its
    // record is not written over while it is.
    std::optional<size_t> drag;
    // The round trips asked after moves of the surface, not yet answered.
    std::vector<wl_callback *> place_asks;
};

void on_position(Travel *travel, wl_fixed_t x, wl_fixed_t y)
{
    qCDebug(pointer_log, "at (%g, %g) in the surface, which stands at (%g, %g)",
            wl_fixed_to_double(x), wl_fixed_to_double(y),
            travel->surface_place ? travel->surface_place->x() : qQNaN(),
            travel->surface_place ? travel->surface_place->y() : qQNaN());
    if (travel->surface_place)
        travel->position
            = *travel->surface_place + QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
}

void on_enter(void *data, wl_pointer *, uint32_t, wl_surface *, wl_fixed_t x, wl_fixed_t y)
{
    on_position(static_cast<Travel *>(data), x, y);
}

void on_motion(void *data, wl_pointer *, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    on_position(static_cast<Travel *>(data), x, y);
}

void on_button(void *data, wl_pointer *, uint32_t, uint32_t time, uint32_t button, uint32_t state)
{
    auto *travel = static_cast<Travel *>(data);
    if (button != BTN_LEFT)
        return;
    const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    qCDebug(pointer_log, "left button %s", pressed ? "pressed" : "released");
    if (!pressed) {
        if (travel->held) {
            Travel::Press &press = travel->presses[*travel->held];
            press.released = true;
            press.release_position = travel->position;
        }
        travel->held.reset();
        return;
    }
    const auto following = [travel](size_t index) { return (index + 1) % travel->presses.size(); };
    if (travel->drag == travel->next_press)
        travel->next_press = following(travel->next_press);
    Travel::Press &press = travel->presses[travel->next_press];
    press = {};
    press.time = time;
    press.position = travel->position;
    press.cursor = travel->position;
    travel->held = travel->next_press;
    travel->next_press = following(travel->next_press);
}

// The point of the desktop nearest to `place`: where the compositor stops a pointer pushed
// beyond an edge of the desktop, or into a corner between monitors that no monitor covers.
QPointF on_desktop(const QPointF &place)
{
    std::optional<QPointF> nearest;
    double nearest_distance = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect monitor = screen->geometry();
        if (monitor.isEmpty())
            continue;
        const QPointF inside(qBound(qreal(monitor.left()), place.x(), qreal(monitor.right())),
                             qBound(qreal(monitor.top()), place.y(), qreal(monitor.bottom())));
        const QPointF away = inside - place;
        const double distance = QPointF::dotProduct(away, away);
        if (!nearest || distance < nearest_distance) {
            nearest = inside;
            nearest_distance = distance;
        }
    }
    return nearest.value_or(place);
}

void on_relative_motion(void *data, zwp_relative_pointer_v1 *, uint32_t, uint32_t, wl_fixed_t dx,
                        wl_fixed_t dy, wl_fixed_t, wl_fixed_t)
{
    auto *travel = static_cast<Travel *>(data);
    qCDebug(pointer_log, "moved by (%g, %g)", wl_fixed_to_double(dx), wl_fixed_to_double(dy));
    if (!travel->held || (dx == 0 && dy == 0))
        return;
    Travel::Press &press = travel->presses[*travel->held];
    press.moved = true;
    const QPointF step(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
    if (press.cursor)
        press.cursor = on_desktop(*press.cursor + step);
    else
        press.unplaced_motion += step;
}

wl_pointer_listener pointer_listener()
{
    wl_pointer_listener listener{};
    listener.enter = on_enter;
    listener.leave = [](void *, wl_pointer *, uint32_t, wl_surface *) {};
    listener.motion = on_motion;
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
    qCDebug(pointer_log, "the seat %s pointer; relative motion %s",
            has_pointer ? "has a" : "has no",
            travel->manager != nullptr ? "offered" : "not offered");
    if (has_pointer && travel->pointer == nullptr) {
        // The seat's events go to the toolkit's queue, so that a pointer comes as soon as its
        // device does; the pointer's go to the program's.
        auto *seat_on_queue = static_cast<wl_seat *>(wl_proxy_create_wrapper(seat));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(seat_on_queue), travel->queue);
        travel->pointer = wl_seat_get_pointer(seat_on_queue);
        wl_proxy_wrapper_destroy(seat_on_queue);
        wl_pointer_add_listener(travel->pointer, &pointer_events, travel);
        if (travel->manager != nullptr) {
            travel->relative = zwp_relative_pointer_manager_v1_get_relative_pointer(
                travel->manager, travel->pointer);
            zwp_relative_pointer_v1_add_listener(travel->relative, &relative_events, travel);
        }
    } else if (!has_pointer && travel->pointer != nullptr) {
        if (travel->relative != nullptr)
            zwp_relative_pointer_v1_destroy(travel->relative);
        if (wl_pointer_get_version(travel->pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(travel->pointer);
        else
            wl_pointer_destroy(travel->pointer);
        travel->relative = nullptr;
        travel->pointer = nullptr;
        // No release comes for a press the pointer had: a drag from it ends where it went.
        if (travel->held) {
            Travel::Press &press = travel->presses[*travel->held];
            press.released = true;
            press.release_position = travel->position;
        }
        travel->held.reset();
        travel->position.reset();
    }
}

void on_seat_name(void *, wl_seat *, const char *) {}

const wl_seat_listener seat_listener = {on_capabilities, on_seat_name};

void note_global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                 uint32_t version)
{
    auto *travel = static_cast<Travel *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && travel->seat == nullptr) {
        travel->seat = static_cast<wl_seat *>(
            wl_registry_bind(registry, name, &wl_seat_interface, qMin(version, 5u)));
        // The compositor answers the bind with the seat's capabilities, and an event that
        // finds no listener is dropped: the program would never make its pointer.
        wl_seat_add_listener(travel->seat, &seat_listener, travel);
    } else if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0) {
        travel->manager = static_cast<zwp_relative_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
    }
}

void forget_global(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {note_global, forget_global};

// The compositor has taken every request sent before the round trip's, a move of the surface
// among them: the events after its answer count from the new place.
struct PlaceTaken
{
    Travel *travel;
    QPointF place;
};

void on_place_taken(void *data, wl_callback *callback, uint32_t)
{
    auto *taken = static_cast<PlaceTaken *>(data);
    qCDebug(pointer_log, "the surface stands at (%g, %g)", taken->place.x(), taken->place.y());
    Travel *travel = taken->travel;
    travel->surface_place = taken->place;
    const auto ask = std::find(travel->place_asks.begin(), travel->place_asks.end(), callback);
    if (ask != travel->place_asks.end())
        travel->place_asks.erase(ask);
    wl_callback_destroy(callback);
    delete taken;
}

const wl_callback_listener place_taken_events = {on_place_taken};

Travel *made = nullptr;
bool tried = false;

// The program's pointer's events wait in its queue until they are taken, and the compositor
// sends them for every motion over any of the program's surfaces, button down or not: taken as
// they come, with the toolkit's events of the same pointer, the queue stays short however long
// the clock runs. Each press keeps its own motion, so a drag finds the same wherever the queue
// has been taken to.
class CatchUp : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (made != nullptr)
                wl_display_dispatch_queue_pending(made->display, made->queue);
            break;
        default:
            break;
        }
        return false;
    }
};

// Made once on the toolkit's connection; null off Wayland or where the compositor offers no seat.
Travel *make_travel()
{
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
    found->display_on_queue = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(found->display_on_queue), found->queue);
    wl_registry *registry = wl_display_get_registry(found->display_on_queue);
    wl_registry_add_listener(registry, &registry_listener, found);
    wl_display_roundtrip_queue(display, found->queue);
    wl_registry_destroy(registry);
    // The seat's first capabilities, and with them the program's pointer, come before the
    // answer to a second round trip, on the program's queue, whenever the toolkit's reader
    // thread happens to read them.
    if (found->seat != nullptr)
        wl_display_roundtrip_queue(display, found->queue);
    if (found->seat == nullptr) {
        if (found->manager != nullptr)
            zwp_relative_pointer_manager_v1_destroy(found->manager);
        wl_proxy_wrapper_destroy(found->display_on_queue);
        wl_event_queue_destroy(found->queue);
        delete found;
        return nullptr;
    }
    // A later change of capabilities (a pointing device that comes or goes) comes with the
    // toolkit's events, so that a new pointer is made before its device's first press.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(found->seat), nullptr);
    static CatchUp *catch_up = nullptr;
    if (catch_up == nullptr) {
        catch_up = new CatchUp(qApp);
        qApp->installEventFilter(catch_up);
    }
    made = found;
    return made;
}

} // namespace

bool follow_pointer()
{
    return make_travel() != nullptr;
}

void forget_pointer()
{
    // The toolkit says so before it connects anew, and leaves the broken connection open: the
    // program's objects on it can still be let go, so that a clock whose compositor restarts
    // every day holds no more than one set of them. Nothing is sent on a broken connection.
    if (made != nullptr) {
        for (wl_callback *ask : made->place_asks) {
            delete static_cast<PlaceTaken *>(wl_callback_get_user_data(ask));
            wl_callback_destroy(ask);
        }
        if (made->relative != nullptr)
            zwp_relative_pointer_v1_destroy(made->relative);
        if (made->pointer != nullptr)
            wl_pointer_destroy(made->pointer);
        if (made->manager != nullptr)
            zwp_relative_pointer_manager_v1_destroy(made->manager);
        wl_seat_destroy(made->seat);
        wl_proxy_wrapper_destroy(made->display_on_queue);
        wl_event_queue_destroy(made->queue);
        delete made;
    }
    made = nullptr;
    tried = false;
}

void pointer_entered(const QPointF &place)
{
    if (made == nullptr && make_travel() != nullptr)
        made->surface_place = place;
}

void surface_placed(const QPointF &place, bool first_showing)
{
    // A surface made on a new connection brings the program's pointer back.
    if (first_showing)
        make_travel();
    if (made == nullptr)
        return;
    if (first_showing) {
        made->surface_place = place;
        return;
    }
    wl_callback *callback = wl_display_sync(made->display_on_queue);
    wl_callback_add_listener(callback, &place_taken_events, new PlaceTaken{made, place});
    made->place_asks.push_back(callback);
    wl_display_flush(made->display);
}

std::optional<QPointF> start_pointer_travel(quint64 time, const QPointF &fallback)
{
    // After a new connection, made at the first press if no surface has brought it yet.
    if (make_travel() == nullptr)
        return std::nullopt;
    made->drag.reset();
    const auto find = [time]() -> std::optional<size_t> {
        const auto &presses = made->presses;
        const auto found = std::find_if(presses.begin(), presses.end(), [time](const auto &press) {
            return press.time == uint32_t(time) && press.time != 0;
        });
        if (found == presses.end())
            return std::nullopt;
        return size_t(found - presses.begin());
    };
    wl_display_dispatch_queue_pending(made->display, made->queue);
    std::optional<size_t> found = find();
    // The toolkit may have read its own pointer's press and not yet the program's.
    if (!found) {
        wl_display_roundtrip_queue(made->display, made->queue);
        found = find();
    }
    // A pointer made after the press (its device has just come) saw none.
    if (!found)
        return std::nullopt;
    made->drag = found;
    Travel::Press &press = made->presses[*found];
    // A pointer made while it already was on the surface may not know where.
    if (!press.position) {
        press.position = fallback;
        press.cursor = on_desktop(fallback + press.unplaced_motion);
    }
    return press.position;
}

std::optional<QPointF> pointer_travel()
{
    if (made == nullptr || !made->drag)
        return std::nullopt;
    const Travel::Press &press = made->presses[*made->drag];
    // A compositor may send the motion after the pointer event the toolkit is handling now, and
    // the toolkit may have read only that far: a round trip brings in all it sent before.
    if (!press.released)
        wl_display_roundtrip_queue(made->display, made->queue);
    if (press.moved)
        return press.cursor;
    if (press.released)
        return press.release_position;
    return made->position;
}
