/*
 * Checks the sample event that DemoData::generate writes and the kolmary-cli program that offers
 * it on the command line. The generator tests fill a fresh database, then compare SQL counts with
 * the returned Summary, or whole table dumps with each other. The command-line tests run the built
 * program in a temporary folder and judge its exit code, its output and the files left behind: 0
 * is success, 1 a failed run, 2 wrong usage. The refusal to write into a filled database is tested
 * on both paths.
 */
#include "foundation/DateTime.h"
#include "racedata/DemoData.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

qint64 count(Database& db, const QString& sql) {
    return db.scalar(sql).toLongLong();
}

// Every row of the four tables the sample fills, as text, in stored order.
QStringList dump(Database& db) {
    QStringList lines;
    for (const char* table : {"kolmary", "kategorie", "startlist", "vyslhist"}) {
        // A table name cannot be a bound parameter, so arg() puts it in; the names come from the
        // fixed list above. Ordering by rowid makes two dumps comparable.
        Statement st(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
        while (st.step()) {
            QStringList cells;
            // The marker keeps a null apart from an empty text, which would otherwise look the
            // same in a dump.
            for (int c = 0; c < st.columnCount(); ++c)
                cells.append(st.isNull(c) ? QStringLiteral("<null>") : st.columnValue(c).toString());
            lines.append(cells.join(QLatin1Char('|')));
        }
    }
    return lines;
}

} // namespace

class TestDemoData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void consistent_data();
    void consistent();
    void sameSeedSameData();
    void refusesFilledDatabase();
    void cliUsageErrors_data();
    void cliUsageErrors();
    void cliErrors_data();
    void cliErrors();
    void cliInitAndDemo();
};

// QtTest runs this once, before the other slots, and skips them if it fails. A missing program is
// thus reported with its path and not as a row of odd exit codes.
void TestDemoData::initTestCase() {
    QVERIFY2(QFile::exists(cliPath()), qPrintable(QStringLiteral("kolmary-cli is not built: ") + cliPath()));
}

void TestDemoData::consistent_data() {
    QTest::addColumn<int>("competitors");
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("season");
    QTest::newRow("default size, seed 1, season 2025") << 200 << 1 << 2025;
    QTest::newRow("larger event, seed 99, season 2024") << 1500 << 99 << 2024;
    // So small that a payment or a start number may not occur at all; the checks guarded by
    // competitors >= 200 are left out for it.
    QTest::newRow("a handful of registrations") << 3 << 7 << 2030;
}

