#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

// Where a clock stands on a fresh account, and after its place has gone: near the top right
// corner of the primary monitor.
inline QPoint default_position(const QRect &primary_monitor)
{
    return {primary_monitor.left() + primary_monitor.width() - 510, primary_monitor.top() + 10};
}

// Whether a clock at `dial` can be seen and reached: its centre lies on a monitor, and so does at
// least a quarter of its area. A sliver on a monitor's edge or a dial in the gap of an L-shaped
// layout doesn't count. With no monitor at all there is nowhere better, so anything counts.
bool is_visible_place(const QRect &dial, const QVector<QRect> &monitors);

// The monitors the toolkit lists, in its logical pixels.
QVector<QRect> monitor_geometries();

// The primary monitor, an empty rectangle when there is none.
QRect primary_monitor_geometry();
