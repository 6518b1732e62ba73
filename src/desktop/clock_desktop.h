#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DesktopSurface;
class QMouseEvent;
class QWidget;

// What the clock window may ask of the desktop it sits on. Everything that speaks to an X server
// or a Wayland compositor is behind these functions; the window calls them and knows nothing of
// either.

// How the clock meets the desktop on this platform.
enum class ClockPlatform {
    // A window that places itself: X11, also through XWayland, and the toolkit's platforms
    // without a desktop (offscreen).
    Window,
    // A surface of the wlr layer shell on the desktop's bottom layer, placed through its margins.
    LayerSurface,
    // A plain Wayland window, placed only by the compositor, which doesn't say where.
    WaylandWindow,
};

// Which platform am I on.
ClockPlatform clock_platform();

// The same in words, for the one line at start that says how the clock runs.
QString platform_description();

// The clock's own part of the desktop, for as long as the clock lives: where the clock is a layer
// surface, that surface, with what the program has asked of the compositor for it and the pointer
// that follows its drags. The clock window makes it before it is first shown.
class ClockDesktop
{
public:
    explicit ClockDesktop(QWidget &clock);
    ~ClockDesktop();
    ClockDesktop(const ClockDesktop &) = delete;
    ClockDesktop &operator=(const ClockDesktop &) = delete;

    // Place me.
    void place(const QPoint &place);

    // Where the pointer of a mouse event on the clock is on the desktop. On a layer surface, the
    // place at the press and the pointer's motion since, where the compositor tells it: the
    // positions in its events count from a place of the surface that compositors choose
    // differently.
    QPoint pointer_place(const QMouseEvent *event);

    // Before the clock's menu opens with its corner at `place`, a point in the clock. Where the
    // menu is a popup that the compositor places against the clock (Wayland's), it is told to put
    // the corner exactly there: left to itself, Qt 6.11 asks for it a pixel to the right. On
    // X11, where the menu places itself and the window manager leaves it alone, it is tied to no
    // window of the program's: tied to the clock, GNOME Shell 50 would try to put it on every
    // workspace with it.
    void anchor_menu(QWidget &menu, const QPoint &place);

    // Before another window of the program (the About window) is shown. Where it is an ordinary
    // Wayland window, its size stays the one it opens with, so that tiling compositors float it
    // instead of tiling it.
    void prepare_dialog(QWidget &window);

private:
    QWidget &clock;
    std::unique_ptr<DesktopSurface> surface; // where the clock is a layer surface
};

// Where am I: the top-left corner of the clock's frame; no value where the platform can't tell.
std::optional<QPoint> clock_place(const QWidget &clock);

// The top-left corner of the window's client area as the display server has it, in the
// toolkit's coordinates; no value where only the toolkit knows. Just after a window manager takes
// the window in, the toolkit's own idea of it may still be the corner of the frame before the
// frame was moved into place.
std::optional<QPoint> window_origin_on_screen(const QWidget *window);

// Hands a left-button drag to the compositor where only it can move the window. False where
// the program follows the pointer itself.
bool drag_by_compositor(QWidget &clock);

// After the scale of a screen changed: where the toolkit keeps the scale the clock's window was
// made with, the window is made anew at its screen's new scale.
void take_screen_scale(QWidget &clock);

// Make me a desktop widget: shown on every workspace and kept out of taskbars, pagers and window
// switchers. Call before the window is first shown.
void make_desktop_widget(QWidget *window);

// Tell me when compositing changes: calls `changed` with whether the desktop blends windows, once
// now and again each time a compositing manager starts or stops while `window` lives. A Wayland
// compositor always blends, so there it is called once with true.
void follow_compositing(QWidget *window, const std::function<void(bool running)> &changed);
