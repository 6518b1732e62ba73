#include "platform_setup.h"

std::vector<std::pair<const char *, QByteArray>>
platform_overrides(const EnvironmentLookup &environment)
{
    std::vector<std::pair<const char *, QByteArray>> overrides;
    if (!environment("QT_XCB_GL_INTEGRATION"))
        overrides.emplace_back("QT_XCB_GL_INTEGRATION", "none");
    // With shared memory, every repaint over the last one waits for the X server to answer a
    // round trip, which wakes Qt's X reader thread and the clock's own twice a second. A tick
    // sends a few kilobytes; through the socket they cost less than that wait.
    if (!environment("QT_XCB_NO_MITSHM"))
        overrides.emplace_back("QT_XCB_NO_MITSHM", "1");

    const bool wayland_session = non_empty(environment, "WAYLAND_DISPLAY")
                                 || environment("XDG_SESSION_TYPE") == QStringLiteral("wayland");
    if (wayland_session && non_empty(environment, "DISPLAY")
        && !non_empty(environment, "QT_QPA_PLATFORM"))
        overrides.emplace_back("QT_QPA_PLATFORM", "xcb");
    return overrides;
}

void apply_platform_overrides()
{
    for (const auto &[name, value] : platform_overrides(process_environment))
        qputenv(name, value);
}
