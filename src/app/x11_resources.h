#pragma once

#include <QByteArray>

#include <optional>

// The X server's resource database (the RESOURCE_MANAGER property of its first screen, empty
// when nobody set one), or no value when no X server can be reached at DISPLAY.
std::optional<QByteArray> x11_resource_database();
