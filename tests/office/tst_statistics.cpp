// The counts of the race office and the consistency checks of the start list, on a real database file.

#include "office/Statistics.h"
#include "tests/timing/StartFixture.h"

#include <QTest>

using Statistics::Current;

// Runs the office's statistics and checks on a fresh database and compares what the user would
// see: row counts, column names, cell texts and messages. fillOffice() enters the registrations,
// RunCurrent() or RunPast() puts its result into the dataset dm.QTlac, and shownRows() turns that
// dataset into sorted strings for the comparison. RunChecks() goes another way and fills a string
// list of the caller, whose order is compared too. The datasets belong to the TDM of a TestEnv, so
// each test builds its own TestEnv and enters its data before the first query.
class TestStatistics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // per row of that table, so the two names must stay in step.
    void currentSeason_data();
    void currentSeason();
    void pastSeasons_data();
    void pastSeasons();
    void failedQueryLeavesGridEmpty();
    void checks_data();
    void checks();
    void checksStopAtUnknownRace();
    void paymentsKeepTheirFormAfterAnEmptyFirstRow();
};

namespace {

// 10KM on 1 June, 5KM on 2 June; a registration of race XX that the race table does not know.
void fillOffice(TDM& dm) {
    // Dates are doubles that count in days, so first + 1 is 2 June.
    const double first = DateTime::fromDate(QDate(2024, 6, 1));
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"), first);
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Beh na 5 km"), first + 1);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 39);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M40"), QStringLiteral("M"), 40, 59);
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    // Two payment days for the payments item to add up: 20 + 20 on 1 May, 15 + 10 on 2 May.
    const QDate may1(2024, 5, 1), may2(2024, 5, 2);
    const QString tenK = QStringLiteral("10KM");
    // ADAM is the ordinary case with number, payment and payment day. The finish entered at the
    // end of this function takes him off the course but leaves him among the present.
    addEntry(dm, {tenK,
                  QStringLiteral("M20"),
                  QStringLiteral("ADAM"),
                  QStringLiteral("M"),
                  1990,
                  1,
                  20.0,
                  {},
                  {},
                  may1});
    // EVA has paid 0.0, which differs from no payment, and has no payment day, so she falls into
    // the row "|0". Her start offset of 30 lies before the reading 0:05:00.
    addEntry(dm,
             {tenK, QStringLiteral("Z20"), QStringLiteral("EVA"), QStringLiteral("F"), 1990, 2, 0.0, {}, 30});
    // JOZEF has neither a start number nor a payment: he counts as registered, but not as paid,
    // present or on the course.
    addEntry(dm, {tenK, QStringLiteral("M40"), QStringLiteral("JOZEF"), QStringLiteral("M"), 1975});
    // BOHUŠ has a number and has paid, but is DNS: his 20 counts for the registered and the paid,
    // while he is missing from the present and from the course.
    addEntry(dm, {tenK,
                  QStringLiteral("M20"),
                  QStringLiteral("BOHUŠ"),
                  QStringLiteral("M"),
                  1990,
                  4,
                  20.0,
                  QStringLiteral("DNS"),
                  {},
                  may1});
    // The offset 600 is later than the reading 0:05:00, so PÄŤKA is on the course only in the row
    // without a stopwatch.
    addEntry(dm, {QStringLiteral("5KM"),
                  QStringLiteral("M20"),
                  QStringLiteral("PÄŤKA"),
                  QStringLiteral("M"),
                  1990,
                  6,
                  15.0,
                  {},
                  600,
                  may2});
    // The counts by race date leave NIKTO out, yet his 10 is part of the 25 paid on 2 May and he
    // is listed on the course: those two items take registrations of an unknown race as well.
    addEntry(dm, {QStringLiteral("XX"),
                  QStringLiteral("M20"),
                  QStringLiteral("NIKTO"),
                  QStringLiteral("M"),
                  1990,
                  7,
                  10.0,
                  {},
                  {},
                  may2});
    TStartVyslInfo info;
    QVERIFY(dm.FinishEntry(1, false, DateTime::fromTime(0, 40, 0), info));
}

// The rows of the print dataset as the grid shows them, "|" between the cells, in sorted order.
QStringList shownRows(TDM& dm) {
    // Sorting makes the comparison independent of the order of the query's rows, but the expected
    // lists must then be written in string order. "|0" comes after "2.5.2024|25" because "|" sorts
    // behind the digits.
    QStringList rows;
    const Dataset& q = dm.QTlac;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < q.fieldCount(); ++f)
            cells.append(q.displayTextAt(r, f));
        rows.append(cells.join(QLatin1Char('|')));
    }
    rows.sort();
    return rows;
}

} // namespace

