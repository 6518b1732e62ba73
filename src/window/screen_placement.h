#pragma once

#include <QPoint>
#include <QRect>

// Width of the first monitor the toolkit lists, 0 when there is none.
int first_monitor_width();

// Where a clock stands on a fresh account: near the first monitor's top right corner.
inline QPoint default_position(int first_monitor_width)
{
    return {first_monitor_width - 510, 10};
}

// Whether any part of `window` lies on a connected screen.
bool lies_on_some_screen(const QRect &window);
