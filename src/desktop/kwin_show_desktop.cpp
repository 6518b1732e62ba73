/*
 * Relays a KWin session-bus signal to a callback until the owner deletes the watch.
 */
#include "kwin_show_desktop.h"

#include <QDBusConnection>

ShowDesktopWatch::ShowDesktopWatch(QObject *owner, std::function<void(bool showing)> changed)
    : QObject(owner), changed(std::move(changed))
{
    // SLOT() matches by text, so a renamed slot fails only at run time.
    QDBusConnection::sessionBus().connect(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
        QStringLiteral("showingDesktopChanged"), this, SLOT(showing_changed(bool)));
}

void ShowDesktopWatch::showing_changed(bool showing)
{
    changed(showing);
}
