// Every printed document laid out as the printer gets it (kolmary-cli writes the same pages the
// windows print) and read back with pdftotext -bbox: no two words may overprint each other and no word
// may leave the sheet. The documents are laid out in millimetres for Arial's widths: the PDF must carry
// Arial or the font with its widths (Liberation Sans), never a wider fallback.

#include "tests/desk/ResultsFixture.h"
#include "tests/desk/StartListFixture.h"
#include "tests/office/PrintSupport.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTest>

class TestPrintLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noWordOverprintsAnotherOrLeavesTheSheet_data();
    void noWordOverprintsAnotherOrLeavesTheSheet();
    void overlapCheckFindsOverprintedWords();
};

namespace {

// Two boxes overprint when they share more than a sliver: the boxes pdftotext gives a word reach from
// the font's ascent to its descent, so the boxes of lines set close under each other may touch.
constexpr double SliverMm = 0.3;

bool overprint(const PdfWord& a, const PdfWord& b) {
    const QRectF common = a.box.intersected(b.box);
    return PointsToMm(common.width()) > SliverMm && PointsToMm(common.height()) > SliverMm;
}

// The pairs of words of one page that overprint each other, as "word / word".
QStringList overprinted(const QList<PdfWord>& words) {
    QStringList found;
    for (int i = 0; i < words.size(); ++i)
        for (int j = i + 1; j < words.size(); ++j)
            if (words.at(i).page == words.at(j).page && overprint(words.at(i), words.at(j)))
                found.append(QStringLiteral("%1 / %2 (page %3)")
                                 .arg(words.at(i).text, words.at(j).text)
                                 .arg(words.at(i).page + 1));
    return found;
}

// The fonts of a PDF file as pdffonts lists them.
QString fontsOf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {pdf});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The longest texts a registration may hold, so that every cell is filled to its end.
void fillLong(TDM& dm) {
    fillStartList(dm);
    dm.DB.exec(QStringLiteral(
        "UPDATE startlist SET priezvisko='KOVÁČIK-BARTOLOMEJOVSKÝ', meno='Maximilián Ľudovít', "
        "mesto='BANSKÁ ŠTIAVNICA', klub='Lyžiarsky a bežecký klub Štiavnické vrchy Banská Štiavnica', "
        "poznamka='platí na mieste, potvrdenie od lekára', osobne_cislo=3512345, "
        "uhrada=999999999.99 WHERE start_cislo=12"));
    dm.DB.exec(QStringLiteral("UPDATE startlist SET cas_start=%1 WHERE start_cislo=12")
                   .arg(DateTime::JulianOffset + DateTime::fromTime(1, 23, 45), 0, 'f', 8));
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET miesto='Banská Štiavnica - Sitnianska lúka'"));
    // Results with the longest names, a DSQ and a DNF, and a time over ten hours.
    const ResultsFixture::Row rows[] = {
        {"10KM", "M20", "M", 1, "ADAM", "Peter", 1990, "Klub A & \"B\" <Tatry>", 3600, 0, 1, 1, true},
        {"10KM", "M20", "M", 2, "KOVÁČIK-BARTOLOMEJOVSKÝ", "Maximilián Ľudovít", 2005,
         "Lyžiarsky a bežecký klub Štiavnické vrchy", 3924.5, 0, 2, 2, true},
        {"10KM", "M20", "M", 6, "FERO", "Fero", 1990, "", -1, 1, 0, 0, true},
        {"10KM", "M20", "M", 7, "GUSTÁV", "Gusto", 0, "", -1, 2, 0, 0, false},
        {"10KM", "Z20", "F", 8, "ZUZANA", "Zuzana", 1995, "", 36123.4, 0, 1, 1, true},
    };
    for (const ResultsFixture::Row& r : rows)
        ResultsFixture::addRow(dm, r);
    dm.CommitWork();
}

} // namespace

