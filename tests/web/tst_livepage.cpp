// The live results page on 127.0.0.1: the page and the JSON after a finish, the event stream of
// kolmary-cli serve when another process enters a finish, the requests it refuses, the clients it
// drops, the connection limit, the settings and the group of the race settings window, and the page
// in a real browser.

#include "app/ui/WebResultsBox.h"
#include "desk/LiveResults.h"
#include "platform/net/ResultsWebServer.h"
#include "racedata/EventSchema.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <cstdio>

namespace {

const QString Race = QStringLiteral("10KM");

void competitor(TDM& dm, int stc, const QString& surname, const QString& sex, const QString& category,
                const QString& club) {
    insertRow(dm.DB, QStringLiteral("startlist"),
              {{QStringLiteral("rok"), SqlValue::integer(2024)},
               {QStringLiteral("kolmary"), SqlValue::text(Race)},
               {QStringLiteral("kategoria"), SqlValue::text(category)},
               {QStringLiteral("start_cislo"), SqlValue::integer(stc)},
               {QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Meno"))},
               {QStringLiteral("pohlavie"), SqlValue::text(sex)},
               {QStringLiteral("klub"), SqlValue::text(club)}});
    dm.CommitWork();
}

double hms(int h, int m, int s, int ms = 0) {
    return ((h * 60 + m) * 60 + s + ms / 1000.0) / 86400.0;
}

// A race with two categories and four registrations; numbers 1 and 2 have finished, 3 is DSQ and
// 4 is still on the course. Number 2's name and club look like markup.
void fill(TDM& dm) {
    addRace(dm, Race, QStringLiteral("Desiatka"), 1);
    addCategory(dm, Race, QStringLiteral("M19"), QStringLiteral("M"), 19, 99, QStringLiteral("Muži"));
    addCategory(dm, Race, QStringLiteral("F19"), QStringLiteral("F"), 19, 99, QStringLiteral("Ženy"));
    competitor(dm, 1, QStringLiteral("Novák"), QStringLiteral("M"), QStringLiteral("M19"),
               QStringLiteral("ŠK Brezno"));
    competitor(dm, 2, QStringLiteral("<script>alert(1)</script>"), QStringLiteral("F"), QStringLiteral("F19"),
               QStringLiteral("A&B <b>klub</b>"));
    competitor(dm, 3, QStringLiteral("Hraško"), QStringLiteral("M"), QStringLiteral("M19"), {});
    competitor(dm, 4, QStringLiteral("Kováč"), QStringLiteral("M"), QStringLiteral("M19"), {});
    TStartVyslInfo info;
    QVERIFY(dm.FinishEntry(1, false, hms(0, 35, 12, 400), info));
    QVERIFY(dm.FinishEntry(2, false, hms(0, 40, 0), info));
    QVERIFY(dm.FinishEntry(3, false, hms(0, 38, 0), info));
    dm.DB.exec(
        QStringLiteral("UPDATE vysllist SET stav = 1, cas = NULL, poradie_cel = NULL, poradie_kat = NULL "
                       "WHERE start_cislo = 3"));
    dm.CommitWork();
}

struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool closedWithoutReply = false; // no answer at all, or no connection
};

// One request on a connection of its own; the whole reply up to the server's close.
Reply request(int port, const QByteArray& bytes) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    Reply r;
    if (!socket.waitForConnected(5000)) {
        r.closedWithoutReply = true;
        return r;
    }
    socket.write(bytes);
    QByteArray all;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
        if (socket.waitForReadyRead(200))
            all += socket.readAll();
    }
    all += socket.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0) {
        r.closedWithoutReply = all.isEmpty();
        return r;
    }
    r.head = all.left(end);
    r.body = all.mid(end + 4);
    r.status = r.head.mid(9, 3).toInt();
    return r;
}

