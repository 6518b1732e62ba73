/*
 * Tests an X display by connecting to it and hanging up; an empty name means DISPLAY.
 */
#include "display_probe.h"

#include <xcb/xcb.h>

bool x_display_opens(const QByteArray &name)
{
    xcb_connection_t *connection
        = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    const bool opens = xcb_connection_has_error(connection) == 0;
    // xcb returns a connection object even when connecting failed, and it still has to be
    // released.
    xcb_disconnect(connection);
    return opens;
}
