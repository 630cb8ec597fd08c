// P9: laps of a server PC reaching a client whose window is busy. A server endpoint in a thread of its
// own sends lap messages over UDP on 127.0.0.1 while the client's interface thread is blocked for a
// second at a time. Ours: the tick in microseconds the client's listener stamped the lap's datagram
// with, less the tick at the moment the datagram was sent. Baseline: a bare reader of a UDP socket
// bound to the same port (the client's listener stopped) in a thread of its own, blocked in poll(),
// that stamps the same messages of the server as soon as it wakes. p50 and p99 in microseconds.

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
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int GapMs = 15;

// The server endpoint in its own thread: one lap message every GapMs, the tick in microseconds
// noted before each is sent.
QThread* serverOf(const Clock& clock, const LinkSettings& settings, LinkTransport& network,
                  TStopky& stopwatch, QList<qint64>& sent, std::atomic_bool& failed) {
    return QThread::create([&clock, settings, &network, &stopwatch, &sent, &failed] {
        ScriptedPrompts serverPrompts;
        StopkyLink link(clock, serverPrompts, settings);
        link.setTransport(&network);
        link.SetRole(StopkyLink::Role::Server, false);
        for (qsizetype i = 0; i < sent.size(); ++i) {
            sent[i] = clock.tickUs();
            if (!link.SendStopkyMessage(QStringLiteral("Lap"), stopwatch.ReadingAt(sent[i] / 1000)).isEmpty())
                failed = true;
            QThread::msleep(GapMs);
        }
    });
}

Bench::Result lapsWhileBusy(bool quick) {
    const int laps = quick ? 20 : 200;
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
    std::atomic_bool sendFailed = false;
    QList<double> ours;
    {
        ScriptedPrompts clientPrompts;
        StopkyLink client(clock, clientPrompts, settings);
        client.setTransport(&network);
        client.SetRole(StopkyLink::Role::Client, false);
        if (!client.Listening())
            Bench::fail(clientPrompts.texts(QStringLiteral("error")).join(QLatin1Char(' ')));
        QObject::connect(&client, &StopkyLink::remoteLap, &stopwatch, &TStopky::DoLapAt);
        QList<qint64> stamped;
        QObject::connect(&stopwatch, &TStopky::OnLap,
                         [&](double) { stamped.append(client.lastArrivalUs()); });
        stopwatch.Start(60.0 / 86400.0);

        QList<qint64> sent(laps, 0);
        QThread* server = serverOf(clock, settings, network, stopwatch, sent, sendFailed);
        server->start();
        QElapsedTimer wait;
        wait.start();
        // The interface thread is busy for a second at a time, then serves what waited.
        while (stamped.size() < laps && wait.elapsed() < 60000) {
            QThread::msleep(1000);
            QCoreApplication::processEvents();
        }
        server->wait();
        delete server;
        stopwatch.Stop();
        if (stamped.size() != laps)
            Bench::fail(QStringLiteral("prišlo %1 z %2 medzičasov").arg(stamped.size()).arg(laps));
        for (int i = 0; i < laps; ++i)
            ours.append(double(stamped.at(i) - sent.at(i)));
        client.SetRole(StopkyLink::Role::Standalone, false);
    }

    // The bare reader on the port, the client's listener gone.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Bench::fail(QStringLiteral("holý čitateľ nemôže počúvať na porte %1").arg(port));
    QList<qint64> read;
    QThread* reader = QThread::create([&] {
        char buffer[2048];
        while (read.size() < laps) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const qint64 tick = clock.tickUs();
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            // Only the laps count, as on the client: the server greets its clients first.
            const std::optional<StopkyMessage::Message> message =
                StopkyMessage::Parse(QByteArray::fromRawData(buffer, qsizetype(n)));
            if (message && message->command == StopkyMessage::Command::Lap)
                read.append(tick);
        }
    });
    reader->start();
    QList<qint64> sent(laps, 0);
    QThread* server = serverOf(clock, settings, network, stopwatch, sent, sendFailed);
    server->start();
    // The interface thread is as busy as before.
    QElapsedTimer wait;
    wait.start();
    while (!reader->isFinished() && wait.elapsed() < 60000)
        QThread::msleep(std::min<qint64>(1000, laps * GapMs + 500));
    server->wait();
    reader->wait();
    delete server;
    delete reader;
    ::close(fd);
    if (sendFailed)
        Bench::fail(QStringLiteral("server nemohol odoslať medzičas"));
    if (read.size() != laps)
        Bench::fail(QStringLiteral("holý čitateľ dostal %1 z %2 medzičasov").arg(read.size()).arg(laps));
    QList<double> baseline;
    for (int i = 0; i < laps; ++i)
        baseline.append(double(read.at(i) - sent.at(i)));

    Bench::Result r;
    r.microseconds = true;
    r.oursMs = Bench::percentile(ours, 99);
    r.baselineMs = Bench::percentile(baseline, 99);
    r.oursP50 = Bench::percentile(ours, 50);
    r.baselineP50 = Bench::percentile(baseline, 50);
    return r;
}

const Bench::Registration p9(QStringLiteral("P9"),
                             QStringLiteral("client lap reading delay while the client's window is busy"),
                             lapsWhileBusy);

} // namespace
