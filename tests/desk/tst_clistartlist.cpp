// kolmary-cli's start-list files, run as a real process on a real database file.

#include "tests/desk/StartListFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

// Runs export-startlist and import-startlist in a child process on the five rows of
// StartListFixture. The tests close the data module before the child starts, then read the files
// it wrote or reopen the database to see what was imported. Exports are checked against a stored
// reference file or by their telling parts, and the import by its counts, its error text and the
// resulting rows.
class TestCliStartList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportXml();
    void exportCsvAndHtml();
    void importWithAutomaticMapping();
    void wrongCommandLines_data();
    void wrongCommandLines();
};

namespace {

// A file that cannot be opened reads as empty, so a missing export shows up as a failed comparison
// in the calling test.
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestCliStartList::exportXml() {
    TestEnv env;
    fillStartList(*env.dm);
    env.dm->Shutdown();
    const CliRun r = runCliOnDb(env.dir.path(), {QStringLiteral("export-startlist"), QStringLiteral("xml")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.trimmed(), env.path(QStringLiteral("prihlasky.xml")));
    // The whole file is compared, so a change of the fixture rows or of the XML layout also needs
    // a new reference file in the KOLMARY_TEST_DATA folder.
    QCOMPARE(readAll(env.path(QStringLiteral("prihlasky.xml"))),
             readAll(qEnvironmentVariable("KOLMARY_TEST_DATA") + QStringLiteral("/prihlasky.xml")));
}

void TestCliStartList::exportCsvAndHtml() {
    TestEnv env;
    fillStartList(*env.dm);
    env.dm->Shutdown();
    CliRun r = runCliOnDb(
        env.dir.path(), {QStringLiteral("export-startlist"), QStringLiteral("csv"), QStringLiteral("x.csv")});
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = readAll(env.path(QStringLiteral("x.csv"))).split('\n');
    QCOMPARE(lines.size(), 7); // header, five rows, the rest after the last line end
    QVERIFY(lines.at(0).startsWith("\"rok\";\"kolmary\""));
    r = runCliOnDb(env.dir.path(), {QStringLiteral("export-startlist"), QStringLiteral("html")});
    QCOMPARE(r.exitCode, 0);
    const QByteArray html = readAll(env.path(QStringLiteral("prihlaska_zoznam.htm")));
    // This check also proves that the file was read, without which the next one would pass on
    // empty bytes. NOVÁ, unpaid and without a start number, must be left out here, while the CSV
    // holds all five rows.
    QVERIFY(html.contains("<td>Klub &lt;Bežec&gt; &amp; &quot;Spol&quot;</td>"));
    QVERIFY(!html.contains("NOVÁ"));
}

void TestCliStartList::importWithAutomaticMapping() {
    TestEnv env;
    fillStartList(*env.dm);
    env.dm->Shutdown();
    // The column titles differ in letter case and still have to find their fields without a
    // mapping being given. The race NIE is not in the race table, so its row must be refused.
    env.writeFile(QStringLiteral("in.txt"), "KOLMARY|Priezvisko|meno|d_narodenia\n5KM|NOVY|Jan|1995\n"
                                            "NIE|ZLY|Jan|1995\n");
    const CliRun r = runCliOnDb(env.dir.path(), {QStringLiteral("import-startlist"), QStringLiteral("in.txt"),
                                                 QStringLiteral("--delimiter"), QStringLiteral("|")});
    // One refused row is enough for exit code 1, although the good row before it stays imported.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral("naimportovaných: 1\nchybných: 1\n"));
    QVERIFY(r.err.contains(QStringLiteral("NIE")));
    TDM& dm = env.reopen();
    QCOMPARE(dm.DB.scalar(QStringLiteral("select kolmary || meno from startlist where priezvisko='NOVY'"))
                 .toString(),
             QStringLiteral("5KMJan"));
    // Five fixture rows and the one accepted row.
    QCOMPARE(dm.DB.scalar(QStringLiteral("select count(*) from startlist")).toInt(), 6);
}

void TestCliStartList::wrongCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no format") << QStringList{QStringLiteral("export-startlist")};
    QTest::newRow("unknown format") << QStringList{QStringLiteral("export-startlist"), QStringLiteral("pdf")};
    QTest::newRow("csv without file")
        << QStringList{QStringLiteral("export-startlist"), QStringLiteral("csv")};
    // The XML export has a fixed file name and refuses one, while the CSV export requires it.
    QTest::newRow("xml with file") << QStringList{QStringLiteral("export-startlist"), QStringLiteral("xml"),
                                                  QStringLiteral("a.xml")};
    QTest::newRow("import without file") << QStringList{QStringLiteral("import-startlist")};
    // The delimiter must be a single character, and two are refused before the file is looked for:
    // a.csv does not exist, yet the usage text is expected.
    QTest::newRow("long delimiter") << QStringList{QStringLiteral("import-startlist"),
                                                   QStringLiteral("a.csv"), QStringLiteral("--delimiter"),
                                                   QStringLiteral(";;")};
}

void TestCliStartList::wrongCommandLines() {
    QFETCH(QStringList, args);
    TestEnv env;
    env.dm->Shutdown();
    const CliRun r = runCliOnDb(env.dir.path(), args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("Použitie")));
}

QTEST_GUILESS_MAIN(TestCliStartList)
#include "tst_clistartlist.moc"