void TestStatistics::currentSeason_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("byRace");
    QTest::addColumn<bool>("byCategory");
    QTest::addColumn<QVariant>("reading");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QStringList>("rows");
    // An invalid QVariant means that no stopwatch is running; currentSeason() turns it into
    // std::nullopt.
    const QVariant none;
    // Only races of the race table count; a payment of 0 is a payment.
    QTest::newRow("registered: one row per race date")
        << int(Current::Registered) << false << false << none << QStringLiteral("termin|Pocet|Uhrady")
        << QStringList{QStringLiteral("1.6.2024|4|40"), QStringLiteral("2.6.2024|1|15")};
    // M20 of 10KM is ADAM and BOHUŠ, so 2 rows and 20 + 20 = 40. The sum of M40 stays an empty
    // cell because JOZEF has no payment, while EVA's 0 is shown as 0.
    QTest::newRow("registered by race and category")
        << int(Current::Registered) << true << true << none
        << QStringLiteral("termin|kolmary|kategoria|Pocet|Uhrady")
        << QStringList{QStringLiteral("1.6.2024|10KM|M20|2|40"), QStringLiteral("1.6.2024|10KM|M40|1|"),
                       QStringLiteral("1.6.2024|10KM|Z20|1|0"), QStringLiteral("2.6.2024|5KM|M20|1|15")};
    // Three of the four on 1 June: ADAM, EVA and BOHUŠ. JOZEF drops out and the sum stays 40.
    QTest::newRow("paid counts a payment of 0")
        << int(Current::Paid) << false << false << none << QStringLiteral("termin|Pocet|Uhrady")
        << QStringList{QStringLiteral("1.6.2024|3|40"), QStringLiteral("2.6.2024|1|15")};
    // Only ADAM and EVA are left on 1 June. The category appears without the race, so the two
    // switches work independently.
    QTest::newRow("present: a number and no DNS, by category")
        << int(Current::Present) << false << true << none << QStringLiteral("termin|kategoria|Pocet|Uhrady")
        << QStringList{QStringLiteral("1.6.2024|M20|1|20"), QStringLiteral("1.6.2024|Z20|1|0"),
                       QStringLiteral("2.6.2024|M20|1|15")};
    // Both switches are set, yet neither adds a column to this item. The last row, without a
    // payment day, adds EVA's 0 and JOZEF's missing payment to 0.
    QTest::newRow("payments per payment day, of every registration")
        << int(Current::Payments) << true << true << none << QStringLiteral("d_uhrady|uhrady")
        << QStringList{QStringLiteral("1.5.2024|40"), QStringLiteral("2.5.2024|25"), QStringLiteral("|0")};
    QTest::newRow("on the course without a running stopwatch: everybody without a result")
        << int(Current::OnCourse) << false << false << none
        << QStringLiteral("kolmary|kategoria|start_cislo|priezvisko|meno")
        << QStringList{QStringLiteral("10KM|Z20|2|EVA|MenoE"), QStringLiteral("5KM|M20|6|PÄŤKA|MenoP"),
                       QStringLiteral("XX|M20|7|NIKTO|MenoN")};
    // EVA has started and PÄŤKA has not. NIKTO has no start offset and counts as started.
    QTest::newRow("on the course at 0:05:00: who has started by then")
        << int(Current::OnCourse) << false << false << QVariant(DateTime::fromTime(0, 5, 0))
        << QStringLiteral("kolmary|kategoria|start_cislo|priezvisko|meno")
        << QStringList{QStringLiteral("10KM|Z20|2|EVA|MenoE"), QStringLiteral("XX|M20|7|NIKTO|MenoN")};
}

void TestStatistics::currentSeason() {
    QFETCH(int, item);
    QFETCH(bool, byRace);
    QFETCH(bool, byCategory);
    QFETCH(QVariant, reading);
    QFETCH(QString, columns);
    QFETCH(QStringList, rows);
    TestEnv env;
    TDM& dm = *env.dm;
    fillOffice(dm);
    const std::optional<double> at =
        reading.isNull() ? std::nullopt : std::optional<double>(reading.toDouble());
    QCOMPARE(Statistics::RunCurrent(dm, Current(item), byRace, byCategory, at), int(rows.size()));
    QCOMPARE(dm.QTlac.fieldNames().join(QLatin1Char('|')), columns);
    QCOMPARE(shownRows(dm), rows);
    // A statistic only reads, so it must not leave a transaction open on the connection that the
    // office also writes with.
    QVERIFY(!dm.DB.inTransaction());
    QCOMPARE(Statistics::RowCountHint(int(rows.size())),
             QStringLiteral("Počet riadkov: %1").arg(rows.size()));
}

