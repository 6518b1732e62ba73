/*
 * Follows no pointer: these calls do nothing, or report false or no value, so a drag gets no
 * position here.
 */
#include "pointer_travel.h"

bool follow_pointer()
{
    return false;
}

void forget_pointer() {}

void pointer_entered(const QPointF &) {}

void surface_placed(const QPointF &, bool) {}

std::optional<QPointF> start_pointer_travel(quint64, const QPointF &)
{
    return std::nullopt;
}

std::optional<QPointF> pointer_travel()
{
    return std::nullopt;
}
