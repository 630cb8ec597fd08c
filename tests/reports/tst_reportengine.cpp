// The banded report engine on small tables of its own: groups, aggregates, pages, bands shown at print
// time, growing memos, the expression language and its errors, and the PDF read back with pdftotext.

#include "foundation/FormatSettings.h"
#include "foundation/KolmaryError.h"
#include "reports/ReportEngine.h"
#include "tests/support/PdfText.h"

#include <QTemporaryDir>
#include <QTest>

// Lays out small templates over in-memory rows and compares the resulting pages: their texts in
// order, the rectangles of items and, in the last test, the words read back from a written PDF. A
// test parses a template from text, sometimes changes its bands or memos afterwards, fills a
// TableRowSource and hands both to run(), which supplies the number formats and a fixed clock. A
// slot with a _data partner runs once for each row of that table. Tests share only constants and
// helpers, so their order does not matter.
class TestReportEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupsCountsAndTotalPagesOverThreePages();
    void newPageForEachGroup();
    void subgroupShownAtPrintTime();
    void memoGrowsAndItsBandWithIt();
    void bandTallerThanAPageIsCut();
    void continuedGroupShowsItsHeaderAgain();
    void groupFooterStaysWithTheLastRow();
    void textWiderThanItsMemoEndsWithAnEllipsis();
    void expressions_data();
    void expressions();
    void rowTextsAreNeverEvaluated();
    void templateFaultsNameTemplateAndMemo_data();
    void templateFaultsNameTemplateAndMemo();
    void pdfTextsAtTheirPlaces();
};

namespace {

using Report::RowSource;
using Report::TableRowSource;

const FormatSettings Formats = FormatSettings::slovak();

Report::Document run(const Report::Template& t, const RowSource& rows) {
    Report::RunSettings settings;
    // The settings keep a pointer, so the formats must outlive the run; Formats is a namespace
    // constant for that reason.
    settings.formats = &Formats;
    // The expected "1.6.2024 14:05:09" in expressions_data() depends on this moment; change both
    // together.
    settings.now = QDateTime(QDate(2024, 6, 1), QTime(14, 5, 9));
    return Report::Run(t, rows, settings);
}

// Races A (three rows) and B (four rows), each row with a name and a number.
TableRowSource twoGroups() {
    // Cells in addRow() follow the order of these columns. The points are declared as a number so
    // that the summary can add them up.
    TableRowSource rows({{QStringLiteral("skupina")},
                         {QStringLiteral("meno")},
                         {QStringLiteral("body"), RowSource::Kind::Number}});
    const char* names[] = {"a1", "a2", "a3", "b1", "b2", "b3", "b4"};
    // Indexes 0 to 2 fall into A, 3 to 6 into B. Seven rows of 1.5 add up to 10.5, so the expected
    // "10,5" also shows that the decimal comma of the formats reaches the aggregates.
    for (int i = 0; i < 7; ++i)
        rows.addRow({i < 3 ? QStringLiteral("A") : QStringLiteral("B"), QString::fromLatin1(names[i]), 1.5});
    return rows;
}

// Data rows 300 units high: three fit on an A4 page under the page header and a group header.
const char* const GroupsTemplate =
    "report T title=\"Skúška\"\n"
    "band PH pageheader height=20\n"
    "memo mHead left=16 top=0 width=300 height=18 text=\"Hlavička\"\n"
    "band GH groupheader height=30 condition=\"[skupina]\"\n"
    "memo mGH left=16 top=0 width=300 height=20 text=\"Skupina [skupina]\"\n"
    "band D masterdata height=300\n"
    "memo mMeno left=16 top=0 width=300 height=20 text=\"[meno]\"\n"
    "band GF groupfooter height=20 group=GH\n"
    "memo mGF left=16 top=0 width=300 height=20 text=\"Počet [count(D)]\"\n"
    "band S summary height=20\n"
    "memo mS left=16 top=0 width=300 height=20 text=\"Spolu [count(D)] bodov [sum(body)]\"\n"
    "band PF pagefooter height=28\n"
    "memo mPF left=16 top=0 width=300 height=20 text=\"[PAGE#] / [TOTALPAGES]\"\n";

// Splits on every bar and keeps empty parts, so an expected text can't contain a bar, and a stray
// one at the end would ask for an extra empty text. The literals hold Slovak letters, hence the
// decoding from UTF-8.
QStringList list(const char* text) {
    return QString::fromUtf8(text).split(QLatin1Char('|'));
}

} // namespace

