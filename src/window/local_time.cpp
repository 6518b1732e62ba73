#include "local_time.h"

#include <ctime>

QTime local_time_now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r alone keeps the zone it found first; tzset looks again, where
    // QDateTime::currentDateTime() would look three times. With TZ unset it reads /etc/localtime
    // anew once that has changed (a new zone chosen with timedatectl). With TZ set, even to the
    // same file (":/etc/localtime"), glibc keeps the zone it read for as long as TZ itself stays
    // the same: such a clock shows a new zone after a restart. Changing TZ to make it look would
    // race with the toolkit's threads reading the environment.
    tzset();
    tm parts{};
    if (localtime_r(&now.tv_sec, &parts) == nullptr)
        return {};
    // A leap second (tm_sec 60) is shown as the second before it.
    return QTime(parts.tm_hour, parts.tm_min, qMin(parts.tm_sec, 59), int(now.tv_nsec / 1000000));
}