Reply get(int port, const QByteArray& path) {
    return request(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

QJsonObject resultsJson(int port) {
    const Reply r = get(port, "/results.json");
    if (r.status != 200)
        return {};
    return QJsonDocument::fromJson(r.body).object();
}

QJsonObject rowOf(const QJsonObject& json, int stc) {
    const QJsonArray rows = json.value(QStringLiteral("vysledky")).toArray();
    for (const QJsonValue& v : rows)
        if (v.toObject().value(QStringLiteral("stc")).toInt() == stc)
            return v.toObject();
    return {};
}

// An event stream client: every event's data, as it comes.
struct EventReader {
    explicit EventReader(int port) {
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        socket.waitForConnected(5000);
        socket.write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
    }
    // Reads what came; true when an event with this version has arrived.
    bool has(qint64 version) {
        socket.waitForReadyRead(20);
        received += socket.readAll();
        return received.contains("\ndata: " + QByteArray::number(version) + "\n\n");
    }
    QTcpSocket socket;
    QByteArray received;
};

// kolmary-cli serve on the data folder, on a free port of 127.0.0.1.
struct Serve {
    explicit Serve(const QString& folder) {
        process.setWorkingDirectory(folder);
        process.start(cliPath(), {QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite"),
                                  QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"),
                                  QStringLiteral("--address"), QStringLiteral("127.0.0.1")});
        QElapsedTimer timer;
        timer.start();
        static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
        while (port == 0 && timer.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            output += QString::fromUtf8(process.readAllStandardOutput());
            if (const QRegularExpressionMatch m = address.match(output); m.hasMatch())
                port = m.captured(1).toInt();
        }
    }
    ~Serve() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
    QString output;
    int port = 0;
};

int freePort() {
    return FreeLoopbackPort();
}

} // namespace

class TestLivePage : public QObject {
    Q_OBJECT
private slots:
    void pageAndResultsAfterFinish();
    void followsCopyPutInPlace();
    void saysOnceWhenFileCannotBeRead();
    void eventAfterFinishOfAnotherProcess();
    void refusedRequests_data();
    void refusedRequests();
    void dropsOversizedAndSilentClients();
    void trickledHeaderMeetsItsDeadline();
    void keptAliveConnectionsAnsweredAndCounted();
    void connectionLimit();
    void oneAddressCannotTakeAll();
    void settings_data();
    void settings();
    void raceSettingsWindowGroup();
    void browserShowsNewFinishAsText();
};

void TestLivePage::pageAndResultsAfterFinish() {
    TestEnv env;
    fill(*env.dm);
    LiveResults::Watcher watcher(env.path(QStringLiteral("Kolmary.sqlite")), 50);
    ResultsWebServer server;
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), 0).isEmpty());
    QObject::connect(&watcher, &LiveResults::Watcher::changed, &watcher,
                     [&server](qint64 version, const QByteArray& json) { server.publish(version, json); });
    watcher.start();
    QCOMPARE(watcher.version(), 1);

    const Reply page = get(server.port(), "/");
    QCOMPARE(page.status, 200);
    QVERIFY(page.head.contains("Content-Type: text/html; charset=utf-8"));
    QVERIFY(page.body.contains("<html lang=\"sk\">"));
    QVERIFY(page.body.contains("new EventSource(\"events\")"));
    // The page never puts data in as markup.
    QVERIFY(!page.body.contains("innerHTML"));

    QJsonObject json;
    QTRY_VERIFY((json = resultsJson(server.port())).value(QStringLiteral("verzia")).toInt() == 1);
    const QJsonArray races = json.value(QStringLiteral("preteky")).toArray();
    QCOMPARE(races.size(), 1);
    QCOMPARE(races.at(0)[QStringLiteral("nazov")].toString(), QStringLiteral("Desiatka"));
    QCOMPARE(races.at(0)[QStringLiteral("kategorie")].toArray().size(), 2);
    // Men before women, finishers before DSQ: the results tab's overall ordering.
    const QJsonArray rows = json.value(QStringLiteral("vysledky")).toArray();
    QStringList order;
    for (const QJsonValue& v : rows)
        order << QString::number(v[QStringLiteral("stc")].toInt());
    QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("1,3,2"));
    const QJsonObject first = rowOf(json, 1);
    QCOMPARE(first[QStringLiteral("priezvisko")].toString(), QStringLiteral("Novák"));
    QCOMPARE(first[QStringLiteral("klub")].toString(), QStringLiteral("ŠK Brezno"));
    QCOMPARE(first[QStringLiteral("cas")].toString(), QStringLiteral("0:35:12,4"));
    QCOMPARE(first[QStringLiteral("porCel")].toInt(), 1);
    QCOMPARE(first[QStringLiteral("porKat")].toInt(), 1);
    const QJsonObject dsq = rowOf(json, 3);
    QCOMPARE(dsq[QStringLiteral("cas")].toString(), QStringLiteral("DSQ"));
    QVERIFY(dsq[QStringLiteral("porCel")].isNull());
    QCOMPARE(rowOf(json, 2)[QStringLiteral("priezvisko")].toString(),
             QStringLiteral("<script>alert(1)</script>"));

    // A finish of the program itself: a new version, on every stream and in the JSON.
    EventReader events(server.port());
    QTRY_VERIFY(events.has(1));
    TStartVyslInfo info;
    QVERIFY(env.dm->FinishEntry(4, false, hms(0, 50, 0), info));
    QTRY_VERIFY_WITH_TIMEOUT(events.has(2), 5000);
    json = resultsJson(server.port());
    QCOMPARE(json.value(QStringLiteral("verzia")).toInt(), 2);
    QCOMPARE(rowOf(json, 4)[QStringLiteral("cas")].toString(), QStringLiteral("0:50:00,0"));
    QCOMPARE(rowOf(json, 4)[QStringLiteral("porKat")].toInt(), 2);

    // A commit that leaves the results as they were announces nothing.
    addRace(*env.dm, QStringLiteral("5KM"), QStringLiteral("Päťka"), 2);
    QTRY_COMPARE(resultsJson(server.port()).value(QStringLiteral("preteky")).toArray().size(), 2);
    QCOMPARE(watcher.version(), 3);
    env.dm->DB.exec(QStringLiteral("UPDATE startlist SET poznamka = 'x'"));
    env.dm->CommitWork();
    QTest::qWait(300);
    QCOMPARE(watcher.version(), 3);
}

