/*
 * Fetches the resource database from the first screen's root window over a connection that lives
 * only for this call. The smart pointers release the reply before the connection on every way out.
 */
#include "x11_resources.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

std::optional<QByteArray> x11_resource_database()
{
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    // A failed xcb_connect gives an object in an error state, not null, so the error has to be
    // asked for.
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    if (screen == nullptr)
        return std::nullopt;

    // Resource databases are a few kilobytes; 64 KiB is plenty.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection.get(), 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection.get(), cookie, nullptr), &std::free);
    // The server was reached but the request failed: that counts as an empty database, not as a
    // missing server.
    if (!reply)
        return QByteArray();
    // Copied by length, since the property has no terminating zero and the reply is freed on
    // return. The request counted in units of four bytes, so at most 16384 * 4 = 65536 bytes
    // arrive.
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}
