// kolmary-cli print: each document into a PDF file, as the printer would get it.

#include "tests/desk/StartListFixture.h"
#include "tests/office/PrintSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTest>

// Runs the print command on a database filled by fill() and judges it by exit code, output and the
// PDF file left behind. Each test takes its argument lists from a _data slot, which Qt Test pairs
// with it by name. One test reads the finished document back and looks for texts and a page count;
// the other expects a message and no file. The settings text given to TestEnv matters as much as
// the rows, since the diploma takes its positions from there.
class TestCliPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void documentsIntoPdf_data();
    void documentsIntoPdf();
    void refusesWhatItCannotPrint_data();
    void refusesWhatItCannotPrint();
};

namespace {

// Adds to the shared start list one result for start number 12. Its two placings differ, 2 in the
// category and 7 overall, so a diploma shows which of them it took.
void fill(TestEnv& env) {
    TDM& dm = *env.dm;
    fillStartList(dm);
    insertRow(dm.DB, QStringLiteral("vysllist"),
              {{QStringLiteral("rok"), SqlValue::integer(2024)},
               {QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
               {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M20"))},
               {QStringLiteral("start_cislo"), SqlValue::integer(12)},
               {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("ŠŤASTNÝ"))},
               {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
               {QStringLiteral("cas"), SqlValue::dateTime(DateTime::fromTime(0, 41, 23))},
               {QStringLiteral("poradie_kat"), SqlValue::integer(2)},
               {QStringLiteral("poradie_cel"), SqlValue::integer(7)}});
    // The commit has to come before the command runs on this directory's database: another
    // connection would not see rows of an open transaction.
    dm.CommitWork();
}

} // namespace

void TestCliPrint::documentsIntoPdf_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("form") << QStringList{QStringLiteral("form"), QStringLiteral("12")} << 1
                          << QStringList{QStringLiteral("Štartovné číslo: 12"),
                                         QStringLiteral("Meno: Ján ŠŤASTNÝ")};
    // The two options are written differently, one with its value as the next argument and one
    // with an equals sign, so both spellings are covered here.
    QTest::newRow("receipt") << QStringList{QStringLiteral("receipt"), QStringLiteral("3"),
                                            QStringLiteral("--issued-by"), QStringLiteral("Mária Kováčová"),
                                            QStringLiteral("--approved-by=Peter")}
                             << 1
                             << QStringList{QStringLiteral("Prijaté od: Pat O'BRIEN,"),
                                            QStringLiteral("Vyhotovil: Mária Kováčová"),
                                            QStringLiteral("Schválil: Peter"),
                                            QStringLiteral("Slovom: desat"),
                                            QStringLiteral("Účel: štartovné 5KM / č.")};
    QTest::newRow("tickets") << QStringList{QStringLiteral("tickets")} << 1
                             << QStringList{QStringLiteral("Pat O'BRIEN"), QStringLiteral("Ján ŠŤASTNÝ")};
    QTest::newRow("startlist by club, present")
        << QStringList{QStringLiteral("startlist"), QStringLiteral("--order"), QStringLiteral("klub"),
                       QStringLiteral("--present")}
        << 1 << QStringList{QStringLiteral("Štartovná listina"), QStringLiteral("TJ Velbora")};
    // The same start list that fits on one page in the row above takes four here, because each
    // group begins a new page.
    QTest::newRow("startlist by category, a page per group")
        << QStringList{QStringLiteral("startlist"), QStringLiteral("--order=kategoria"),
                       QStringLiteral("--page-per-group")}
        << 4 << QStringList{QStringLiteral("10KM / M20")};
    // The settings of the test place the category too, so the diploma shows the category placing 2
    // and not the overall 7.
    QTest::newRow("diploma") << QStringList{QStringLiteral("diploma"), QStringLiteral("12")} << 1
                             << QStringList{QStringLiteral("Ján ŠŤASTNÝ"), QStringLiteral("2. miesto")};
}

void TestCliPrint::documentsIntoPdf() {
    QFETCH(QStringList, args);
    QFETCH(int, pages);
    QFETCH(QStringList, texts);
    TestEnv env(QStringLiteral("[Diplom]\nMeno=40,80\nUmiestnenie=40,110\nKategoria=40,100\n"));
    fill(env);
    const QString pdf = env.path(QStringLiteral("out.pdf"));
    // The document and its own arguments stand between the word print and the --pdf option, so the
    // data rows need not know the path of the file.
    const CliRun r = runCliOnDb(env.dir.path(), QStringList{QStringLiteral("print")} + args +
                                                    QStringList{QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // On success the command prints the path of the file it wrote and nothing else.
    QCOMPARE(r.out.trimmed(), pdf);
    QCOMPARE(PdfPageCount(pdf), pages);
    const QList<PdfWord> words = PdfWords(pdf);
    QString all;
    for (int page = 0; page < pages; ++page)
        all += PdfPageText(words, page) + QLatin1Char(' ');
    // The pages were joined into one string, so an expected text may stand on any of them.
    for (const QString& text : texts)
        QVERIFY2(all.contains(text), qPrintable(all));
    if (args.first() == QLatin1String("tickets")) {
        // Exactly the rows with a number and no DNS, in start-number order.
        QVERIFY(!all.contains(QStringLiteral("HUBER")));
        QVERIFY(!all.contains(QStringLiteral("NOVÁ")));
    }
    if (args.first() == QLatin1String("receipt")) {
        // The fee of an unpaid row would be recorded; this one was paid 10 €.
        QVERIFY(all.contains(QStringLiteral("10,00 Eur")));
    }
}

void TestCliPrint::refusesWhatItCannotPrint_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Exit code 2 goes with a command line that is wrong in itself, such as a missing --pdf, an
    // unknown document or a bad order. Code 1 goes with a well-formed command whose document
    // cannot be made from the data or settings.
    QTest::newRow("no file") << QStringList{QStringLiteral("tickets")} << 2 << QStringLiteral("chýba --pdf");
    QTest::newRow("unknown document")
        << QStringList{QStringLiteral("poster"), QStringLiteral("--pdf"), QStringLiteral("x.pdf")} << 2
        << QStringLiteral("neznámy dokument");
    QTest::newRow("unknown number") << QStringList{QStringLiteral("form"), QStringLiteral("99"),
                                                   QStringLiteral("--pdf"), QStringLiteral("x.pdf")}
                                    << 1 << QStringLiteral("Štartovné číslo 99 nie je v štartovnej listine.");
    QTest::newRow("bad order") << QStringList{QStringLiteral("startlist"), QStringLiteral("--order"),
                                              QStringLiteral("vek"), QStringLiteral("--pdf"),
                                              QStringLiteral("x.pdf")}
                               << 2 << QStringLiteral("--order je");
    // The settings in the test leave out Meno, so the refusal has to name that key.
    QTest::newRow("diploma setting that is no number")
        << QStringList{QStringLiteral("diploma"), QStringLiteral("12"), QStringLiteral("--pdf"),
                       QStringLiteral("x.pdf")}
        << 1 << QStringLiteral("Meno");
}

void TestCliPrint::refusesWhatItCannotPrint() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // No position for the name, which every diploma prints.
    TestEnv env(QStringLiteral("[Diplom]\nUmiestnenie=40,110\n"));
    fill(env);
    // The arguments go in as they are, without an added --pdf, or the row that lacks the option
    // would test nothing.
    const CliRun r = runCliOnDb(env.dir.path(), QStringList{QStringLiteral("print")} + args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A refusal must leave no file behind in the environment's directory, not even an empty one.
    QVERIFY(!QFile::exists(env.path(QStringLiteral("x.pdf"))));
}

// A class with Q_OBJECT that is declared in a .cpp file needs its generated moc file included
// there, hence the include after this line.
QTEST_MAIN(TestCliPrint)
#include "tst_cliprint.moc"
