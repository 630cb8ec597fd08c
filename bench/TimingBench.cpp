// P2: finish impulses from a timing device while the window is busy. A pseudo-terminal stands in
// for the device; a writer thread sends impulse bytes at known ticks while the interface thread is
// blocked for a second at a time. Ours: the tick in microseconds each lap is stamped with. Baseline:
// a bare reader of the same pseudo-terminal in a thread of its own, blocked in poll(), that stamps
// the same bytes from another writer run as soon as it wakes. Both as the delay after the byte was
// written, p50 and p99 in microseconds.

#include "bench/Bench.h"
#include "platform/SerialComPort.h"
#include "timing/Stopky.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int GapMs = 15;

// Writes one impulse byte every GapMs, noting the tick in microseconds before each write.
QThread* writerOf(int master, const Clock& clock, QList<qint64>& written) {
    return QThread::create([master, &clock, &written] {
        for (qsizetype i = 0; i < written.size(); ++i) {
            written[i] = clock.tickUs();
            if (::write(master, "x", 1) != 1)
                return;
            QThread::msleep(GapMs);
        }
    });
}

Bench::Result impulsesWhileBusy(bool quick) {
    const int impulses = quick ? 20 : 200;
    QTemporaryDir dir;
    if (!dir.isValid())
        Bench::fail(QStringLiteral("dočasný priečinok sa nedá vytvoriť"));
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        Bench::fail(QStringLiteral("pseudoterminál sa nedá otvoriť"));
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);

    SystemClock clock;
    QList<double> ours;
    {
        StopkyLog log(dir.filePath(QStringLiteral("kolmary.log")), clock);
        TStopky stopwatch(clock, log, nullptr, SerialComPort::factory());
        QList<qint64> stamped;
        QObject::connect(&stopwatch, &TStopky::OnLap,
                         [&](double) { stamped.append(stopwatch.LastLapTickUs()); });
        stopwatch.SetPort(QString::fromLocal8Bit(name));
        stopwatch.Start(60.0 / 86400.0);
        QElapsedTimer wait;
        wait.start();
        while (stopwatch.PortStatus().isEmpty()) {
            if (wait.elapsed() > 5000)
                Bench::fail(QStringLiteral("port sa neotvoril"));
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        QList<qint64> written(impulses, 0);
        QThread* writer = writerOf(master, clock, written);
        writer->start();
        // The interface thread is busy for a second at a time, then serves what waited.
        while (stamped.size() < impulses && wait.elapsed() < 60000) {
            QThread::msleep(1000);
            QCoreApplication::processEvents();
        }
        writer->wait();
        delete writer;
        stopwatch.Stop();
        if (stamped.size() != impulses)
            Bench::fail(QStringLiteral("prišlo %1 z %2 impulzov").arg(stamped.size()).arg(impulses));
        for (int i = 0; i < impulses; ++i)
            ours.append(double(stamped.at(i) - written.at(i)));
    }

    // The bare reader on the same pseudo-terminal, the port of the stopwatch closed.
    tcflush(slave, TCIOFLUSH);
    QList<qint64> written(impulses, 0);
    QList<qint64> read;
    QThread* reader = QThread::create([&] {
        char buffer[64];
        while (read.size() < impulses) {
            pollfd p{slave, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const qint64 tick = clock.tickUs();
            const ssize_t n = ::read(slave, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n; ++i)
                read.append(tick);
        }
    });
    reader->start();
    QThread* writer = writerOf(master, clock, written);
    writer->start();
    // The interface thread is as busy as before.
    QElapsedTimer wait;
    wait.start();
    while (!reader->isFinished() && wait.elapsed() < 60000)
        QThread::msleep(std::min<qint64>(1000, impulses * GapMs + 500));
    writer->wait();
    reader->wait();
    delete writer;
    delete reader;
    ::close(master);
    ::close(slave);
    if (read.size() != impulses)
        Bench::fail(QStringLiteral("holý čitateľ dostal %1 z %2 impulzov").arg(read.size()).arg(impulses));
    QList<double> baseline;
    for (int i = 0; i < impulses; ++i)
        baseline.append(double(read.at(i) - written.at(i)));

    Bench::Result r;
    r.microseconds = true;
    r.oursMs = Bench::percentile(ours, 99);
    r.baselineMs = Bench::percentile(baseline, 99);
    r.oursP50 = Bench::percentile(ours, 50);
    r.baselineP50 = Bench::percentile(baseline, 50);
    return r;
}

const Bench::Registration p2(QStringLiteral("P2"),
                             QStringLiteral("finish impulse stamp delay while the window is busy"),
                             impulsesWhileBusy);

} // namespace
