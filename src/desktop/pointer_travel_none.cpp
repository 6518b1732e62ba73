#include "pointer_travel.h"

// Without libwayland-client there is no pointer of the program's own to follow.

PointerFollower::PointerFollower(EmptyFrame empty_frame) : track(empty_frame) {}

std::unique_ptr<PointerFollower> PointerFollower::make(EmptyFrame)
{
    return nullptr;
}

PointerFollower::~PointerFollower() = default;

void PointerFollower::let_go() {}

void PointerFollower::take_events() {}

void PointerFollower::surface_placed(const QPointF &, bool) {}

std::optional<QPointF> PointerFollower::start_travel(quint64, const QPointF &)
{
    return std::nullopt;
}

std::optional<QPointF> PointerFollower::travel()
{
    return std::nullopt;
}
