// The results report of the results tab: the report query of each view mode, the subgroup band, the
// row columns and the footers, laid out by the program's own template and written as PDF.

#include "desk/FisExport.h"
#include "desk/LiveResults.h"
#include "desk/reports/ResultsReport.h"
#include "foundation/KolmaryError.h"
#include "tests/desk/ResultsFixture.h"
#include "tests/support/PdfText.h"
#include "timing/ResultsBoardPage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <sys/resource.h>

#include <csignal>

class TestResultsReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void categoryView();
    void timeViewTopThreeOnlyWithRaceFilter_data();
    void timeViewTopThreeOnlyWithRaceFilter();
    void overallViewGroupsBySex();
    void longListFlowsOverPagesWithTheirNumbers();
    void continuedCategoryShowsItsHeadingsAgain();
    void oneStatusRuleForEveryOutput_data();
    void oneStatusRuleForEveryOutput();
    void pdfTextsInTheirColumns();
    void pdfThatCannotBeWrittenLeavesTheOlderFile();
    void badInputPrints();
};

namespace {

using ResultsExport::ViewMode;

ResultsExport::Options options(ViewMode mode, const QString& race = {}, bool topThree = false) {
    ResultsExport::Options o;
    o.mode = mode;
    o.racePrefix = race;
    o.topThree = topThree;
    return o;
}

QStringList allTexts(const Report::Document& doc) {
    QStringList out;
    for (int p = 0; p < doc.pages.size(); ++p)
        out += doc.texts(p);
    return out;
}

// The texts from the first one equal to `from`, count of them.
QStringList textsFrom(const QStringList& texts, const QString& from, int count) {
    const qsizetype at = texts.indexOf(from);
    return at < 0 ? QStringList() : texts.mid(at, count);
}

} // namespace

void TestResultsReport::categoryView() {
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    const Report::Document doc =
        ResultsReport::Build(*env.dm, options(ViewMode::Category, QStringLiteral("10")));
    QCOMPARE(doc.title, QStringLiteral("Výsledková listina"));
    QCOMPARE(doc.pages.size(), 1);
    const QStringList texts = doc.texts(0);
    QCOMPARE(texts.mid(0, 11),
             SplitList("Výsledková listina|Beh na 10 km|1.6.2024 10:00:00|Štrbské Pleso|Priezvisko|"
                       "Meno|Rok nar.|Štart. číslo|Štát|Klub|Čas"));
    // The category the table lacks has no ages and no name; each category counts its competitors and
    // measures the loss from its first row. DSQ and DNF rows have no placing, time or loss; a missing
    // birth date prints no year; ten hours keep both hour digits. A club too long for its column is
    // cut at a whole letter and ends with "…".
    QStringList shown = texts.mid(11);
    const qsizetype club = shown.indexOf(QStringLiteral("Kováčik-Bartolomej")) + 5;
    QVERIFY2(shown.value(club).startsWith(QStringLiteral("Lyžiarsky klub")) &&
                 shown.value(club).endsWith(QChar(0x2026)),
             qPrintable(shown.value(club)));
    shown[club] = QStringLiteral("Lyžiarsky klub Štrbské Pleso");
    QCOMPARE(
        shown,
        SplitList(
            "Kategória 10KM / M40 ( -  r.) / |1|(4)|IVAN|Igor|1985|9|SVK|Tatran Poprad|1:10:00.0|+0:00:00.0|"
            "Počet pretekárov 1|"
            "Kategória 10KM / M20 (20 - 29 r.) / Muži 20|"
            "1|(1)|ADAM|Peter|1990|1|SVK|Klub A & \"B\" <Tatry>|1:00:00.0|+0:00:00.0|"
            "2|(2)|Kováčik-Bartolomej|Ján|2005|2|SVK|Lyžiarsky klub Štrbské Pleso|1:05:24.0|+0:05:24.0|"
            "3|(3)|CYRIL|Cyril|2004|3|SVK|1:07:12.0|+0:07:12.0|"
            "4|(5)|DUŠAN|Ďurica|2006|4|SVK|Ski Ďumbier|1:15:00.0|+0:15:00.0|"
            "5|(6)|EMIL|Emil|2003|5|SVK|1:18:36.0|+0:18:36.0|"
            "()|FERO|Fero|1990|6|SVK|DSQ|"
            "()|GUSTÁV|Gusto|7|SVK|DNF|"
            "Počet pretekárov 7|"
            "Kategória 10KM / Z20 (20 - 29 r.) / Ženy 20|"
            "1|(1)|ZUZANA|Zuzana|1995|8|SVK|10:02:03.4|+0:00:00.0|"
            "Počet pretekárov 1|"
            "Počet pretekárov 9|1.6.2024|1 / 1|10:00:00"));
}

