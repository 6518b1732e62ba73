#pragma once

#include "app/environment.h"

#include <QByteArray>

#include <utility>
#include <vector>

// Environment variables to set before the toolkit starts, given the session's environment:
// the clock draws with the raster engine only, so the GL integration (and the GL driver it
// loads) is skipped, and so is X's shared memory, whose repaints wait for a reply; in a
// Wayland session with XWayland the clock runs on X11, where a
// window can place itself and be dragged. Whatever the user set stays.
std::vector<std::pair<const char *, QByteArray>>
platform_overrides(const EnvironmentLookup &environment);

void apply_platform_overrides();
