#include "platform_setup.h"

#include "display_probe.h"
#include "layer_shell.h"

#include <QStringList>
#include <QtGlobal>

namespace {

// A launcher or compositor that hands the program its connection in WAYLAND_SOCKET may name no
// display beside it.
bool wayland_session(const EnvironmentLookup &environment)
{
    return non_empty(environment, "WAYLAND_DISPLAY") || non_empty(environment, "WAYLAND_SOCKET")
           || environment("XDG_SESSION_TYPE") == QStringLiteral("wayland");
}

QStringList user_platforms(const EnvironmentLookup &environment)
{
    return non_empty(environment, "QT_QPA_PLATFORM")
        .value_or(QString())
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString wayland_display_name(const EnvironmentLookup &environment)
{
    return non_empty(environment, "WAYLAND_DISPLAY").value_or(QStringLiteral("wayland-0"));
}

QString describe_display(const EnvironmentLookup &environment, const QString &platform)
{
    if (platform == QLatin1String("wayland"))
        return QStringLiteral("the Wayland display \"%1\"").arg(wayland_display_name(environment));
    if (const std::optional<QString> display = non_empty(environment, "DISPLAY"))
        return QStringLiteral("the X display \"%1\"").arg(*display);
    return QStringLiteral("an X display (DISPLAY is not set)");
}

// The line for platforms none of whose displays opened; empty when one of them does, or when the
// program can't tell (a platform other than xcb and wayland). The toolkit tries them in order, so
// a display after one that opens is not looked at.
QString none_opens(const EnvironmentLookup &environment, const DisplayLooks &looks,
                   const std::function<bool()> &x_opens, const QStringList &platforms)
{
    QStringList tried;
    for (const QString &platform : platforms) {
        const bool wayland = platform == QLatin1String("wayland");
        if (!wayland && platform != QLatin1String("xcb"))
            return {};
        if (wayland ? looks.wayland_opens : x_opens())
            return {};
        const QString display = describe_display(environment, platform);
        if (!tried.contains(display))
            tried << display;
    }
    return QStringLiteral("Orlune: can't open %1; no display to show the clock on")
        .arg(tried.join(QStringLiteral(" nor ")));
}

QtMessageHandler toolkit_handler = nullptr;

// Qt says on stderr that it found no buffer integration named "none", and which ones it has:
// that is the point, not news for the user.
void without_buffer_integration_notes(QtMsgType type, const QMessageLogContext &context,
                                      const QString &message)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "qt.qpa.wayland") == 0
        && (message.startsWith(QLatin1String("Failed to load client buffer integration"))
            || message.startsWith(QLatin1String("Available client buffer integrations")))) {
        return;
    }
    toolkit_handler(type, context, message);
}

} // namespace

PlatformChoice choose_platform(const EnvironmentLookup &environment, const DisplayLooks &looks)
{
    PlatformChoice choice;
    if (!environment("QT_XCB_GL_INTEGRATION"))
        choice.overrides.emplace_back("QT_XCB_GL_INTEGRATION", "none");
    // With shared memory, every repaint over the last one waits for the X server to answer a
    // round trip, which wakes Qt's X reader thread and the clock's own twice a second. A tick
    // sends a few kilobytes; through the socket they cost less than that wait.
    if (!environment("QT_XCB_NO_MITSHM"))
        choice.overrides.emplace_back("QT_XCB_NO_MITSHM", "1");
    // On Wayland, Qt 5 loads its EGL buffer integration for every window, and with it Mesa's GL
    // driver and LLVM: 10 MiB of the clock's own memory and 50 MiB of libraries for a window
    // that paints into shared memory anyway. No integration has that name, so Qt loads none.
    if (!environment("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        choice.overrides.emplace_back("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");

    std::optional<bool> x_looked;
    const std::function<bool()> x_opens = [&] {
        if (!x_looked)
            x_looked = non_empty(environment, "DISPLAY") && looks.x_opens();
        return *x_looked;
    };

    const QStringList user = user_platforms(environment);
    QStringList platforms = user;
    if (user == QStringList{QStringLiteral("wayland")}) {
        choice.layer_surface = looks.wayland_opens && looks.layer_shell;
    } else if (user.isEmpty() && wayland_session(environment)) {
        if (looks.wayland_opens && looks.layer_shell) {
            choice.layer_surface = true;
            platforms = QStringList{QStringLiteral("wayland")};
        } else if (x_opens()) {
            platforms = QStringList{QStringLiteral("xcb")};
        } else if (looks.wayland_opens || !non_empty(environment, "DISPLAY")) {
            platforms = QStringList{QStringLiteral("wayland")};
        } else {
            platforms = QStringList{QStringLiteral("wayland"), QStringLiteral("xcb")};
        }
        if (looks.wayland_opens || x_opens())
            choice.overrides.emplace_back("QT_QPA_PLATFORM", platforms.first().toLatin1());
    } else if (user.isEmpty()) {
        // Outside a Wayland session the toolkit picks X11 itself.
        platforms = QStringList{QStringLiteral("xcb")};
    }
    choice.no_display = none_opens(environment, looks, x_opens, platforms);
    return choice;
}

SettledPlatform settle_platform()
{
    SettledPlatform settled;
    const EnvironmentLookup environment = process_environment;
    const QStringList user = user_platforms(environment);
    DisplayLooks looks;
    bool kwin = false;
    if (wayland_session(environment) || user.contains(QStringLiteral("wayland"))) {
        const WaylandLook wayland = look_at_wayland_display(
            non_empty(environment, "WAYLAND_DISPLAY").value_or(QString()).toLocal8Bit());
        looks.wayland_opens = wayland.opens;
        looks.layer_shell = wayland.offers_layer_shell && layer_shell_available();
        kwin = wayland.kwin;
    }
    looks.x_opens = [&] {
        const XLook x = look_at_x_display(environment("DISPLAY").value_or(QString()).toLocal8Bit());
        if (x.opens)
            settled.x_resources = x.resources;
        return x.opens;
    };

    const PlatformChoice choice = choose_platform(environment, looks);
    if (!choice.no_display.isEmpty()) {
        qWarning("%s", qPrintable(choice.no_display));
        return settled;
    }
    for (const auto &[name, value] : choice.overrides) {
        qputenv(name, value);
        if (qstrcmp(name, "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION") == 0
            && toolkit_handler == nullptr)
            toolkit_handler = qInstallMessageHandler(without_buffer_integration_notes);
    }
    if (choice.layer_surface)
        use_layer_shell(kwin ? LayerCompositor::KWin : LayerCompositor::Other);
    settled.has_display = true;
    return settled;
}