// Bands may reach down to 1035.5 units, the page height less the page footer of 28. Page one uses
// 20 + 30 + 3 × 300 + 20 = 970, and B's header with its first row would need 330 more. Page two
// uses 20 + 30 + 900 = 950, which leaves no room for b4, so it opens page three.
void TestReportEngine::groupsCountsAndTotalPagesOverThreePages() {
    const Report::Template t =
        Report::Template::parse(QStringLiteral("T"), QString::fromUtf8(GroupsTemplate));
    const Report::Document doc = run(t, twoGroups());
    QCOMPARE(doc.title, QStringLiteral("Skúška"));
    QCOMPARE(doc.pages.size(), 3);
    // Group B's header does not fit under A's rows: it moves to the next page with its first row.
    QCOMPARE(doc.texts(0), list("Hlavička|Skupina A|a1|a2|a3|Počet 3|1 / 3"));
    QCOMPARE(doc.texts(1), list("Hlavička|Skupina B|b1|b2|b3|2 / 3"));
    // The count covers the whole group, including the three rows on the page before, while the
    // summary counts and sums over both groups.
    QCOMPARE(doc.texts(2), list("Hlavička|b4|Počet 4|Spolu 7 bodov 10,5|3 / 3"));
    // The page footer stands at the bottom of the page, the rows one under the other.
    const double pageHeight = 297 * Report::UnitsPerMm;
    // The page footer is the last item of a page, after all rows.
    QCOMPARE(doc.pages.at(0).items.last().rect.top(), pageHeight - 28);
    // Item 3 is a2, after the page header, the group header and a1, so its top is the sum of those
    // three band heights.
    QCOMPARE(doc.pages.at(0).items.at(3).rect.top(), 20.0 + 30 + 300);
}

void TestReportEngine::newPageForEachGroup() {
    QString text = QString::fromUtf8(GroupsTemplate);
    // QString::replace changes nothing when the text isn't found, so these search strings must
    // match GroupsTemplate to the letter. If they drift apart, the test runs on the unchanged
    // template.
    text.replace(QStringLiteral("condition=\"[skupina]\""),
                 QStringLiteral("condition=\"[skupina]\" newpage"));
    // With rows this low both groups would fit on one page together: A takes 20 + 30 + 3 × 20 + 20
    // = 130 units. The break between them can then come only from the newpage flag.
    text.replace(QStringLiteral("masterdata height=300"), QStringLiteral("masterdata height=20"));
    const Report::Template t = Report::Template::parse(QStringLiteral("T"), text);
    const Report::Document doc = run(t, twoGroups());
    QCOMPARE(doc.pages.size(), 2);
    QCOMPARE(doc.texts(0), list("Hlavička|Skupina A|a1|a2|a3|Počet 3|1 / 2"));
    QCOMPARE(doc.texts(1), list("Hlavička|Skupina B|b1|b2|b3|b4|Počet 4|Spolu 7 bodov 10,5|2 / 2"));
}