void TestLivePage::followsCopyPutInPlace() {
    TestEnv env;
    fill(*env.dm);
    env.dm->Shutdown();
    const QString file = env.path(QStringLiteral("Kolmary.sqlite"));
    LiveResults::Watcher watcher(file, 50);
    watcher.start();
    QCOMPARE(watcher.version(), 1);
    // A copy with one result less is put in place of the file with one rename, as a restore does.
    const QString copy = env.path(QStringLiteral("copy.sqlite"));
    QVERIFY(QFile::copy(file, copy));
    {
        EventDatabase db(copy);
        db.exec(QStringLiteral("DELETE FROM vysllist WHERE start_cislo = 2"));
        db.commitWork();
    }
    QVERIFY(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0);
    QTRY_COMPARE(watcher.version(), 2);
    QVERIFY(rowOf(QJsonDocument::fromJson(watcher.json()).object(), 2).isEmpty());
    QVERIFY(!rowOf(QJsonDocument::fromJson(watcher.json()).object(), 1).isEmpty());
}

void TestLivePage::saysOnceWhenFileCannotBeRead() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Kolmary.sqlite"));
    LiveResults::Watcher watcher(file, 20);
    QSignalSpy failed(&watcher, &LiveResults::Watcher::failed);
    QSignalSpy changed(&watcher, &LiveResults::Watcher::changed);
    watcher.start();
    QTest::qWait(200);
    // No file: said once, and none is made.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFile::exists(file));
    {
        EventDatabase db(file);
        db.connect();
    }
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(failed.count(), 1);
    QVERIFY(QJsonDocument::fromJson(watcher.json())
                .object()
                .value(QStringLiteral("vysledky"))
                .toArray()
                .isEmpty());
}

void TestLivePage::eventAfterFinishOfAnotherProcess() {
    TestEnv env;
    fill(*env.dm);
    env.dm->Shutdown();
    Serve serve(env.dir.path());
    QVERIFY2(serve.port > 0,
             qPrintable(serve.output + QString::fromUtf8(serve.process.readAllStandardError())));

    EventReader events(serve.port);
    QTRY_VERIFY_WITH_TIMEOUT(events.has(1), 5000);
    const CliRun finish = runCliOnDb(
        env.dir.path(), {QStringLiteral("finish"), QStringLiteral("4"), QStringLiteral("0:50:00")});
    QCOMPARE(finish.exitCode, 0);
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    while (!events.has(2) && sinceCommit.elapsed() < 1000) {
    }
    QVERIFY2(events.has(2), qPrintable(QString::fromUtf8(events.received)));
    QCOMPARE(rowOf(resultsJson(serve.port), 4)[QStringLiteral("priezvisko")].toString(),
             QStringLiteral("Kováč"));

    serve.process.terminate();
    QVERIFY(serve.process.waitForFinished(5000));
    QCOMPARE(serve.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.process.exitCode(), 0);
}

