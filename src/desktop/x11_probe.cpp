/*
 * Opens a short-lived connection of its own to an X display and reports whether that worked and
 * what resource text the first screen's root window holds.
 */
#include "display_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

XLook look_at_x_display(const QByteArray &name)
{
    XLook look;
    // An empty name goes in as null, which makes xcb use DISPLAY.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr), &xcb_disconnect);
    // xcb_connect returns an object even when it fails, so only this check tells.
    if (xcb_connection_has_error(connection.get()))
        return look;
    look.opens = true;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    if (screen == nullptr)
        return look;

    // Resource databases are a few kilobytes; 64 KiB is plenty.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection.get(), 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection.get(), cookie, nullptr), &std::free);
    if (reply)
        look.resources = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                    xcb_get_property_value_length(reply.get()));
    return look;
}