void TestDemoData::consistent() {
    QFETCH(int, competitors);
    QFETCH(int, seed);
    QFETCH(int, season);
    TestEnv env;
    Database& db = env.dm->DB;
    DemoData::Options options;
    options.competitors = competitors;
    options.seed = quint32(seed);
    options.seasonYear = season;
    const DemoData::Summary s = DemoData::generate(db, options);

    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist")), competitors);
    QCOMPARE(s.registrations, competitors);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM startlist WHERE rok = :y"),
                       {{QStringLiteral("y"), SqlValue::integer(season)}})
                 .toLongLong(),
             competitors);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM kolmary")), s.races);
    QVERIFY(s.races >= 3);
    // Every race has men's and women's categories.
    QCOMPARE(
        count(db, QStringLiteral(
                      "SELECT count(*) FROM kolmary r WHERE "
                      "(SELECT count(DISTINCT pohlavie) FROM kategorie k WHERE k.kolmary = r.kolmary) = 2")),
        s.races);

    // The category of every registration and history row is the first fitting one by season age.
    const QString wrongCategory = QStringLiteral(
        "SELECT count(*) FROM %1 s WHERE s.kategoria IS NOT (SELECT k.kategoria FROM kategorie k "
        "WHERE k.kolmary = s.kolmary AND k.pohlavie = s.pohlavie "
        "AND s.rok - CAST(strftime('%Y', s.d_narodenia) AS INTEGER) BETWEEN k.vek_od AND k.vek_do "
        "ORDER BY k.rowid LIMIT 1)");
    // Season age is rok minus birth year: someone born on 31 December 2000 counts as 25 throughout
    // season 2025. Where age ranges overlap, the category with the lowest rowid wins. IS NOT
    // compares nulls too, so a row without a category passes when none fits.
    QCOMPARE(count(db, wrongCategory.arg(QLatin1String("startlist"))), 0);
    QCOMPARE(count(db, wrongCategory.arg(QLatin1String("vyslhist"))), 0);
    // Closes the gap left above: in the start list a missing category is not accepted, even where
    // none fits.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist WHERE kategoria IS NULL")), 0);

    // Start numbers are unique across the whole table.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM (SELECT start_cislo FROM startlist "
                                      "WHERE start_cislo > 0 GROUP BY start_cislo HAVING count(*) > 1)")),
             0);
    // Rows with 0 or null are left out, here and in the uniqueness check, so several runners may
    // be without a number.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist WHERE start_cislo > 0")),
             s.withStartNumber);
    QVERIFY(count(db, QStringLiteral("SELECT max(start_cislo) FROM startlist")) <= 99999);

    // Women carry the women's form of the surname.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist WHERE pohlavie = 'F' "
                                      "AND substr(priezvisko, -3) <> 'OVÁ'")),
             0);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist WHERE pohlavie NOT IN ('M', 'F')")), 0);

    // A paid registration has a fee and a payment day not before its registration day.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist WHERE uhrada IS NOT NULL")), s.paid);
    // The first part is true when just one of fee and payment day is set. For an unpaid row the
    // comparisons with null yield null, not true, so it is not counted. Payment on the
    // registration day itself is allowed.
    QCOMPARE(count(db, QStringLiteral(
                           "SELECT count(*) FROM startlist WHERE (uhrada IS NULL) <> (d_uhrady IS NULL) "
                           "OR uhrada NOT IN (15, 20, 23) OR d_uhrady < d_zapisu OR d_zapisu IS NULL")),
             0);

    // Every race day lies in the season, at 10:00, and reads back through the data module.
    env.dm->Qkolmary.open();
    QCOMPARE(env.dm->Qkolmary.recordCount(), s.races);
    for (env.dm->Qkolmary.first(); !env.dm->Qkolmary.eof(); env.dm->Qkolmary.next()) {
        const QDateTime termin = DateTime::toDateTime(env.dm->Qkolmary.asDateTime(QStringLiteral("termin")));
        QCOMPARE(termin.time(), QTime(10, 0));
        // TDM is asked for the season because the calendar year can differ: 1 November 2024
        // already belongs to season 2025.
        QCOMPARE(TDM::SeasonYearOf(termin.date()), season);
    }

    // The history: the seasons before, each race and sex with its winner.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM vyslhist")), s.historyRows);
    // With season 2025 and, say, three history seasons, rok may run from 2022 to 2024; the current
    // season is not history yet.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM vyslhist WHERE rok >= %1 OR rok < %2")
                           .arg(season)
                           .arg(season - options.historySeasons)),
             0);
    // AND binds tighter than OR, so a group is wrong if it has times but its best place is not 1,
    // or if places and times differ in number. count(column) skips nulls; a group without times
    // needs no winner but must have no places either.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM (SELECT rok, kolmary, pohlavie FROM vyslhist "
                                      "GROUP BY rok, kolmary, pohlavie HAVING count(cas) > 0 "
                                      "AND min(poradie_cel) <> 1 OR count(poradie_cel) <> count(cas))")),
             0);
    // Only a larger event can be expected to hold both paid and unpaid, numbered and unnumbered
    // registrations, and results in each past season.
    if (competitors >= 200) {
        QVERIFY(s.withStartNumber > 0 && s.withStartNumber < competitors);
        QVERIFY(s.paid > 0 && s.paid < competitors);
        QCOMPARE(count(db, QStringLiteral("SELECT count(DISTINCT rok) FROM vyslhist")),
                 options.historySeasons);
    }
}

void TestDemoData::sameSeedSameData() {
    DemoData::Options options;
    options.competitors = 300;
    options.seed = 42;
    options.seasonYear = 2025;
    TestEnv first;
    TestEnv second;
    TestEnv other;
    DemoData::generate(first.dm->DB, options);
    DemoData::generate(second.dm->DB, options);
    options.seed = 43;
    DemoData::generate(other.dm->DB, options);

    const QStringList a = dump(first.dm->DB);
    // Guards the comparison below: two empty dumps would be equal as well. 300 registrations plus
    // races and categories give more than 300 lines.
    QVERIFY(a.size() > 300);
    QCOMPARE(dump(second.dm->DB), a);
    QVERIFY(dump(other.dm->DB) != a);
}

void TestDemoData::refusesFilledDatabase() {
    TestEnv env;
    DemoData::Options options;
    options.seasonYear = 2025;
    DemoData::generate(env.dm->DB, options);
    const QStringList before = dump(env.dm->DB);
    try {
        DemoData::generate(env.dm->DB, options);
        QFAIL("a second sample event was written");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), QStringLiteral("Databáza už obsahuje údaje. Ukážkové údaje sa zapisujú len do "
                                             "prázdnej databázy."));
    }
    // Compares contents and not row counts, so a refusal that came after a partial write would
    // show.
    QCOMPARE(dump(env.dm->DB), before);
}

