#pragma once

#include <QTime>

// Angles of the hands in degrees, clockwise from 12 o'clock. The second and minute hands move
// in whole steps; the hour hand moves half a degree a minute.
struct HandAngles
{
    qreal hour;
    qreal minute;
    qreal second;
};

inline HandAngles hand_angles(const QTime &time)
{
    return {(time.hour() % 12) * 30 + time.minute() / 2.0, time.minute() * 6.0,
            time.second() * 6.0};
}