void TestResultsReport::timeViewTopThreeOnlyWithRaceFilter_data() {
    QTest::addColumn<QString>("race");
    QTest::addColumn<QStringList>("surnames");
    QTest::newRow("race filter and 1.-3.") << "10" << SplitList("ADAM|Kováčik-Bartolomej|CYRIL|ZUZANA");
    QTest::newRow("1.-3. without race filter")
        << ""
        << SplitList("ADAM|Kováčik-Bartolomej|CYRIL|IVAN|DUŠAN|EMIL|ZUZANA|FERO|GUSTÁV|JOZEF|KAROL|LUKÁŠ");
}

void TestResultsReport::timeViewTopThreeOnlyWithRaceFilter() {
    QFETCH(QString, race);
    QFETCH(QStringList, surnames);
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    const QStringList texts = allTexts(ResultsReport::Build(*env.dm, options(ViewMode::Time, race, true)));
    // A row's surname follows its overall place in parentheses.
    static const QRegularExpression place(QStringLiteral("^\\(\\d*\\)$"));
    QStringList sorted;
    for (qsizetype i = 0; i + 1 < texts.size(); ++i)
        if (place.match(texts.at(i)).hasMatch())
            sorted.append(texts.at(i + 1));
    // The two disqualified children share status and time: their order is open.
    if (sorted.endsWith(QStringLiteral("KAROL")))
        sorted.swapItemsAt(sorted.size() - 2, sorted.size() - 1);
    QCOMPARE(sorted, surnames);
    // No subgroup in time view: the race's count, and the loss from the race's fastest.
    QVERIFY(!texts.join(QLatin1Char('|')).contains(QStringLiteral("Kategória")));
    QCOMPARE(textsFrom(texts, QStringLiteral("ZUZANA"), 7).last(), QStringLiteral("+9:02:03.4"));
    QVERIFY(texts.contains(QStringLiteral("Počet pretekárov %1").arg(race.isEmpty() ? 9 : 4)));
}

void TestResultsReport::overallViewGroupsBySex() {
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    const QStringList texts =
        allTexts(ResultsReport::Build(*env.dm, options(ViewMode::None, QStringLiteral("10"))));
    QCOMPARE(texts.filter(QStringLiteral(" / ")).filter(QStringLiteral("10KM")),
             SplitList("10KM / Muži|10KM / Ženy"));
    QCOMPARE(textsFrom(texts, QStringLiteral("10KM / Ženy"), 10).last(), QStringLiteral("+0:00:00.0"));
}

