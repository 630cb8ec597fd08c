// P6: the live results page while finishes come in. 1,000 readers follow the event stream of the page
// on 127.0.0.1 from a thread of their own, each from a loopback address of its own as each phone has
// one; each fetches /results.json after every event (on a kept-
// alive connection, as a browser does). For each of 100 finish entries (FinishEntry, committed as the
// timing tab commits it) ours is the time from the commit until the last reader has the JSON of the
// new version; the baseline is the time from the commit until the snapshot is built and published
// (the watch of the database and the snapshot, without the readers). Both as the p99 in
// milliseconds; the goal is ours at most 1000 ms. P6k is the same measurement against the goal of
// the page at 1,000 clients: the p99 at most 250 ms.

#include "bench/Bench.h"
#include "bench/BenchFixture.h"
#include "desk/LiveResults.h"
#include "foundation/DateTime.h"
#include "platform/net/ResultsWebServer.h"
#include "racedata/DemoData.h"
#include "racedata/TDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr int Registrations = 700;
constexpr int EarlierResults = 400;

double p99(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min(values.size() - 1, qsizetype(std::ceil(values.size() * 0.99)) - 1);
    return values.at(std::max<qsizetype>(0, i));
}

// When the readers got each version: how many have it, and when the last one got it (ns).
struct Arrivals {
    QMutex mutex;
    QHash<qint64, std::pair<int, qint64>> byVersion;
    void got(qint64 version, qint64 ns) {
        const QMutexLocker lock(&mutex);
        auto& [count, last] = byVersion[version];
        ++count;
        last = std::max(last, ns);
    }
    std::pair<int, qint64> of(qint64 version) {
        const QMutexLocker lock(&mutex);
        return byVersion.value(version);
    }
};

// One reader: the event stream, and a kept-alive connection for the JSON.
class Reader : public QObject {
public:
    Reader(int port, const QHostAddress& address, const QElapsedTimer& clock, Arrivals& arrivals)
        : m_port(port)
        , m_address(address)
        , m_clock(clock)
        , m_arrivals(arrivals) {
        connect(&m_events, &QTcpSocket::readyRead, this, [this] { onEvents(); });
        connect(&m_json, &QTcpSocket::readyRead, this, [this] { onJson(); });
        m_events.bind(m_address);
        m_events.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        m_events.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

private:
    void onEvents() {
        m_stream += m_events.readAll();
        qsizetype end;
        while ((end = m_stream.indexOf("\n\n")) >= 0) {
            const QByteArray event = m_stream.left(end);
            m_stream.remove(0, end + 2);
            const qsizetype data = event.indexOf("data: ");
            if (data >= 0)
                m_wanted = std::max(m_wanted, event.mid(data + 6).trimmed().toLongLong());
        }
        fetch();
    }
    void fetch() {
        if (m_fetching || m_wanted <= m_have)
            return;
        m_fetching = true;
        if (m_json.state() != QAbstractSocket::ConnectedState) {
            m_json.abort();
            m_reply.clear();
            m_json.bind(m_address);
            m_json.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        }
        m_json.write("GET /results.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    void onJson() {
        m_reply += m_json.readAll();
        const qsizetype end = m_reply.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const qsizetype length = m_reply.indexOf("Content-Length: ");
        const qint64 size =
            m_reply.mid(length + 16, m_reply.indexOf('\r', length) - length - 16).toLongLong();
        if (m_reply.size() < end + 4 + size)
            return;
        const QByteArray body = m_reply.mid(end + 4, size);
        m_reply.remove(0, end + 4 + size);
        // {"verzia":N,...
        const qint64 version = body.mid(10, body.indexOf(',') - 10).toLongLong();
        m_fetching = false;
        if (version > m_have) {
            m_have = version;
            m_arrivals.got(version, m_clock.nsecsElapsed());
        }
        fetch();
    }

    int m_port;
    QHostAddress m_address;
    const QElapsedTimer& m_clock;
    Arrivals& m_arrivals;
    QTcpSocket m_events;
    QTcpSocket m_json;
    QByteArray m_stream;
    QByteArray m_reply;
    qint64 m_wanted = 0;
    qint64 m_have = 0;
    bool m_fetching = false;
};

void fill(Database& db) {
    DemoData::Options options;
    options.competitors = Registrations;
    options.seed = 6;
    options.seasonYear = 2025;
    DemoData::generate(db, options);
    db.exec(QStringLiteral("DELETE FROM vysllist"));
    db.exec(QStringLiteral("UPDATE startlist SET start_cislo = rowid, cas_start = NULL"));
    db.exec(
        QStringLiteral("INSERT INTO vysllist (rok, kolmary, kategoria, start_cislo, priezvisko, meno, "
                       "pohlavie, d_narodenia, klub, cas_ciel, cas, stav) SELECT rok, kolmary, kategoria, "
                       "start_cislo, priezvisko, meno, pohlavie, d_narodenia, klub, t, t, 0 FROM (SELECT *, "
                       "2415018.5 + (18000 + start_cislo * 7919 % 36000) / 864000.0 AS t FROM startlist "
                       "WHERE start_cislo <= :n)"),
        {{QStringLiteral("n"), SqlValue::integer(EarlierResults)}});
    db.commitWork();
}

Bench::Result liveResults(bool quick) {
    const int readers = quick ? 20 : 1000;
    const int entries = quick ? 10 : 100;
    BenchFolder folder(QStringLiteral("P6"), fill, false);
    TDM& dm = folder.dm();

    QElapsedTimer clock;
    clock.start();
    LiveResults::Watcher watcher(folder.databaseFile());
    ResultsWebServer server;
    if (const QString error = server.start(QStringLiteral("127.0.0.1"), 0); !error.isEmpty())
        Bench::fail(QStringLiteral("P6: ") + error);
    QHash<qint64, qint64> published;
    QObject::connect(&watcher, &LiveResults::Watcher::changed, &watcher,
                     [&](qint64 version, const QByteArray& json) {
                         published.insert(version, clock.nsecsElapsed());
                         server.publish(version, json);
                     });
    watcher.start();

    Arrivals arrivals;
    QThread readerThread;
    readerThread.start();
    std::vector<Reader*> all;
    // The readers are made and deleted in their thread, through this object of that thread.
    QObject anchor;
    anchor.moveToThread(&readerThread);
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            for (int i = 0; i < readers; ++i)
                all.push_back(new Reader(
                    server.port(), QHostAddress(QStringLiteral("127.1.%1.%2").arg(i / 200).arg(i % 200 + 1)),
                    clock, arrivals));
        },
        Qt::BlockingQueuedConnection);

