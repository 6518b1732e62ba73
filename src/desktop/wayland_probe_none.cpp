#include "display_probe.h"

WaylandLook look_at_wayland_display(const QByteArray &)
{
    return {true, false};
}
