#pragma once

#include <QImage>
#include <QPoint>

#include <functional>
#include <optional>

class QRegion;
class QWidget;

// What the clock needs from an X11 desktop beyond Qt's own window attributes. Off X11 (Wayland,
// the offscreen platform) these do nothing and answer that they can't tell.

// Makes `window` a desktop widget for the window manager: shown on every workspace and kept out
// of taskbars, pagers and window switchers. The hints go onto every native window the widget
// gets, before it is mapped, as window managers read them when they take a window in.
void set_x11_desktop_hints(QWidget *window);

// The top-left corner of the window's client area as the X server has it, in Qt's coordinates.
std::optional<QPoint> x11_window_origin(const QWidget *window);

// Calls `changed` with whether a compositing manager runs on the X display: once now, and again
// each time one starts or stops while `window` lives. False, without a call, off X11.
bool watch_x11_compositing(QWidget *window, const std::function<void(bool running)> &changed);

// Puts the pixels of `buffer` in `device_region` (device pixels) onto the window, each rectangle
// in one request, and sends them. False, sending nothing, off X11 or where the window's pixels
// aren't laid out as the buffer's.
bool put_on_x11_window(const QWidget *window, const QImage &buffer, const QRegion &device_region);
