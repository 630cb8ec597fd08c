/*
 * Checks what TDM offers as soon as it is built (season year, VAT percent, settings, query texts)
 * and how its database connection lives: opened by the first dataset, committed by a posted race,
 * kept open through CommitWork and ended by Shutdown. Each test builds its own TestEnv, which
 * supplies the data module and a folder for its files, so the tests share no state. The season and
 * VAT tests take their rows from the matching _data slots.
 */
#include "foundation/DateTime.h"
#include "racedata/TDM.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>
#include <sqlite3.h>

class TestDataModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seasonYear_data();
    void seasonYear();
    void vatPercent_data();
    void vatPercent();
    void readSettingAndSiteSettings();
    void settingsFileIsNeverWritten();
    void datasetQueryText();
    void connectsOnFirstOpen();
    void racePostIsAppliedAndCommitted();
    void commitWorkKeepsDatasetsOpen();
    void shutdownCommitsAndDisconnects();
    void historyNewRowDefaultsToSeasonYear();
};

// The season turns on 1 November: 31 October 2024 still gives 2024, 1 November gives 2025. 1
// January 2025 stays at 2025, so the year is raised only at the end of the calendar year and not a
// second time at New Year.
void TestDataModule::seasonYear_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("season");
    QTest::newRow("1 November is next season") << QDate(2024, 11, 1) << 2025;
    QTest::newRow("31 October is this season") << QDate(2024, 10, 31) << 2024;
    QTest::newRow("15 November") << QDate(2024, 11, 15) << 2025;
    QTest::newRow("31 December") << QDate(2024, 12, 31) << 2025;
    QTest::newRow("1 January") << QDate(2025, 1, 1) << 2025;
}

void TestDataModule::seasonYear() {
    QFETCH(QDate, today);
    QFETCH(int, season);
    TestEnv env({}, QDateTime(today, QTime(23, 59)));
    QCOMPARE(env.dm->SeasonYear, season);
}

// VatPercent falls back to 0 when no number can be read for %DPH under [Nastavenia]. The letter
// case of section and key does not matter, nor do blanks around the equals sign: "%dph = 10" gives
// 10.
void TestDataModule::vatPercent_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("vat");
    QTest::newRow("no settings file") << QString() << 0;
    QTest::newRow("empty settings file") << QString(QLatin1String("")) << 0;
    QTest::newRow("20 percent") << QStringLiteral("[Nastavenia]\r\n%DPH=20\r\n") << 20;
    QTest::newRow("key in other letter case") << QStringLiteral("[nastavenia]\n%dph = 10\n") << 10;
    QTest::newRow("not a number") << QStringLiteral("[Nastavenia]\n%DPH=abc\n") << 0;
    // The key and "=5" stand on separate lines and must not be joined to give 5. The escape \x02
    // ends at the bracket; a hex digit typed right after it would be taken into the escape.
    QTest::newRow("garbled file") << QStringLiteral("\x01\x02[[[==\n%DPH\n=5\n") << 0;
    QTest::newRow("other section") << QStringLiteral("[Stopky]\n%DPH=20\n") << 0;
}

void TestDataModule::vatPercent() {
    QFETCH(QString, ini);
    QFETCH(int, vat);
    TestEnv env(ini);
    QCOMPARE(env.dm->VatPercent, vat);
}

void TestDataModule::readSettingAndSiteSettings() {
    TestEnv env(QStringLiteral(
        "[Nastavenia]\nIssuerName=Klub bežeckého lyžovania\nRegistrationHost=prihlasky.example\n"
        "[Stopky]\nPort=/dev/ttyUSB0\n"));
    TDM& dm = *env.dm;
    QCOMPARE(dm.ReadSetting(QStringLiteral("Stopky"), QStringLiteral("Port")),
             QStringLiteral("/dev/ttyUSB0"));
    // A missing key gives the third argument; without that argument the result is an empty string,
    // as the next check shows for a missing section.
    QCOMPARE(dm.ReadSetting(QStringLiteral("Stopky"), QStringLiteral("Chyba"), QStringLiteral("x")),
             QStringLiteral("x"));
    QCOMPARE(dm.ReadSetting(QStringLiteral("Diplom"), QStringLiteral("Font")), QString());
    QCOMPARE(dm.SiteSetting(QStringLiteral("IssuerName")), QStringLiteral("Klub bežeckého lyžovania"));
    QCOMPARE(dm.SiteSetting(QStringLiteral("RegistrationHost")), QStringLiteral("prihlasky.example"));
    QCOMPARE(dm.SiteSetting(QStringLiteral("SenderAddress")), QString());
}

void TestDataModule::settingsFileIsNeverWritten() {
    const QByteArray ini =
        "[Nastavenia]\r\n%DPH=20\r\nChybajuceStartovneCisla=5,17,230\r\n[Diplom]\r\nMeno=15,40\r\n";
    TestEnv env(QString::fromUtf8(ini));
    const QString path = env.path(QStringLiteral("kolmary.ini"));
    {
        TDM& dm = *env.dm;
        addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh"));
        dm.Qkolmary.open();
        dm.Qkolmary.edit();
        dm.Qkolmary.setValue(QStringLiteral("nazov"), QStringLiteral("Iný"));
        dm.Qkolmary.post();
        dm.Shutdown();
    }
    // Destroying the module first brings in anything its destructor might write. The reference dm
    // lived only in the block above, so none is left dangling.
    env.dm.reset();
    QFile f(path);
    // Opened without QIODevice::Text, so the \r\n line ends are compared byte for byte on Windows
    // too.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ini);
}