void TestLivePage::refusedRequests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray end = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QTest::newRow("settings file above") << "GET /../kolmary.ini" + end << 404;
    QTest::newRow("settings file") << "GET /kolmary.ini" + end << 404;
    QTest::newRow("encoded dots") << "GET /%2e%2e/kolmary.ini" + end << 404;
    QTest::newRow("database") << "GET /Kolmary.sqlite" + end << 404;
    QTest::newRow("below a route") << "GET /results.json/../kolmary.ini" + end << 404;
    QTest::newRow("absolute path") << "GET //etc/passwd" + end << 404;
    QTest::newRow("other page") << "GET /index.html" + end << 404;
    QTest::newRow("query stays on its route") << "GET /?file=kolmary.ini" + end << 200;
    QTest::newRow("post") << "POST /results.json" + end << 405;
    QTest::newRow("delete") << "DELETE /" + end << 405;
    QTest::newRow("no request line") << QByteArray("hello\r\n\r\n") << 400;
}

void TestLivePage::refusedRequests() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    TestEnv env(QStringLiteral("[Nastavenia]\nSenderAddress=tajne@example.com\n"));
    fill(*env.dm);
    ResultsWebServer server;
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), 0).isEmpty());
    const Reply r = ::request(server.port(), request);
    QCOMPARE(r.status, status);
    QVERIFY(!r.body.contains("tajne@example.com"));
    QVERIFY(!r.body.contains("SQLite format"));
}

void TestLivePage::dropsOversizedAndSilentClients() {
    ResultsWebServer::Limits limits;
    limits.idleMs = 300;
    limits.headerMs = 300;
    limits.heartbeatMs = 100;
    ResultsWebServer server(limits);
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), 0).isEmpty());
    server.publish(1, "{}");

    // A header over 8 KB: dropped without an answer, whether it ends or not.
    Reply r = request(server.port(), "GET / HTTP/1.1\r\nX-Long: " + QByteArray(9000, 'a') + "\r\n\r\n");
    QVERIFY(r.closedWithoutReply);
    r = request(server.port(), "GET /" + QByteArray(9000, 'a'));
    QVERIFY(r.closedWithoutReply);
    // Just under the limit is still answered.
    r = request(server.port(),
                "GET / HTTP/1.1\r\nX-Long: " + QByteArray(8000, 'a') + "\r\nConnection: close\r\n\r\n");
    QCOMPARE(r.status, 200);

    // Silent clients, and one that stops in the middle of its request line, are dropped.
    QTcpSocket silent;
    QTcpSocket halfway;
    silent.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    halfway.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    QVERIFY(silent.waitForConnected(5000));
    QVERIFY(halfway.waitForConnected(5000));
    halfway.write("GET / HT");
    // A reader of the event stream sends nothing either, but it stays, kept alive by comments.
    EventReader events(server.port());
    QTRY_VERIFY(events.has(1));
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(halfway.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(events.socket.state(), QAbstractSocket::ConnectedState);
    QTRY_VERIFY(events.has(1) && events.received.contains("\n: \n\n"));
}

// A request head must come whole within its deadline, however slowly its bytes trickle in; a
// request that comes whole in time is answered, and the connection is kept for the next one.
void TestLivePage::trickledHeaderMeetsItsDeadline() {
    ResultsWebServer::Limits limits;
    limits.headerMs = 600;
    limits.idleMs = 5000;
    ResultsWebServer server(limits);
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), 0).isEmpty());
    QTcpSocket trickle;
    trickle.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    QVERIFY(trickle.waitForConnected(5000));
    QElapsedTimer timer;
    timer.start();
    const QByteArray head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + QByteArray(200, 'a');
    qsizetype sent = 0;
    // A byte every 50 ms: it never falls silent, but its head is not whole after 600 ms.
    while (trickle.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000 &&
           sent < head.size()) {
        trickle.write(head.mid(sent++, 1));
        trickle.waitForBytesWritten(100);
        trickle.waitForReadyRead(50);
    }
    QCOMPARE(trickle.state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(trickle.readAll().isEmpty());
    // A reader whose request comes whole is answered.
    QCOMPARE(get(server.port(), "/").status, 200);
}

