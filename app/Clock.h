#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// Now, today and a monotonic tick. The program uses SystemClock; tests set a TestClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds of a monotonic clock; only differences mean anything.
    virtual qint64 tickMs() const = 0;

    // The local date-time as a date-time value, and today's date without time.
    double nowValue() const;
    double today() const;
};

class SystemClock : public Clock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 tickMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

class TestClock : public Clock {
public:
    explicit TestClock(QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(10, 0)))
        : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    qint64 tickMs() const override { return m_tick; }
    void setNow(QDateTime now) { m_now = std::move(now); }
    void setTick(qint64 ms) { m_tick = ms; }
    void advanceMs(qint64 ms) {
        m_tick += ms;
        m_now = m_now.addMSecs(ms);
    }

private:
    QDateTime m_now;
    qint64 m_tick = 0;
};
