// P9: laps of a server PC reaching a client whose window is busy. A server endpoint in a thread of its
// own sends lap messages over UDP on 127.0.0.1 while the client's interface thread is blocked for a
// second at a time. Ours: the client's lap reading (the tick its listener stamped the datagram with)
// less the client's reading at the moment the datagram was sent; baseline: the reading at the moment
// the interface thread gets to the lap, as a client that reads its stopwatch there would take it.
// Both unrounded, as the p99 in milliseconds.

#include "bench/Bench.h"
#include "foundation/Prompts.h"
#include "platform/UdpLink.h"
#include "timing/Stopky.h"
#include "timing/StopkyLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

double p99(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min(values.size() - 1, qsizetype(std::ceil(values.size() * 0.99)) - 1);
    return double(values.at(std::max<qsizetype>(0, i)));
}

Bench::Result lapsWhileBusy(bool quick) {
    const int laps = quick ? 20 : 200;
    const int gapMs = 15;
    QTemporaryDir dir;
    if (!dir.isValid())
        Bench::fail(QStringLiteral("dočasný priečinok sa nedá vytvoriť"));
    quint16 port = 0;
    {
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        port = probe.localPort();
    }
    const LinkSettings settings{QStringLiteral("127.0.0.1"), port};

    SystemClock clock;
    StopkyLog log(dir.filePath(QStringLiteral("kolmary.log")), clock);
    TStopky stopwatch(clock, log, nullptr, {});
    UdpLinkTransport network{QHostAddress(QHostAddress::LocalHost)};
    ScriptedPrompts clientPrompts;
    StopkyLink client(clock, clientPrompts, settings);
    client.setTransport(&network);
    client.SetRole(StopkyLink::Role::Client, false);
    if (!client.Listening())
        Bench::fail(clientPrompts.texts(QStringLiteral("error")).join(QLatin1Char(' ')));
    QObject::connect(&client, &StopkyLink::remoteLap, &stopwatch, &TStopky::DoLapAt);
    QList<qint64> stamped;
    QList<qint64> handled;
    QObject::connect(&stopwatch, &TStopky::OnLap, [&](double) {
        stamped.append(stopwatch.LastLapTick());
        handled.append(clock.tickMs());
    });
    stopwatch.Start(60.0 / 86400.0);

    // The server endpoint lives in its own thread, so it sends while the client's window is busy.
    QList<qint64> sent(laps, 0);
    std::atomic_bool sendFailed = false;
    QThread* server = QThread::create([&] {
        ScriptedPrompts serverPrompts;
        StopkyLink link(clock, serverPrompts, settings);
        link.setTransport(&network);
        link.SetRole(StopkyLink::Role::Server, false);
        for (int i = 0; i < laps; ++i) {
            sent[i] = clock.tickMs();
            if (!link.SendStopkyMessage(QStringLiteral("Lap"), stopwatch.ReadingAt(sent[i])).isEmpty())
                sendFailed = true;
            QThread::msleep(gapMs);
        }
    });
    server->start();
    QElapsedTimer wait;
    wait.start();
    // The interface thread is busy for a second at a time, then serves what waited.
    while (handled.size() < laps && wait.elapsed() < 60000) {
        QThread::msleep(1000);
        QCoreApplication::processEvents();
    }
    server->wait();
    delete server;
    stopwatch.Stop();
    if (sendFailed)
        Bench::fail(QStringLiteral("server nemohol odoslať medzičas"));
    if (handled.size() != laps)
        Bench::fail(QStringLiteral("prišlo %1 z %2 medzičasov").arg(handled.size()).arg(laps));

    QList<qint64> ours;
    QList<qint64> baseline;
    for (int i = 0; i < laps; ++i) {
        ours.append(stamped.at(i) - sent.at(i));
        baseline.append(handled.at(i) - sent.at(i));
    }
    return {p99(ours), p99(baseline)};
}

const Bench::Registration p9(QStringLiteral("P9"),
                             QStringLiteral("client lap reading delay p99 while the client's window is busy"),
                             lapsWhileBusy);

} // namespace