// One template is run twice, first with the inner group header hidden and then shown with another
// condition. The second run has to pick up the visibility, the condition and the memo text as they
// stand at that time, not as they were parsed.
void TestReportEngine::subgroupShownAtPrintTime() {
    Report::Template t = Report::Template::parse(
        QStringLiteral("T"),
        QStringLiteral("report T\n"
                       "band GH1 groupheader height=20 condition=\"[preteky]\"\n"
                       "memo m1 left=0 top=0 width=200 height=20 text=\"[preteky]\" assign=\"prvy:=cas\"\n"
                       "band GH2 groupheader height=20 condition=\"preteky\" hidden\n"
                       "memo GH2Memo left=0 top=0 width=200 height=20 text=\"\" assign=\"prvy:=cas\"\n"
                       "band D masterdata height=20\n"
                       "memo mD left=0 top=0 width=200 height=20 text=\"[meno] +[cas-prvy]\"\n"
                       "band GF groupfooter height=20 group=GH2\n"
                       "memo mGF left=0 top=0 width=200 height=20 text=\"Počet [count(D)]\"\n"));
    TableRowSource rows({{QStringLiteral("preteky")},
                         {QStringLiteral("kategoria")},
                         {QStringLiteral("meno")},
                         {QStringLiteral("cas"), RowSource::Kind::Number}});
    // The times are plain numbers so that the loss is easy to follow: from the race's first row
    // Adam has 10 - 10 = 0, Beno 12 - 10 = 2 and Cyril 15 - 10 = 5.
    rows.addRow({QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("Adam"), 10});
    rows.addRow({QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("Beno"), 12});
    rows.addRow({QStringLiteral("10KM"), QStringLiteral("M40"), QStringLiteral("Cyril"), 15});
    rows.addRow({QStringLiteral("5KM"), QStringLiteral("M20"), QStringLiteral("Dano"), 7});

    // Hidden: the footer closes the race, the loss counts from the race's first row.
    QCOMPARE(run(t, rows).texts(0), list("10KM|Adam +0|Beno +2|Cyril +5|Počet 3|5KM|Dano +0|Počet 1"));

    t.band(QStringLiteral("GH2")).visible = true;
    // The two texts join, giving "10KMM20", "10KMM40" and "5KMM20". Dano thus starts a new group
    // although his category was seen before, because the race is part of the value.
    t.band(QStringLiteral("GH2")).condition = QStringLiteral("preteky+kategoria");
    t.memo(QStringLiteral("GH2Memo")).text = QStringLiteral("Kategória [kategoria]");
    // The inner header now sets the variable at each category, so Cyril is measured from himself:
    // 15 - 15 = 0 instead of 5. The footer's count starts again with each category too: 2, 1, 1.
    QCOMPARE(run(t, rows).texts(0), list("10KM|Kategória M20|Adam +0|Beno +2|Počet 2|Kategória M40|Cyril +0|"
                                         "Počet 1|5KM|Kategória M20|Dano +0|Počet 1"));
}

void TestReportEngine::memoGrowsAndItsBandWithIt() {
    const Report::Template t = Report::Template::parse(
        QStringLiteral("T"),
        QStringLiteral("report T\n"
                       "band D masterdata height=24\n"
                       "memo mText left=16 top=2 width=120 height=20 grow text=\"[text]\"\n"
                       "memo mCislo left=200 top=2 width=40 height=20 text=\"[cislo]\"\n"));
    // The second column has a fixed memo beside the growing one, so each row gives two items.
    TableRowSource rows({{QStringLiteral("text")}, {QStringLiteral("cislo"), RowSource::Kind::Number}});
    rows.addRow({QStringLiteral("Krátky"), 1});
    rows.addRow({QStringLiteral("Dlhý text, ktorý sa do jedného riadku pamäte široký sto dvadsať jednotiek "
                                "určite nezmestí a musí sa zalomiť do niekoľkých riadkov"),
                 2});
    rows.addRow({QStringLiteral("Koniec"), 3});
    const Report::Document doc = run(t, rows);
    const QVector<Report::Item>& items = doc.pages.at(0).items;
    // Three rows of two memos, in template order: even indexes are the growing memo, odd ones the
    // number beside it.
    QCOMPARE(items.size(), 6);
    QCOMPARE(items.at(0).rect, QRectF(16, 2, 120, 20));
    const QRectF grown = items.at(2).rect;
    // Only a lower bound, more than three times the memo's 20 units, because the exact number of
    // lines depends on the font in use.
    QVERIFY2(grown.height() > 60, qPrintable(QString::number(grown.height())));
    // The next row starts under the grown memo; the row after the short one stayed 24 high.
    QCOMPARE(grown.top(), 24.0 + 2);
    // The grown band ends exactly at the memo's bottom edge, and the 2 units here are the memo's
    // own offset in the next band. The 2 units left under the memo in the template (24 - 2 - 20)
    // are not added to a grown band.
    QCOMPARE(items.at(4).rect.top(), grown.bottom() + 2);
    QCOMPARE(items.at(4).text, QStringLiteral("Koniec"));
}

