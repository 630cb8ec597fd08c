#pragma once

#include "foundation/Clock.h"

#include <QDateTime>
#include <atomic>

// A clock the test sets: now and the monotonic tick stand still until the test moves them. The tick
// may be read in another thread (a listener stamping what arrives) while the test moves it.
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
    std::atomic<qint64> m_tick = 0;
};
