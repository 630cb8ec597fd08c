// The event on a PostgreSQL server: the private server of the test run (pg_fixture.sh), driven through
// kolmary-cli as a club's script would, compared with the same event in a file.

#include "foundation/Database.h"
#include "foundation/KolmaryError.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString serverPort() {
    return qEnvironmentVariable("KOLMARY_TEST_PG_PORT", QStringLiteral("25433"));
}

QString address(const QString& database, const QString& user = QStringLiteral("postgres")) {
    return QStringLiteral("postgresql://127.0.0.1:%1/%2?user=%3").arg(serverPort(), database, user);
}

// A new, empty database of the server for one test; its name is unique in the run.
QString newDatabase() {
    static int made = 0;
    const QString name = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    Database admin(address(QStringLiteral("postgres")));
    admin.execScript(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(name));
    return name;
}

CliRun cli(const QString& folder, const QStringList& args, const QStringList& environment = {}) {
    return runCli(folder, args, environment);
}

QByteArray bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same steps of a race day on an event: a demo season, three finishes, the exports.
void raceDay(const QString& folder, const QStringList& where) {
    auto run = [&](const QStringList& args) {
        const CliRun r = cli(folder, where + args);
        QVERIFY2(r.exitCode == 0, qPrintable(args.join(QLatin1Char(' ')) + QStringLiteral(": ") + r.err));
    };
    run({QStringLiteral("demo"), QStringLiteral("--competitors"), QStringLiteral("120")});
    for (const char* finish : {"1 1:01:00,5", "2 0:58:12", "3 1:05:09,9", "5 1:01:00,5"}) {
        const QStringList parts = QString::fromLatin1(finish).split(QLatin1Char(' '));
        run({QStringLiteral("finish"), parts.at(0), parts.at(1)});
    }
    run({QStringLiteral("placings")});
    for (const char* kind : {"txt", "csv", "xml"})
        run({QStringLiteral("export-results"), QString::fromLatin1(kind),
             folder + QStringLiteral("/vysledky.") + QLatin1String(kind)});
    run({QStringLiteral("export-startlist"), QStringLiteral("csv"),
         folder + QStringLiteral("/startlist.csv")});
}

const QStringList Exports{QStringLiteral("vysledky.txt"), QStringLiteral("vysledky.csv"),
                          QStringLiteral("vysledky.xml"), QStringLiteral("startlist.csv")};

} // namespace

class TestPgServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(cliPath()), qPrintable(cliPath()));
        try {
            Database admin(address(QStringLiteral("postgres")));
            admin.connect();
        } catch (const KolmaryError& e) {
            QFAIL(qPrintable(QStringLiteral("the test server does not answer: ") + e.message()));
        }
    }

    // The same race day on a file and on the server gives the same files, byte for byte.
    void wholeEventSameOnBoth() {
        QTemporaryDir file;
        QTemporaryDir server;
        raceDay(file.path(), {QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite")});
        raceDay(server.path(), {QStringLiteral("--server"), address(newDatabase())});
        QVERIFY(!QFile::exists(server.filePath(QStringLiteral("Kolmary.sqlite"))));
        for (const QString& name : Exports) {
            const QByteArray expected = bytes(file.filePath(name));
            QVERIFY2(!expected.isEmpty(), qPrintable(name));
            QVERIFY2(bytes(server.filePath(name)) == expected, qPrintable(name + QStringLiteral(" differs")));
        }
    }

    // An event copied from a file to the server and back is the same event; a target that holds an
    // event is refused and left as it was.
    void copyBothWays() {
        QTemporaryDir first;
        raceDay(first.path(), {QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite")});
        const QString server = address(newDatabase());
        CliRun r = cli(first.path(), {QStringLiteral("copy-db"), QStringLiteral("Kolmary.sqlite"), server});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("startlist: 120 riadkov")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("vysllist: 4 riadkov")), qPrintable(r.out));

        r = cli(first.path(), {QStringLiteral("copy-db"), QStringLiteral("Kolmary.sqlite"), server});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("už obsahuje podujatie")), qPrintable(r.err));
        EventDatabase check(server);
        QCOMPARE(check.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toLongLong(), 120);
        check.disconnect();

        QTemporaryDir back;
        r = cli(back.path(), {QStringLiteral("copy-db"), server, QStringLiteral("Kolmary.sqlite")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        for (const char* kind : {"txt", "csv", "xml"}) {
            const QString name = QStringLiteral("vysledky.") + QLatin1String(kind);
            r = cli(back.path(),
                    {QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite"),
                     QStringLiteral("export-results"), QLatin1String(kind), back.filePath(name)});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QVERIFY2(bytes(back.filePath(name)) == bytes(first.filePath(name)), qPrintable(name));
        }
    }

    // Slovak order (ch after h, č after c, š after s, ž after z) is the same on the server as in the file.
    void slovakOrdering() {
        const QStringList names{
            QStringLiteral("Žák"),    QStringLiteral("Chalupa"), QStringLiteral("Cibuľa"),
            QStringLiteral("Čech"),   QStringLiteral("Hudák"),   QStringLiteral("Šťastný"),
            QStringLiteral("Sýkora"), QStringLiteral("Zajac"),   QStringLiteral("Ihnát"),
            QStringLiteral("Ďurica"), QStringLiteral("Dobrý")};
        QTemporaryDir dir;
        EventDatabase file(dir.filePath(QStringLiteral("Kolmary.sqlite")));
        EventDatabase server(address(newDatabase()));
        QList<QStringList> orders;
        for (Database* db : {static_cast<Database*>(&file), static_cast<Database*>(&server)}) {
            for (const QString& name : names)
                db->exec(QStringLiteral("INSERT INTO startlist (priezvisko) VALUES (:p)"),
                         {{QStringLiteral("p"), SqlValue::text(name)}});
            db->commitWork();
            QStringList order;
            Statement st(*db,
                         QStringLiteral("SELECT priezvisko FROM startlist ORDER BY priezvisko COLLATE utf8"));
            while (st.step())
                order.append(st.columnText(0));
            orders.append(order);
        }
        const QStringList expected{
            QStringLiteral("Cibuľa"), QStringLiteral("Čech"),   QStringLiteral("Dobrý"),
            QStringLiteral("Ďurica"), QStringLiteral("Hudák"),  QStringLiteral("Chalupa"),
            QStringLiteral("Ihnát"),  QStringLiteral("Sýkora"), QStringLiteral("Šťastný"),
            QStringLiteral("Zajac"),  QStringLiteral("Žák")};
        QCOMPARE(orders.at(0), expected);
        QCOMPARE(orders.at(1), expected);
    }

    // A wrong password, a server that does not answer and a password written into the address each
    // end with a Slovak message naming the server, without the password, and nothing is written.
    void refusedConnections_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password")
            << address(QStringLiteral("postgres"), QStringLiteral("kolmary_heslo"))
            << QStringLiteral("zle-heslo") << QStringLiteral("odmietol prihlásenie");
        QTest::newRow("no password") << address(QStringLiteral("postgres"), QStringLiteral("kolmary_heslo"))
                                     << QString() << QStringLiteral("odmietol prihlásenie");
        QTest::newRow("nobody listens") << QStringLiteral("postgresql://127.0.0.1:1/udalost?user=postgres")
                                        << QString() << QStringLiteral("nie je dostupný");
        QTest::newRow("password in the address")
            << QStringLiteral("postgresql://kolmary_heslo:spravne-heslo@127.0.0.1:%1/postgres")
                   .arg(serverPort())
            << QString() << QStringLiteral("obsahuje heslo");
    }
    void refusedConnections() {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const CliRun r =
            cli(dir.path(),
                {QStringLiteral("--server"), server, QStringLiteral("finish"), QStringLiteral("1"),
                 QStringLiteral("1:00:00")},
                password.isEmpty() ? QStringList() : QStringList{QStringLiteral("PGPASSWORD=") + password});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Server \"")) ||
                     r.err.contains(QStringLiteral("Adresa servera \"")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("spravne-heslo")) &&
                     !r.out.contains(QStringLiteral("spravne-heslo")),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Kolmary.sqlite"))));
    }

    // With the right password from PGPASSWORD the event is written, and the password is in no file of
    // the data folder and in no output.
    void passwordNeverWritten() {
        const QString name = newDatabase();
        {
            Database admin(address(name));
            admin.execScript(QStringLiteral("GRANT ALL ON SCHEMA public TO kolmary_heslo"));
        }
        QTemporaryDir dir;
        const QStringList where{QStringLiteral("--server"), address(name, QStringLiteral("kolmary_heslo"))};
        const QStringList secret{QStringLiteral("PGPASSWORD=spravne-heslo")};
        CliRun r = cli(dir.path(),
                       where + QStringList{QStringLiteral("demo"), QStringLiteral("--competitors"),
                                           QStringLiteral("20")},
                       secret);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = cli(dir.path(),
                where + QStringList{QStringLiteral("finish"), QStringLiteral("1"), QStringLiteral("0:45:00")},
                secret);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(!(r.out + r.err).contains(QStringLiteral("spravne-heslo")));
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            QVERIFY2(!bytes(it.next()).contains("spravne-heslo"), qPrintable(it.filePath()));
    }
};

QTEST_GUILESS_MAIN(TestPgServer)
#include "tst_pgserver.moc"
