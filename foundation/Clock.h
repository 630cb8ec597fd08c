#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// Now, today and a monotonic tick. The program uses SystemClock; tests set a TestClock
// (tests/support/TestClock.h).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds of a monotonic clock; only differences mean anything.
    virtual qint64 tickMs() const = 0;
    // The same clock in microseconds, for stamps finer than a millisecond (tickUs() / 1000 is
    // tickMs() of the same moment).
    virtual qint64 tickUs() const { return tickMs() * 1000; }

    // The local date-time as a date-time value, and today's date without time.
    double nowValue() const;
    double today() const;
};

class SystemClock : public Clock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 tickMs() const override { return m_timer.elapsed(); }
    qint64 tickUs() const override { return m_timer.nsecsElapsed() / 1000; }

private:
    QElapsedTimer m_timer;
};
