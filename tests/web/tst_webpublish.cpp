// The results on the club's web server: the settings of [Web], the names and the static page, and the
// uploads to real servers on 127.0.0.1 — a WebDAV file server (PUT and MOVE) and OpenSSH's sshd for
// SFTP: the files arrive whole under their names, only what changed goes up again, refused log-ins,
// stopped servers and a changed host key, the password kept out of every file; kolmary-cli publish, the
// group of the race settings window and the uploaded page in a real browser.

#include "app/ui/PublishBox.h"
#include "desk/Placings.h"
#include "desk/WebPublish.h"
#include "desk/reports/PublishedReport.h"
#include "tests/support/PublishServers.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString Race = QStringLiteral("10KM");
const QString Hostile = QStringLiteral("<img src=x onerror=alert(1)>");

void competitor(TDM& dm, int stc, const QString& surname, const QString& sex) {
    insertRow(dm.DB, QStringLiteral("startlist"),
              {{QStringLiteral("rok"), SqlValue::integer(2024)},
               {QStringLiteral("kolmary"), SqlValue::text(Race)},
               {QStringLiteral("kategoria"),
                SqlValue::text(sex == QLatin1String("M") ? QStringLiteral("M19") : QStringLiteral("F19"))},
               {QStringLiteral("start_cislo"), SqlValue::integer(stc)},
               {QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Meno"))},
               {QStringLiteral("pohlavie"), SqlValue::text(sex)},
               {QStringLiteral("klub"), SqlValue::text(QStringLiteral("ŠK Brezno"))}});
    dm.CommitWork();
}

double minutes(int m) {
    return m * 60 / 86400.0;
}

// One race, two finishers (one of them with a name that looks like markup), one still on the course.
void fill(TDM& dm) {
    addRace(dm, Race, QStringLiteral("Desiatka"), 1);
    addCategory(dm, Race, QStringLiteral("M19"), QStringLiteral("M"), 19, 99, QStringLiteral("Muži"));
    addCategory(dm, Race, QStringLiteral("F19"), QStringLiteral("F"), 19, 99, QStringLiteral("Ženy"));
    competitor(dm, 1, QStringLiteral("Novák"), QStringLiteral("M"));
    competitor(dm, 2, Hostile, QStringLiteral("F"));
    competitor(dm, 3, QStringLiteral("Kováč"), QStringLiteral("M"));
    TStartVyslInfo info;
    QVERIFY(dm.FinishEntry(1, false, minutes(35), info));
    QVERIFY(dm.FinishEntry(2, false, minutes(40), info));
    dm.CommitWork();
}

// Sets an environment variable for the test's run and restores it afterwards.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_was(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentVariable() {
        if (m_was)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_was;
    QByteArray m_old;
};

// A home folder of the test's own: ~/.ssh/known_hosts and ~/.netrc are read from it; no SSH agent.
class Home {
public:
    Home()
        : m_home("HOME", m_dir.path().toLocal8Bit())
        , m_agent("SSH_AUTH_SOCK", QByteArray()) {
        QDir(m_dir.path()).mkpath(QStringLiteral(".ssh"));
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(QDir(m_dir.path()).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    EnvironmentVariable m_home;
    EnvironmentVariable m_agent;
};

// The settings file of the text (read at once, as the program reads it).
IniFile iniOf(const QString& text) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("kolmary.ini")));
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
    f.close();
    return IniFile(f.fileName());
}

WebPublish::Settings settingsOf(const QString& ini, const QString& dataDir = QDir::tempPath()) {
    return WebPublish::Settings::Read(iniOf(ini), dataDir);
}

// A publisher over the test's data folder, as the program runs it.
struct Publishing {
    Publishing(TestEnv& env, const QString& ini)
        : settings(WebPublish::Settings::Read(iniOf(ini), env.dir.path()))
        , uploader(MakeCurlUploader())
        , publisher(env.dir.path(), settings, *uploader, StaticResultsPage(),
                    [&env](const QString& race, const QString& file) {
                        PublishedReport::WriteRacePdf(*env.dm, race, file);
                    }) {}
    WebPublish::Round run(const QString& password = {}) {
        return publisher.run(password, QDateTime::currentDateTime());
    }
    WebPublish::Settings settings;
    std::unique_ptr<WebUploader> uploader;
    WebPublish::Publisher publisher;
};

