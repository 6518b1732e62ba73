#pragma once

#include "app/environment.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What the program finds out about the session's displays before the toolkit starts.
struct DisplayLooks
{
    bool wayland_opens = false; // the Wayland display accepted a connection
    bool layer_shell = false;   // its compositor offers the layer shell and the clock can use it
    // Whether the X display in DISPLAY accepts a connection. A Wayland compositor may start
    // XWayland for the first X client that connects and keep it for the rest of the session, so
    // this is asked only where the choice depends on it, and never when DISPLAY is unset or empty.
    std::function<bool()> x_opens;
};

// The platform the clock runs on, as environment variables to set before the toolkit starts.
struct PlatformChoice
{
    std::vector<std::pair<const char *, QByteArray>> overrides;
    // The clock is a layer surface on the desktop's bottom layer.
    bool layer_surface = false;
    // When no display can be opened: the one line that says which displays were tried.
    QString no_display;
};

// The clock draws with the raster engine only, so the GL integration (and the GL driver it loads)
// is skipped, and so is X's shared memory, whose repaints wait for a reply. In a Wayland session
// the clock is a layer surface where the compositor offers the layer shell, runs on X11 through
// XWayland where it doesn't (a window there can place itself), and is a plain Wayland window
// otherwise. What the user set in QT_QPA_PLATFORM stays, except that a forced "wayland" still gets
// the layer surface. The X display is looked at only where X11 is a choice: outside a Wayland
// session, without the layer shell, when the Wayland display doesn't open, or when the user names
// xcb (after any platform before it that doesn't open).
PlatformChoice choose_platform(const EnvironmentLookup &environment, const DisplayLooks &looks);

// What settle_platform() found.
struct SettledPlatform
{
    // False, after one line on stderr, when there is no display to show the clock on.
    bool has_display = false;
    // The resource database of the X server in DISPLAY, when the choice looked at it and it
    // opened.
    std::optional<QByteArray> x_resources;
};

// Looks at the displays the environment names, applies the choice to the process environment
// and prepares the layer shell when chosen.
SettledPlatform settle_platform();
