/*
 * Answers both Wayland questions with constants, ignoring the display name.
 */
#include "display_probe.h"

WaylandLook look_at_wayland_display(const QByteArray &)
{
    return {true, false};
}

bool wayland_compositor_answers(const QByteArray &, int)
{
    return false;
}
