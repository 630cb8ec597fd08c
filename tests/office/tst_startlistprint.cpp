// The start-list report: the rows of each range, ordering and "Prezentovaní", the groups of the
// orderings with their footers and page breaks, and the print dialog's choices.

#include "office/StartListPrint.h"
#include "office/reports/StartListReport.h"
#include "office/ui/StartListTlac.h"
#include "tests/desk/StartListFixture.h"
#include "tests/support/PdfText.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>

using StartListPrint::Options;
using StartListPrint::Order;
using StartListPrint::Range;

class TestStartListPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsOfTheChoices_data();
    void rowsOfTheChoices();
    void groupsFootersAndPageBreaks();
    void startTimeCell_data();
    void startTimeCell();
    void clubSumInTheFormOfItsAmounts();
    void todayIsTheOfficesLocalDate();
    void emptyStartListPrintsAnEmptyReport();
    void dialogGivesItsChoices();
};

namespace {

// The surnames of the report, in print order.
QStringList surnames(const Report::Document& document) {
    static const QStringList all{QStringLiteral("ŠŤASTNÝ"), QStringLiteral("HUBER"), QStringLiteral("NOVÁ"),
                                 QStringLiteral("O'BRIEN"), QStringLiteral("šimková")};
    QStringList found;
    for (int page = 0; page < document.pages.size(); ++page)
        for (const QString& text : document.texts(page))
            if (all.contains(text))
                found.append(text);
    return found;
}

QString allTexts(const Report::Document& document) {
    QStringList texts;
    for (int page = 0; page < document.pages.size(); ++page)
        texts += document.texts(page);
    return texts.join(QLatin1Char('|'));
}

// The text of the row of a surname in the column that begins at `left` (template units); empty when
// the row prints nothing there.
QString cellOf(const Report::Document& document, const QString& surname, double left) {
    for (const Report::Page& page : document.pages)
        for (const Report::Item& item : page.items)
            if (!item.line && item.text == surname) {
                for (const Report::Item& cell : page.items)
                    if (!cell.line && std::abs(cell.rect.left() - left) < 0.01 &&
                        std::abs(cell.rect.top() - item.rect.top()) < 0.01)
                        return cell.text;
                return {};
            }
    return QStringLiteral("(no row)");
}

// Left edge of the start-time column and of the amount column of startlist.report.
constexpr double StartTimeLeft = 668;
constexpr double AmountLeft = 614;

} // namespace

void TestStartListPrint::rowsOfTheChoices_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("range");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("filterRace");
    QTest::addColumn<QStringList>("expected");
    const QString s = QStringLiteral("ŠŤASTNÝ"), h = QStringLiteral("HUBER"), n = QStringLiteral("NOVÁ"),
                  o = QStringLiteral("O'BRIEN"), i = QStringLiteral("šimková");
    QTest::newRow("by number leaves out rows without one")
        << int(Order::StartCislo) << int(Range::All) << false << QString() << QStringList{o, s};
    QTest::newRow("by number, present too")
        << int(Order::StartCislo) << int(Range::All) << true << QString() << QStringList{o, s};
    QTest::newRow("by surname, present: a number and no DNS at the start of the note")
        << int(Order::Priezvisko) << int(Range::All) << true << QString() << QStringList{o, s};
    QTest::newRow("by start time: only rows with one")
        << int(Order::CasStartu) << int(Range::All) << false << QString() << QStringList{};
    QTest::newRow("today: today's races and unknown race codes")
        << int(Order::StartCislo) << int(Range::Today) << false << QString() << QStringList{o};
    QTest::newRow("the tab's selection, its filter values bound")
        << int(Order::Kategoria) << int(Range::Selected) << false << QStringLiteral("10")
        << QStringList{h, s, n};
    QTest::newRow("the selection, present")
        << int(Order::Klub) << int(Range::Selected) << true << QStringLiteral("10") << QStringList{s};
}

void TestStartListPrint::rowsOfTheChoices() {
    QFETCH(int, order);
    QFETCH(int, range);
    QFETCH(bool, present);
    QFETCH(QString, filterRace);
    QFETCH(QStringList, expected);
    TestEnv env;
    TDM& dm = *env.dm;
    fillStartList(dm);
    StartListDesk::SetFilter(dm, filterOn(&StartListDesk::FilterTexts::kolmary, filterRace));
    Options options;
    options.order = Order(order);
    options.range = Range(range);
    options.prezentovani = present;
    const Report::Document document = StartListReport::Build(dm, options);
    StartListReport::Close(dm);
    // By category: within a category by number, HUBER #0 before ŠŤASTNÝ #12, then Z20.
    QCOMPARE(surnames(document), expected);
    QVERIFY(!dm.QTlac.active());
}

