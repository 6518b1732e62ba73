#pragma once

#include <QByteArray>

// Short looks at the session's displays before the toolkit starts, so that the program can pick
// its platform and say in one line when there is no display to show the clock on.

struct WaylandLook
{
    bool opens = false;              // the display accepted a connection
    bool offers_layer_shell = false; // its compositor offers zwlr_layer_shell_v1
    bool kwin = false;               // its compositor is KWin, by its application-menu protocol
};

// Connects to the Wayland display `name` (as in WAYLAND_DISPLAY; empty for Wayland's default)
// and reads the compositor's globals once. A connection handed over in WAYLAND_SOCKET is left to
// the toolkit: the look goes through `name`'s socket, and where there is no name or it doesn't
// open, the answer is that the display opens and offers nothing. Without libwayland-client in the
// build the program can't look and answers that the display opens, leaving the toolkit to find
// out.
WaylandLook look_at_wayland_display(const QByteArray &name);

struct XLook
{
    bool opens = false;   // the display accepted a connection
    QByteArray resources; // its resource database (RESOURCE_MANAGER), empty when nobody set one
};

// Connects once to the X display `name` (as in DISPLAY; empty for the default) and reads its
// first screen's resource database.
XLook look_at_x_display(const QByteArray &name);

// Whether a compositor answers on the Wayland display `name` within `deadline_ms`: connects and
// waits for one round trip. False when nothing listens, when the connection is closed before the
// answer, and when the time runs out. A connection still handed over in WAYLAND_SOCKET is left
// alone, as by look_at_wayland_display: without a name, false. Without libwayland-client: false.
bool wayland_compositor_answers(const QByteArray &name, int deadline_ms);
