// P2: finish impulses from a timing device while the window is busy. A pseudo-terminal stands in
// for the device; a writer thread sends impulse bytes at known ticks while the interface thread is
// blocked for a second at a time. Ours: the tick each lap is stamped with; baseline: the tick at
// which the interface thread gets to the lap. Both as the p99 delay after the byte was written.

#include "bench/Bench.h"
#include "platform/SerialComPort.h"
#include "timing/Stopky.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

double p99(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min(values.size() - 1, qsizetype(std::ceil(values.size() * 0.99)) - 1);
    return double(values.at(std::max<qsizetype>(0, i)));
}

Bench::Result impulsesWhileBusy(bool quick) {
    const int impulses = quick ? 20 : 200;
    const int gapMs = 15;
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
    StopkyLog log(dir.filePath(QStringLiteral("kolmary.log")), clock);
    TStopky stopwatch(clock, log, nullptr, SerialComPort::factory());
    QList<qint64> stamped;
    QList<qint64> handled;
    QObject::connect(&stopwatch, &TStopky::OnLap, [&](double) {
        stamped.append(stopwatch.LastLapTick());
        handled.append(clock.tickMs());
    });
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
    QThread* writer = QThread::create([&] {
        for (int i = 0; i < impulses; ++i) {
            written[i] = clock.tickMs();
            if (::write(master, "x", 1) != 1)
                return;
            QThread::msleep(gapMs);
        }
    });
    writer->start();
    // The interface thread is busy for a second at a time, then serves what waited.
    while (handled.size() < impulses && wait.elapsed() < 60000) {
        QThread::msleep(1000);
        QCoreApplication::processEvents();
    }
    writer->wait();
    delete writer;
    stopwatch.Stop();
    ::close(master);
    ::close(slave);
    if (handled.size() != impulses)
        Bench::fail(QStringLiteral("prišlo %1 z %2 impulzov").arg(handled.size()).arg(impulses));

    QList<qint64> ours;
    QList<qint64> baseline;
    for (int i = 0; i < impulses; ++i) {
        ours.append(stamped.at(i) - written.at(i));
        baseline.append(handled.at(i) - written.at(i));
    }
    return {p99(ours), p99(baseline)};
}

const Bench::Registration p2(QStringLiteral("P2"),
                             QStringLiteral("finish impulse stamp delay p99 while the window is busy"),
                             impulsesWhileBusy);

} // namespace