// A row that could not fit even on an empty page must not make the engine move it on again and
// again. It gets one page, and what doesn't fit is dropped, not carried over.
void TestReportEngine::bandTallerThanAPageIsCut() {
    const Report::Template t = Report::Template::parse(
        QStringLiteral("T"),
        QStringLiteral("report T\n"
                       "band D masterdata height=24\n"
                       "memo mText left=16 top=0 width=60 height=20 grow text=\"[text]\"\n"
                       "band PF pagefooter height=20\n"
                       "memo mPF left=16 top=0 width=100 height=20 text=\"[PAGE#]\"\n"));
    TableRowSource rows({{QStringLiteral("text")}});
    rows.addRow({QStringLiteral("pred")});
    // 18000 characters in a memo 60 units wide need many times the height of a page.
    rows.addRow({QStringLiteral("slovo ").repeated(3000)});
    rows.addRow({QStringLiteral("po")});
    const Report::Document doc = run(t, rows);
    // The long row takes a page of its own, cut above the page footer; the next row follows.
    QCOMPARE(doc.pages.size(), 3);
    // The cut is at the top edge of the page footer, so the memo's rectangle ends exactly there
    // and the page number stays free.
    const double bottom = 297 * Report::UnitsPerMm - 20;
    QCOMPARE(doc.pages.at(1).items.at(0).rect.bottom(), bottom);
    QCOMPARE(doc.texts(2), list("po|3"));
}

void TestReportEngine::continuedGroupShowsItsHeaderAgain() {
    // Rows 300 high: race A's four rows take two pages. The header of a group marked reprint comes
    // again under the page header of the page that continues it; it sets its variable only for the
    // group's first row, so the loss still counts from a1.
    Report::Template t = Report::Template::parse(
        QStringLiteral("T"),
        QStringLiteral("report T\n"
                       "band PH pageheader height=20\n"
                       "memo mHead left=16 top=0 width=300 height=18 text=\"Hlavička\"\n"
                       "band GH groupheader reprint height=30 condition=\"[skupina]\"\n"
                       "memo mGH left=16 top=0 width=300 height=20 text=\"Skupina [skupina]\" "
                       "assign=\"prvy:=body\"\n"
                       "band D masterdata height=300\n"
                       "memo mD left=16 top=0 width=300 height=20 text=\"[meno] +[body-prvy]\"\n"
                       "band GF groupfooter height=20 group=GH\n"
                       "memo mGF left=16 top=0 width=300 height=20 text=\"Počet [count(D)] [count(GH)]\"\n"));
    TableRowSource rows({{QStringLiteral("skupina")},
                         {QStringLiteral("meno")},
                         {QStringLiteral("body"), RowSource::Kind::Number}});
    // The points are 10, 20, 30 and 40, so the losses from a1 are 0, 10, 20 and 30. If the
    // repeated header ran its assignment again, a4 would become the new base and print "+0".
    for (int i = 1; i <= 4; ++i)
        rows.addRow({QStringLiteral("A"), QStringLiteral("a%1").arg(i), 10 * i});
    rows.addRow({QStringLiteral("B"), QStringLiteral("b1"), 7});
    const Report::Document doc = run(t, rows);
    QCOMPARE(doc.pages.size(), 2);
    // 20 + 30 + 3 × 300 = 950 units are used here and a4 would need 300 more, so the group breaks
    // after a3.
    QCOMPARE(doc.texts(0), list("Hlavička|Skupina A|a1 +0|a2 +10|a3 +20"));
    // The header again, under the page header and counted once ("Počet 4 1"); the next group has its
    // header once.
    QCOMPARE(doc.texts(1), list("Hlavička|Skupina A|a4 +30|Počet 4 1|Skupina B|b1 +0|Počet 1 1"));
    QCOMPARE(doc.pages.at(1).items.at(1).rect.top(), 20.0);

    // Without the flag a continued group shows no header.
    t.band(QStringLiteral("GH")).reprint = false;
    // The loss of a4 is the same as before: the variable lasts across the page break whether or
    // not the header is repeated.
    QCOMPARE(run(t, rows).texts(1), list("Hlavička|a4 +30|Počet 4 1|Skupina B|b1 +0|Počet 1 1"));
}

