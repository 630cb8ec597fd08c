// The download of web registrations from a real HTTP server on 127.0.0.1, started by the test: the
// request the server sees, replies with an error status, an empty reply, a reply cut short, a server
// that is not there, and the forms of the setting RegistrationHost.

#include "exchange/RegistrationsImport.h"
#include "platform/net/HttpDownloader.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

class TestRegistrationsDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void downloadsIntoTheDataFolder();
    void typedDayCannotChangeTheRequest();
    void failuresLeaveTheFileAlone_data();
    void failuresLeaveTheFileAlone();
    void emptyReplyWritesNothing();
    void replyLargerThanAllowed();
    void slowReplyStopsAtTheDeadline();
    void cancelStopsTheDownload();
    void hostSetting_data();
    void hostSetting();
};

namespace {

QByteArray reply(const QByteArray& status, const QByteArray& body) {
    return LoopbackHttp::reply(status, body);
}

const QByteArray Registrations = RegistrationLine({QStringLiteral("Horák"), QStringLiteral("peter"),
                                                   QStringLiteral("M"), QStringLiteral("1985-06-15")}) +
                                 "\r\n";

TestEnv envFor(const QString& host) {
    return TestEnv(QStringLiteral("[Nastavenia]\nRegistrationHost=%1\n").arg(host));
}

} // namespace

void TestRegistrationsDownload::downloadsIntoTheDataFolder() {
    LoopbackHttp server(reply("200 OK", Registrations));
    TestEnv env = envFor(server.host());
    // A file from an earlier download, never imported, goes to the archive and is not lost.
    env.writeFile(QStringLiteral("prihlasky.txt"), "stara prihlaska\r\n");
    HttpDownloader web;
    QVERIFY(RegistrationsImport::Download(*env.dm, web, QStringLiteral("2024-05-31")));
    QCOMPARE(fileBytes(env.path(QStringLiteral("prihlasky.txt"))), Registrations);
    QCOMPARE(fileBytes(env.path(QStringLiteral("prihlasky_20240601_100000.txt"))),
             QByteArray("stara prihlaska\r\n"));

    QCOMPARE(server.requests.size(), 1);
    const QList<QByteArray> lines = server.requests.first().split('\n');
    QCOMPARE(lines.first().trimmed(),
             QByteArray("GET /prihlasky-admin/?download=sdf&datum=2024-05-31 HTTP/1.1"));
    QVERIFY2(server.requests.first().contains("\r\nUser-Agent: Prihlasky\r\n"),
             server.requests.first().constData());

    // The same registrations again make no second archive.
    QVERIFY(RegistrationsImport::Download(*env.dm, web, QStringLiteral("2024-05-31")));
    QCOMPARE(QDir(env.dir.path()).entryList({QStringLiteral("prihlasky*")}).size(), 2);
}

void TestRegistrationsDownload::typedDayCannotChangeTheRequest() {
    LoopbackHttp server(reply("200 OK", Registrations));
    TestEnv env = envFor(server.host());
    HttpDownloader web;
    const QString typed = QStringLiteral("2024-05-31&download=vsetko#x %41+/?ľ\r\nX-Injected: 1");
    QVERIFY(RegistrationsImport::Download(*env.dm, web, typed));
    QCOMPARE(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    QVERIFY(!request.contains("\nX-Injected"));
    const QByteArray target = request.split(' ').at(1);
    const QUrl url(QString::fromLatin1(target), QUrl::StrictMode);
    QCOMPARE(url.path(), QStringLiteral("/prihlasky-admin/"));
    QVERIFY(!url.hasFragment());
    // As a server decodes a query: pairs at '&', key and value at '=', '+' as a blank, then %XX.
    QStringList pairs = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    QCOMPARE(pairs.size(), 2);
    QCOMPARE(pairs.at(0), QStringLiteral("download=sdf"));
    QVERIFY(pairs.at(1).startsWith(QStringLiteral("datum=")));
    QString value = pairs.at(1).mid(6);
    value.replace(QLatin1Char('+'), QLatin1Char(' '));
    QCOMPARE(QUrl::fromPercentEncoding(value.toLatin1()), typed);
}

void TestRegistrationsDownload::failuresLeaveTheFileAlone_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("500")
        << reply("500 Internal Server Error", "<html>Chyba servera</html>")
        << QStringLiteral("odpovedal chybou 500 Internal Server Error; súbor s prihláškami sa nezmenil.");
    QTest::newRow("404") << reply("404 Not Found", "nic") << QStringLiteral("odpovedal chybou 404 Not Found");
    QTest::newRow("cut short") << QByteArray(
                                      "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n") +
                                      Registrations
                               << QStringLiteral("Connection to server failed!");
    QTest::newRow("no server") << QByteArray()
                               << QStringLiteral("Connection to server failed!\r\nPodrobnosti: ");
}

