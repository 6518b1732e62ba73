#include "clock_hands.h"

#include "app/program_state.h"

#include <QRectF>
#include <QtMath>

namespace {

// A hand as a few boxes along it rather than one box around it: a slanted hand fills little of
// its bounding box, and every second repaints what the second hand covers.
QRegion hand_bounds(const QPoint &center, qreal angle, int length, int pen_width)
{
    const qreal radians = qDegreesToRadians(angle);
    const QPointF direction(qSin(radians), -qCos(radians));
    const int margin = pen_width / 2 + 2;
    const int pieces = qMax(1, length / 16);
    QRegion region;
    for (int piece = 0; piece < pieces; ++piece) {
        const QPointF from = QPointF(center) + qreal(length) * piece / pieces * direction;
        const QPointF to = QPointF(center) + qreal(length) * (piece + 1) / pieces * direction;
        region += QRectF(from, to).normalized().toAlignedRect().adjusted(-margin, -margin, margin,
                                                                         margin);
    }
    return region;
}

} // namespace

QRegion hands_region(const QPoint &center, const HandAngles &angles, const ProgramState &state)
{
    const int cap = state.cel + 3;
    QRegion region(QRect(center - QPoint(cap, cap), QSize(2 * cap, 2 * cap)));
    region += hand_bounds(center, angles.second, state.sec_s, 2);
    region += hand_bounds(center, angles.hour, state.hour_s, state.bh);
    region += hand_bounds(center, angles.minute, state.min_s, state.mh);
    return region;
}

QRect minute_layer_rect(const QPoint &center, const HandAngles &angles, const ProgramState &state)
{
    const int cap = state.cel + 3;
    return QRect(center - QPoint(cap, cap), QSize(2 * cap, 2 * cap))
           | hand_bounds(center, angles.hour, state.hour_s, state.bh).boundingRect()
           | hand_bounds(center, angles.minute, state.min_s, state.mh).boundingRect();
}

QRegion tick_region(const QPoint &center, const HandAngles &before, const HandAngles &after,
                    const ProgramState &state)
{
    if (before.hour != after.hour || before.minute != after.minute)
        return hands_region(center, before, state) + hands_region(center, after, state);
    // The hour and minute hands and the cap stand still: only the second hand's old and new
    // places change, and the picture of the others is put over them again there.
    return hand_bounds(center, before.second, state.sec_s, 2)
           + hand_bounds(center, after.second, state.sec_s, 2);
}