void TestReportEngine::groupFooterStaysWithTheLastRow() {
    // Rows 325 high: under the page header and the group header three fit (1025 of 1035.5), but not
    // the footer of 20 after them. The last row goes over with its footer; the footer never opens a
    // page alone.
    QString text = QString::fromUtf8(GroupsTemplate);
    // As in newPageForEachGroup(), the search text must match GroupsTemplate exactly.
    text.replace(QStringLiteral("masterdata height=300"), QStringLiteral("masterdata height=325"));
    TableRowSource rows({{QStringLiteral("skupina")},
                         {QStringLiteral("meno")},
                         {QStringLiteral("body"), RowSource::Kind::Number}});
    for (const char* name : {"a1", "a2", "a3"})
        rows.addRow({QStringLiteral("A"), QString::fromLatin1(name), 1});
    const Report::Document doc = run(Report::Template::parse(QStringLiteral("T"), text), rows);
    QCOMPARE(doc.pages.size(), 2);
    // a3 alone would end at 1025, but with its footer at 1045, past the limit of 1035.5. It
    // therefore leaves this page although there is room for the row itself.
    QCOMPARE(doc.texts(0), list("Hlavička|Skupina A|a1|a2|1 / 2"));
    // The group header isn't repeated here, because GroupsTemplate doesn't mark it reprint.
    QCOMPARE(doc.texts(1), list("Hlavička|a3|Počet 3|Spolu 3 bodov 3|2 / 2"));
    for (const Report::Page& page : doc.pages)
        QVERIFY(page.items.last().rect.bottom() <= 297 * Report::UnitsPerMm);
}

// The same text goes into a memo that cuts and one that wraps, next to a short text that fits, so
// the three outcomes can be compared in one row.
void TestReportEngine::textWiderThanItsMemoEndsWithAnEllipsis() {
    const Report::Template t = Report::Template::parse(
        QStringLiteral("T"),
        QStringLiteral(
            "report T\n"
            "band D masterdata height=40\n"
            "memo mCut left=16 top=0 width=60 height=18 font=Arial size=10 text=\"[text]\"\n"
            "memo mWrap left=100 top=0 width=60 height=36 font=Arial size=10 wrap text=\"[text]\"\n"
            "memo mShort left=200 top=0 width=60 height=18 font=Arial size=10 text=\"[kratky]\"\n"));
    TableRowSource rows({{QStringLiteral("text")}, {QStringLiteral("kratky")}});
    const QString longText = QStringLiteral("Bežecký klub Štiavnické vrchy");
    rows.addRow({longText, QStringLiteral("Ján")});
    const QStringList texts = run(t, rows).texts(0);
    QCOMPARE(texts.size(), 3);
    // Cut at a whole letter, with the ellipsis; a memo that wraps and a short text stay whole.
    QVERIFY2(texts.at(0).endsWith(QChar(0x2026)), qPrintable(texts.at(0)));
    QVERIFY(texts.at(0).size() < longText.size());
    // Without the ellipsis the rest must be an unchanged beginning of the text, which rules out
    // letters lost or altered before the cut.
    QVERIFY(longText.startsWith(texts.at(0).chopped(1)));
    QCOMPARE(texts.at(1), longText);
    QCOMPARE(texts.at(2), QStringLiteral("Ján"));
}