    const auto waitFor = [&](qint64 version) {
        QElapsedTimer waited;
        waited.start();
        while (arrivals.of(version).first < readers) {
            if (waited.elapsed() > 20000)
                Bench::fail(QStringLiteral("P6: verziu %1 dostalo len %2 z %3 čitateľov")
                                .arg(version)
                                .arg(arrivals.of(version).first)
                                .arg(readers));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(500);
        }
    };
    waitFor(watcher.version());

    QList<double> ours;
    QList<double> baseline;
    for (int i = 0; i < entries; ++i) {
        const qint64 number = EarlierResults + 1 + i;
        const qint64 expected = watcher.version() + 1;
        TStartVyslInfo info;
        if (!dm.FinishEntry(number, false, DateTime::fromMs(40 * 60 * 1000 + i * 1700), info))
            Bench::fail(QStringLiteral("P6: cieľ čísla %1 sa nezapísal: %2").arg(number).arg(info.NameText));
        const qint64 committed = clock.nsecsElapsed();
        waitFor(expected);
        ours.append((arrivals.of(expected).second - committed) / 1e6);
        baseline.append((published.value(expected) - committed) / 1e6);
        // The next finisher comes a little later, at no fixed phase of the watch.
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < (i * 37) % 90)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            for (Reader* r : all)
                delete r;
        },
        Qt::BlockingQueuedConnection);
    readerThread.quit();
    readerThread.wait();
    server.stop();
    watcher.stop();
    return {p99(ours), p99(baseline)};
}

// P6 and P6k are one measurement: a run of both measures it once.
Bench::Result liveResultsOnce(bool quick) {
    static std::map<bool, Bench::Result> measured;
    const auto known = measured.find(quick);
    if (known != measured.end())
        return known->second;
    return measured[quick] = liveResults(quick);
}

const Bench::Registration registration(
    QStringLiteral("P6"),
    QStringLiteral("živé výsledky: 1000 čitateľov, od zápisu cieľa po načítanie výsledkov, p99 [ms]"),
    liveResultsOnce);
const Bench::Registration
    p6k(QStringLiteral("P6k"),
        QStringLiteral("live page with 1000 clients: commit to the last client's fetched results, p99 [ms]"),
        liveResultsOnce);

} // namespace
