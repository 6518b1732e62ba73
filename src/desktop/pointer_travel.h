#pragma once

#include <QPointF>

#include <optional>

// How far the pointer has gone since the left button went down on a Wayland surface of the
// program, from the compositor's relative pointer motion (zwp_relative_pointer_v1). Unlike the
// positions in pointer events, which count from the surface and so move with it, the motion
// doesn't depend on where the compositor thinks the surface was when the pointer moved.
// Builds without libwayland-client have none of it.

// Whether the compositor offers relative pointer motion. Asked on the toolkit's Wayland
// connection, the first time only.
bool pointer_travel_offered();

// At the toolkit's press of the left button: makes sure the press is counted from, also when
// the program's own pointer was made only now.
void start_pointer_travel();

// The travel from the last press of the left button to now, or to its release: no value when
// the compositor has sent no motion since the press (none yet, or a device that moves the pointer
// to absolute places, for which KWin sends none).
std::optional<QPointF> pointer_travel();
