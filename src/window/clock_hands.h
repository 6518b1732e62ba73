#pragma once

#include <QPoint>
#include <QRegion>
#include <QTime>

#include <vector>

struct ProgramState;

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

// The pixels the hands and the cap cover at these angles, with a margin for the pens. A tick
// repaints only what the hands covered before and cover now.
QRegion hands_region(const QPoint &center, const HandAngles &angles, const ProgramState &state);

// What a repaint from one time to another must cover: where the hands were and go, and only the
// second hand's places while the others stand still.
QRegion tick_region(const QPoint &center, const HandAngles &before, const HandAngles &after,
                    const ProgramState &state);

// The part of that the hour and minute hands and the cap cover, which changes once a minute.
QRect minute_layer_rect(const QPoint &center, const HandAngles &angles, const ProgramState &state);

// A hand as a few boxes along it rather than one box around it, added to `boxes`: a slanted hand
// fills little of its bounding box, and every second repaints what the second hand covers.
void add_hand_boxes(std::vector<QRect> &boxes, const QPoint &center, qreal angle, int length,
                    int pen_width);

// The pixels of these boxes together, as a region.
QRegion region_of_boxes(const std::vector<QRect> &boxes);