// Requests on one kept-alive connection: each answered in order, one by one or several sent at once,
// and the connection counted once; "Connection: close" is answered and then the connection closes.
void TestLivePage::keptAliveConnectionsAnsweredAndCounted() {
    ResultsWebServer server;
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), 0).isEmpty());
    server.publish(3, "{\"verzia\":3}");
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    QVERIFY(socket.waitForConnected(5000));
    QByteArray received;
    const auto answers = [&](int count) {
        QElapsedTimer timer;
        timer.start();
        while (received.count("HTTP/1.1 200 OK") < count && timer.elapsed() < 10000)
            if (socket.waitForReadyRead(100))
                received += socket.readAll();
        return received.count("HTTP/1.1 200 OK");
    };
    const QByteArray request = "GET /results.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 1; i <= 3; ++i) {
        socket.write(request);
        QCOMPARE(answers(i), i);
        QCOMPARE(server.connections(), 1);
    }
    // Three at once, one of them with bare line ends.
    socket.write(request + "GET / HTTP/1.1\nHost: x\n\n" + request);
    QCOMPARE(answers(6), 6);
    QCOMPARE(received.count("Connection: keep-alive"), 6);
    QCOMPARE(received.count("{\"verzia\":3}"), 5);
    QCOMPARE(server.connections(), 1);
    socket.write("GET /results.json HTTP/1.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(answers(7), 7);
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000));
    QTRY_COMPARE(server.connections(), 0);
}

// Event streams have their own share: a new one makes the oldest go, so that they never keep out a
// request. When the server is full, the connection idle for longest makes room for a new reader.
void TestLivePage::connectionLimit() {
    ResultsWebServer::Limits limits;
    limits.maxConnections = 3;
    limits.maxStreams = 2;
    ResultsWebServer server(limits);
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), 0).isEmpty());
    std::vector<std::unique_ptr<EventReader>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<EventReader>(server.port()));
        QTRY_COMPARE(server.streams(), std::min(i + 1, 2));
    }
    // The first stream made room for the third; the other two follow.
    QTRY_COMPARE_WITH_TIMEOUT(held.front()->socket.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(server.connections(), 2);
    server.publish(7, "{}");
    QTRY_VERIFY(held.at(1)->has(7));
    QTRY_VERIFY(held.at(2)->has(7));

    // A kept-alive connection, idle after its answer; then a new reader finds the server full.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    QVERIFY(idle.waitForConnected(5000));
    idle.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QTRY_VERIFY(idle.bytesAvailable() > 0 || (idle.waitForReadyRead(50) && idle.bytesAvailable() > 0));
    QCOMPARE(server.connections(), 3);
    QCOMPARE(get(server.port(), "/").status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(held.at(1)->socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(held.at(2)->socket.state(), QAbstractSocket::ConnectedState);
    server.publish(8, "{}");
    QTRY_VERIFY(held.at(2)->has(8));
}

// One device cannot take every connection: of one address the server holds at most its share, and a
// reader from another address is served.
void TestLivePage::oneAddressCannotTakeAll() {
    ResultsWebServer::Limits limits;
    limits.maxConnections = 20;
    limits.maxPerAddress = 4;
    ResultsWebServer server(limits);
    QVERIFY(server.start(QStringLiteral("127.0.0.1"), 0).isEmpty());
    server.publish(5, "{}");
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 30; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(QStringLiteral("127.0.0.2")));
        s->connectToHost(QHostAddress::LocalHost, quint16(server.port()));
        QVERIFY(s->waitForConnected(5000));
        // Half of them begin a request that never ends, half of them hold an event stream.
        s->write(i % 2 ? QByteArray("GET /events HTTP/1.1\r\n\r\n") : QByteArray("GET / HT"));
        s->waitForBytesWritten(1000);
        flood.push_back(std::move(s));
    }
    const auto held = [&] {
        return std::count_if(flood.begin(), flood.end(), [](const auto& s) {
            s->waitForReadyRead(1);
            return s->state() == QAbstractSocket::ConnectedState;
        });
    };
    QTRY_COMPARE(held(), 4);
    QCOMPARE(server.connections(), 4);
    // Another phone gets the page and the stream.
    QTcpSocket other;
    other.bind(QHostAddress(QStringLiteral("127.0.0.3")));
    other.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    QVERIFY(other.waitForConnected(5000));
    other.write("GET /events HTTP/1.1\r\n\r\n");
    QByteArray events;
    QTRY_VERIFY((other.waitForReadyRead(20), events += other.readAll(), events.contains("data: 5\n\n")));
    QCOMPARE(get(server.port(), "/results.json").status, 200);
}

