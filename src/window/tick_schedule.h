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

// How long after a second begins the timer aims to fire. Aimed from the wall clock's current
// millisecond and started no earlier, the timer can't fire before the second, unless the wall
// clock runs fast against the timer's, as it does by up to half a millisecond a second while it
// is slewed into time: the lead covers that.
inline constexpr int tick_lead_ms = 1;

inline TickPlan plan_tick(qint64 now_ms, qint64 last_painted_second)
{
    const qint64 second = now_ms / 1000;
    const int into_second = int(now_ms - second * 1000);
    return {second != last_painted_second, 1000 - into_second + tick_lead_ms};
}

// The timer's next interval once a tick is done, aimed from the moment the timer is started
// again: the time the tick took (a slow paint, or the CPU taken by other programs meanwhile) must
// not put off the next second. At once, when that second has begun already.
inline int next_tick_ms(qint64 now_ms, qint64 last_painted_second)
{
    const TickPlan plan = plan_tick(now_ms, last_painted_second);
    return plan.paint ? 0 : plan.next_interval_ms;
}