void TestStatistics::paymentsKeepTheirFormAfterAnEmptyFirstRow() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillOffice(dm);
    // Nobody of the first race day has paid: its sum is empty; the second day's 12.50 is a number
    // in the form of the office, with its decimal comma, as the first row had been one.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET uhrada=NULL WHERE kolmary='10KM'"));
    dm.DB.exec(QStringLiteral("UPDATE startlist SET uhrada=12.5 WHERE kolmary='5KM'"));
    dm.CommitWork();
    QCOMPARE(Statistics::RunCurrent(dm, Current::Registered, false, false, std::nullopt), 2);
    QCOMPARE(shownRows(dm), (QStringList{QStringLiteral("1.6.2024|4|"), QStringLiteral("2.6.2024|1|12,5")}));
    // The empty sum of the first row carries no type, so that row must not settle the kind of the
    // column: Float is expected whichever day has the first payment.
    QCOMPARE(dm.QTlac.fieldDef(dm.QTlac.fieldIndex(QStringLiteral("Uhrady"))).kind, FieldKind::Float);
}

void TestStatistics::pastSeasons_data() {
    QTest::addColumn<int>("races");
    QTest::addColumn<bool>("byRace");
    QTest::addColumn<QStringList>("rows");
    // Finishers (rows with a time) per season and race; the first check box splits by category.
    QTest::newRow("registered races")
        << int(Statistics::PastRaces::Registered) << false
        << QStringList{QStringLiteral("2022|10KM|1"), QStringLiteral("2023|10KM|3")};
    // STARY stands in the history but not in the race table, so it appears with All and is missing
    // with Registered.
    QTest::newRow("all races") << int(Statistics::PastRaces::All) << false
                               << QStringList{QStringLiteral("2022|10KM|1"), QStringLiteral("2023|10KM|3"),
                                              QStringLiteral("2023|STARY|1")};
    // The flag splits the 3 finishers of 2023 into 2 in M20 and 1 in Z20; the race is a column
    // either way.
    QTest::newRow("registered races by category")
        << int(Statistics::PastRaces::Registered) << true
        << QStringList{QStringLiteral("2022|10KM|M20|1"), QStringLiteral("2023|10KM|M20|2"),
                       QStringLiteral("2023|10KM|Z20|1")};
}

void TestStatistics::pastSeasons() {
    QFETCH(int, races);
    QFETCH(bool, byRace);
    QFETCH(QStringList, rows);
    TestEnv env;
    TDM& dm = *env.dm;
    fillOffice(dm);
    const char* const history[][3] = {{"2023", "10KM", "M20"},
                                      {"2023", "10KM", "M20"},
                                      {"2023", "10KM", "Z20"},
                                      {"2022", "10KM", "M20"},
                                      {"2023", "STARY", "M20"}};
    for (const auto& h : history)
        dm.DB.exec(
            QStringLiteral("INSERT INTO vyslhist (rok, kolmary, kategoria, cas) VALUES (:r, :k, :c, :t)"),
            {{QStringLiteral("r"), SqlValue::integer(QByteArray(h[0]).toInt())},
             {QStringLiteral("k"), SqlValue::text(QLatin1String(h[1]))},
             {QStringLiteral("c"), SqlValue::text(QLatin1String(h[2]))},
             {QStringLiteral("t"), SqlValue::dateTime(DateTime::fromTime(0, 45, 0))}});
    // A DNF of the history has no time and is no finisher.
    dm.DB.exec(QStringLiteral("INSERT INTO vyslhist (rok, kolmary, kategoria) VALUES (2023, '10KM', 'M20')"));
    dm.CommitWork();
    // Counting rows without a time would raise 2023|10KM from 3 to 4. The result that fillOffice()
    // enters for number 1 belongs to the current season and is in none of the expected lists.
    QCOMPARE(Statistics::RunPast(dm, Statistics::PastRaces(races), byRace), int(rows.size()));
    QCOMPARE(shownRows(dm), rows);
}

void TestStatistics::failedQueryLeavesGridEmpty() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillOffice(dm);
    // A successful query comes first, so that the final check sees a dataset being closed and not
    // one that was never opened.
    Statistics::RunCurrent(dm, Current::Registered, false, false);
    QVERIFY(dm.QTlac.active());
    // The counts per race date need the race table, so the next query has to fail without it.
    dm.DB.exec(QStringLiteral("DROP TABLE kolmary"));
    dm.CommitWork();
    QVERIFY_THROWS_EXCEPTION(KolmaryError, Statistics::RunCurrent(dm, Current::Paid, false, false));
    // Had the earlier rows stayed, the grid would show the registered as the answer to a request
    // for the paid.
    QVERIFY(!dm.QTlac.active());
}