// Every file under the folders (data folder, server folder) that holds the text.
QStringList filesHolding(const QStringList& folders, const QByteArray& text) {
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                found << f.fileName();
        }
    }
    return found;
}

QJsonObject json(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

class TestWebPublish : public QObject {
    Q_OBJECT
private slots:
    void settings_data();
    void settings();
    void interval_data();
    void interval();
    void pdfName_data();
    void pdfName();
    void staticPage();
    void httpUploadsOnlyChanges();
    void httpRefusedLogInThenPassword();
    void httpNetrcAndDiskFull();
    void httpStoppedServerRetried();
    void sftpUploadsWholeFiles();
    void sftpRefusedLogInAndStoppedServer();
    void sftpHostKeyChangedStops();
    void cliPublishOnce();
    void publishBoxShowsUploadAndFailure();
    void browserShowsUploadedPage();
};

void TestWebPublish::settings_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("folder"); // empty: refused
    QTest::addColumn<QString>("reason"); // a part of the refusal
    QTest::newRow("sftp") << "sftp://klub@server.sk/var/www/vysledky"
                          << "sftp://klub@server.sk/var/www/vysledky/"
                          << "";
    QTest::newRow("sftp home") << "sftp://klub@server.sk/~/web/"
                               << "sftp://klub@server.sk/~/web/"
                               << "";
    QTest::newRow("ftps") << "FTPS://server.sk/vysledky/"
                          << "ftps://server.sk/vysledky/"
                          << "";
    QTest::newRow("https") << "https://dav.server.sk:8443/v/"
                           << "https://dav.server.sk:8443/v/"
                           << "";
    QTest::newRow("http club network") << "http://192.168.1.10/v/"
                                       << "http://192.168.1.10/v/"
                                       << "";
    QTest::newRow("http this PC") << "http://127.0.0.1:8080/v/"
                                  << "http://127.0.0.1:8080/v/"
                                  << "";
    QTest::newRow("http local name") << "http://nas.local/v/"
                                     << "http://nas.local/v/"
                                     << "";
    QTest::newRow("http internet") << "http://server.sk/v/"
                                   << ""
                                   << "len pre server v sieti klubu";
    QTest::newRow("http public address") << "http://8.8.8.8/v/"
                                         << ""
                                         << "len pre server v sieti klubu";
    QTest::newRow("password") << "sftp://klub:tajne@server.sk/v/"
                              << ""
                              << "obsahuje heslo";
    QTest::newRow("sftp without user") << "sftp://server.sk/v/"
                                       << ""
                                       << "potrebuje meno používateľa";
    QTest::newRow("plain ftp") << "ftp://server.sk/v/"
                               << ""
                               << "nie je adresa priečinka";
    QTest::newRow("no host") << "vysledky"
                             << ""
                             << "nie je adresa priečinka";
    QTest::newRow("parent folder") << "sftp://klub@server.sk/v/../../etc/"
                                   << ""
                                   << "\"..\"";
    QTest::newRow("quote in path") << "sftp://klub@server.sk/v%22x/"
                                   << ""
                                   << "nedovolený znak";
    QTest::newRow("query") << "https://server.sk/v/?a=1"
                           << ""
                           << "nie je adresa priečinka";
}

void TestWebPublish::settings() {
    QFETCH(QString, url);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    const WebPublish::Settings s = settingsOf(QStringLiteral("[Web]\nUploadUrl=") + url + QLatin1Char('\n'));
    QCOMPARE(s.url.toString(), folder);
    QCOMPARE(s.enabled(), !folder.isEmpty());
    if (folder.isEmpty()) {
        QVERIFY2(s.error.contains(reason), qPrintable(s.error));
        // A refused address with a password never shows the password.
        QVERIFY(!s.error.contains(QLatin1String("tajne")));
    } else {
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        // Visitors open what the server takes by PUT; an SFTP or FTP folder tells no web address.
        QCOMPARE(s.visitorUrl.isEmpty(), !folder.startsWith(QLatin1String("http")));
    }
}

void TestWebPublish::interval_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("seconds");
    QTest::newRow("none") << "" << 30;
    QTest::newRow("60") << "UploadInterval=60\n" << 60;
    QTest::newRow("too short") << "UploadInterval=3\n" << 10;
    QTest::newRow("not a number") << "UploadInterval=x\n" << 30;
}

