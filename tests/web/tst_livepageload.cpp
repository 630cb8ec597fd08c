// The live results page under the load of a race day, on 127.0.0.1: 1,000 readers that behave like the
// page on a phone (each follows the event stream and fetches /results.json on a kept-alive connection
// after every event, each from an address of its own) all reach every new version; meanwhile one address
// floods the server with connections that trickle a header byte every 2 s and with idle event streams,
// and a new reader is still served at once. The figures are printed; the run is bounded (about a
// minute).

#include "desk/LiveResults.h"
#include "platform/net/ResultsWebServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <sys/resource.h>

namespace {

constexpr int Readers = 1000;

struct Stats {
    int fetches = 0;             // fetches of /results.json begun
    int answers = 0;             // answered with 200
    int closedWithoutAnswer = 0; // a fresh connection closed before any answer
    int retried = 0;             // a kept-alive connection the server had closed meanwhile: asked again
    int streamsLost = 0;         // event streams the server closed
    int refused = 0;             // connections that could not be made
};

// One phone with the page open: its event stream, and the kept-alive connection it fetches on. A fetch
// whose kept-alive connection turns out closed before any answer is sent again on a new one, as browsers
// do; one closed on a fresh connection is counted.
class PageReader : public QObject {
public:
    PageReader(const QHostAddress& local, quint16 port, Stats& stats, const QElapsedTimer& clock)
        : m_local(local)
        , m_port(port)
        , m_stats(stats)
        , m_clock(clock) {}

    void start() { openEvents(); }
    qint64 have() const { return m_have; }
    // When this reader first had the version, in ms of the clock; -1 when not yet.
    qint64 reachedAt(qint64 version) const { return m_reached.value(version, -1); }

private:
    QTcpSocket* socket() {
        auto* s = new QTcpSocket(this);
        s->bind(m_local);
        return s;
    }

    void openEvents() {
        m_events = socket();
        m_eventBuffer.clear();
        m_eventHead = false;
        connect(m_events, &QTcpSocket::connected, this, [this] {
            m_events->write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
        });
        connect(m_events, &QTcpSocket::readyRead, this, [this] { eventBytes(); });
        connect(m_events, &QTcpSocket::disconnected, this, [this] {
            ++m_stats.streamsLost;
            m_events->deleteLater();
            // The page's EventSource comes back after the server's retry time.
            QTimer::singleShot(2000, this, [this] { openEvents(); });
        });
        connect(m_events, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::ConnectionRefusedError)
                ++m_stats.refused;
        });
        m_events->connectToHost(QHostAddress::LocalHost, m_port);
    }

    void eventBytes() {
        m_eventBuffer += m_events->readAll();
        if (!m_eventHead) {
            const qsizetype end = m_eventBuffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_eventBuffer.remove(0, end + 4);
            m_eventHead = true;
        }
        for (qsizetype end = m_eventBuffer.indexOf("\n\n"); end >= 0; end = m_eventBuffer.indexOf("\n\n")) {
            const QByteArray block = m_eventBuffer.left(end);
            m_eventBuffer.remove(0, end + 2);
            for (const QByteArray& line : block.split('\n'))
                if (line.startsWith("data: "))
                    announced(line.mid(6).toLongLong());
        }
    }

    void announced(qint64 version) {
        m_announced = std::max(m_announced, version);
        if (version > m_have)
            fetch();
    }

    void fetch() {
        if (m_fetching) {
            m_again = true;
            return;
        }
        m_fetching = true;
        m_again = false;
        ++m_stats.fetches;
        send();
    }

    void send() {
        static const QByteArray request =
            "GET /results.json HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
        m_response.clear();
        if (m_fetch && m_fetch->state() == QAbstractSocket::ConnectedState) {
            m_reused = true;
            m_fetch->write(request);
            return;
        }
        m_reused = false;
        m_fetch = socket();
        QTcpSocket* s = m_fetch;
        connect(s, &QTcpSocket::connected, this, [s] { s->write(request); });
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            if (s == m_fetch)
                fetchBytes();
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { fetchClosed(s); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::ConnectionRefusedError) {
                ++m_stats.refused;
                fetchClosed(s);
            }
        });
        s->connectToHost(QHostAddress::LocalHost, m_port);
    }

    void fetchClosed(QTcpSocket* s) {
        if (s != m_fetch)
            return;
        m_fetch = nullptr;
        s->deleteLater();
        if (!m_fetching)
            return; // an idle kept-alive connection closed by the server: the next fetch opens another
        if (m_reused && m_response.isEmpty())
            ++m_stats.retried;
        else
            ++m_stats.closedWithoutAnswer;
        send();
    }

    void fetchBytes() {
        m_response += m_fetch->readAll();
        const qsizetype end = m_response.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const qsizetype lengthAt = m_response.indexOf("Content-Length: ");
        if (lengthAt < 0 || lengthAt > end)
            return;
        const qint64 length =
            m_response.mid(lengthAt + 16, m_response.indexOf('\r', lengthAt) - lengthAt - 16).toLongLong();
        if (m_response.size() < end + 4 + length)
            return;
        if (m_response.startsWith("HTTP/1.1 200"))
            ++m_stats.answers;
        const QByteArray body = m_response.mid(end + 4, length);
        static const QByteArray key = "\"verzia\":";
        const qsizetype at = body.indexOf(key);
        if (at >= 0) {
            qsizetype stop = at + key.size();
            while (stop < body.size() && body.at(stop) >= '0' && body.at(stop) <= '9')
                ++stop;
            const qint64 version = body.mid(at + key.size(), stop - at - key.size()).toLongLong();
            if (version > m_have) {
                m_have = version;
                m_reached.insert(version, m_clock.elapsed());
            }
        }
        m_response.clear();
        m_fetching = false;
        if (m_again || m_announced > m_have)
            fetch();
    }

    QHostAddress m_local;
    quint16 m_port;
    Stats& m_stats;
    const QElapsedTimer& m_clock;
    QTcpSocket* m_events = nullptr;
    QByteArray m_eventBuffer;
    bool m_eventHead = false;
    QPointer<QTcpSocket> m_fetch;
    QByteArray m_response;
    bool m_fetching = false;
    bool m_again = false;
    bool m_reused = false;
    qint64 m_announced = 0;
    qint64 m_have = 0;
    QHash<qint64, qint64> m_reached;
};

