#pragma once

#include <QPointF>

#include <optional>

// Where the pointer is on the desktop during a drag of a layer surface, from the program's own
// pointer of the seat: its press, its motion and its relative motion (zwp_relative_pointer_v1)
// come in the order the compositor sent them. The positions Qt hands on count from wherever the
// compositor had the surface when it sent them, which a moving surface keeps changing; this
// doesn't depend on that. Builds without libwayland-client have none of it.

// Starts following the seat's pointer on the toolkit's Wayland connection. Called when the clock
// becomes a layer surface, before any press can reach it: a pointer made at the press would miss
// the compositor's press and the motion right after it. True where there is a seat to follow.
bool follow_pointer();

// The toolkit's connection to the compositor broke, and the toolkit makes a new one: the
// program's pointer went with the old one. It comes back with the clock's next surface or press.
void forget_pointer();

// The pointer came onto the clock, whose corner is at `place`: after a new connection the
// program's pointer is made again here, before a press can come.
void pointer_entered(const QPointF &place);

// The surface's corner is now at `place`, and the compositor has been asked to take it; the
// pointer's positions count from there once the compositor has answered. `place` at the
// surface's first showing, which takes its place with its first picture, counts at once.
void surface_placed(const QPointF &place, bool first_showing);

// At the toolkit's press of the left button, with its time: where the pointer was on the desktop
// at that press of the compositor's, from then on the start of the drag; `fallback` where the
// program's pointer doesn't know. No value where the program follows no pointer or its pointer
// saw no such press.
std::optional<QPointF> start_pointer_travel(quint64 time, const QPointF &fallback);

// Where the pointer is now in the drag from the last press of the left button, or where it was
// at its release: the press and the relative motion since, where the compositor tells it (a mouse
// anywhere; an absolute pointer on wlroots), otherwise the last position in the surface and
// where the compositor had the surface then (an absolute pointer on KWin). No value where the
// program follows no pointer or saw no press.
std::optional<QPointF> pointer_travel();
