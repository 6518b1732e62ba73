/*
 * Works out the pointer's place on the desktop by adding its place in the surface to the surface's
 * last known corner. Each left press takes a record in a small ring, which gathers relative motion
 * until the release. begin_drag() later finds that record by its time, and drag_pointer() reads
 * the drag's place from it. Events must come in the compositor's order.
 */
#include "pointer_track.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

QPointF on_desktop(const QPointF &place, const std::vector<QRect> &monitors)
{
    std::optional<QPointF> nearest;
    double nearest_distance = 0;
    for (const QRect &monitor : monitors) {
        if (monitor.isEmpty())
            continue;
        const QPointF inside(qBound(qreal(monitor.left()), place.x(), qreal(monitor.right())),
                             qBound(qreal(monitor.top()), place.y(), qreal(monitor.bottom())));
        const QPointF away = inside - place;
        const double distance = QPointF::dotProduct(away, away);
        // The strict comparison keeps the first monitor on a tie. With monitors covering x 0 to 99
        // and 200 to 299, x 140 goes to 99, since 41 is nearer than 60.
        if (!nearest || distance < nearest_distance) {
            nearest = inside;
            nearest_distance = distance;
        }
    }
    return nearest.value_or(place);
}

PointerTrack::PointerTrack(EmptyFrame empty_frame, std::function<std::vector<QRect>()> monitors)
    : empty_frame(empty_frame), monitors(std::move(monitors))
{}

std::vector<QRect> PointerTrack::screen_geometries()
{
    std::vector<QRect> geometries;
    for (const QScreen *screen : QGuiApplication::screens())
        geometries.push_back(screen->geometry());
    return geometries;
}

void PointerTrack::surface_at(const QPointF &place)
{
    surface_place = place;
}

void PointerTrack::in_surface(const QPointF &at)
{
    frame_told = true;
    surface_position = at;
    if (surface_place)
        position = *surface_place + at;
}

void PointerTrack::other_event()
{
    frame_told = true;
}

void PointerTrack::frame()
{
    // wlroots sends no motion to the place in the surface where the pointer was last, only the
    // frame: the pointer went as far as the surface since, as a surface that follows a drag
    // exactly does. Without relative motion (an absolute pointer on labwc) the drag would
    // otherwise miss its last step.
    if (!frame_told && empty_frame == EmptyFrame::StillInSurface && surface_place
        && surface_position)
        position = *surface_place + *surface_position;
    frame_told = false;
}

void PointerTrack::left_button(uint32_t time, bool pressed)
{
    frame_told = true;
    if (!pressed) {
        release_held();
        return;
    }
    // One step is enough, as only one record at a time belongs to a drag: with drag and next_press
    // both 3, this press goes into 4.
    if (drag == next_press)
        next_press = following(next_press);
    Press &press = presses[next_press];
    press = {};
    press.time = time;
    press.position = position;
    press.cursor = position;
    held = next_press;
    next_press = following(next_press);
}

void PointerTrack::relative_motion(const QPointF &step)
{
    if (!held || step.isNull())
        return;
    Press &press = presses[*held];
    press.moved = true;
    // Each step is stopped at the edge, not the sum: pushed 50 beyond the right edge and then 10
    // back, the cursor ends 10 inside it.
    if (press.cursor)
        press.cursor = on_desktop(*press.cursor + step, monitors());
    else
        press.unplaced_motion += step;
}

void PointerTrack::lost()
{
    // Comes before the resets, so that the held press keeps the last known place as its release
    // place.
    release_held();
    position.reset();
    surface_position.reset();
    frame_told = false;
}

void PointerTrack::release_held()
{
    if (held) {
        Press &press = presses[*held];
        press.released = true;
        press.release_position = position;
    }
    held.reset();
}

std::optional<QPointF> PointerTrack::begin_drag(uint32_t time, const QPointF &fallback)
{
    drag.reset();
    const auto found = std::find_if(presses.begin(), presses.end(), [time](const Press &press) {
        // Time 0 marks an unused record, so a press stamped 0 is never found.
        return press.time == time && press.time != 0;
    });
    if (found == presses.end())
        return std::nullopt;
    drag = size_t(found - presses.begin());
    // A pointer made while it already was on the surface may not know where.
    if (!found->position) {
        found->position = fallback;
        found->cursor = on_desktop(fallback + found->unplaced_motion, monitors());
    }
    return found->position;
}

std::optional<QPointF> PointerTrack::drag_pointer() const
{
    if (!drag)
        return std::nullopt;
    const Press &press = presses[*drag];
    if (press.moved)
        return press.cursor;
    if (press.released)
        return press.release_position;
    return position;
}

bool PointerTrack::drag_released() const
{
    // True without a drag too, which spares PointerFollower::travel() its round trip.
    return !drag || presses[*drag].released;
}