void TestStartListPrint::groupsFootersAndPageBreaks() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillStartList(dm);
    dm.DB.exec(QStringLiteral("UPDATE kategorie SET nazov='Muži' WHERE kategoria='M20'"));
    dm.CommitWork();
    Options options;
    options.range = Range::All;

    // By surname: a group per first letter, the amounts shown, no group footers.
    options.order = Order::Priezvisko;
    Report::Document document = StartListReport::Build(dm, options);
    QString texts = allTexts(document);
    QVERIFY2(texts.contains(QStringLiteral("|H|")) &&
                 texts.indexOf(QStringLiteral("|H|")) < texts.indexOf(QStringLiteral("HUBER")),
             qPrintable(texts));
    QVERIFY(texts.contains(QStringLiteral("20,00")));
    QVERIFY(!texts.contains(QStringLiteral("Počet pretekárov  ")));
    QVERIFY(texts.contains(QStringLiteral("Počet pretekárov 5")));
    // No start readings: no start times (not the race's time of day alone).
    QVERIFY(!texts.contains(QStringLiteral("0:00:00")));
    QVERIFY(texts.startsWith(QStringLiteral("Štartovná listina|1.6.2024")));

    // By category: race / category / category name, a footer with the count per group, no amounts.
    options.order = Order::Kategoria;
    document = StartListReport::Build(dm, options);
    texts = allTexts(document);
    QVERIFY2(texts.contains(QStringLiteral("10KM / M20 / Muži")), qPrintable(texts));
    QVERIFY(texts.contains(QStringLiteral("Počet pretekárov  2")));
    QVERIFY(!texts.contains(QStringLiteral("20,00")));
    QCOMPARE(document.pages.size(), 1);
    options.groupNewPage = true;
    document = StartListReport::Build(dm, options);
    QCOMPARE(document.pages.size(), 4); // 10KM/M20, 10KM/Z20, 5KM/M20, XX/Z20
    QVERIFY(document.texts(3).contains(QStringLiteral("4 / 4")));

    // By club: the amounts summed per club.
    options.order = Order::Klub;
    options.groupNewPage = false;
    document = StartListReport::Build(dm, options);
    texts = allTexts(document);
    // The sum of a club under its amounts, in their form.
    const QStringList clubTexts = texts.split(QLatin1Char('|'));
    const qsizetype wien = clubTexts.indexOf(QStringLiteral("SC Wien"));
    QVERIFY2(wien >= 0, qPrintable(texts));
    QCOMPARE(clubTexts.mid(wien, 7), SplitList("SC Wien|HUBER|Max|1990|10KM/M20|AUT|SC Wien"));
    // The note "platba DNS neskôr" is cut in its narrow cell with "…".
    QVERIFY(clubTexts.value(wien + 7).startsWith(QStringLiteral("platba")));
    QVERIFY(clubTexts.value(wien + 7).endsWith(QChar(0x2026)));
    QCOMPARE(clubTexts.mid(wien + 8, 3), SplitList("20,00|Počet pretekárov  1|20,00"));

    // By start time: the race's time of day plus the start reading, grouped by race.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET cas_start=%1 WHERE start_cislo=3")
                   .arg(DateTime::JulianOffset + 10.0 / 1440, 0, 'f', 8));
    dm.CommitWork();
    options.order = Order::CasStartu;
    document = StartListReport::Build(dm, options);
    texts = allTexts(document);
    QVERIFY2(texts.contains(QStringLiteral("5KM Beh na 5 km")) && texts.contains(QStringLiteral("0:10:00")),
             qPrintable(texts));
    QCOMPARE(surnames(document), QStringList{QStringLiteral("O'BRIEN")});

    // The PDF of the preview's "Uložiť ako PDF".
    const QString pdf = env.path(QStringLiteral("startlist.pdf"));
    options.order = Order::StartCislo;
    StartListReport::WritePdf(dm, options, pdf);
    QVERIFY(PdfPageText(PdfWords(pdf), 0).contains(QStringLiteral("Štartovná listina")));
}

void TestStartListPrint::startTimeCell_data() {
    QTest::addColumn<double>("raceHours");
    QTest::addColumn<QVariant>("startSeconds");
    QTest::addColumn<QString>("cell");
    // The cell is the race's time of day plus the start reading; a start at 0 is a start.
    QTest::newRow("the first starter, at 0, of a race at midnight") << 0.0 << QVariant(0) << "0:00:00";
    QTest::newRow("the first starter of a race at 10:00") << 10.0 << QVariant(0) << "10:00:00";
    QTest::newRow("30 s after a race at midnight") << 0.0 << QVariant(30) << "0:00:30";
    QTest::newRow("1:02:03 after 9:30") << 9.5 << QVariant(3723) << "10:32:03";
    QTest::newRow("no start time: blank") << 10.0 << QVariant() << "";
}