// Each row is a memo text and the text it should print on the single row of data built in
// expressions(). Angle brackets around an expression are plain text that makes an empty result
// visible.
void TestReportEngine::expressions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain text and a field") << "Meno: [MENO]!"
                                            << "Meno: Ján!";
    QTest::newRow("names ignore letter case") << "[meno]/[Meno]"
                                              << "Ján/Ján";
    // cas_ciel is null in the data row. Compare the isnull case below, where null and 0 are told
    // apart.
    QTest::newRow("if on an empty value, which counts as 0") << "[if(cas_ciel=0, 'DNF', 'OK')]"
                                                             << "DNF";
    // Positions in copy count from 1: the first nine characters of "1:23:45.600" are "1:23:45.6".
    // The digits are cut, not rounded.
    QTest::newRow("copy cuts a formatted time to tenths") << "[copy(formatdatetime('h:nn:ss.zzz', CAS),1,9)]"
                                                          << "1:23:45.6";
    // CAS2 is 60.5 seconds less than CAS, so the difference formats as "+0:01:00.500" and ten
    // characters keep the tenths.
    QTest::newRow("formatdatetime with a sign and a difference")
        << "[copy(formatdatetime('+h:nn:ss.zzz', CAS-CAS2),1,10)]"
        << "+0:01:00.5";
    // A length past the end gives what is left, "c", and a start past the end gives an empty text;
    // neither is an error.
    QTest::newRow("copy beyond the end") << "[copy('abc', 3, 10)][copy('abc', 5, 1)]"
                                         << "c";
    QTest::newRow("yearof, brackets inside") << "[YEAROF([d_narodenia])]"
                                             << "1990";
    QTest::newRow("yearof of no date is empty") << "<[yearof(prazdne)]>"
                                                << "<>";
    // frac drops the day and leaves 10/24 of it; cas_start adds half an hour, 0.5/24.
    QTest::newRow("frac of a date-time value") << "[formatdatetime('hh:nn', frac(termin) + cas_start)]"
                                               << "10:30";
    // The quotes stay in the output, while the space before the closing parenthesis does not.
    QTest::newRow("COALESCE keeps its second argument as written") << "[COALESCE(prazdne, 'nič' )]"
                                                                   << "'nič'";
    // The table has no column x, yet this is no fault: the second argument is taken as text and
    // never looked up as a name.
    QTest::newRow("COALESCE of a value") << "[COALESCE(MENO, x)]"
                                         << "Ján";
    // In order: a null date gives A, 5 - 5 = 0 gives B, a null time gives A and a time of half an
    // hour gives B.
    QTest::newRow("isnull tells a missing value from 0")
        << "[if(isnull(prazdne), 'A', 'B')][if(isnull(cislo-cislo), 'A', 'B')][if(isnull(cas_ciel), 'A', "
           "'B')]"
           "[if(isnull(cas_start), 'A', 'B')]"
        << "ABAB";
    QTest::newRow("texts join, numbers add") << "[kolmary+' / '+kategoria] [cislo+2] [cislo*3-1] [7/2]"
                                             << "10KM / M20 7 14 3,5";
    QTest::newRow("division by zero is empty") << "<[1/0]>"
                                               << "<>";
    // The last condition is false: comparing texts with "=" respects letter case, although column
    // names ignore it.
    QTest::newRow("comparisons and logic") << "[if((cislo>=5) and not(cislo<>5) or 0, 'áno', "
                                              "'nie')][if('b'>'a', 1, 0)][if(kolmary='10km', 1, 0)]"
                                           << "áno10";
    QTest::newRow("a date and a date-time column in their forms") << "[d_narodenia] [termin]"
                                                                  << "15.3.1990 1.6.2024 10:00:00";
    QTest::newRow("DATE and TIME of the run, page numbers") << "[DATE] [TIME] [PAGE#]/[TOTALPAGES]"
                                                            << "1.6.2024 14:05:09 1/1";
    QTest::newRow("quote inside a text") << "[if(1, 'O''Hara', '')]"
                                         << "O'Hara";
}

void TestReportEngine::expressions() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The memo is wide enough that no result is shortened with an ellipsis.
    Report::Template t = Report::Template::parse(
        QStringLiteral("T"),
        QStringLiteral(
            "report T\nband D masterdata height=20\nmemo m left=0 top=0 width=700 height=20 text=\"\""));
    // Setting the text on the parsed memo keeps it out of the quoting of the template file, so the
    // test data holds the memo text just as it is.
    t.memo(QStringLiteral("m")).text = text;
    using K = RowSource::Kind;
    TableRowSource rows({{QStringLiteral("MENO")},
                         {QStringLiteral("kolmary")},
                         {QStringLiteral("kategoria")},
                         {QStringLiteral("cislo"), K::Number},
                         {QStringLiteral("CAS"), K::Time},
                         {QStringLiteral("CAS2"), K::Time},
                         {QStringLiteral("cas_ciel"), K::Time},
                         {QStringLiteral("d_narodenia"), K::Date},
                         {QStringLiteral("termin"), K::DateTime},
                         {QStringLiteral("cas_start"), K::Time},
                         {QStringLiteral("prazdne"), K::Date}});
    // Times are fractions of a day: 1:23:45.6 is 5025.6 seconds out of 86400.
    const double cas = (1 * 3600 + 23 * 60 + 45.6) / 86400;
    // Dates are days counted from 30.12.1899 and a date-time adds the fraction of the day, here
    // 10/24. An empty QVariant is a missing value. The cells must keep the order of the columns
    // above.
    rows.addRow({QStringLiteral("Ján"), QStringLiteral("10KM"), QStringLiteral("M20"), 5, cas,
                 cas - 60.5 / 86400, QVariant(), double(QDate(1899, 12, 30).daysTo(QDate(1990, 3, 15))),
                 double(QDate(1899, 12, 30).daysTo(QDate(2024, 6, 1))) + 10.0 / 24, 0.5 / 24, QVariant()});
    const Report::Document doc = run(t, rows);
    QCOMPARE(doc.texts(0).join(QString()), expected);
}