// The results of a race of 400 finishers, as the page gets them.
QByteArray snapshot(qint64 version) {
    QByteArray rows;
    for (int i = 1; i <= 400; ++i) {
        if (i > 1)
            rows += ',';
        rows += "{\"stc\":" + QByteArray::number(i) + ",\"priezvisko\":\"Pretekár " + QByteArray::number(i) +
                "\",\"meno\":\"Ján\",\"klub\":\"ŠK Brezno\",\"kolmary\":\"10KM\",\"kategoria\":\"M40\","
                "\"pohlavie\":\"M\",\"cas\":\"0:4" +
                QByteArray::number(i % 10) + ":12,4\",\"poradie_cel\":" + QByteArray::number(i) +
                ",\"poradie_kat\":" + QByteArray::number(i) + ",\"stav\":0}";
    }
    return LiveResults::WithVersion("{\"vysledky\":[" + rows + "]}", version);
}

// Readers 127.1.x.y, one address each.
QHostAddress readerAddress(int i) {
    return QHostAddress(QStringLiteral("127.1.%1.%2").arg(i / 200).arg(i % 200 + 1));
}

// The descriptors the test needs: both ends of every connection in one process.
bool enoughDescriptors(rlim_t needed) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur < needed && limit.rlim_max >= needed) {
        limit.rlim_cur = needed;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur >= needed;
}

// Answers one request on a connection of its own from the address: the status and the body.
std::pair<int, QByteArray> getFrom(const QHostAddress& local, quint16 port, const QByteArray& path) {
    QTcpSocket s;
    s.bind(local);
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000))
        return {0, {}};
    s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray all;
    QElapsedTimer timer;
    timer.start();
    while (s.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000)
        if (s.waitForReadyRead(100))
            all += s.readAll();
    all += s.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    return {end < 0 ? 0 : all.mid(9, 3).toInt(), end < 0 ? QByteArray() : all.mid(end + 4)};
}

} // namespace

class TestLivePageLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thousandReadersAndAFlood();
};