void TestDemoData::cliUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("vypis")};
    QTest::newRow("unknown global option") << QStringList{QStringLiteral("--subor"), QStringLiteral("init")};
    QTest::newRow("--db without a file") << QStringList{QStringLiteral("--db")};
    QTest::newRow("--db= with an empty file") << QStringList{QStringLiteral("--db="), QStringLiteral("init")};
    QTest::newRow("init with an extra argument")
        << QStringList{QStringLiteral("init"), QStringLiteral("navyse")};
    QTest::newRow("competitors not a number")
        << QStringList{QStringLiteral("demo"), QStringLiteral("--competitors"), QStringLiteral("abc")};
    QTest::newRow("competitors negative")
        << QStringList{QStringLiteral("demo"), QStringLiteral("--competitors=-5")};
    QTest::newRow("competitors above the limit")
        << QStringList{QStringLiteral("demo"), QStringLiteral("--competitors"), QStringLiteral("90001")};
    QTest::newRow("seed without a value") << QStringList{QStringLiteral("demo"), QStringLiteral("--seed")};
    // A repeated option is an error; neither the first nor the last value wins.
    QTest::newRow("seed given twice")
        << QStringList{QStringLiteral("demo"), QStringLiteral("--seed"), QStringLiteral("1"),
                       QStringLiteral("--seed"), QStringLiteral("2")};
    QTest::newRow("unknown demo option")
        << QStringList{QStringLiteral("demo"), QStringLiteral("--pocet"), QStringLiteral("5")};
}

void TestDemoData::cliUsageErrors() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const CliRun r = runCli(dir.path(), args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("Použitie: kolmary-cli")), qPrintable(r.err));
    // The usage text goes to the error stream alone, so redirected output stays empty.
    QVERIFY(r.out.isEmpty());
    // Nothing was written.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Kolmary.sqlite"))));
}

void TestDemoData::cliErrors_data() {
    QTest::addColumn<QString>("file"); // what stands at Kolmary.sqlite: "none", "text" or "foreign"
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("a text file is no database")
        << QStringLiteral("text") << QStringList{QStringLiteral("init")}
        << QStringLiteral("nie je použiteľná databáza programu");
    QTest::newRow("a database of another program")
        << QStringLiteral("foreign") << QStringList{QStringLiteral("demo")}
        << QStringLiteral("nie je databáza programu Kolmary");
    // The test does not make the folder chyba, and the relative path is looked up in the folder
    // where the program runs.
    QTest::newRow("a folder that does not exist")
        << QStringLiteral("none")
        << QStringList{QStringLiteral("--db"), QStringLiteral("chyba/Kolmary.sqlite"), QStringLiteral("init")}
        << QStringLiteral("nie je možné otvoriť");
}

void TestDemoData::cliErrors() {
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kolmary.sqlite"));
    if (file == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("toto nie je databaza\n");
    } else if (file == QLatin1String("foreign")) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // A sound SQLite file, but with a table that is not the program's own: the refusal must
        // come from looking at the contents, as opening it succeeds.
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE adresy (meno TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    QByteArray before;
    // f lives only in this if statement, so the file is closed before the program runs. Without a
    // file, before stays empty.
    if (QFile f(path); f.open(QIODevice::ReadOnly))
        before = f.readAll();

    const CliRun r = runCli(dir.path(), args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QByteArray after;
    if (QFile f(path); f.open(QIODevice::ReadOnly))
        after = f.readAll();
    QCOMPARE(after, before);
}

void TestDemoData::cliInitAndDemo() {
    QTemporaryDir dir;
    const QString file = QStringLiteral("udaje.sqlite");
    // The two spellings, --db with a separate name and --db= in one word, are used in turn and
    // must reach the same file.
    CliRun r = runCli(dir.path(), {QStringLiteral("--db"), file, QStringLiteral("init")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());

    r = runCli(dir.path(),
               {QStringLiteral("--db=") + file, QStringLiteral("demo"), QStringLiteral("--competitors"),
                QStringLiteral("50"), QStringLiteral("--seed"), QStringLiteral("3")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("50 prihlášok")), qPrintable(r.out));
    {
        // The block closes this connection before the program is run on the file again.
        EventDatabase db(dir.filePath(file));
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist")), 50);
        QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM kategorie")) > 0);
    }

    // A second sample into the same file is refused and changes nothing.
    r = runCli(dir.path(), {QStringLiteral("--db"), file, QStringLiteral("demo")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Databáza už obsahuje údaje")), qPrintable(r.err));
    // Stays open while init runs below and reads the table again afterwards; an idle connection
    // must not get in the way of init.
    EventDatabase db(dir.filePath(file));
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist")), 50);

    // init leaves a database with data as it is.
    r = runCli(dir.path(), {QStringLiteral("--db"), file, QStringLiteral("init")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM startlist")), 50);
}

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
