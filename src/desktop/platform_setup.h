#pragma once

#include "app/environment.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// What the program found out about the session's displays before the toolkit starts.
struct DisplayLooks
{
    bool wayland_opens = false; // the Wayland display accepted a connection
    bool layer_shell = false;   // its compositor offers the layer shell and the clock can use it
    bool x_opens = false;       // the X display in DISPLAY accepted a connection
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
// the layer surface.
PlatformChoice choose_platform(const EnvironmentLookup &environment, const DisplayLooks &looks);

// What settle_platform() found.
struct SettledPlatform
{
    // False, after one line on stderr, when there is no display to show the clock on.
    bool has_display = false;
    // The resource database of the X server in DISPLAY, when it was reached.
    std::optional<QByteArray> x_resources;
};

// Looks at the displays the environment names, applies the choice to the process environment
// and prepares the layer shell when chosen.
SettledPlatform settle_platform();
