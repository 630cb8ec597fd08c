#pragma once

#include "timing/SystemClockSetter.h"

// Sets the system clock (CLOCK_REALTIME). It needs the right to: root, or the program given the
// capability (setcap cap_sys_time+ep kolmary); otherwise the system refuses and nothing changes.
class LocalClockSetter : public SystemClockSetter {
public:
    bool setLocalTime(const QDateTime& local) override;
};
