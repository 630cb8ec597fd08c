// kolmary-cli's export-results and print-results, run as real processes on a real database file.

#include "desk/ResultsExport.h"
#include "tests/desk/ResultsFixture.h"
#include "tests/support/PdfText.h"

#include <QProcess>
#include <QTest>

// Checks the export and print commands on the rows of ResultsFixture, mostly by comparison: a
// listing written by the child process must equal, byte for byte, one written by
// ResultsExport::Write in this process or one the tool wrote under other settings. The printed PDF
// is read back as words, and refused files and wrong command lines are told apart by exit codes 1
// and 2. The fixture commits its rows but leaves the module open, so several tests run the child
// while this process still holds the database.
class TestCliResultsExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportsAsTheWritersDo_data();
    void exportsAsTheWritersDo();
    void printsWithoutADisplay();
    void codePageOtherThanEightBit_data();
    void codePageOtherThanEightBit();
    void refusedFileIsAnError();
    void wrongCommandLines_data();
    void wrongCommandLines();
};

void TestCliResultsExport::exportsAsTheWritersDo_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("race");
    QTest::addColumn<bool>("topThree");
    QTest::addColumn<bool>("interval");
    using ResultsExport::Format;
    using ResultsExport::ViewMode;
    QTest::newRow("txt, overall view, interval start")
        << SplitList("txt|FILE|--mode|cel|--interval") << int(Format::Text) << int(ViewMode::Overall) << ""
        << false << true;
    // This row joins option and value with an equals sign and the first gives them as two
    // arguments, so both spellings are covered. The race value is only the beginning of the code
    // 10KM.
    QTest::newRow("xml, category view, top three of a race")
        << SplitList("xml|FILE|--race=10|--top3|--mode=kat") << int(Format::Xml) << int(ViewMode::Category)
        << "10" << true << false;
    QTest::newRow("txt, top three without a race filter: all rows")
        << SplitList("txt|FILE|--top3") << int(Format::Text) << int(ViewMode::None) << "" << true << false;
}

void TestCliResultsExport::exportsAsTheWritersDo() {
    QFETCH(QStringList, args);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(QString, race);
    QFETCH(bool, topThree);
    QFETCH(bool, interval);
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    const QString file = env.path(QStringLiteral("cli"));
    // FILE stands for the output path, which is known only once the test has its folder. A new
    // data row must contain that item, since indexOf gives -1 without it and replace needs a valid
    // index.
    args.replace(args.indexOf(QStringLiteral("FILE")), file);
    const CliRun r = runCliOnDb(env.dir.path(), QStringList{QStringLiteral("export-results")} + args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, file + QLatin1Char('\n'));
    ResultsExport::Options options;
    options.mode = ResultsExport::ViewMode(mode);
    options.racePrefix = race;
    options.topThree = topThree;
    const QString expected = env.path(QStringLiteral("here"));
    // The tool's season is today's, which tells the juniors.
    env.dm->SeasonYear = TDM::SeasonYearOf(QDate::currentDate());
    // Both sides read the same database with the same options, so a difference in the bytes comes
    // from how the tool turns its arguments and settings into the call.
    ResultsExport::Write(*env.dm, ResultsExport::Format(format), options, interval, expected);
    QCOMPARE(fileBytes(file), fileBytes(expected));
}

void TestCliResultsExport::codePageOtherThanEightBit_data() {
    QTest::addColumn<QString>("codePage");
    QTest::newRow("UTF-16") << "UTF-16";
    QTest::newRow("UTF-32") << "UTF-32";
    QTest::newRow("UTF-8") << "UTF-8";
    QTest::newRow("unknown") << "latin-99";
}

// A listing with KodovaStranka naming no 8-bit code page is the listing of the default code page, with
// no byte-order mark anywhere in it, and the tool says which code page it used.
void TestCliResultsExport::codePageOtherThanEightBit() {
    QFETCH(QString, codePage);
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    // This run must come before kolmary.ini is written, or the reference listing would be made
    // under the setting being tested.
    QCOMPARE(runCliOnDb(env.dir.path(), SplitList("export-results|txt|default.txt")).exitCode, 0);
    env.writeFile(QStringLiteral("kolmary.ini"),
                  QStringLiteral("[Nastavenia]\nKodovaStranka=%1\n").arg(codePage).toUtf8());
    const CliRun r = runCliOnDb(env.dir.path(), SplitList("export-results|txt|set.txt"));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QStringLiteral("nie je 8-bitová")) &&
                 r.err.contains(QStringLiteral("windows-1250")),
             qPrintable(r.err));
    const QByteArray written = fileBytes(env.path(QStringLiteral("set.txt")));
    // Two empty files would also compare equal, so the listing is first shown to have content.
    QVERIFY(!written.isEmpty());
    QCOMPARE(written, fileBytes(env.path(QStringLiteral("default.txt"))));
    // These are the byte-order marks of UTF-16 in its two byte orders and of UTF-8. The
    // little-endian mark of UTF-32 begins with FF FE as well, so the first check covers it.
    QVERIFY(!written.contains("\xFF\xFE") && !written.contains("\xFE\xFF") &&
            !written.contains("\xEF\xBB\xBF"));
}