void TestReportEngine::rowTextsAreNeverEvaluated() {
    const Report::Template t = Report::Template::parse(
        QStringLiteral("T"), QStringLiteral("report T\nband D masterdata height=20\nmemo m left=0 top=0 "
                                            "width=700 height=20 text=\"[meno]\""));
    TableRowSource rows({{QStringLiteral("meno")}});
    // Evaluating this a second time would show at once: [meno] would insert the text into itself,
    // the if would shrink to x, and the lone bracket at the end would raise the error for a
    // missing "]".
    const QString markup = QStringLiteral("<b>[meno]</b> & \"Co\" [if(1,'x','y')] ' [");
    rows.addRow({markup});
    QCOMPARE(run(t, rows).texts(0), QStringList{markup});
}

// Each row is one faulty template line and a part of the message it must give. Where the wording
// after a certain point doesn't matter, the expected text simply stops earlier.
void TestReportEngine::templateFaultsNameTemplateAndMemo_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown name") << "memo mX left=0 top=0 width=10 height=10 text=\"[CASX]\""
                                  << "Šablóna \"Chybná\", memo \"mX\": neznámy názov \"CASX\"";
    // The expression is 12 characters long, so position 13 is just past its closing parenthesis,
    // where the missing argument is noticed.
    QTest::newRow("arguments missing")
        << "memo mCopy left=0 top=0 width=10 height=10 text=\"[copy(meno,1)]\""
        << "Šablóna \"Chybná\", memo \"mCopy\": chyba vo výraze \"copy(meno,1)\" na pozícii 13: funkcia copy "
           "potrebuje 3 argumenty";
    QTest::newRow("unclosed parenthesis")
        << "memo mIf left=0 top=0 width=10 height=10 text=\"[if(1,'a','b']\""
        << "memo \"mIf\": chyba vo výraze \"if(1,'a','b'\"";
    QTest::newRow("unclosed bracket") << "memo mB left=0 top=0 width=10 height=10 text=\"Počet [count(D)\""
                                      << "memo \"mB\": chýba \"]\"";
    // The open quote swallows the closing bracket, so the fault shows up as a missing "]" and not
    // as a missing quote.
    QTest::newRow("unclosed text") << "memo mT left=0 top=0 width=10 height=10 text=\"[if(1,'a)]\""
                                   << "memo \"mT\": chýba \"]\"";
    QTest::newRow("count of no band") << "memo mC left=0 top=0 width=10 height=10 text=\"[count(Data9)]\""
                                      << "memo \"mC\": pásmo \"Data9\" neexistuje";
    // Position 8 is the first character after "system(".
    QTest::newRow("unknown function")
        << "memo mF left=0 top=0 width=10 height=10 text=\"[system('ls')]\""
        << "memo \"mF\": chyba vo výraze \"system('ls')\" na pozícii 8: neznáma "
           "funkcia \"system\"";
    // 5000 nested parentheses must end in the same kind of message as any other fault and not
    // exhaust the stack.
    QTest::newRow("nesting without end")
        << QStringLiteral("memo mN left=0 top=0 width=10 height=10 text=\"[%1meno%2]\"")
               .arg(QStringLiteral("(").repeated(5000), QStringLiteral(")").repeated(5000))
        << "memo \"mN\": chyba vo výraze";
    QTest::newRow("unknown key of the file") << "memo mK left=0 top=0 widht=10 height=10 text=\"x\""
                                             << "Šablóna \"Chybná\", riadok 4: neznámy kľúč \"widht\"";
    // The table has no column kolmary either, but the broken syntax is what gets reported. The
    // message names the band, since a condition belongs to no memo.
    QTest::newRow("bad group condition") << "band G2 groupheader height=10 condition=\"kolmary+\""
                                         << "Šablóna \"Chybná\", pásmo \"G2\": chyba vo výraze";
}