void TestDataModule::datasetQueryText() {
    TestEnv env;
    TDM& dm = *env.dm;
    QCOMPARE(dm.Qstartlist.sql(), (QStringList{QStringLiteral("select *"), QStringLiteral("from startlist"),
                                               QString(), QString()}));
    QCOMPARE(dm.Qkategorie.sql(), (QStringList{QStringLiteral("select *"), QStringLiteral("from kategorie"),
                                               QStringLiteral("where kolmary=:kolmary")}));
    QCOMPARE(dm.Qkolmary.sql(), (QStringList{QStringLiteral("select *"), QStringLiteral("from kolmary"),
                                             QStringLiteral("order by termin, kolmary")}));
    QCOMPARE(dm.Qvysllist.sql(), (QStringList{QStringLiteral("select *"), QStringLiteral("from vysllist"),
                                              QString(), QStringLiteral("order by cas")}));
    QCOMPARE(dm.Qvyslhist.sql(), (QStringList{QStringLiteral("select *"), QStringLiteral("from vyslhist"),
                                              QString(), QStringLiteral("order by rok desc")}));
    QVERIFY(dm.QTlac.sql().isEmpty());
}

void TestDataModule::connectsOnFirstOpen() {
    TestEnv env;
    TDM& dm = *env.dm;
    QVERIFY(!dm.DB.connected());
    QVERIFY(!QFile::exists(env.path(QStringLiteral("Kolmary.sqlite"))));
    dm.Qvysllist.open();
    QVERIFY(dm.DB.connected());
    QVERIFY(QFile::exists(env.path(QStringLiteral("Kolmary.sqlite"))));
    QCOMPARE(dm.Qvysllist.recordCount(), 0);
    // Collations are there on the new connection.
    dm.Qvysllist.close();
    // SQLite has no collation of this name built in and refuses to prepare a query that uses an
    // unknown one, so this open works only if the module registered it on the connection.
    dm.Qvysllist.setSqlLine(3, QStringLiteral("order by priezvisko collate utf8_ci_ai"));
    dm.Qvysllist.open();
}

void TestDataModule::racePostIsAppliedAndCommitted() {
    TestEnv env;
    TDM& dm = *env.dm;
    dm.Qkolmary.open();
    dm.Qkolmary.append();
    dm.Qkolmary.setValue(QStringLiteral("kolmary"), QStringLiteral("10KM"));
    dm.Qkolmary.setDateTime(QStringLiteral("termin"),
                            DateTime::fromDate(QDate(2025, 1, 18)) + DateTime::fromTime(10, 0, 0));
    dm.Qkolmary.post();
    QVERIFY(!dm.DB.inTransaction());
    // Another connection sees the committed race at once.
    sqlite3* other = nullptr;
    // A second handle cannot see uncommitted changes, so finding the row here proves a commit and
    // not just a write.
    QCOMPARE(sqlite3_open(qPrintable(env.path(QStringLiteral("Kolmary.sqlite"))), &other), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(other, "SELECT kolmary, DATE(termin) FROM kolmary", -1, &st, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
             QStringLiteral("10KM"));
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
             QStringLiteral("2025-01-18"));
    // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while one is still open.
    sqlite3_finalize(st);
    sqlite3_close(other);
}

void TestDataModule::commitWorkKeepsDatasetsOpen() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("A"), QStringLiteral("a"));
    addRace(dm, QStringLiteral("B"), QStringLiteral("b"));
    dm.Qkolmary.open();
    dm.Qkolmary.next();
    // Written past the dataset, so CommitWork has something to commit while Qkolmary stands on its
    // second row, which is recNo 1 counted from 0.
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET nazov='x'"));
    dm.CommitWork();
    QVERIFY(dm.Qkolmary.active());
    QCOMPARE(dm.Qkolmary.recNo(), 1);
    dm.CommitDataset(dm.Qkolmary);
    QVERIFY(dm.Qkolmary.active());
}

void TestDataModule::shutdownCommitsAndDisconnects() {
    TestEnv env;
    TDM& dm = *env.dm;
    dm.Qstartlist.open();
    // exec() leaves the transaction open here, unlike the post of a race, so the row survives only
    // if Shutdown commits it.
    dm.DB.exec(QStringLiteral("INSERT INTO kolmary (kolmary) VALUES ('Z')"));
    QVERIFY(dm.DB.inTransaction());
    dm.Shutdown();
    QVERIFY(!dm.DB.connected());
    QVERIFY(!dm.Qstartlist.active());
    TDM& again = env.reopen();
    QCOMPARE(again.DB.scalar(QStringLiteral("SELECT count(*) FROM kolmary")).toInt(), 1);
}

void TestDataModule::historyNewRowDefaultsToSeasonYear() {
    // 1 December 2024 belongs to season 2025, so a default taken from the calendar year would give
    // 2024 and fail.
    TestEnv env({}, QDateTime(QDate(2024, 12, 1), QTime(9, 0)));
    TDM& dm = *env.dm;
    dm.Qvyslhist.open();
    dm.Qvyslhist.append();
    QCOMPARE(dm.Qvyslhist.asInt(QStringLiteral("rok")), 2025);
    dm.Qvysllist.open();
    dm.Qvysllist.append();
    QCOMPARE(dm.Qvysllist.asInt(QStringLiteral("stav")), 0);
    QVERIFY(!dm.Qvysllist.isNull(QStringLiteral("stav")));
}

// Runs without a GUI. The moc include below is needed because a Q_OBJECT class is defined in this
// .cpp file.
QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
