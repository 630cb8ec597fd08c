#pragma once

#include "foundation/Clock.h"
#include "timing/Beeper.h"
#include "timing/ComPort.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

// The stopwatch log: one line per event, "yyyy-mm-dd hh:nn:ss.zzz: message". Lines come from the
// interface thread and from the device worker; each is written whole. A log that cannot be
// written is skipped: the stopwatch and the worker go on.
class StopkyLog {
public:
    StopkyLog(QString path, const Clock& clock);
    void write(const QString& message);
    const QString& path() const { return m_path; }

private:
    QString m_path;
    const Clock& m_clock;
    QMutex m_mutex;
};

class TStopky;

// The device worker: opens the port, reads it and hands each byte, stamped with the monotonic
// tick at which it arrived, to the stopwatch in the interface thread.
class TStopkyThread : public QThread {
    Q_OBJECT
public:
    TStopkyThread(TStopky& owner, ComPortFactory portFactory);
    ~TStopkyThread() override;

    // The port name to use from the next pass of the loop on; the worker itself closes the old port,
    // so it never reads on a handle that is being closed.
    void setPortName(const QString& name);
    void requestEnd() { m_end = true; }
    // The name of the port while it is open and its last read succeeded; empty otherwise.
    QString portStatus() const;

    static constexpr int MaxReadErrors = 10;
    // The pauses of the loop: after a failed open, and after a failed read.
    int openRetryMs = 3000;
    int readErrorPauseMs = 1000;

protected:
    void run() override;

private:
    bool openPort();
    void closePort();
    void sleepMs(int ms);

    TStopky& m_owner;
    ComPortFactory m_portFactory;
    // Created and destroyed in the worker's own thread.
    std::unique_ptr<ComPort> m_port;
    mutable QMutex m_mutex;
    QString m_wantedName; // guarded by m_mutex
    QString m_name;       // worker only
    QString m_status;     // guarded by m_mutex
    int m_openFailures = 0;
    int m_readErrors = 0;
    std::atomic_bool m_end = false;
};

// The race clock. A reading is a date-time value (days) counted from the race start, negative
// before it, always a whole number of tenths of a second.
class TStopky : public QObject {
    Q_OBJECT
public:
    TStopky(const Clock& clock, StopkyLog& log, Beeper* beeper, ComPortFactory portFactory,
            QObject* parent = nullptr);
    ~TStopky() override;

    void Start(double initialReading);
    void Stop();
    double Elapsed() const { return ReadingAt(m_clock.tickMs()); }
    // The reading at a tick of the monotonic clock.
    double ReadingAt(qint64 tick) const;
    // A lap at this moment (lap button, F1, a link message).
    void DoLap() { DoLapAt(m_clock.tickMs()); }
    // A lap stamped at the tick when its impulse came: accepted when running and the reading at
    // that tick is at least 20 s; otherwise a low beep.
    void DoLapAt(qint64 tick);
    // The tick of the lap being raised (valid inside OnLap).
    qint64 LastLapTick() const { return m_lastLapTick; }
    // The same stamp in microseconds of the clock (its millisecond tick times 1000 when the lap
    // came from elsewhere than the port).
    qint64 LastLapTickUs() const { return m_lastLapTickUs; }
    void SetPort(const QString& name);
    QString PortStatus() const;
    bool Running() const { return m_running; }
    bool HasWorker() const { return m_thread != nullptr; }
    // The pauses of the device worker (3 s after a failed open, 1 s after a failed read).
    void setPauses(int openRetryMs, int readErrorPauseMs) {
        m_openRetryMs = openRetryMs;
        m_readErrorPauseMs = readErrorPauseMs;
    }

    StopkyLog& log() const { return m_log; }
    const Clock& clock() const { return m_clock; }
    QTimer& Timer() { return m_timer; }

    static constexpr qint64 MinLapTenths = 200;
    static constexpr int TimerIntervalMs = 100;

signals:
    // An accepted lap with its reading.
    void OnLap(double reading);
    // The 100 ms display tick.
    void OnTimer();

private:
    friend class TStopkyThread;
    void ensureWorker();
    void releaseWorker();
    // Called by the worker for each byte; the lap itself runs in the interface thread.
    void impulseArrived(qint64 tick, qint64 tickUs);
    void lapAt(qint64 tick, qint64 tickUs);
    void workerEnded(TStopkyThread* worker);

    const Clock& m_clock;
    StopkyLog& m_log;
    Beeper* m_beeper;
    ComPortFactory m_portFactory;
    QTimer m_timer;
    TStopkyThread* m_thread = nullptr;
    QString m_portName;
    bool m_running = false;
    qint64 m_startTick = 0;
    qint64 m_lastLapTick = 0;
    qint64 m_lastLapTickUs = 0;
    int m_openRetryMs = 3000;
    int m_readErrorPauseMs = 1000;
};