void TestReportEngine::templateFaultsNameTemplateAndMemo() {
    QFETCH(QString, line);
    QFETCH(QString, message);
    const QString text =
        QStringLiteral("report Chybná\nband D masterdata height=20\nmemo ok left=0 top=0 width=10 "
                       "height=10 text=\"[meno]\"\n") +
        line + QLatin1Char('\n');
    TableRowSource rows({{QStringLiteral("meno")}});
    rows.addRow({QStringLiteral("Ján")});
    try {
        // Parsing and running are both inside the try: some faults can be found from the template
        // alone, while an unknown column needs the rows.
        run(Report::Template::parse(QStringLiteral("Chybná"), text), rows);
        QFAIL("no error");
    } catch (const KolmaryError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// Checks the file itself and not only the layout: positions in template units are converted to PDF
// points and compared with the boxes of the words found there.
void TestReportEngine::pdfTextsAtTheirPlaces() {
    const Report::Template t = Report::Template::parse(
        QStringLiteral("T"),
        QStringLiteral(
            "report T title=\"Skúška PDF\"\n"
            "band D masterdata height=100\n"
            "memo mVlavo left=100 top=10 width=200 height=20 font=Arial size=10 text=\"[meno]\"\n"
            "memo mVpravo left=400 top=10 width=200 height=20 font=Arial size=10 bold align=right "
            "text=\"[cislo]\"\n"
            "memo mStred left=0 top=50 width=752 height=20 font=Arial size=14 align=center text=\"Stred\"\n"
            "line left=16 top=90 width=720\n"
            "band PF pagefooter height=28\n"
            "memo mPF left=276 top=6 width=200 height=18 size=8 align=center text=\"[PAGE#] / "
            "[TOTALPAGES]\"\n"));
    TableRowSource rows({{QStringLiteral("meno")}, {QStringLiteral("cislo"), RowSource::Kind::Number}});
    for (int i = 0; i < 25; ++i)
        rows.addRow({QStringLiteral("Šťastná"), 1000 + i});
    const Report::Document doc = run(t, rows);
    // Ten rows use 1000 of the 1035.5 units above the page footer, so 25 rows split into 10, 10
    // and 5.
    QCOMPARE(doc.pages.size(), 3);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("skuska.pdf"));
    Report::WritePdf(doc, file);
    QCOMPARE(PdfPageCount(file), 3);
    const QList<PdfWord> words = PdfWords(file);
    // A left-aligned memo begins at its left edge, a right-aligned one ends at its right edge, a centred
    // one is centred on the page; the rows follow each other 100 units apart. A glyph's side bearing
    // is allowed for.
    const PdfWord left = PdfFind(words, QStringLiteral("Šťastná"), 0);
    // A word that isn't found comes back with an empty text, so this has to hold before its box
    // means anything.
    QVERIFY(!left.text.isEmpty());
    QVERIFY2(qAbs(left.box.left() - UnitsToPoints(100)) < 1.5, qPrintable(QString::number(left.box.left())));
    QVERIFY(left.box.top() >= UnitsToPoints(10) - 0.5 && left.box.bottom() <= UnitsToPoints(30) + 0.5);
    const PdfWord right = PdfFind(words, QStringLiteral("1000"), 0);
    // The memo starts at 400 and is 200 wide, so its right edge is at 600.
    QVERIFY2(qAbs(right.box.right() - UnitsToPoints(600)) < 1.5,
             qPrintable(QString::number(right.box.right())));
    const PdfWord next = PdfFind(words, QStringLiteral("1001"), 0);
    // Both numbers are set in the same memo with the same font, so their tops differ by exactly
    // one band height and the tolerance can be tighter.
    QVERIFY(qAbs(next.box.top() - right.box.top() - UnitsToPoints(100)) < 0.5);
    const PdfWord centre = PdfFind(words, QStringLiteral("Stred"), 0);
    // The memo spans 752 units from the left edge, so its centre is at 376.
    QVERIFY(qAbs(centre.box.center().x() - UnitsToPoints(376)) < 1.5);
    // Ten rows on a page (100 units each above a footer of 28), the rest on the third page.
    QCOMPARE(PdfPageText(words, 2).count(QStringLiteral("Šťastná")), 5);
    QVERIFY(PdfPageText(words, 2).endsWith(QStringLiteral("3 / 3")));
    // The number of the second page, taken from "2 / 3"; it must lie inside the footer band.
    const PdfWord pageNumber = PdfFind(words, QStringLiteral("2"), 1);
    QVERIFY(pageNumber.box.top() > UnitsToPoints(297 * Report::UnitsPerMm - 28));
}

// The test class is declared in a .cpp file, so its moc output has to be included below; QTest
// finds the slots through that meta-object.
QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
