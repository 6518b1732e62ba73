#pragma once

#include <QPoint>

#include <functional>
#include <optional>

class QWidget;

// What the clock needs from an X11 desktop beyond Qt's own window attributes. Off X11 (Wayland,
// the offscreen platform) these do nothing or report that they can't tell.

// Makes `window` a desktop widget for the window manager: shown on every workspace and kept out
// of taskbars, pagers and window switchers. The hints go onto every native window the widget
// gets, before it is mapped, as window managers read them when they take a window in.
void make_desktop_widget(QWidget *window);

// The top-left corner of the window's client area as the X server has it, in Qt's coordinates.
// Just after a window manager takes the window in, Qt's own idea of it may still be the corner
// of the frame before the frame was moved into place.
std::optional<QPoint> window_origin_on_screen(const QWidget *window);

// Calls `changed` with whether a compositing manager runs on the display: once now, and again
// each time one starts or stops while `window` lives. Off X11 the display composes windows
// itself, so it is called once with true.
void follow_compositing(QWidget *window, const std::function<void(bool running)> &changed);