void TestRegistrationsDownload::failuresLeaveTheFileAlone() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    LoopbackHttp server(answer);
    QString host = server.host();
    if (answer.isEmpty()) {
        // A port nobody listens on: the server is closed before the request.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        host = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    }
    TestEnv env = envFor(host);
    env.writeFile(QStringLiteral("prihlasky.txt"), "neimportovane\r\n");
    HttpDownloader web;
    try {
        RegistrationsImport::Download(*env.dm, web, QStringLiteral("2024-05-31"));
        QFAIL("no error");
    } catch (const KolmaryError& error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    QCOMPARE(fileBytes(env.path(QStringLiteral("prihlasky.txt"))), QByteArray("neimportovane\r\n"));
    QCOMPARE(QDir(env.dir.path()).entryList({QStringLiteral("prihlasky*")}).size(), 1);
}

void TestRegistrationsDownload::emptyReplyWritesNothing() {
    LoopbackHttp server(reply("200 OK", QByteArray()));
    TestEnv env = envFor(server.host());
    HttpDownloader web;
    QVERIFY(!RegistrationsImport::Download(*env.dm, web, QStringLiteral("2024-05-31")));
    QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("prihlasky.txt"))));
    QCOMPARE(server.requests.size(), 1);
}

void TestRegistrationsDownload::replyLargerThanAllowed() {
    LoopbackHttp server(reply("200 OK", QByteArray(200000, 'x')));
    HttpDownloader web;
    try {
        web.get(QUrl(server.host() + QStringLiteral("/prihlasky-admin/")), "Prihlasky", 1000);
        QFAIL("no error");
    } catch (const KolmaryError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("je väčšia ako")), qPrintable(error.message()));
    }
}

void TestRegistrationsDownload::slowReplyStopsAtTheDeadline() {
    // A byte every 100 ms never leaves the transfer silent for its timeout of silence: the deadline of
    // the whole download ends it, with a Slovak sentence, and the file stays as it was.
    TricklingHttp server;
    TestEnv env = envFor(server.host());
    env.writeFile(QStringLiteral("prihlasky.txt"), "neimportovane\r\n");
    HttpDownloader web;
    web.setDeadline(1500);
    QElapsedTimer clock;
    clock.start();
    try {
        RegistrationsImport::Download(*env.dm, web, QStringLiteral("2024-05-31"));
        QFAIL("no error");
    } catch (const KolmaryError& error) {
        QCOMPARE(error.message(), QStringLiteral("Server %1 neposlal prihlášky včas (do 2 s); sťahovanie sa "
                                                 "zastavilo, súbor s prihláškami sa nezmenil.")
                                      .arg(server.host()));
    }
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.requests, 1);
    QCOMPARE(fileBytes(env.path(QStringLiteral("prihlasky.txt"))), QByteArray("neimportovane\r\n"));
}

void TestRegistrationsDownload::cancelStopsTheDownload() {
    TricklingHttp server;
    TestEnv env = envFor(server.host());
    HttpDownloader web;
    // Cancelled while it waits, as the progress box's button does; the deadline is far.
    QTimer::singleShot(400, &web, [&web] { web.cancel(); });
    try {
        RegistrationsImport::Download(*env.dm, web, QStringLiteral("2024-05-31"));
        QFAIL("no error");
    } catch (const KolmaryError& error) {
        QCOMPARE(error.message(), QStringLiteral("Sťahovanie prihlášok zo servera %1 bolo zrušené; súbor s "
                                                 "prihláškami sa nezmenil.")
                                      .arg(server.host()));
    }
    QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("prihlasky.txt"))));
    // Nothing runs: a cancel is nothing, and the next download goes on as usual.
    web.cancel();
    LoopbackHttp good(reply("200 OK", Registrations));
    TestEnv other = envFor(good.host());
    QVERIFY(RegistrationsImport::Download(*other.dm, web, QStringLiteral("2024-05-31")));
}

void TestRegistrationsDownload::hostSetting_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("url"); // empty: refused
    const QString query = QStringLiteral("prihlasky-admin/?download=sdf&datum=2024-05-31");
    QTest::newRow("bare host: HTTPS on 443") << QStringLiteral("prihlasky.example.com")
                                             << QStringLiteral("https://prihlasky.example.com/") + query;
    QTest::newRow("scheme and port") << QStringLiteral("http://127.0.0.1:8080")
                                     << QStringLiteral("http://127.0.0.1:8080/") + query;
    QTest::newRow("host and port") << QStringLiteral(" prihlasky.example.com:8443 ")
                                   << QStringLiteral("https://prihlasky.example.com:8443/") + query;
    QTest::newRow("HTTPS with a slash") << QStringLiteral("HTTPS://Prihlasky.Example.com/")
                                        << QStringLiteral("https://prihlasky.example.com/") + query;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("another scheme") << QStringLiteral("ftp://example.com") << QString();
    QTest::newRow("with a user") << QStringLiteral("https://klub:heslo@example.com") << QString();
    QTest::newRow("with a path") << QStringLiteral("example.com/ine") << QString();
    QTest::newRow("with a query") << QStringLiteral("example.com?a=b") << QString();
    QTest::newRow("no host") << QStringLiteral("http://:8080") << QString();
}

void TestRegistrationsDownload::hostSetting() {
    QFETCH(QString, setting);
    QFETCH(QString, url);
    try {
        const QUrl made = RegistrationsImport::DownloadUrl(setting, QStringLiteral("2024-05-31"));
        QCOMPARE(made.toString(QUrl::FullyEncoded), url);
    } catch (const KolmaryError& error) {
        QVERIFY2(url.isEmpty(), qPrintable(error.message()));
        QVERIFY(error.message().contains(QStringLiteral("RegistrationHost")));
    }
}

QTEST_GUILESS_MAIN(TestRegistrationsDownload)
#include "tst_registrationsdownload.moc"
