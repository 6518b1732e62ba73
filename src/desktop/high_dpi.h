#pragma once

#include "app/environment.h"

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

// The desktop's font resolution, "Xft.dpi" in an X resource database (the RESOURCE_MANAGER
// text), when it is set to a positive number.
std::optional<double> xft_dpi(const QByteArray &x_resources);

// Variables to set before a Qt 5 application object exists, given the session's environment and
// the X server's resource database (no value when no X server is reached). Qt 5 takes the scale
// from the X server's physical resolution when the desktop sets no Xft.dpi, so a server that
// reports 100 DPI would show a 104 % clock; like Qt 6, the clock then reckons with 96 DPI.
// Whatever the user set stays.
std::vector<std::pair<const char *, QByteArray>>
high_dpi_overrides(const EnvironmentLookup &environment,
                   const std::optional<QByteArray> &x_resources);

// Lets the desktop's scale reach the clock; call before the application object exists. With
// Xft.dpi 144 or QT_SCALE_FACTOR=1.5 the clock is drawn at 150 %, not rounded to 100 % or 200 %,
// and each monitor of QT_SCREEN_SCALE_FACTORS gets its own scale. `x_resources` is the resource
// database of the X server in DISPLAY, when one was reached.
void enable_high_dpi_scaling(const std::optional<QByteArray> &x_resources);