void TestResultsReport::longListFlowsOverPagesWithTheirNumbers() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"));
    for (int i = 1; i <= 120; ++i)
        ResultsFixture::addRow(dm, {"10KM", i % 2 ? "M20" : "M30", "M", i, "NOVÁK", "Ján", 1990, "",
                                    3600.0 + i, 0, (i + 1) / 2, i, true});
    dm.CommitWork();
    const Report::Document doc = ResultsReport::Build(dm, options(ViewMode::Category));
    QVERIFY(doc.pages.size() >= 4);
    const int pages = int(doc.pages.size());
    int rows = 0;
    for (int p = 0; p < pages; ++p) {
        const QStringList texts = doc.texts(p);
        QCOMPARE(texts.at(texts.size() - 2), QStringLiteral("%1 / %2").arg(p + 1).arg(pages));
        rows += int(texts.count(QStringLiteral("NOVÁK")));
        // A category's header never stands alone at the foot of a page.
        const qsizetype header = texts.lastIndexOf(QRegularExpression(QStringLiteral("^Kategória")));
        if (header >= 0)
            QCOMPARE(texts.at(header + 3), QStringLiteral("NOVÁK"));
        // Nothing runs into the page footer.
        for (const Report::Item& item : doc.pages.at(p).items)
            QVERIFY(item.rect.bottom() <= 297 * Report::UnitsPerMm + 1e-6);
    }
    QCOMPARE(rows, 120);
}

void TestResultsReport::continuedCategoryShowsItsHeadingsAgain() {
    // Sixty men of one category, a second apart: the category runs over three pages.
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"));
    for (int i = 1; i <= 60; ++i)
        ResultsFixture::addRow(
            dm, {"10KM", "M20", "M", i, "NOVÁK", "Ján", 1990, "", 3600.0 + i - 1, 0, i, i, true});
    dm.CommitWork();
    const Report::Document doc = ResultsReport::Build(dm, options(ViewMode::Category));
    QVERIFY(doc.pages.size() >= 2);
    const QStringList titles = SplitList("Priezvisko|Meno|Rok nar.|Štart. číslo|Štát|Klub|Čas");
    int rows = 0;
    for (int p = 0; p < doc.pages.size(); ++p) {
        const QStringList texts = doc.texts(p);
        // Every page that shows rows of the category opens with the race's heading, the column
        // titles and the category's heading.
        QCOMPARE(texts.mid(0, 2), SplitList("Výsledková listina|Beh na 10 km"));
        const qsizetype at = texts.indexOf(QStringLiteral("Priezvisko"));
        QVERIFY(at >= 2 && at <= 4);
        QCOMPARE(texts.mid(at, 7), titles);
        QCOMPARE(texts.at(at + 7), QStringLiteral("Kategória 10KM / M20 ( -  r.) / "));
        // The first row: place, (place), name, first name, year, number, country, time, loss.
        QCOMPARE(texts.at(at + 10), QStringLiteral("NOVÁK"));
        // The loss counts from the category's first row, on every page: place k is k - 1 s behind.
        const int first = texts.at(at + 8).toInt();
        QVERIFY(first > 0);
        QCOMPARE(texts.at(at + 16), QStringLiteral("+0:%1:%2.0")
                                        .arg((first - 1) / 60, 2, 10, QLatin1Char('0'))
                                        .arg((first - 1) % 60, 2, 10, QLatin1Char('0')));
        rows += int(texts.count(QStringLiteral("NOVÁK")));
        // The count of the group stands under its last row, never alone at the top of a page.
        const qsizetype count = texts.indexOf(QStringLiteral("Počet pretekárov 60"));
        if (count >= 0)
            QCOMPARE(texts.at(count - 7), QStringLiteral("NOVÁK"));
    }
    QCOMPARE(rows, 60);
    QVERIFY(doc.texts(int(doc.pages.size()) - 1).contains(QStringLiteral("Počet pretekárov 60")));
}

void TestResultsReport::oneStatusRuleForEveryOutput_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("mark");
    // The status says it; whether the finish reading is kept does not.
    QTest::newRow("DSQ after the finish") << 1 << true << "DSQ";
    QTest::newRow("DSQ without a finish") << 1 << false << "DSQ";
    QTest::newRow("DNF marked after a finish reading") << 2 << true << "DNF";
    QTest::newRow("DNF without a finish") << 2 << false << "DNF";
}

