#include "timing/Stopky.h"

#include "foundation/DateTime.h"

#include <QFile>
#include <QMutexLocker>
#include <cmath>

// --- StopkyLog

StopkyLog::StopkyLog(QString path, const Clock& clock)
    : m_path(std::move(path))
    , m_clock(clock) {}

void StopkyLog::write(const QString& message) {
    const QByteArray line = (m_clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                             QStringLiteral(": ") + message + QStringLiteral("\r\n"))
                                .toUtf8();
    // One lock for the open, the write and the close: a line from the worker and one from the
    // interface thread never interleave. A log that cannot be opened loses the line, nothing else.
    QMutexLocker lock(&m_mutex);
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

// --- TStopkyThread

TStopkyThread::TStopkyThread(TStopky& owner, ComPortFactory portFactory)
    : m_owner(owner)
    , m_portFactory(std::move(portFactory)) {}

TStopkyThread::~TStopkyThread() {
    requestEnd();
    wait();
}

void TStopkyThread::setPortName(const QString& name) {
    QMutexLocker lock(&m_mutex);
    m_wantedName = name;
}

QString TStopkyThread::portStatus() const {
    QMutexLocker lock(&m_mutex);
    return m_status;
}

void TStopkyThread::sleepMs(int ms) {
    // In short slices, so that a stop does not wait for a whole pause.
    constexpr int Slice = 20;
    for (int waited = 0; waited < ms && !m_end; waited += Slice)
        msleep(unsigned(std::min(Slice, ms - waited)));
}

bool TStopkyThread::openPort() {
    m_readErrors = 0;
    {
        QMutexLocker lock(&m_mutex);
        m_status.clear();
    }
    if (m_name.isEmpty())
        return false;
    const QString failure = m_port->open(m_name);
    if (!failure.isEmpty()) {
        if (!m_port->isOpen())
            ++m_openFailures;
        m_owner.log().write(failure);
        return false;
    }
    m_openFailures = 0;
    m_owner.log().write(QStringLiteral("*ComPort opened*"));
    QMutexLocker lock(&m_mutex);
    m_status = m_name;
    return true;
}

void TStopkyThread::closePort() {
    {
        QMutexLocker lock(&m_mutex);
        m_status.clear();
    }
    if (m_port && m_port->isOpen()) {
        m_port->close();
        m_owner.log().write(QStringLiteral("*ComPort closed*"));
    }
}

void TStopkyThread::run() {
    StopkyLog& log = m_owner.log();
    log.write(QStringLiteral("*Execute start*"));
    {
        QMutexLocker lock(&m_mutex);
        m_name = m_wantedName;
    }
    if (!m_end && !m_name.isEmpty() && m_portFactory)
        m_port = m_portFactory(m_owner.clock());
    if (!m_end && !m_name.isEmpty() && m_port) {
        while (!m_end) {
            // A change of port is carried out here, between two reads, by the worker itself: the
            // handle it reads on is never closed under it.
            {
                QMutexLocker lock(&m_mutex);
                if (m_wantedName != m_name) {
                    lock.unlock();
                    closePort();
                    lock.relock();
                    m_name = m_wantedName;
                    m_openFailures = 0;
                }
            }
            if (m_name.isEmpty()) {
                sleepMs(openRetryMs);
                continue;
            }
            if (!m_port->isOpen()) {
                log.write(QLatin1Char('*') + m_name + QLatin1Char('*'));
                if (!openPort()) {
                    sleepMs(openRetryMs);
                    continue;
                }
            }
            const ComPort::ReadResult r = m_port->read();
            if (!r.ok) {
                ++m_readErrors;
                {
                    QMutexLocker lock(&m_mutex);
                    m_status.clear();
                }
                log.write(QString::asprintf("-ComPort Read error %d!", r.errorCode));
                sleepMs(readErrorPauseMs);
            } else {
                {
                    QMutexLocker lock(&m_mutex);
                    m_status = m_name;
                }
                // Every byte is one finish impulse, whatever its value. Each carries the tick at
                // which it arrived: the reading is stamped when the byte arrives, so a busy window
                // does not delay finish times.
                for (qsizetype i = 0; i < r.bytes.size(); ++i)
                    m_owner.impulseArrived(r.arrivalTick,
                                           r.arrivalTickUs >= 0 ? r.arrivalTickUs : r.arrivalTick * 1000);
            }
            if (m_readErrors > MaxReadErrors) {
                closePort();
                sleepMs(openRetryMs);
            }
        }
    }
    closePort();
    m_port.reset();
    log.write(QStringLiteral("*Execute end*"));
}

// --- TStopky

TStopky::TStopky(const Clock& clock, StopkyLog& log, Beeper* beeper, ComPortFactory portFactory,
                 QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_log(log)
    , m_beeper(beeper)
    , m_portFactory(std::move(portFactory)) {
    m_timer.setInterval(TimerIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TStopky::OnTimer);
}

TStopky::~TStopky() {
    releaseWorker();
}

double TStopky::ReadingAt(qint64 tick) const {
    // Rounded to the nearest tenth of a second, halves away from zero.
    const qint64 ms = tick - m_startTick;
    const qint64 tenths = ms >= 0 ? (ms + 50) / 100 : -((-ms + 50) / 100);
    return DateTime::fromMs(tenths * 100);
}

void TStopky::Start(double initialReading) {
    m_startTick = m_clock.tickMs() - std::llround(initialReading * DateTime::MsPerDay);
    m_log.write(QStringLiteral("*Stopwatch start*"));
    m_timer.start();
    m_running = true;
    ensureWorker();
}

void TStopky::Stop() {
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    releaseWorker();
    m_log.write(QStringLiteral("*Stopwatch stop*"));
}

void TStopky::DoLapAt(qint64 tick) {
    lapAt(tick, tick * 1000);
}

void TStopky::lapAt(qint64 tick, qint64 tickUs) {
    const double reading = ReadingAt(tick);
    if (m_running && DateTime::toMs(reading) >= MinLapTenths * 100) {
        m_lastLapTick = tick;
        m_lastLapTickUs = tickUs;
        emit OnLap(reading);
    } else if (m_beeper) {
        m_beeper->beep(Beeper::RefusalHz, Beeper::RefusalMs);
    }
}

void TStopky::SetPort(const QString& name) {
    m_portName = name;
    ensureWorker();
}

QString TStopky::PortStatus() const {
    return m_thread ? m_thread->portStatus() : QString();
}

void TStopky::ensureWorker() {
    if (m_thread && m_thread->isFinished())
        releaseWorker(); // it ended by itself (no port name); a new one takes over
    if (!m_thread) {
        m_thread = new TStopkyThread(*this, m_portFactory);
        m_thread->openRetryMs = m_openRetryMs;
        m_thread->readErrorPauseMs = m_readErrorPauseMs;
        TStopkyThread* worker = m_thread;
        connect(worker, &QThread::finished, this, [this, worker] {
            if (m_thread == worker)
                releaseWorker();
        });
    }
    // The name is stored before a new worker starts.
    m_thread->setPortName(m_portName);
    if (m_running && !m_thread->isRunning() && !m_thread->isFinished())
        m_thread->start();
}

void TStopky::releaseWorker() {
    if (!m_thread)
        return;
    TStopkyThread* worker = m_thread;
    m_thread = nullptr;
    disconnect(worker, nullptr, this, nullptr);
    worker->requestEnd();
    worker->wait();
    delete worker;
}

void TStopky::impulseArrived(qint64 tick, qint64 tickUs) {
    // Handed over without waiting: the worker goes on reading while the window is busy, and the lap
    // gets the reading of the tick at which its byte came.
    QMetaObject::invokeMethod(
        this,
        [this, tick, tickUs] {
            lapAt(tick, tickUs);
            m_log.write(QStringLiteral("+Lap"));
        },
        Qt::QueuedConnection);
}
