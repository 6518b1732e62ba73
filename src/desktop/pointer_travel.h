#pragma once

#include "pointer_track.h"

#include <QMetaObject>
#include <QPointF>

#include <memory>
#include <optional>
#include <vector>

struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_pointer;
struct wl_seat;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;

// The program's own pointer of the seat, for where the pointer is on the desktop during a drag of
// a layer surface: its press, its motion and its relative motion (zwp_relative_pointer_v1) come
// in the order the compositor sent them, on an event queue of the program's own on the toolkit's
// connection. The positions Qt hands on count from wherever the compositor had the surface when
// it sent them, which a moving surface keeps changing; this doesn't depend on that. Builds without
// libwayland-client have none of it.
class PointerFollower
{
public:
    // Follows the seat's pointer on the toolkit's Wayland connection. Made when the clock becomes
    // a layer surface, before any press can reach it: a pointer made at the press would miss the
    // compositor's press and the motion right after it. Null off Wayland or where the compositor
    // offers no seat.
    static std::unique_ptr<PointerFollower> make(EmptyFrame empty_frame);
    ~PointerFollower();
    PointerFollower(const PointerFollower &) = delete;
    PointerFollower &operator=(const PointerFollower &) = delete;

    // The toolkit's connection broke and the toolkit is about to connect anew, leaving the broken
    // one open: lets go of the program's objects on it at once, sending nothing, while they can
    // still be. From then on it follows nothing.
    void let_go();
    bool following() const { return display != nullptr; }

    // The surface's corner is now at `place`, and the compositor has been asked to take it; the
    // pointer's positions count from there once the compositor has answered. `place` at the
    // surface's first showing, which takes its place with its first picture, counts at once.
    void surface_placed(const QPointF &place, bool first_showing);

    // At the toolkit's press of the left button, with its time: where the pointer was on the
    // desktop at that press of the compositor's, from then on the start of the drag; `fallback`
    // where the program's pointer doesn't know. No value where its pointer saw no such press.
    std::optional<QPointF> start_travel(quint64 time, const QPointF &fallback);

    // Where the pointer is now in the drag from the last press of the left button, or where it
    // was at its release. No value where there is no drag.
    std::optional<QPointF> travel();

private:
    explicit PointerFollower(EmptyFrame empty_frame);
    void take_events();

    struct Listeners;
    friend struct Listeners;

    PointerTrack track;
    wl_display *display = nullptr;
    wl_event_queue *queue = nullptr;
    wl_display *display_on_queue = nullptr; // the display's wrapper that sends to this queue
    wl_seat *seat = nullptr;
    zwp_relative_pointer_manager_v1 *manager = nullptr;
    wl_pointer *pointer = nullptr;
    zwp_relative_pointer_v1 *relative = nullptr;
    // The round trips asked after moves of the surface, not yet answered, and where each put it.
    std::vector<std::pair<wl_callback *, QPointF>> place_asks;
    // Takes the events waiting in the queue each time the event loop is about to wait.
    QMetaObject::Connection catch_up;
};
