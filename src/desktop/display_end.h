#pragma once

#include <QString>

#include <functional>
#include <optional>

// The end of the display the clock is shown on: an X server that ends, a Wayland compositor that
// exits or crashes. The toolkit then ends the process its own way (Qt 5 and Qt 6 alike: a line of
// its own, then an exit whose status differs between versions, and on X11 with the program's
// objects still alive); with QT_WAYLAND_RECONNECT set, Qt 6.6 and later try to reconnect
// instead, which crashes when the compositor is on its way out. A connection that breaks while Qt
// 6 waits on the compositor for a buffer to paint into ends the process whatever was asked.

// How the toolkit said that its connection to the display broke.
enum class DisplayLoss {
    XServer,             // the X server's connection broke
    WaylandBroke,        // the compositor closed the Wayland connection
    WaylandBrokeWaiting, // ... while the toolkit waited on it, from where it never reconnects
    WaylandProtocol,     // the compositor ended the connection for an error in what was sent
};

// The loss a line of the toolkit's on stderr reports; none for every other line.
std::optional<DisplayLoss> display_loss(const QString &toolkit_line);

// The clock's own line for a display that has gone for good, with the error that the toolkit's
// line names, if any.
QString display_gone_line(DisplayLoss loss, const QString &toolkit_line = {});

// The exit status when the display has gone: the clock could not go on, as at a start without a
// display.
inline constexpr int display_gone_status = 1;

// From now on, when the toolkit finds that the display has gone, the program says so in one
// line, calls `last_words` (nothing may be written to the settings file by then) and ends with
// display_gone_status at once, before the toolkit ends it or reconnects. Where the session has
// asked Qt to reconnect (QT_WAYLAND_RECONNECT), Qt could reconnect from where it found the
// connection broken, and the compositor answers again on the same socket, as after a restart of
// KWin under kwin_wayland_wrapper, Qt is left to reconnect.
void end_when_display_goes(std::function<void()> last_words);

// Where Qt is left to reconnect: `let_go` is called first, on the thread that found the break.
// Qt leaves the broken connection open until then, so that the program's own objects on it can
// still be let go. One at a time; an empty function takes it back.
void before_reconnect(std::function<void()> let_go);
