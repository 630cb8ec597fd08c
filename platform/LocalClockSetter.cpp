/*
 * Sets the system clock from epoch milliseconds, split for clock_settime: 1500 ms becomes 1 s and
 * 500000000 ns.
 */
#include "platform/LocalClockSetter.h"

#include <ctime>

bool LocalClockSetter::setLocalTime(const QDateTime& local) {
    if (!local.isValid())
        return false;
    const qint64 ms = local.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long(ms % 1000) * 1'000'000L;
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}
