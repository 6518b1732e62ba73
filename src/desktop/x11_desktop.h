#pragma once

#include <QPoint>

#include <functional>
#include <optional>

class QWidget;

// What the clock needs from an X11 desktop beyond Qt's own window attributes. Off X11 (Wayland,
// the offscreen platform) these do nothing and answer that they can't tell.

// Makes `window` a desktop widget for the window manager: shown on every workspace and kept out
// of taskbars, pagers and window switchers. The hints go onto every native window the widget
// gets, before it is mapped, as window managers read them when they take a window in.
void set_x11_desktop_hints(QWidget *window);

// Ties `popup`, a window the window manager doesn't manage (the clock's menu), to none of the
// program's windows when it shows: Qt would name its parent, the clock, in WM_TRANSIENT_FOR, and
// GNOME Shell 50 puts a transient of a window that is on every workspace there too, which a
// window it doesn't manage can't be (it logs a critical warning at every opening). Qt names the
// program's leader window instead, as for any popup without a parent. The menu's submenus need
// nothing: Qt names the menu as their parent, and the menu is on no workspace.
void untie_x11_popup(QWidget &popup);

// The top-left corner of the window's client area as the X server has it, in Qt's coordinates.
std::optional<QPoint> x11_window_origin(const QWidget *window);

// Calls `changed` with whether a compositing manager runs on the X display: once now, and again
// each time one starts or stops while `window` lives. False, without a call, off X11.
bool watch_x11_compositing(QWidget *window, const std::function<void(bool running)> &changed);
