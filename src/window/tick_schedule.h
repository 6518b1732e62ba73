#pragma once

#include <QtGlobal>

// Keeps the one repeating timer on the second: every timeout re-aims the next one just after
// the wall clock's next second begins, so each second is painted once, also when the timer
// fires early or late or the system clock is set.
struct TickPlan
{
    bool paint;           // a new second has begun since the last paint
    int next_interval_ms; // until just after the next second begins
};

// How long after a second begins the timer aims to fire.
inline constexpr int tick_lead_ms = 2;

inline TickPlan plan_tick(qint64 now_ms, qint64 last_painted_second)
{
    const qint64 second = now_ms / 1000;
    const int into_second = int(now_ms - second * 1000);
    return {second != last_painted_second, 1000 - into_second + tick_lead_ms};
}
