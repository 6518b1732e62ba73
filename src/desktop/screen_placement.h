#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

#include <optional>

// Where a clock stands on a fresh account, and after its place has gone: near the top right
// corner of the primary monitor.
inline QPoint default_position(const QRect &primary_monitor)
{
    return {primary_monitor.left() + primary_monitor.width() - 510, primary_monitor.top() + 10};
}

// Whether a clock at `dial` can be seen and reached: its centre lies on a monitor, and so does at
// least a quarter of its area. A sliver on a monitor's edge or a dial in the gap of an L-shaped
// layout doesn't count. With no monitor at all (or only a placeholder of no size) there is
// nowhere better, so anything counts.
bool is_visible_place(const QRect &dial, const QVector<QRect> &monitors);

// Where a clock stands once the monitors have changed, and the place it stands in for.
struct KeptPlace
{
    QPoint corner;
    std::optional<QPoint> displaced_from; // the place on no monitor that the clock waits for
};

// Where a clock of `size` at `corner` goes when the monitors become `monitors`, with the primary
// one at `primary`. `displaced_from` is the place it had to leave before, if any: once it lies on
// a monitor again the clock goes back there. While it lies on none, the clock keeps to the
// default place of the layout as it is now, which a layout that comes in steps moves.
KeptPlace keep_place(const QPoint &corner, const QSize &size,
                     const std::optional<QPoint> &displaced_from, const QVector<QRect> &monitors,
                     const QRect &primary);

// The monitors the toolkit lists, in its logical pixels.
QVector<QRect> monitor_geometries();

// The primary monitor, an empty rectangle when there is none.
QRect primary_monitor_geometry();
