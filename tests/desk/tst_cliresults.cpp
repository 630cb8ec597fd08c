// kolmary-cli's results commands, run as a real process on a real database file.

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

// Runs the results commands placings, to-history and series in a child process and checks their
// exit codes, their printed text and what they leave in the database or in files. The tests on
// real rows load them with fill, which also closes the data module, so that the child works on the
// file alone. To look into the database a test goes through env.reopen(), and the module is shut
// down again before the next command starts. Wrong command lines run on a database to which no
// rows were added.
class TestCliResults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placingsAndHistory();
    void series();
    void wrongCommandLines_data();
    void wrongCommandLines();
};

namespace {

// Three finishers of race "10A" (one DSQ without a time) and one of race "20A", all of 2024.
void fill(TDM& dm) {
    addRace(dm, QStringLiteral("10A"), QStringLiteral("Beh 10"));
    addRace(dm, QStringLiteral("20A"), QStringLiteral("Beh 20"));
    // Has no WHERE, so it must come after both addRace calls to reach both races.
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET obtiaznost = 100"));
    const QList<std::tuple<QString, int, int>> rows = {{QStringLiteral("10A"), 1, 70},
                                                       {QStringLiteral("10A"), 2, 60},
                                                       {QStringLiteral("10A"), 3, -1},
                                                       {QStringLiteral("20A"), 4, 50}};
    for (const auto& [race, number, seconds] : rows) {
        // Times are stored as fractions of a day, 60 s being 60 / 86400. The -1 in the table marks
        // a row without a time: it gets null in both time columns and stav 1.
        const SqlValue time = seconds < 0 ? SqlValue::null() : SqlValue::dateTime(seconds / 86400.0);
        insertRow(dm.DB, QStringLiteral("vysllist"),
                  {{QStringLiteral("rok"), SqlValue::integer(2024)},
                   {QStringLiteral("kolmary"), SqlValue::text(race)},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M1"))},
                   {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(number)},
                   {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
                   {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("Novák%1").arg(number))},
                   {QStringLiteral("d_narodenia"), SqlValue::integer(29000)},
                   {QStringLiteral("cas_ciel"), time},
                   {QStringLiteral("cas"), time},
                   {QStringLiteral("stav"), SqlValue::integer(seconds < 0 ? 1 : 0)}});
    }
    // The commands read from another process, which sees committed rows only, so the commit comes
    // before the shutdown.
    dm.CommitWork();
    dm.Shutdown();
}

} // namespace

void TestCliResults::placingsAndHistory() {
    TestEnv env;
    fill(*env.dm);
    CliRun r = runCliOnDb(env.dir.path(), {QStringLiteral("placings")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Umiestnenia sú prepočítané (výsledkov s časom: 3).\n"));
    TDM& dm = env.reopen();
    // The inner query puts the rows in start number order before they are joined. Number 1 with 70
    // s is second to number 2 with 60 s, and number 4 is alone in its race: 2/2 1/1 1/1.
    QCOMPARE(
        dm.DB
            .scalar(QStringLiteral("SELECT group_concat(poradie_kat || '/' || poradie_cel, ' ') FROM "
                                   "(SELECT * FROM vysllist WHERE cas IS NOT NULL ORDER BY start_cislo)"))
            .toString(),
        QStringLiteral("2/2 1/1 1/1"));
    dm.Shutdown();

    r = runCliOnDb(env.dir.path(), {QStringLiteral("to-history")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Do histórie skopírované výsledky: 3.\n"));
    // Without --replace a second run adds its three rows to the three already there, which gives
    // 6. With --replace the earlier copies go and 3 remain.
    QCOMPARE(runCliOnDb(env.dir.path(), {QStringLiteral("to-history")}).exitCode, 0);
    QCOMPARE(env.reopen().DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist")).toLongLong(), 6);
    env.dm->Shutdown();
    QCOMPARE(runCliOnDb(env.dir.path(), {QStringLiteral("to-history"), QStringLiteral("--replace")}).exitCode,
             0);
    QCOMPARE(env.reopen().DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist")).toLongLong(), 3);
}

void TestCliResults::series() {
    TestEnv env;
    fill(*env.dm);
    QCOMPARE(runCliOnDb(env.dir.path(), {QStringLiteral("to-history")}).exitCode, 0);
    const CliRun r =
        runCliOnDb(env.dir.path(), {QStringLiteral("series"), QStringLiteral("2024"), QStringLiteral("1")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("vysllist_serial_2024_1.txt\nvysllist_serial_2024_1.csv\n"));
    QFile csv(env.path(QStringLiteral("vysllist_serial_2024_1.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The names are compared as bytes: \xE1 is the single byte for á in windows-1250, where UTF-8
    // would need two. The fastest of each race has 200 points, and number 3, who has no time, is
    // not listed.
    QCOMPARE(csv.readAll(), QByteArray("poradie;priezvisko;meno;body\r\n1;Nov\xE1k2;J\xE1n;200\r\n"
                                       "2;Nov\xE1k4;J\xE1n;200\r\n3;Nov\xE1k1;J\xE1n;183\r\n"));
}

void TestCliResults::wrongCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("placings takes no argument")
        << QStringList{QStringLiteral("placings"), QStringLiteral("x")};
    QTest::newRow("unknown option of to-history")
        << QStringList{QStringLiteral("to-history"), QStringLiteral("--all")};
    QTest::newRow("series without rounds") << QStringList{QStringLiteral("series"), QStringLiteral("2024")};
}

void TestCliResults::wrongCommandLines() {
    QFETCH(QStringList, args);
    TestEnv env;
    env.dm->Shutdown();
    const CliRun r = runCliOnDb(env.dir.path(), args);
    // A refused command line ends with 2 and the usage text, so a script can tell it from a
    // command that ran.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("Použitie:")));
}

QTEST_GUILESS_MAIN(TestCliResults)
#include "tst_cliresults.moc"