void TestCliResultsExport::printsWithoutADisplay() {
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    env.dm->Shutdown();
    // No display and no platform named: the tool chooses the offscreen one itself.
    QProcess p;
    // The child would inherit the variables of whoever runs the tests, so all three are taken out
    // of a copy of the environment. This is why the process is started here and not through
    // runCliOnDb.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    p.setProcessEnvironment(environment);
    // The database and the PDF are named by relative paths, so both resolve to the folder of this
    // test.
    p.setWorkingDirectory(env.dir.path());
    p.start(cliPath(),
            {QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite"), QStringLiteral("print-results"),
             QStringLiteral("vysledky.pdf"), QStringLiteral("--mode"), QStringLiteral("cas")});
    // The exit code means something only after the process has ended; the limit is two minutes.
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    const QString pdf = env.path(QStringLiteral("vysledky.pdf"));
    QCOMPARE(PdfPageCount(pdf), 1);
    const QString text = PdfPageText(PdfWords(pdf), 0);
    QVERIFY2(text.startsWith(QStringLiteral("Výsledková listina Beh na 10 km")), qPrintable(text));
    // 36123.4 s is 10:02:03.4. The gap is taken from the 3600 s of number 1, the fastest of 10KM,
    // though he is in another category: 36123.4 - 3600 = 32523.4 s, or 9:02:03.4. The 1500 s of
    // the 5KM race do not count here.
    QVERIFY(text.contains(QStringLiteral("ZUZANA Zuzana 1995 8 SVK 10:02:03.4 +9:02:03.4")));
}

void TestCliResultsExport::refusedFileIsAnError() {
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    // With a plain file named subor, the path subor/v cannot be created whatever rights the user
    // has, which a write-protected folder would not ensure.
    env.writeFile(QStringLiteral("subor"), "x");
    for (const QString& command : {QStringLiteral("print-results"), QStringLiteral("export-results")}) {
        QStringList args{command};
        // Only the export takes a format, and it stands before the file name.
        if (command == QLatin1String("export-results"))
            args.append(QStringLiteral("xml"));
        args.append(QStringLiteral("subor/v"));
        const CliRun r = runCliOnDb(env.dir.path(), args);
        QCOMPARE(r.exitCode, 1);
        // The message repeats the path as it was typed, not made absolute.
        QVERIFY2(r.err.startsWith(QStringLiteral("Súbor \"subor/v\" nie je možné vytvoriť")),
                 qPrintable(r.err));
    }
}

void TestCliResultsExport::wrongCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no format") << SplitList("export-results");
    QTest::newRow("unknown format") << SplitList("export-results|pdf|v.pdf");
    QTest::newRow("no file") << SplitList("export-results|txt");
    QTest::newRow("unknown mode") << SplitList("export-results|txt|v.txt|--mode|vek");
    QTest::newRow("race without its value") << SplitList("export-results|csv|v.csv|--race");
    QTest::newRow("top three twice") << SplitList("print-results|v.pdf|--top3|--top3");
    // Here kat is the value of --mode, so no argument is left to be the file.
    QTest::newRow("print without a file") << SplitList("print-results|--mode|kat");
    QTest::newRow("interval start is for the listing of the export")
        << SplitList("print-results|v.pdf|--interval");
}

void TestCliResultsExport::wrongCommandLines() {
    QFETCH(QStringList, args);
    TestEnv env;
    env.dm->Shutdown();
    const CliRun r = runCliOnDb(env.dir.path(), args);
    // The same code is expected for a missing, an unknown and a repeated argument; 1 is for a
    // correct command that fails at its work.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("Použitie:")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliResultsExport)
#include "tst_cliresultsexport.moc"
