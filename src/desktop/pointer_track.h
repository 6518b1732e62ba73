#pragma once

#include <QPointF>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// How a compositor answers a pointer that, in a drag, stays at the same place in a surface that
// follows it: wlroots sends no motion then, only the end of a frame; KWin sends that empty frame
// when the pointer stays where it was on the desktop.
enum class EmptyFrame {
    StillInSurface, // wlroots: sway, labwc
    StillOnDesktop, // KWin
};

// The point of `monitors` nearest to `place`: where a compositor stops a pointer pushed beyond an
// edge of the desktop, or into a corner between monitors that no monitor covers. Each monitor
// ends at its last pixel; `place` itself where there is no monitor.
QPointF on_desktop(const QPointF &place, const std::vector<QRect> &monitors);

// Where the pointer went on the desktop in the drags of the clock, from the compositor's pointer
// events in the order it sent them: where it was in the surface, where the surface stood, the
// presses and releases of the left button and the relative motion between them. The events of
// every surface of the program come here, its menus' too.
class PointerTrack
{
public:
    explicit PointerTrack(EmptyFrame empty_frame,
                          std::function<std::vector<QRect>()> monitors = screen_geometries);

    // The monitors of the desktop as the toolkit has them.
    static std::vector<QRect> screen_geometries();

    // The compositor has the surface's corner at `place` from now on.
    void surface_at(const QPointF &place);
    // The pointer is at `position` in the surface (it came onto it, or moved in it).
    void in_surface(const QPointF &position);
    // Some other event of the pointer's (it left, or scrolled) in the frame being sent.
    void other_event();
    // The end of the compositor's frame of pointer events.
    void frame();
    // The left button went down or up, at the compositor's `time`.
    void left_button(uint32_t time, bool pressed);
    // The device moved the pointer by `step`, whether the pointer could go that far or not.
    void relative_motion(const QPointF &step);
    // The seat lost its pointer, or the connection its pointer was on: no release comes for a
    // press it had, and where it was is not known until it comes onto a surface again.
    void lost();

    // Whether the left button is down, as far as the events so far tell.
    bool holding() const { return held.has_value(); }

    // The toolkit's press of the left button, at the compositor's `time`, begins the clock's
    // drag: where the pointer was on the desktop at that press, `fallback` where its place wasn't
    // known. No value, and no drag, where this track saw no such press.
    std::optional<QPointF> begin_drag(uint32_t time, const QPointF &fallback);
    // Where the drag's pointer is now, or was at its release: the press and the relative motion
    // since, stopped where the compositor stops the pointer; without relative motion (an
    // absolute pointer), its last place in the surface and where the surface stood then. No
    // value while there is no drag.
    std::optional<QPointF> drag_pointer() const;
    // Whether the drag's button is up.
    bool drag_released() const;

private:
    // One press of the left button, anywhere in the program's surfaces: when, where the pointer
    // was, and how it went from there until the release. Each keeps its own motion, so that
    // events taken ahead of the toolkit's, a release and the next press among them, can't change
    // what the toolkit's events of an earlier drag find.
    struct Press
    {
        uint32_t time = 0;
        std::optional<QPointF> position;
        bool moved = false; // relative motion arrived while the button was down
        // Where the relative motion since the press has taken the pointer; while the press's
        // position isn't known, the motion's sum is kept instead.
        std::optional<QPointF> cursor;
        QPointF unplaced_motion;
        bool released = false;
        std::optional<QPointF> release_position;
    };

    void release_held();
    size_t following(size_t index) const { return (index + 1) % presses.size(); }

    EmptyFrame empty_frame;
    std::function<std::vector<QRect>()> monitors;
    std::optional<QPointF> surface_place;
    // The pointer's last place in the surface, and on the desktop.
    std::optional<QPointF> surface_position;
    std::optional<QPointF> position;
    // Whether the frame being sent has told anything yet.
    bool frame_told = false;
    std::array<Press, 8> presses{};
    size_t next_press = 0;
    std::optional<size_t> held; // the press of the left button that is down now
    // The press the clock's drag counts from. Its record is not written over while it is.
    std::optional<size_t> drag;
};