void TestResultsReport::oneStatusRuleForEveryOutput() {
    QFETCH(int, status);
    QFETCH(bool, finished);
    QFETCH(QString, mark);
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 29,
                QStringLiteral("Muži 20"));
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET obtiaznost=1200, category='FIS', discipline='DI'"));
    ResultsFixture::addRow(dm, {"10KM", "M20", "M", 1, "ADAM", "Peter", 1990, "", 3600, 0, 1, 1, true});
    ResultsFixture::addRow(dm,
                           {"10KM", "M20", "M", 2, "MARK", "Marek", 1990, "", -1, status, 0, 0, finished});
    dm.DB.exec(QStringLiteral("UPDATE vysllist SET osobne_cislo=start_cislo+100"));
    dm.CommitWork();

    // The printed report: the time column of the row.
    const Report::Document doc = ResultsReport::Build(dm, options(ViewMode::Category));
    QString printed;
    for (const Report::Item& name : doc.pages.at(0).items)
        if (name.text == QStringLiteral("MARK"))
            for (const Report::Item& cell : doc.pages.at(0).items)
                if (!cell.line && cell.rect.left() == 600 && cell.rect.top() == name.rect.top())
                    printed = cell.text;
    QCOMPARE(printed, mark);

    // The text listing, the XML data packet, the federation file and the live page.
    const QString listing = env.path(QStringLiteral("vysledky.txt"));
    ResultsExport::WriteText(dm, options(ViewMode::Category), false, listing);
    const QList<QByteArray> lines = fileBytes(listing).split('\n');
    const auto row =
        std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.contains("MARK"); });
    QVERIFY(row != lines.end());
    QVERIFY2(row->contains(" " + mark.toLatin1() + "       (+"), row->constData());
    const QString xml = env.path(QStringLiteral("vysledky.xml"));
    ResultsExport::WriteXml(dm, options(ViewMode::Category), xml);
    QVERIFY(
        fileBytes(xml).contains("status=\"" + mark.toLatin1() + "\" time=\"0:00:00.0\" lastname=\"MARK\""));
    FisExport::Write(dm, ResultsExport::Options(), env.dir.path());
    QVERIFY(fileBytes(env.path(QStringLiteral("FIS_M20_M20.xml")))
                .contains("<CC_notranked Status=\"" + mark.toLatin1() + "\">\r\n    <Bib>2</Bib>"));
    const QJsonArray live = QJsonDocument::fromJson(LiveResults::BuildSnapshot(dm.DB.handle()))
                                .object()
                                .value(QStringLiteral("vysledky"))
                                .toArray();
    QCOMPARE(live.size(), 2);
    QCOMPARE(live.at(1).toObject().value(QStringLiteral("cas")).toString(), mark);
    // The results board shows the classified only.
    const auto board = VyslTab::LoadPage(dm, VyslTab::ByRace, 0, 10);
    QCOMPARE(board.size(), 1);
    QCOMPARE(board.first().StartCislo, 1);
}