void TestWebPublish::interval() {
    QFETCH(QString, ini);
    QFETCH(int, seconds);
    QCOMPARE(settingsOf(QStringLiteral("[Web]\nUploadUrl=https://s.sk/v/\n") + ini).intervalSeconds, seconds);
}

void TestWebPublish::pdfName_data() {
    QTest::addColumn<QString>("race");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "30KM"
                           << "vysledky_30KM.pdf";
    QTest::newRow("accents") << "ŽENY"
                             << "vysledky_ZENY.pdf";
    QTest::newRow("blank") << "10 KM"
                           << "vysledky_10_KM.pdf";
    QTest::newRow("path") << "../x"
                          << "vysledky____x.pdf";
    QTest::newRow("slash") << "a/b"
                           << "vysledky_a_b.pdf";
}

void TestWebPublish::pdfName() {
    QFETCH(QString, race);
    QFETCH(QString, name);
    QCOMPARE(WebPublish::PdfName(race), name);
}

void TestWebPublish::staticPage() {
    const QByteArray page = StaticResultsPage();
    // The live page's look and drawing, reading results.json every 30 s, and no event stream opened.
    QVERIFY(page.contains("<style>"));
    QVERIFY(page.contains("textContent"));
    QVERIFY(page.contains("fetch(\"results.json\""));
    QVERIFY(page.contains("\nsetInterval(load, 30000);\n"));
    QVERIFY(!page.contains("\nfollow();\n"));
    QVERIFY(page.contains("\"Zverejnené \" + data.zmena"));
    QVERIFY(!page.contains("Naživo ·"));
    // results.json carries the moment of the change right after its version.
    const QByteArray results =
        WebPublish::ResultsJson("{\"preteky\":[]}", 7, QDateTime(QDate(2024, 6, 1), QTime(10, 5, 3)));
    QCOMPARE(results, QByteArray("{\"verzia\":7,\"zmena\":\"1.6.2024 10:05:03\",\"preteky\":[]}"));
}

void TestWebPublish::httpUploadsOnlyChanges() {
    WebDavServer server;
    const QString ini = QStringLiteral("[Web]\nUploadUrl=%1\n").arg(server.url());
    TestEnv env(ini);
    fill(*env.dm);
    Publishing publishing(env, ini);

    WebPublish::Round round = publishing.run();
    QVERIFY2(!round.failed, qPrintable(round.message));
    QCOMPARE(round.uploaded, (QStringList{QStringLiteral("results.json"), QStringLiteral("index.html")}));
    QCOMPARE(server.file(QStringLiteral("index.html")), StaticResultsPage());
    const QJsonObject first = json(server.file(QStringLiteral("results.json")));
    QCOMPARE(first.value(QStringLiteral("verzia")).toInt(), 1);
    QVERIFY(server.file(QStringLiteral("results.json")).contains(Hostile.toUtf8()));
    // Each file was put whole under a temporary name and then moved onto its name.
    QVERIFY2(server.violations().isEmpty(), server.violations().constData());
    const QList<QByteArray> requests = server.requests().trimmed().split('\n');
    QCOMPARE(requests.size(), 4);
    for (int i = 0; i < requests.size(); i += 2) {
        const QJsonObject put = json(requests[i]);
        const QJsonObject move = json(requests[i + 1]);
        QCOMPARE(put.value(QStringLiteral("method")).toString(), QStringLiteral("PUT"));
        QCOMPARE(move.value(QStringLiteral("method")).toString(), QStringLiteral("MOVE"));
        QCOMPARE(move.value(QStringLiteral("path")), put.value(QStringLiteral("path")));
        QVERIFY(put.value(QStringLiteral("path")).toString().startsWith(QLatin1String("/vysledky/.")));
    }
    QCOMPARE(json(requests[1]).value(QStringLiteral("destination")).toString(),
             QStringLiteral("/vysledky/results.json"));
    QCOMPARE(QDir(server.folder() + QStringLiteral("/vysledky")).entryList(QDir::Files | QDir::Hidden).size(),
             2);

    // Nothing changed: nothing is sent.
    round = publishing.run();
    QVERIFY(!round.failed);
    QVERIFY(round.uploaded.isEmpty());
    QCOMPARE(server.requests().trimmed().split('\n').size(), 4);

    // A new finisher: only the results go up, with the next version.
    TStartVyslInfo info;
    QVERIFY(env.dm->FinishEntry(3, false, minutes(38), info));
    env.dm->CommitWork();
    round = publishing.run();
    QCOMPARE(round.uploaded, QStringList{QStringLiteral("results.json")});
    QCOMPARE(json(server.file(QStringLiteral("results.json"))).value(QStringLiteral("verzia")).toInt(), 2);
    QVERIFY(server.file(QStringLiteral("results.json")).contains("Kováč"));

    // The placings recomputed: the race's PDF, once.
    Placings::Recompute(*env.dm);
    round = publishing.run();
    QCOMPARE(round.uploaded, QStringList{QStringLiteral("vysledky_10KM.pdf")});
    QVERIFY(server.file(QStringLiteral("vysledky_10KM.pdf")).startsWith("%PDF-"));
    QVERIFY(publishing.run().uploaded.isEmpty());

    // Another run of the program remembers what went up.
    Publishing again(env, ini);
    QVERIFY(again.publisher.lastUpload().isValid());
    round = again.run();
    QVERIFY(!round.failed);
    QVERIFY(round.uploaded.isEmpty());
    QVERIFY2(server.violations().isEmpty(), server.violations().constData());
}

