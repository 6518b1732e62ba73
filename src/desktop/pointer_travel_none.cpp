#include "pointer_travel.h"

bool pointer_travel_offered()
{
    return false;
}

void start_pointer_travel() {}

std::optional<QPointF> pointer_travel()
{
    return std::nullopt;
}
