#pragma once

#include <QPoint>

#include <optional>

class QMouseEvent;
class QWidget;

// Where the clock stands, through what the platform offers: an X11 window (also through
// XWayland) places itself, a layer surface is placed through its margins, and a plain Wayland
// window only by the compositor, which doesn't tell the program where it put it.

// Before the clock is first shown.
void prepare_clock_place(QWidget &clock);

void place_clock(QWidget &clock, const QPoint &place);

// The top-left corner of the clock's frame; no value where the platform can't tell.
std::optional<QPoint> clock_place(const QWidget &clock);

// Where the pointer of a mouse event on the clock is on the desktop. A layer surface's events
// count from where the surface stood at the press, as wlroots compositors send them while a
// button is held, and not from the toolkit's idea of the window's place.
QPoint pointer_place(QWidget &clock, const QMouseEvent *event);

// Hands a left-button drag to the compositor where only it can move the window. False where
// the program follows the pointer itself.
bool drag_by_compositor(QWidget &clock);
