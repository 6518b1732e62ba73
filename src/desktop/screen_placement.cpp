#include "screen_placement.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

namespace {

qint64 area(const QRegion &region)
{
    qint64 sum = 0;
    for (const QRect &rect : region)
        sum += qint64(rect.width()) * rect.height();
    return sum;
}

} // namespace

bool is_visible_place(const QRect &dial, const QVector<QRect> &monitors)
{
    if (monitors.isEmpty())
        return true;
    if (dial.isEmpty())
        return false;

    QRegion desktop;
    bool centre_shown = false;
    for (const QRect &monitor : monitors) {
        desktop += monitor;
        centre_shown = centre_shown || monitor.contains(dial.center());
    }
    const qint64 shown = area(desktop.intersected(dial));
    return centre_shown && 4 * shown >= qint64(dial.width()) * dial.height();
}

QVector<QRect> monitor_geometries()
{
    QVector<QRect> monitors;
    for (const QScreen *screen : QGuiApplication::screens())
        monitors.append(screen->geometry());
    return monitors;
}

QRect primary_monitor_geometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->geometry() : QRect();
}
