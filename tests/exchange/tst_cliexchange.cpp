// kolmary-cli import-registrations and import-payments, run as a real process on a real database file;
// the download from a server on 127.0.0.1 that this test runs.

#include "exchange/RegistrationsFile.h"
#include "foundation/DateTime.h"
#include "racedata/EventSchema.h"
#include "tests/support/LoopbackHttp.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStringEncoder>
#include <QTimer>

// Each test slot builds an Env of its own and starts kolmary-cli on that Env's folder, so no slot
// depends on what another one left behind. The wrong command lines come from the data slot, one
// run per row.
class TestCliExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importRegistrationsOfTheDataFolder();
    void importRegistrationsDownloaded();
    void importPaymentsAndPair();
    void wrongCommandLines_data();
    void wrongCommandLines();
};

namespace {

// kolmary-cli runs on the machine's clock: the race is held ten days from today.
struct Env {
    TestEnv env;
    // The ini text goes to TestEnv before the database is filled, so a test can put its own server
    // address into the settings.
    explicit Env(const QString& ini = {})
        : env(ini) {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh"),
                DateTime::fromDate(QDate::currentDate().addDays(10)));
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 99);
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("Z"), QStringLiteral("F"), 0, 99);
        // This runner is the one existing person of the tests. His birth date is the default of
        // registration() below, so a registration for Horák Peter finds him, and 850615 in the
        // payments is the same date written as yymmdd.
        env.dm->DB.exec(
            QStringLiteral("INSERT INTO startlist (kolmary, kategoria, priezvisko, meno, pohlavie, "
                           "d_narodenia) VALUES ('10KM', 'M', 'HORÁK', 'Peter', 'M', :d)"),
            {{QStringLiteral("d"), SqlValue::dateTime(DateTime::fromDate(QDate(1985, 6, 15)))}});
        // kolmary-cli opens the same file from another process, so the data module lets go of it
        // first. The checks later read the file through an EventDatabase of their own.
        env.dm->Shutdown();
    }
    // Gives bare file names, not paths, so callers go through env.path(). The underscore in the
    // pattern keeps prihlasky.txt itself out of the count.
    QStringList archives() const {
        return QDir(env.dir.path()).entryList({QStringLiteral("prihlasky_*.txt")});
    }
};

// Builds one line of 13 fields: four of the person, seven left empty, then the race and the day of
// registration. The line end is added here, so that several results can simply be joined into a
// file.
QByteArray registration(const QString& surname, const QString& first, const QString& race,
                        const QString& birth = QStringLiteral("1985-06-15")) {
    return RegistrationLine({surname,
                             first,
                             QStringLiteral("M"),
                             birth,
                             {},
                             {},
                             {},
                             {},
                             {},
                             {},
                             {},
                             race,
                             QStringLiteral("2024-05-20")}) +
           "\r\n";
}