void TestPrintLayout::noWordOverprintsAnotherOrLeavesTheSheet_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::addColumn<QString>("mustShow");
    QTest::newRow("registration form")
        << QStringList{QStringLiteral("print"), QStringLiteral("form"), QStringLiteral("12")} << 210.0
        << 297.0 << "Maximilián";
    // The largest amount a receipt takes: its words are the longest there are.
    QTest::newRow("receipt at the largest amount") << QStringList{QStringLiteral("print"),
                                                                  QStringLiteral("receipt"),
                                                                  QStringLiteral("12"),
                                                                  QStringLiteral("--issued-by"),
                                                                  QStringLiteral("Mária Kováčová-Šťastná"),
                                                                  QStringLiteral("--approved-by"),
                                                                  QStringLiteral("Ing. Peter Hrnčiar")}
                                                   << 210.0 << 297.0 << "999999999,99";
    QTest::newRow("receipt of an unpaid row")
        << QStringList{QStringLiteral("print"), QStringLiteral("receipt"),
                       QStringLiteral("3"),     QStringLiteral("--issued-by"),
                       QStringLiteral("Mária"), QStringLiteral("--approved-by"),
                       QStringLiteral("Peter")}
        << 210.0 << 297.0 << "štartovné";
    QTest::newRow("tickets") << QStringList{QStringLiteral("print"), QStringLiteral("tickets")} << 210.0
                             << 297.0 << "Maximilián";
    QTest::newRow("start list by club") << QStringList{QStringLiteral("print"), QStringLiteral("startlist"),
                                                       QStringLiteral("--order"), QStringLiteral("klub")}
                                        << 210.0 << 297.0 << "1:23:45";
    QTest::newRow("start list by category")
        << QStringList{QStringLiteral("print"), QStringLiteral("startlist"), QStringLiteral("--order"),
                       QStringLiteral("kategoria")}
        << 210.0 << 297.0 << "1:23:45";
    QTest::newRow("results by category")
        << QStringList{QStringLiteral("print-results"), QStringLiteral("out.pdf"), QStringLiteral("--mode"),
                       QStringLiteral("kat")}
        << 210.0 << 297.0 << "DNF";
    QTest::newRow("results overall") << QStringList{QStringLiteral("print-results"),
                                                    QStringLiteral("out.pdf")}
                                     << 210.0 << 297.0 << "DSQ";
    QTest::newRow("diploma (landscape)")
        << QStringList{QStringLiteral("print"), QStringLiteral("diploma"), QStringLiteral("1")} << 297.0
        << 210.0 << "ADAM";
}

void TestPrintLayout::noWordOverprintsAnotherOrLeavesTheSheet() {
    QFETCH(QStringList, args);
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    QFETCH(QString, mustShow);
    TestEnv env(QStringLiteral("[Nastavenia]\n%DPH=20\nIssuerName=Lyžiarsky klub Štiavnické vrchy\n"
                               "IssuerStreet=Akademická 1\nIssuerTown=969 01 Banská Štiavnica\n"
                               "IssuerCompanyId=12345678\nIssuerVatId=SK2020123456\n"
                               "[Diplom]\n1.rocnik=1985\nRocnik=105,40\nMeno=60,80,28\nCas=105,150\n"
                               "Umiestnenie=105,110,24\nKategoria=105,130\nDatum=40,190\nFont=Arial\n"));
    fillLong(*env.dm);
    const QString pdf = env.path(QStringLiteral("out.pdf"));
    if (args.first() == QLatin1String("print"))
        args << QStringLiteral("--pdf") << pdf;
    const CliRun run = runCliOnDb(env.dir.path(), args);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QList<PdfWord> words = PdfWords(pdf);
    QVERIFY(!words.isEmpty());
    QVERIFY2(!PdfFind(words, mustShow).text.isEmpty() || PdfPageText(words, 0).contains(mustShow),
             qPrintable(PdfPageText(words, 0)));

    const QStringList overprints = overprinted(words);
    QVERIFY2(overprints.isEmpty(), qPrintable(overprints.join(QStringLiteral(", "))));
    for (const PdfWord& w : words) {
        const QRectF mm(WordMm(w), QSizeF(PointsToMm(w.box.width()), PointsToMm(w.box.height())));
        QVERIFY2(mm.left() >= 0 && mm.top() >= 0 && mm.right() <= widthMm && mm.bottom() <= heightMm,
                 qPrintable(QStringLiteral("%1 leaves the sheet at %2, %3 mm")
                                .arg(w.text)
                                .arg(mm.right())
                                .arg(mm.bottom())));
    }
    // Laid out for Arial: set in Arial or in its twin of the same widths. The papers drawn in
    // millimetres use nothing else; the reports' group headings are Tahoma, which may fall back.
    const QString fonts = fontsOf(pdf);
    QVERIFY2(fonts.contains(QStringLiteral("LiberationSans")) || fonts.contains(QStringLiteral("Arial")),
             qPrintable(fonts));
    const bool report =
        args.first() == QLatin1String("print-results") || args.contains(QStringLiteral("startlist"));
    if (!report)
        QVERIFY2(!fonts.contains(QStringLiteral("DejaVu")), qPrintable(fonts));
}

void TestPrintLayout::overlapCheckFindsOverprintedWords() {
    // The check itself: two words set at the same place, as a too wide font sets "Prijaté od:" over
    // the payer, are found; words side by side and lines under each other are not.
    PdfWord label{0, QStringLiteral("od:"), QRectF(QPointF(60, 100), QPointF(78, 111))};
    PdfWord payer{0, QStringLiteral("Štefan"), QRectF(QPointF(75, 100), QPointF(110, 111))};
    PdfWord next{0, QStringLiteral("Novák"), QRectF(QPointF(113, 100), QPointF(140, 111))};
    PdfWord below{0, QStringLiteral("Účel:"), QRectF(QPointF(60, 110.5), QPointF(80, 121))};
    QCOMPARE(overprinted({label, payer, next, below}), QStringList{QStringLiteral("od: / Štefan (page 1)")});
    payer.page = 1;
    QVERIFY(overprinted({label, payer}).isEmpty());
}

QTEST_MAIN(TestPrintLayout)
#include "tst_printlayout.moc"
