#pragma once

#include <QDateTime>

// Sets the computer's clock, for a server that sends its time of day to the clients. The program's
// setter (platform/LocalClockSetter) changes the system time and needs the right to do so; tests use
// a stand-in that records what would have been set and never touch the real clock.
class SystemClockSetter {
public:
    virtual ~SystemClockSetter() = default;
    // Sets the local date and time; false when the system refused (no right to set the clock).
    virtual bool setLocalTime(const QDateTime& local) = 0;
};