void TestStartListPrint::startTimeCell() {
    QFETCH(double, raceHours);
    QFETCH(QVariant, startSeconds);
    QFETCH(QString, cell);
    TestEnv env;
    TDM& dm = *env.dm;
    fillStartList(dm);
    dm.DB.exec(
        QStringLiteral("UPDATE kolmary SET termin=%1 WHERE kolmary='5KM'")
            .arg(DateTime::JulianOffset + DateTime::fromDate(QDate(2024, 6, 1)) + raceHours / 24, 0, 'f', 8));
    dm.DB.exec(
        QStringLiteral("UPDATE startlist SET cas_start=%1 WHERE start_cislo=3")
            .arg(startSeconds.isNull()
                     ? QStringLiteral("NULL")
                     : QString::number(DateTime::JulianOffset + startSeconds.toDouble() / 86400, 'f', 10)));
    dm.CommitWork();
    Options options;
    options.range = Range::All;
    options.order = Order::StartCislo;
    const Report::Document document = StartListReport::Build(dm, options);
    StartListReport::Close(dm);
    QCOMPARE(cellOf(document, QStringLiteral("O'BRIEN"), StartTimeLeft), cell);
}

void TestStartListPrint::clubSumInTheFormOfItsAmounts() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillStartList(dm);
    // Two of TJ Velbora: 12,50 and 5,00 make 17,50, written as the rows are.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET klub='TJ Velbora', uhrada=12.5 WHERE start_cislo=12"));
    dm.DB.exec(QStringLiteral("UPDATE startlist SET uhrada=5 WHERE start_cislo=3"));
    dm.CommitWork();
    Options options;
    options.range = Range::All;
    options.order = Order::Klub;
    const Report::Document document = StartListReport::Build(dm, options);
    StartListReport::Close(dm);
    QCOMPARE(cellOf(document, QStringLiteral("ŠŤASTNÝ"), AmountLeft), QStringLiteral("12,50"));
    QCOMPARE(cellOf(document, QStringLiteral("O'BRIEN"), AmountLeft), QStringLiteral("5,00"));
    const QStringList texts = allTexts(document).split(QLatin1Char('|'));
    const qsizetype footer = texts.lastIndexOf(QStringLiteral("Počet pretekárov  2"));
    QVERIFY2(footer > texts.indexOf(QStringLiteral("O'BRIEN")), qPrintable(texts.join(QLatin1Char('|'))));
    QCOMPARE(texts.value(footer + 1), QStringLiteral("17,50"));
}

void TestStartListPrint::todayIsTheOfficesLocalDate() {
    // Half an hour after midnight the office's day has begun while the UTC date may still be the
    // day before: today's race is the race of the local date.
    TestEnv env({}, QDateTime(QDate(2024, 6, 1), QTime(0, 30)));
    TDM& dm = *env.dm;
    fillStartList(dm);
    Options options;
    options.order = Order::Priezvisko;
    options.range = Range::Today;
    const QStringList lines = StartListPrint::QueryLines(dm, options);
    QVERIFY(!lines.join(QLatin1Char(' ')).contains(QStringLiteral("CURRENT_DATE")));
    QCOMPARE(surnames(StartListReport::Build(dm, options)),
             (QStringList{QStringLiteral("O'BRIEN"), QStringLiteral("šimková")}));
}

void TestStartListPrint::emptyStartListPrintsAnEmptyReport() {
    TestEnv env;
    Options options;
    options.range = Range::All;
    const Report::Document document = StartListReport::Build(*env.dm, options);
    QCOMPARE(document.pages.size(), 1);
    QVERIFY(allTexts(document).contains(QStringLiteral("Počet pretekárov 0")));
}

void TestStartListPrint::dialogGivesItsChoices() {
    TestEnv env;
    TStartListTlacForm form(*env.dm);
    QCOMPARE(form.windowTitle(), QStringLiteral("Tlač štartovnej listiny"));
    QVERIFY(form.rbFilterSelected->isChecked());
    QCOMPARE(form.rgTriedenieItems.size(), 5);
    QCOMPARE(form.rgTriedenieItems.at(2)->text(), QStringLiteral("Kategória, št.číslo"));
    QCOMPARE(form.btnNo->text(), QStringLiteral("&Nie"));
    Options o = form.options();
    QCOMPARE(o.order, Order::Priezvisko);
    QCOMPARE(o.range, Range::Selected);
    QVERIFY(!o.prezentovani && !o.groupNewPage);
    form.rbFilterToday->setChecked(true);
    form.rgTriedenieItems.at(4)->setChecked(true);
    form.cbFilterPrezentovani->setChecked(true);
    form.cbGroupNewPage->setChecked(true);
    o = form.options();
    QCOMPARE(o.order, Order::Klub);
    QCOMPARE(o.range, Range::Today);
    QVERIFY(o.prezentovani && o.groupNewPage);
}

QTEST_MAIN(TestStartListPrint)
#include "tst_startlistprint.moc"
