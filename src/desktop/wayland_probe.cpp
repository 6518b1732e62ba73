#include "display_probe.h"

#include <wayland-client.h>

#include <cstring>

namespace {

void note_global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    auto *look = static_cast<WaylandLook *>(data);
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
        look->offers_layer_shell = true;
    else if (std::strcmp(interface, "org_kde_kwin_server_decoration_manager") == 0)
        look->kwin = true;
}

void forget_global(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {note_global, forget_global};

} // namespace

WaylandLook look_at_wayland_display(const QByteArray &name)
{
    WaylandLook look;
    wl_display *display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (display == nullptr)
        return look;
    look.opens = true;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &look);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return look;
}
