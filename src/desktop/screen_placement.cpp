/*
 * Decides whether a clock can be seen on the given monitors, and otherwise sends it to the default
 * place while remembering the one it left. keep_place() relies on is_visible_place() for both
 * tests. The last two functions read the layout from Qt.
 */
#include "screen_placement.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <algorithm>

namespace {

qint64 area(const QRegion &region)
{
    // The region's rectangles don't overlap, so their areas simply add up.
    qint64 sum = 0;
    for (const QRect &rect : region)
        sum += qint64(rect.width()) * rect.height();
    return sum;
}

} // namespace

bool is_visible_place(const QRect &dial, const QVector<QRect> &monitors)
{
    // While every output is gone the toolkit lists a placeholder of no size, which is no
    // monitor either.
    const bool any_monitor = std::any_of(monitors.begin(), monitors.end(),
                                         [](const QRect &monitor) { return !monitor.isEmpty(); });
    if (!any_monitor)
        return true;
    if (dial.isEmpty())
        return false;

    QRegion desktop;
    bool centre_shown = false;
    for (const QRect &monitor : monitors) {
        if (monitor.isEmpty())
            continue;
        // The union counts overlapping or mirrored monitors once.
        desktop += monitor;
        centre_shown = centre_shown || monitor.contains(dial.center());
    }
    const qint64 shown = area(desktop.intersected(dial));
    // A 200 by 200 dial needs 10000 of its 40000 pixels shown, and its centre too.
    return centre_shown && 4 * shown >= qint64(dial.width()) * dial.height();
}

KeptPlace keep_place(const QPoint &corner, const QSize &size,
                     const std::optional<QPoint> &displaced_from, const QVector<QRect> &monitors,
                     const QRect &primary)
{
    if (displaced_from && is_visible_place(QRect(*displaced_from, size), monitors))
        return {*displaced_from, std::nullopt};
    if (!displaced_from && is_visible_place(QRect(corner, size), monitors))
        return {corner, std::nullopt};
    // A further move keeps the place first left, not the default corner it stands at now.
    return {default_position(primary), displaced_from.value_or(corner)};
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