void TestWebPublish::httpRefusedLogInThenPassword() {
    const QByteArray secret = "Tajne-Heslo-4711";
    TestEnv env;
    fill(*env.dm);
    Home home;
    WebDavServer server({QStringLiteral("--login"), QStringLiteral("klub:") + QString::fromLatin1(secret)});
    const QString ini = QStringLiteral("[Web]\nUploadUrl=%1\n").arg(server.url(QStringLiteral("klub")));
    Publishing publishing(env, ini);

    WebPublish::Round round = publishing.run();
    QVERIFY(round.failed);
    QCOMPARE(round.failure.kind, UploadResult::Kind::LoginDenied);
    QVERIFY2(round.message.contains(QStringLiteral("odmietol prihlásenie používateľa klub")),
             qPrintable(round.message));
    QVERIFY(round.newMessage);
    // The same failure at the next interval is not said again.
    round = publishing.run(QStringLiteral("zle"));
    QVERIFY(round.failed);
    QVERIFY(!round.newMessage);
    round = publishing.run(QString::fromLatin1(secret));
    QVERIFY2(!round.failed, qPrintable(round.message));
    QVERIFY(round.recovered);
    QCOMPARE(round.uploaded.size(), 2);
    QVERIFY(server.file(QStringLiteral("results.json")).contains("Novák"));
    QCOMPARE(filesHolding({env.dir.path(), server.folder()}, secret), QStringList());
}

void TestWebPublish::httpNetrcAndDiskFull() {
    TestEnv env;
    fill(*env.dm);
    Home home;
    home.write(QStringLiteral(".netrc"), "machine 127.0.0.1 login klub password zo-netrc\n");
    {
        WebDavServer server({QStringLiteral("--login"), QStringLiteral("klub:zo-netrc")});
        Publishing publishing(env, QStringLiteral("[Web]\nUploadUrl=%1\n").arg(server.url()));
        const WebPublish::Round round = publishing.run();
        QVERIFY2(!round.failed, qPrintable(round.message));
        QCOMPARE(round.uploaded.size(), 2);
    }
    QFile::remove(env.path(QString::fromLatin1(WebPublish::StateFileName)));
    WebDavServer full({QStringLiteral("--full")});
    Publishing publishing(env, QStringLiteral("[Web]\nUploadUrl=%1\n").arg(full.url()));
    const WebPublish::Round round = publishing.run();
    QVERIFY(round.failed);
    QCOMPARE(round.failure.kind, UploadResult::Kind::DiskFull);
    QVERIFY2(round.message.contains(QStringLiteral("nie je miesto pre súbor results.json")),
             qPrintable(round.message));
    QVERIFY(full.file(QStringLiteral("results.json")).isEmpty());
}

void TestWebPublish::httpStoppedServerRetried() {
    TestEnv env;
    fill(*env.dm);
    WebDavServer server;
    const int port = server.port();
    Publishing publishing(env, QStringLiteral("[Web]\nUploadUrl=%1\n").arg(server.url()));
    server.stop();
    WebPublish::Round round = publishing.run();
    QVERIFY(round.failed);
    QCOMPARE(round.failure.kind, UploadResult::Kind::Unreachable);
    QVERIFY2(round.message.contains(QStringLiteral("je nedostupný")), qPrintable(round.message));
    QVERIFY(round.newMessage);
    QVERIFY(!publishing.run().newMessage);
    server.start(port);
    round = publishing.run();
    QVERIFY2(!round.failed, qPrintable(round.message));
    QVERIFY(round.recovered);
    QCOMPARE(round.uploaded.size(), 2);
}