void TestLivePageLoad::thousandReadersAndAFlood() {
    if (!enoughDescriptors(12000))
        QSKIP("The process may not open the 12000 descriptors of 1,000 readers, both ends, and the flood.");
    ResultsWebServer server;
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), 0).isEmpty());
    const quint16 port = quint16(server.port());
    QElapsedTimer clock;
    clock.start();
    Stats stats;
    server.publish(1, snapshot(1));

    std::vector<std::unique_ptr<PageReader>> readers;
    for (int i = 0; i < Readers; ++i) {
        readers.push_back(std::make_unique<PageReader>(readerAddress(i), port, stats, clock));
        readers.back()->start();
    }
    const auto everyoneHas = [&](qint64 version) {
        return std::all_of(readers.begin(), readers.end(),
                           [version](const auto& r) { return r->have() >= version; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(everyoneHas(1), 120000);
    QTRY_COMPARE_WITH_TIMEOUT(server.streams(), Readers, 30000);

    // A finish every 400 ms; after the last one, how long until every reader has it.
    constexpr qint64 Last = 6;
    qint64 lastPublished = 0;
    for (qint64 version = 2; version <= Last; ++version) {
        lastPublished = clock.elapsed();
        server.publish(version, snapshot(version));
        QTest::qWait(400);
    }
    QTRY_VERIFY_WITH_TIMEOUT(everyoneHas(Last), 60000);
    // Fetches asked for by an event that came during a fetch end too.
    QTRY_COMPARE_WITH_TIMEOUT(stats.answers, stats.fetches, 30000);
    qint64 slowest = 0;
    for (const auto& r : readers)
        slowest = std::max(slowest, r->reachedAt(Last) - lastPublished);
    qInfo(
        "%d readers: every one had the last version %lld ms after it was published; %d fetches, %d answered, "
        "%d closed without an answer, %d asked again on a new connection, %d streams lost, %d refused; the "
        "server held %d connections (%d event streams)",
        Readers, qlonglong(slowest), stats.fetches, stats.answers, stats.closedWithoutAnswer, stats.retried,
        stats.streamsLost, stats.refused, server.connections(), server.streams());
    QCOMPARE(stats.closedWithoutAnswer, 0);
    QCOMPARE(stats.refused, 0);
    QCOMPARE(stats.streamsLost, 0);
    QVERIFY(server.connections() <= 2 * Readers);

    // One device floods: 600 connections that trickle a header byte every 2 s, and 520 idle event
    // streams.
    const QHostAddress flooder(QStringLiteral("127.0.0.99"));
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 600 + 520; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(flooder);
        QTcpSocket* raw = s.get();
        const bool stream = i >= 600;
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw, stream] {
            raw->write(stream ? QByteArray("GET /events HTTP/1.1\r\nHost: x\r\n\r\n") : QByteArray("G"));
        });
        s->connectToHost(QHostAddress::LocalHost, port);
        flood.push_back(std::move(s));
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &trickle, [&] {
        for (int i = 0; i < 600; ++i)
            if (flood[size_t(i)]->state() == QAbstractSocket::ConnectedState)
                flood[size_t(i)]->write("E");
    });
    trickle.start(2000);
    QTest::qWait(1500);
    const auto heldByFlooder = [&] {
        return int(std::count_if(flood.begin(), flood.end(), [](const auto& s) {
            return s->state() == QAbstractSocket::ConnectedState;
        }));
    };
    // The server holds at most 16 of them; the rest were closed at once.
    QTRY_VERIFY_WITH_TIMEOUT(heldByFlooder() <= 16, 20000);
    QVERIFY(server.connections() <= 2 * Readers + 16);

    // A new reader is served at once, and every reader follows the next finish.
    const QHostAddress newcomer(QStringLiteral("127.2.0.1"));
    QElapsedTimer served;
    served.start();
    const auto page = getFrom(newcomer, port, "/");
    QCOMPARE(page.first, 200);
    QVERIFY(page.second.contains("<html"));
    server.publish(Last + 1, snapshot(Last + 1));
    lastPublished = clock.elapsed();
    const auto results = getFrom(newcomer, port, "/results.json");
    QCOMPARE(results.first, 200);
    QVERIFY(results.second.startsWith("{\"verzia\":"));
    const qint64 newcomerMs = served.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(everyoneHas(Last + 1), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(stats.answers, stats.fetches, 30000);
    slowest = 0;
    for (const auto& r : readers)
        slowest = std::max(slowest, r->reachedAt(Last + 1) - lastPublished);
    qInfo(
        "During a flood of 600 trickling connections and 520 idle streams from one address (held: %d), a new "
        "reader had the page and the results in %lld ms, and every reader had the next version %lld ms after "
        "it was published; %d closed without an answer, %d streams lost",
        heldByFlooder(), qlonglong(newcomerMs), qlonglong(slowest), stats.closedWithoutAnswer,
        stats.streamsLost);
    QCOMPARE(stats.closedWithoutAnswer, 0);
    QCOMPARE(stats.streamsLost, 0);
    trickle.stop();
    flood.clear();
    readers.clear();
    server.stop();
}

QTEST_GUILESS_MAIN(TestLivePageLoad)
#include "tst_livepageload.moc"