void TestStatistics::checks_data() {
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("an empty start list is Ok") << true << QStringList{QStringLiteral("Ok")};
    // One registration can give two lines: NOVÁKOVÁ is entered as M in Z20. Her category is judged
    // by the entered sex, hence M20, although the line before doubts that sex. HRUSKOVA shows that
    // the surname ending counts without its accent as well.
    QTest::newRow("sex by first name, by surname, and categories")
        << false
        << QStringList{
               QStringLiteral(" MenoK KOVÁČ má pohlavie M?"),
               QStringLiteral(" MenoN NOVÁKOVÁ má pohlavie M, ale správne by mal mať F!"),
               QStringLiteral(" MenoN NOVÁKOVÁ má kategóriu Z20, ale správne by mal mať M20!"),
               QStringLiteral(" MenoH HRUSKOVA má pohlavie M, ale správne by mal mať F!"),
               QStringLiteral(" MenoS STARÝ má kategóriu M40, ale správne by mal mať  !"),
           };
}

void TestStatistics::checks() {
    QFETCH(bool, empty);
    QFETCH(QStringList, lines);
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm);
    if (!empty) {
        const QString tenK = QStringLiteral("10KM");
        // The history knows MenoK as a woman's first name.
        addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("KOVÁČ"), QStringLiteral("M"), 1990, 1});
        dm.DB.exec(QStringLiteral("INSERT INTO vyslhist (rok, start_cislo, meno, pohlavie) VALUES (2023, 5, "
                                  "'MenoK', 'F')"));
        addEntry(dm, {tenK, QStringLiteral("Z20"), QStringLiteral("NOVÁKOVÁ"), QStringLiteral("M"), 1990});
        addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("HRUSKOVA"), QStringLiteral("M"), 1990});
        // Older than every category of the race: the right category is a single blank.
        addEntry(dm, {tenK, QStringLiteral("M40"), QStringLiteral("STARÝ"), QStringLiteral("M"), 1950});
        // A woman's surname of a woman, and a lower-case one, are no problem.
        addEntry(dm, {tenK, QStringLiteral("Z20"), QStringLiteral("MALÁ"), QStringLiteral("F"), 1990});
        addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("Nováková"), QStringLiteral("M"), 1990});
        dm.CommitWork();
    }
    // The start list's tab had a filter: the checks read every row, and the tab keeps its filter and
    // its rows, so that its filter edits still say what its grid shows.
    const QString filter = QStringLiteral("WHERE start_cislo=1");
    // The filter lets only KOVÁČ through, so checks that read the filtered rows would miss the
    // lines about the other surnames.
    dm.Qstartlist.setSqlLine(2, filter);
    dm.Qstartlist.open();
    const int shown = dm.Qstartlist.recordCount();
    QCOMPARE(shown, empty ? 0 : 1);
    QStringList found;
    Statistics::RunChecks(dm, found);
    QCOMPARE(found, lines);
    QVERIFY(dm.Qstartlist.active());
    QCOMPARE(dm.Qstartlist.sqlLine(2), filter);
    QCOMPARE(dm.Qstartlist.recordCount(), shown);
}

// The registrations are read in the order they were entered: the first gives a line, the second
// stops the run, and HRUSKOVA, who gives a line in checks(), is not reached.
void TestStatistics::checksStopAtUnknownRace() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm);
    addEntry(dm, {QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("NOVÁKOVÁ"),
                  QStringLiteral("M"), 1990});
    addEntry(dm,
             {QStringLiteral("XX"), QStringLiteral("M20"), QStringLiteral("ZLÝ"), QStringLiteral("M"), 1990});
    addEntry(dm, {QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("HRUSKOVA"),
                  QStringLiteral("M"), 1990});
    QStringList found;
    // QVERIFY_THROWS_EXCEPTION would prove only the type; the catch is needed to compare the
    // message, which must name the race.
    try {
        Statistics::RunChecks(dm, found);
        QFAIL("the unknown race did not stop the checks");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), QStringLiteral("Kolmary \"XX\" neexistujú!"));
    }
    // The list is filled while the checks run, so what was found before the exception still
    // reaches the caller.
    QCOMPARE(found, QStringList{QStringLiteral(" MenoN NOVÁKOVÁ má pohlavie M, ale správne by mal mať F!")});
}

// The guiless main uses a QCoreApplication, so the test runs without a display. The moc file is
// included below it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