void TestWebPublish::sftpUploadsWholeFiles() {
    SshServer ssh;
    if (!ssh.skipReason().isEmpty())
        QSKIP(qPrintable(ssh.skipReason()));
    Home home;
    home.write(QStringLiteral(".ssh/known_hosts"), ssh.knownHostsLine());
    const QString folder = ssh.path(QStringLiteral("www/vysledky"));
    const QString ini = QStringLiteral("[Web]\nUploadUrl=%1\nUploadKey=%2\n")
                            .arg(ssh.url(folder), ssh.path(QStringLiteral("user")));
    TestEnv env(ini);
    fill(*env.dm);
    Publishing publishing(env, ini);

    WebPublish::Round round = publishing.run();
    QVERIFY2(!round.failed, qPrintable(round.message + QString::fromUtf8(ssh.log())));
    QCOMPARE(round.uploaded, (QStringList{QStringLiteral("results.json"), QStringLiteral("index.html")}));
    auto read = [&folder](const QString& name) {
        QFile f(QDir(folder).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(read(QStringLiteral("index.html")), StaticResultsPage());
    QCOMPARE(json(read(QStringLiteral("results.json"))).value(QStringLiteral("verzia")).toInt(), 1);
    // No temporary file stays behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QVERIFY(publishing.run().uploaded.isEmpty());

    // A change replaces the file on the server (which renames only onto a free name) whole.
    TStartVyslInfo info;
    QVERIFY(env.dm->FinishEntry(3, false, minutes(38), info));
    env.dm->CommitWork();
    Placings::Recompute(*env.dm);
    round = publishing.run();
    QVERIFY2(!round.failed, qPrintable(round.message));
    QCOMPARE(round.uploaded,
             (QStringList{QStringLiteral("results.json"), QStringLiteral("vysledky_10KM.pdf")}));
    QCOMPARE(json(read(QStringLiteral("results.json"))).value(QStringLiteral("verzia")).toInt(), 2);
    QVERIFY(read(QStringLiteral("results.json")).contains("Kováč"));
    QVERIFY(read(QStringLiteral("vysledky_10KM.pdf")).startsWith("%PDF-"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TestWebPublish::sftpRefusedLogInAndStoppedServer() {
    SshServer ssh;
    if (!ssh.skipReason().isEmpty())
        QSKIP(qPrintable(ssh.skipReason()));
    const QByteArray secret = "Sftp-Heslo-0815";
    TestEnv env;
    fill(*env.dm);
    Home home;
    home.write(QStringLiteral(".ssh/known_hosts"), ssh.knownHostsLine());
    const QString folder = ssh.path(QStringLiteral("www"));
    // A key the server does not know, and a password it refuses.
    Publishing publishing(env, QStringLiteral("[Web]\nUploadUrl=%1\nUploadKey=%2\n")
                                   .arg(ssh.url(folder), ssh.path(QStringLiteral("stranger"))));
    WebPublish::Round round = publishing.run(QString::fromLatin1(secret));
    QVERIFY(round.failed);
    QCOMPARE(round.failure.kind, UploadResult::Kind::LoginDenied);
    QVERIFY(round.newMessage);
    QVERIFY(!publishing.run(QString::fromLatin1(secret)).newMessage);
    // The server's administrator adds the key: the next round goes through.
    QFile keys(ssh.path(QStringLiteral("authorized_keys")));
    QVERIFY(keys.open(QIODevice::Append));
    QFile stranger(ssh.path(QStringLiteral("stranger.pub")));
    QVERIFY(stranger.open(QIODevice::ReadOnly));
    keys.write(stranger.readAll());
    keys.close();
    round = publishing.run(QString::fromLatin1(secret));
    QVERIFY2(!round.failed, qPrintable(round.message));
    QVERIFY(round.recovered);

    // The server stops: one message, and the round after its return uploads what changed meanwhile.
    ssh.stop();
    TStartVyslInfo info;
    QVERIFY(env.dm->FinishEntry(3, false, minutes(38), info));
    env.dm->CommitWork();
    round = publishing.run();
    QVERIFY(round.failed);
    QCOMPARE(round.failure.kind, UploadResult::Kind::Unreachable);
    QVERIFY(round.newMessage);
    QVERIFY(!publishing.run().newMessage);
    QVERIFY(ssh.start());
    round = publishing.run();
    QVERIFY2(!round.failed, qPrintable(round.message));
    QVERIFY(round.recovered);
    QCOMPARE(round.uploaded, QStringList{QStringLiteral("results.json")});
    QCOMPARE(filesHolding({env.dir.path(), folder}, secret), QStringList());
}

void TestWebPublish::sftpHostKeyChangedStops() {
    SshServer ssh;
    if (!ssh.skipReason().isEmpty())
        QSKIP(qPrintable(ssh.skipReason()));
    TestEnv env;
    fill(*env.dm);
    Home home;
    const QString folder = ssh.path(QStringLiteral("www"));
    const QString ini = QStringLiteral("[Web]\nUploadUrl=%1\nUploadKey=%2\n")
                            .arg(ssh.url(folder), ssh.path(QStringLiteral("user")));
    // Not in known_hosts: refused, nothing added to the file, and tried again later.
    Publishing unknown(env, ini);
    WebPublish::Round round = unknown.run();
    QVERIFY(round.failed);
    QCOMPARE(round.failure.kind, UploadResult::Kind::HostKeyUnknown);
    QVERIFY(!round.stop);
    QVERIFY2(round.message.contains(QStringLiteral("nie je v ~/.ssh/known_hosts")),
             qPrintable(round.message));
    QVERIFY(round.message.contains(QLatin1String("SHA256:")));
    QVERIFY(!QFileInfo::exists(QDir::home().filePath(QStringLiteral(".ssh/known_hosts"))));

    home.write(QStringLiteral(".ssh/known_hosts"), ssh.knownHostsLine());
    Publishing publishing(env, ini);
    QVERIFY(!publishing.run().failed);
    QVERIFY(ssh.changeHostKey());
    TStartVyslInfo info;
    QVERIFY(env.dm->FinishEntry(3, false, minutes(38), info));
    env.dm->CommitWork();
    // The next connection (here: of the next run; a connection already made and checked stays in use).
    Publishing nextRun(env, ini);
    round = nextRun.run();
    QVERIFY(round.failed);
    QCOMPARE(round.failure.kind, UploadResult::Kind::HostKeyChanged);
    QVERIFY(round.stop);
    QVERIFY2(round.message.contains(QStringLiteral("sa preukázal iným kľúčom")), qPrintable(round.message));
    QVERIFY(!QFile(QDir(folder).filePath(QStringLiteral("results.json"))).readAll().contains("Kováč"));
}

void TestWebPublish::cliPublishOnce() {
    const QByteArray secret = "Cli-Heslo-2024";
    TestEnv env;
    fill(*env.dm);
    env.dm->Shutdown();
    Home home;
    WebDavServer server({QStringLiteral("--login"), QStringLiteral("klub:") + QString::fromLatin1(secret)});
    env.writeFile(QStringLiteral("kolmary.ini"),
                  QStringLiteral("[Web]\nUploadUrl=%1\n").arg(server.url(QStringLiteral("klub"))).toUtf8());
    {
        // Without a password (and no terminal to ask on): refused, exit code 1.
        const CliRun refused =
            runCliOnDb(env.dir.path(), {QStringLiteral("publish"), QStringLiteral("--once")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("odmietol prihlásenie")), qPrintable(refused.err));
    }
    const EnvironmentVariable password("KOLMARY_UPLOAD_PASSWORD", secret);
    CliRun run = runCliOnDb(env.dir.path(), {QStringLiteral("publish"), QStringLiteral("--once")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("odoslané: results.json, index.html")), qPrintable(run.out));
    QCOMPARE(server.file(QStringLiteral("index.html")), StaticResultsPage());
    // A second run without a change uploads nothing.
    const QByteArray before = server.requests();
    run = runCliOnDb(env.dir.path(), {QStringLiteral("publish"), QStringLiteral("--once")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("nič sa neodoslalo")), qPrintable(run.out));
    QCOMPARE(server.requests(), before);
    // After the placings: the race's PDF.
    QCOMPARE(runCliOnDb(env.dir.path(), {QStringLiteral("placings")}).exitCode, 0);
    run = runCliOnDb(env.dir.path(), {QStringLiteral("publish"), QStringLiteral("--once")});
    QVERIFY2(run.out.contains(QStringLiteral("odoslané: vysledky_10KM.pdf")), qPrintable(run.out + run.err));
    QVERIFY(!(run.out + run.err).contains(QString::fromLatin1(secret)));
    QCOMPARE(filesHolding({env.dir.path(), server.folder()}, secret), QStringList());
    QVERIFY2(server.violations().isEmpty(), server.violations().constData());
}

void TestWebPublish::publishBoxShowsUploadAndFailure() {
    const QByteArray secret = "Okno-Heslo-77";
    WebDavServer server({QStringLiteral("--login"), QStringLiteral("klub:") + QString::fromLatin1(secret)});
    Home home;
    TestEnv env(QStringLiteral("[Web]\nUploadUrl=%1\nPublicUrl=https://klub.sk/vysledky/\n")
                    .arg(server.url(QStringLiteral("klub"))));
    fill(*env.dm);
    PublishBox box(
        *env.dm, [] { return MakeCurlUploader(); }, &StaticResultsPage);
    QSignalSpy shown(&box, &PublishBox::roundShown);
    QSignalSpy status(&box, &PublishBox::statusMessage);
    auto* check = box.findChild<QCheckBox*>(QStringLiteral("cbZverejnenie"));
    auto* line = box.findChild<QLabel*>(QStringLiteral("lZverejnenie"));
    QVERIFY(check && line);
    QVERIFY(check->isChecked());
    // The first round starts with the program; the server wants a password nobody gave yet.
    QVERIFY(shown.wait(20000));
    QCOMPARE(status.size(), 1);
    QVERIFY2(status.at(0).at(0).toString().contains(QStringLiteral("odmietol prihlásenie")),
             qPrintable(status.at(0).at(0).toString()));
    QVERIFY(status.at(0).at(0).toString().contains(QStringLiteral("Heslo...")));
    QVERIFY(line->text().contains(QStringLiteral("Zatiaľ nič nezverejnené.")));
    QFile log(env.path(QStringLiteral("kolmary.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("Zverejnenie: Server 127.0.0.1 odmietol"));
    log.close();
    QCOMPARE(env.prompts.texts(QStringLiteral("error")), QStringList());

    // "Heslo...": the password box, and a round with it at once.
    env.prompts.inputs.append(QString::fromLatin1(secret));
    box.findChild<QPushButton*>(QStringLiteral("btnZverejnenieHeslo"))->click();
    QCOMPARE(env.prompts.texts(QStringLiteral("password")).size(), 1);
    QVERIFY(shown.wait(20000));
    QCOMPARE(status.size(), 2);
    QCOMPARE(status.at(1).at(0).toString(), QStringLiteral("Zverejnenie výsledkov opäť funguje."));
    QVERIFY2(line->text().contains(QStringLiteral("Naposledy zverejnené: ")), qPrintable(line->text()));
    QVERIFY(line->text().contains(QStringLiteral("Adresa pre návštevníkov: https://klub.sk/vysledky/")));
    QVERIFY(server.file(QStringLiteral("results.json")).contains("Novák"));
    check->setChecked(false);
    QVERIFY(!box.publishing());
    QCOMPARE(filesHolding({env.dir.path(), server.folder()}, secret), QStringList());
}

void TestWebPublish::browserShowsUploadedPage() {
    TestEnv env;
    fill(*env.dm);
    WebDavServer server;
    Publishing publishing(env, QStringLiteral("[Web]\nUploadUrl=%1\n").arg(server.url()));
    QVERIFY(!publishing.run().failed);
    // The folder as the club's web server hands it to visitors: the page, and results.json beside it.
    const QString script =
        qEnvironmentVariable("KOLMARY_TEST_DATA") + QStringLiteral("/../web/browser_page.py");
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {script, server.url() + QStringLiteral("index.html"), QStringLiteral("Novák"),
                   Hostile + QStringLiteral(" Meno"), QStringLiteral("--"), QStringLiteral("/bin/true")});
    QVERIFY(browser.waitForFinished(120000));
    const QString output = QString::fromUtf8(browser.readAll());
    if (browser.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("Chromium cannot start here: ") + output.trimmed()));
    QVERIFY2(browser.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("Zverejnené ")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("Novák Meno")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("0:35:00,0")), qPrintable(output));
}

QTEST_MAIN(TestWebPublish)
#include "tst_webpublish.moc"
