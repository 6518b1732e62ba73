#include "display_end.h"

#include "display_probe.h"

#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <utility>

#include <unistd.h>

namespace {

// The lines of Qt 5.15 to 6.8 that come just before it ends the process or reconnects.
constexpr const char *x_broke = "The X11 connection broke";
constexpr const char *wayland_broke = "The Wayland connection broke";
constexpr const char *wayland_fatal = "The Wayland connection experienced a fatal error: ";
// Qt 6's lines for a connection that breaks while the main thread waits on the compositor for a
// free buffer to paint into. Qt ends the process after either, reconnect or not.
constexpr const char *wayland_broke_waiting
    = "The Wayland connection broke during blocking read event";
constexpr const char *wayland_fatal_waiting
    = "The Wayland connection experienced a fatal error during blocking read event: ";

// A compositor restarted under a wrapper that keeps its socket answers once it is up again: KWin
// takes a few seconds, more on a loaded machine. A compositor that exits closes its socket.
constexpr int compositor_return_ms = 15000;

QtMessageHandler toolkit_handler = nullptr;
std::function<void()> before_end;
std::function<void()> let_go_of_connection;
// Qt 5 finds the broken Wayland connection on its reader thread and on the main thread at once.
std::atomic<bool> ending{false};

// Qt reconnects from 6.6 on, when the session asks for it; Qt 5 and older Qt 6 never do.
bool reconnect_asked()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    return qEnvironmentVariableIsSet("QT_WAYLAND_RECONNECT");
#else
    return false;
#endif
}

void end_at_display_loss(QtMsgType type, const QMessageLogContext &context, const QString &line)
{
    const std::optional<DisplayLoss> loss
        = type == QtWarningMsg ? display_loss(line) : std::nullopt;
    if (!loss) {
        toolkit_handler(type, context, line);
        return;
    }
    if (ending.exchange(true)) {
        // The other thread says it and ends the process; this one must not go on to the
        // toolkit's own end.
        for (;;)
            pause();
    }
    if (*loss == DisplayLoss::WaylandBroke && reconnect_asked()
        && wayland_compositor_answers(qgetenv("WAYLAND_DISPLAY"), compositor_return_ms)) {
        toolkit_handler(type, context,
                        QStringLiteral("Orlune: the Wayland compositor has restarted; the clock "
                                       "reconnects"));
        if (let_go_of_connection)
            let_go_of_connection();
        ending = false;
        return;
    }
    toolkit_handler(QtWarningMsg, context, display_gone_line(*loss, line));
    if (before_end)
        before_end();
    // Whatever runs after this (the toolkit's reconnect, or the destructors of an exit() under
    // a live application) can only do harm on a connection that is gone.
    _exit(display_gone_status);
}

} // namespace

std::optional<DisplayLoss> display_loss(const QString &toolkit_line)
{
    if (toolkit_line.startsWith(QLatin1String(x_broke)))
        return DisplayLoss::XServer;
    // The longer line first: it begins as the other one does.
    if (toolkit_line.startsWith(QLatin1String(wayland_broke_waiting)))
        return DisplayLoss::WaylandBrokeWaiting;
    if (toolkit_line.startsWith(QLatin1String(wayland_broke)))
        return DisplayLoss::WaylandBroke;
    if (toolkit_line.startsWith(QLatin1String(wayland_fatal))
        || toolkit_line.startsWith(QLatin1String(wayland_fatal_waiting)))
        return DisplayLoss::WaylandProtocol;
    return std::nullopt;
}

QString display_gone_line(DisplayLoss loss, const QString &toolkit_line)
{
    switch (loss) {
    case DisplayLoss::XServer:
        return QStringLiteral("Orlune: the X server has gone; the clock ends");
    case DisplayLoss::WaylandBroke:
        return reconnect_asked()
                   ? QStringLiteral("Orlune: the Wayland compositor has gone and does not come "
                                    "back; the clock ends")
                   : QStringLiteral("Orlune: the Wayland compositor has gone; the clock ends");
    case DisplayLoss::WaylandBrokeWaiting:
        return reconnect_asked()
                   ? QStringLiteral("Orlune: the Wayland compositor has gone while the clock "
                                    "waited on it, where Qt does not reconnect; the clock ends")
                   : QStringLiteral("Orlune: the Wayland compositor has gone; the clock ends");
    case DisplayLoss::WaylandProtocol: {
        // The error as the system names it, after the toolkit's words.
        const int error_at = toolkit_line.indexOf(QLatin1String(": "));
        return QStringLiteral("Orlune: the Wayland compositor ended the connection (%1); the "
                              "clock ends")
            .arg(error_at < 0 ? QString() : toolkit_line.mid(error_at + 2));
    }
    }
    return {};
}

void end_when_display_goes(std::function<void()> last_words)
{
    before_end = std::move(last_words);
    // A display server that ends closes its socket. A write to it must fail, so that the toolkit
    // finds the connection broken and says so, instead of ending the clock by SIGPIPE first.
    std::signal(SIGPIPE, SIG_IGN);
    if (toolkit_handler == nullptr)
        toolkit_handler = qInstallMessageHandler(end_at_display_loss);
}

void before_reconnect(std::function<void()> let_go)
{
    let_go_of_connection = std::move(let_go);
}