// Runs kolmary-cli while this thread's event loop serves the test's server.
CliRun runServing(const QString& workDir, const QStringList& args) {
    // Waiting with waitForFinished() would block this thread, and the server that lives in it
    // could never answer the child. The nested event loop waits for the process and serves the
    // requests at the same time.
    QProcess p;
    p.setWorkingDirectory(workDir);
    QEventLoop loop;
    // Connected before start(), so that even a process that ends at once cannot finish unnoticed.
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // Upper limit of two minutes for a child that hangs. The loop is the timer's context object,
    // so a timer still pending when the function returns is dropped together with the loop.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    // The database name is relative and is found through the working directory set above. The
    // arguments of the test follow the --db option.
    p.start(cliPath(), QStringList{QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite")} + args);
    loop.exec();
    CliRun r;
    // After the time limit the process is still running, and after a crash its exit code means
    // nothing. Both cases return a CliRun that was never filled in; the kill and the wait keep the
    // QProcess from being destroyed with a live child.
    if (p.state() != QProcess::NotRunning || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

void TestCliExchange::importRegistrationsOfTheDataFolder() {
    Env e;
    // One line for each outcome: a runner already in the start list, a new one, a race that does
    // not exist, and a birth date that is no calendar day.
    const QByteArray file =
        registration(QStringLiteral("Horák"), QStringLiteral("peter"), QStringLiteral("10KM")) +
        registration(QStringLiteral("Nový"), QStringLiteral("ján"), QStringLiteral("10KM")) +
        registration(QStringLiteral("Iný"), QStringLiteral("ivan"), QStringLiteral("XX")) +
        registration(QStringLiteral("Zlý"), QStringLiteral("ivan"), QStringLiteral("10KM"),
                     QStringLiteral("1985-02-31"));
    // Without a file argument the command looks for this name in the data folder.
    e.env.writeFile(QStringLiteral("prihlasky.txt"), file);
    const CliRun r = runCliOnDb(e.env.dir.path(), {QStringLiteral("import-registrations")});
    // A line that cannot be read makes the exit code 1; the others are imported.
    QCOMPARE(r.exitCode, 1);
    // The counts add up to three for four lines: the unreadable one is in none of them and shows
    // up only in the error output and the exit code.
    QCOMPARE(r.out, QStringLiteral("noví: 1\nexistujúci: 1\nneznáme kolmary: 1\n"));
    QVERIFY2(r.err.contains(QStringLiteral("HORÁK Peter uz existuje!\n")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Neznáme kolmary XX!\n")));
    QVERIFY(r.err.contains(QStringLiteral("riadok 4: dátum narodenia \"1985-02-31\"")));
    // The import takes the file out of the way and keeps it as an archive with the same bytes, the
    // unreadable line included.
    QVERIFY(!QFileInfo::exists(e.env.path(QStringLiteral("prihlasky.txt"))));
    QCOMPARE(e.archives().size(), 1);
    QCOMPARE(fileBytes(e.env.path(e.archives().first())), file);
    EventDatabase db(e.env.path(QStringLiteral("Kolmary.sqlite")));
    // HORÁK is there once, so the existing runner was not added again. The name given as Nový ján
    // is stored as NOVÝ Ján.
    QCOMPARE(db.scalar(QStringLiteral("SELECT group_concat(priezvisko || ' ' || meno, ',') FROM startlist"))
                 .toString(),
             QStringLiteral("HORÁK Peter,NOVÝ Ján"));

    // A file named on the command line is read where it is and stays.
    e.env.writeFile(QStringLiteral("ine.txt"),
                    registration(QStringLiteral("Malý"), QStringLiteral("ivan"), QStringLiteral("10KM")));
    const CliRun named =
        runCliOnDb(e.env.dir.path(), {QStringLiteral("import-registrations"), QStringLiteral("ine.txt")});
    QCOMPARE(named.exitCode, 0);
    QCOMPARE(named.out, QStringLiteral("noví: 1\nexistujúci: 0\nneznáme kolmary: 0\n"));
    QVERIFY(QFileInfo::exists(e.env.path(QStringLiteral("ine.txt"))));
    // Still the one archive of the first run: a named file is not archived.
    QCOMPARE(e.archives().size(), 1);

    // Without the file: its message, exit code 1.
    const CliRun missing = runCliOnDb(e.env.dir.path(), {QStringLiteral("import-registrations")});
    // The first run moved prihlasky.txt away and nothing has written it since, so the default file
    // is missing here without being deleted.
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains(QStringLiteral("Súbor s prihláškami")));
}

void TestCliExchange::importRegistrationsDownloaded() {
    // The server has to exist before the Env, because its address goes into the settings that
    // kolmary-cli reads.
    LoopbackHttp server(LoopbackHttp::reply(
        "200 OK", registration(QStringLiteral("Nový"), QStringLiteral("ján"), QStringLiteral("10KM"))));
    Env e(QStringLiteral("[Nastavenia]\nRegistrationHost=%1\n").arg(server.host()));
    const CliRun r =
        runServing(e.env.dir.path(), {QStringLiteral("import-registrations"), QStringLiteral("--download"),
                                      QStringLiteral("2024-05-31")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("noví: 1\nexistujúci: 0\nneznáme kolmary: 0\n"));
    QCOMPARE(server.requests.size(), 1);
    // The day from the command line must arrive unchanged in the datum parameter. Comparing up to
    // the line end also pins down that nothing follows it.
    QVERIFY(server.requests.first().startsWith(
        "GET /prihlasky-admin/?download=sdf&datum=2024-05-31 HTTP/1.1\r\n"));
    // Downloaded registrations leave an archive too, just like those of the data folder.
    QCOMPARE(e.archives().size(), 1);

    // Only the reply changes. The server keeps its address, so the settings written for the first
    // run still hold.
    server.setReply(LoopbackHttp::reply("503 Service Unavailable", "skúste neskôr"));
    // This run joins the day to the option with an equals sign, while the run above passes it as a
    // separate argument; both spellings must work.
    const CliRun failed = runServing(
        e.env.dir.path(), {QStringLiteral("import-registrations"), QStringLiteral("--download=2024-05-31")});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains(QStringLiteral("odpovedal chybou 503 Service Unavailable")),
             qPrintable(failed.err));
    // A failed download prints no counts, not even zeros, and adds no archive.
    QVERIFY(failed.out.isEmpty());
    QCOMPARE(e.archives().size(), 1);
}

void TestCliExchange::importPaymentsAndPair() {
    Env e;
    // Tab separated, with a heading line that must not become a payment. Both payments carry the
    // number 850615, but only the first also names Horák Peter.
    const QString text =
        QStringLiteral("Dátum\tSuma\r\n"
                       "3.6.2024\t15\tEUR\tHorák Peter\t\t\t\t\t\t\t\t\t\t850615\tštartovné\r\n"
                       "3.6.2024\t30\tEUR\tIný\t\t\t\t\t\t\t\t\t\t850615\t\r\n");
    // This encoder writes no byte order mark unless asked to, so the two bytes FF FE are put in
    // front by hand.
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    e.env.writeFile(QStringLiteral("uhrady.csv"), QByteArray("\xFF\xFE") + QByteArray(utf16(text)));
    CliRun r =
        runCliOnDb(e.env.dir.path(), {QStringLiteral("import-payments"), QStringLiteral("uhrady.csv")});
    QCOMPARE(r.exitCode, 0);
    // The listing has its own column order: day, name, amount, number and note. An empty note
    // still leaves its tab before the line end.
    const QString list =
        QStringLiteral("3.6.2024\tHorák Peter\t15\t850615\tštartovné\n3.6.2024\tIný\t30\t850615\t\n");
    QCOMPARE(r.out, list);
    // The first run left the file in place, so it can be read again. With --pair-vs the same
    // listing is followed by the result of the pairing.
    r = runCliOnDb(e.env.dir.path(), {QStringLiteral("import-payments"), QStringLiteral("uhrady.csv"),
                                      QStringLiteral("--pair-vs")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, list + QStringLiteral("Zpárovaných 1 úhrad, nejednoznačné 1 úhrady\n"));
    EventDatabase db(e.env.path(QStringLiteral("Kolmary.sqlite")));
    // The amount is 15, not 30 or 45: the second payment has the same number but was counted as
    // ambiguous, and nothing of it was booked.
    QCOMPARE(db.scalar(QStringLiteral("SELECT uhrada FROM startlist WHERE priezvisko = 'HORÁK'")).toDouble(),
             15.0);
}

void TestCliExchange::wrongCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("two files") << QStringList{QStringLiteral("import-registrations"), QStringLiteral("a"),
                                              QStringLiteral("b")};
    // The option stands last, so there is no argument left that could be its day.
    QTest::newRow("download without a day")
        << QStringList{QStringLiteral("import-registrations"), QStringLiteral("--download")};
    QTest::newRow("download and a file")
        << QStringList{QStringLiteral("import-registrations"), QStringLiteral("a.txt"),
                       QStringLiteral("--download"), QStringLiteral("2024-01-01")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("import-registrations"),
                                                   QStringLiteral("--all")};
    // An option does not count as the file that import-payments needs.
    QTest::newRow("payments without a file")
        << QStringList{QStringLiteral("import-payments"), QStringLiteral("--pair-vs")};
    QTest::newRow("payments with two files")
        << QStringList{QStringLiteral("import-payments"), QStringLiteral("a"), QStringLiteral("b")};
}

void TestCliExchange::wrongCommandLines() {
    QFETCH(QStringList, args);
    Env e;
    const CliRun r = runCliOnDb(e.env.dir.path(), args);
    // Exit code 2 sets a wrong command line apart from the 1 that the tests above expect for
    // unreadable lines, a missing file or a failed download.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("Použitie: kolmary-cli")));
}

// No window is involved, so an application object without a GUI is enough; it still supplies the
// event handling that runServing() needs.
QTEST_GUILESS_MAIN(TestCliExchange)
#include "tst_cliexchange.moc"