void TestResultsReport::pdfTextsInTheirColumns() {
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    const QString file = env.path(QStringLiteral("vysllist.pdf"));
    ResultsReport::WritePdf(*env.dm, options(ViewMode::Category, QStringLiteral("10")), file);
    QCOMPARE(PdfPageCount(file), 1);
    const QList<PdfWord> words = PdfWords(file);
    QVERIFY(PdfPageText(words, 0).startsWith(QStringLiteral("Výsledková listina Beh na 10 km")));
    // The columns where the template puts them: surname at 72, first name at 232, time at 600, loss at
    // 664; the start number ends at 416, the category place at 36.
    const std::pair<const char*, double> lefts[] = {
        {"ADAM", 72}, {"Peter", 232}, {"1:00:00.0", 600}, {"+0:00:00.0", 664}, {"Tatran", 460}};
    for (const auto& [text, left] : lefts) {
        const PdfWord w = PdfFind(words, QString::fromUtf8(text));
        QVERIFY2(qAbs(w.box.left() - UnitsToPoints(left)) < 1.5, text);
    }
    const PdfWord ivan = PdfFind(words, QStringLiteral("IVAN"));
    const PdfWord number = PdfFind(words, QStringLiteral("9"));
    QVERIFY(qAbs(number.box.right() - UnitsToPoints(416)) < 1.5);
    QVERIFY(qAbs(number.box.top() - ivan.box.top()) < 1.5);
    const PdfWord kovacik = PdfFind(words, QStringLiteral("Kováčik-Bartolomej"));
    // Each row 24 units under the one before.
    const PdfWord adam = PdfFind(words, QStringLiteral("ADAM"));
    QVERIFY(qAbs(kovacik.box.top() - adam.box.top() - UnitsToPoints(24)) < 0.5);
}

void TestResultsReport::pdfThatCannotBeWrittenLeavesTheOlderFile() {
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    env.writeFile(QStringLiteral("subor"), "x");
    const QString inFile = env.path(QStringLiteral("subor/v.pdf"));
    try {
        ResultsReport::WritePdf(*env.dm, options(ViewMode::Time), inFile);
        QFAIL("no error");
    } catch (const KolmaryError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Súbor \"%1\" nie je možné vytvoriť").arg(inFile)));
    }
    // A disk that takes only 2000 bytes of the file.
    const QByteArray older("%PDF an older report");
    env.writeFile(QStringLiteral("v.pdf"), older);
    const QString file = env.path(QStringLiteral("v.pdf"));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 2000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        ResultsReport::WritePdf(*env.dm, options(ViewMode::Time), file);
    } catch (const KolmaryError& e) {
        message = e.message();
    }
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QVERIFY2(message.startsWith(QStringLiteral("Chyba pri zápise do súboru")), qPrintable(message));
    QCOMPARE(fileBytes(file), older);
    QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files).filter(QStringLiteral("v.pdf")),
             QStringList{QStringLiteral("v.pdf")});
}

void TestResultsReport::badInputPrints() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("X"), QString(), 0);
    const std::string longText = QStringLiteral("Veľmi dlhý názov klubu ").repeated(500).toStdString();
    const ResultsFixture::Row rows[] = {
        {"X", nullptr, "M", 1, "", "", 0, "", -1, 0, 0, 0, false},
        {"X", "Q", "F", 2, "<b>[MENO]</b> & \"Co\"", "'Ňuňo'", 0, longText.c_str(), 100, 0, 1, 1, true},
        {"X", "", "M", 3, longText.c_str(), "a\tb\x01", 1980, "", -1, 2, 0, 0, false},
    };
    for (const auto& r : rows)
        ResultsFixture::addRow(dm, r);
    dm.CommitWork();
    dm.DB.exec(QStringLiteral("INSERT INTO kategorie (kolmary, kategoria, nazov) VALUES ('X', 'Q', :n)"),
               {{QStringLiteral("n"), SqlValue::text(QString::fromStdString(longText))}});
    dm.CommitWork();
    for (const ViewMode mode : {ViewMode::Category, ViewMode::Time, ViewMode::Overall, ViewMode::None}) {
        const Report::Document doc = ResultsReport::Build(dm, options(mode));
        const QStringList texts = allTexts(doc);
        QVERIFY(texts.contains(QStringLiteral("<b>[MENO]</b> & \"Co\"")));
        QVERIFY(texts.contains(QStringLiteral("Počet pretekárov 3")));
        const QString file = env.path(QStringLiteral("x.pdf"));
        ResultsReport::WritePdf(dm, options(mode), file);
        QVERIFY(PdfPageCount(file) >= 1);
    }
}

QTEST_MAIN(TestResultsReport)
#include "tst_resultsreport.moc"