void TestLivePage::settings_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("address");
    QTest::newRow("no section") << QString() << 0 << QString();
    QTest::newRow("port and address") << "[web]\nport=8080\naddress=192.168.1.5\n" << 8080 << "192.168.1.5";
    QTest::newRow("empty port") << "[Web]\nPort=\n" << 0 << QString();
    QTest::newRow("port zero") << "[Web]\nPort=0\n" << 0 << QString();
    QTest::newRow("not a number") << "[Web]\nPort=abc\n" << 0 << QString();
    QTest::newRow("beyond ports") << "[Web]\nPort=70000\n" << 0 << QString();
}

void TestLivePage::settings() {
    QFETCH(QString, ini);
    QFETCH(int, port);
    QFETCH(QString, address);
    TestEnv env(ini);
    const LiveResults::WebSettings s = LiveResults::WebSettings::Read(env.dm->Settings);
    QCOMPARE(s.port, port);
    QCOMPARE(s.address, address);
}

void TestLivePage::raceSettingsWindowGroup() {
    const int port = freePort();
    TestEnv env(QStringLiteral("[Web]\nPort=%1\n").arg(port));
    fill(*env.dm);
    WebResultsBox box(*env.dm, [] { return std::make_unique<ResultsWebServer>(); });
    auto* check = box.findChild<QCheckBox*>(QStringLiteral("cbWeb"));
    auto* address = box.findChild<QLabel*>(QStringLiteral("lWebAdresa"));
    QVERIFY(check && address);
    // On with the program when the settings name a port; the label names the page.
    QVERIFY(check->isChecked());
    QCOMPARE(box.port(), port);
    QVERIFY2(address->text().contains(QStringLiteral(":%1/").arg(port)), qPrintable(address->text()));
    QCOMPARE(get(port, "/").status, 200);
    QTRY_VERIFY(rowOf(resultsJson(port), 1).value(QStringLiteral("priezvisko")).toString() ==
                QStringLiteral("Novák"));
    check->setChecked(false);
    QCOMPARE(box.port(), 0);
    QVERIFY(get(port, "/").closedWithoutReply);
    // A port that is taken: the reason in the label and the box stays off.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, quint16(port)));
    check->setChecked(true);
    QVERIFY(!check->isChecked());
    QVERIFY2(address->text().startsWith(QStringLiteral("Výsledky na webe nie je možné zverejniť na porte")),
             qPrintable(address->text()));
}

void TestLivePage::browserShowsNewFinishAsText() {
    TestEnv env;
    fill(*env.dm);
    env.dm->Shutdown();
    Serve serve(env.dir.path());
    QVERIFY(serve.port > 0);
    const QString script =
        qEnvironmentVariable("KOLMARY_TEST_DATA") + QStringLiteral("/../web/browser_page.py");
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {script, QStringLiteral("http://127.0.0.1:%1/").arg(serve.port), QStringLiteral("Novák"),
                   QStringLiteral("Kováč"), QStringLiteral("--"), cliPath(), QStringLiteral("--db"),
                   env.path(QStringLiteral("Kolmary.sqlite")), QStringLiteral("finish"), QStringLiteral("4"),
                   QStringLiteral("0:50:00")});
    QVERIFY(browser.waitForFinished(120000));
    const QString output = QString::fromUtf8(browser.readAll());
    if (browser.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("Prehliadač Chromium sa nedá spustiť, test stránky v prehliadači "
                                        "sa vynecháva: ") +
                         output.trimmed()));
    QVERIFY2(browser.exitCode() == 0, qPrintable(output));
    // The new row, and the name that looks like markup shown as the text it is.
    QVERIFY2(output.contains(QStringLiteral("Kováč Meno")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("<script>alert(1)</script> Meno")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("A&B <b>klub</b>")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("0:35:12,4")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("DSQ")), qPrintable(output));
}

QTEST_MAIN(TestLivePage)
#include "tst_livepage.moc"
