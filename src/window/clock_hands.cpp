#include "clock_hands.h"

#include "app/program_state.h"

#include <QRectF>
#include <QtMath>

namespace {

QRect hand_bounds(const QPoint &center, qreal angle, int length, int pen_width)
{
    const qreal radians = qDegreesToRadians(angle);
    const QPointF tip = QPointF(center) + length * QPointF(qSin(radians), -qCos(radians));
    const int margin = pen_width / 2 + 2;
    return QRectF(QPointF(center), tip)
        .normalized()
        .toAlignedRect()
        .adjusted(-margin, -margin, margin, margin);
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
           | hand_bounds(center, angles.hour, state.hour_s, state.bh)
           | hand_bounds(center, angles.minute, state.min_s, state.mh);
}
