#pragma once

#include <QTime>

// The local time of day, to the millisecond. The time zone is checked at every call (one stat of
// /etc/localtime, or of the zone TZ names), so a change of zone shows at the next tick; a clock
// that reads the time once a second does no more than that.
QTime local_time_now();
