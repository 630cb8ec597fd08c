/*
 * Checks how places are computed from the times of a results table, and how results are copied
 * into the history. Rows are written as short texts, stored with wrong old placings, recomputed,
 * and read back in start-number order for comparison. The category pass groups by race and
 * category and compares whole milliseconds; the overall pass groups by race and sex and compares
 * more finely. Other tests look at the side effects of Recompute on the results dataset: its
 * filter, order and open state afterwards, what stays committed when a pass fails, and which
 * queries run while rows are posted.
 */
#include "desk/Placings.h"
#include "foundation/DateTime.h"
#include "foundation/KolmaryError.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

class TestPlacings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placings_data();
    void placings();
    void matchesRankOfWholeMilliseconds();
    void viewRestored();
    void viewRestoredAfterFailure();
    void rowPostsRunNoPlacingsQuery();
    void copyToHistory_data();
    void copyToHistory();
};

namespace {

// A results row as "race category sex seconds status"; the seconds are "-" for a row without a
// time, which keeps the stale placings 7/7.
void addResult(TDM& dm, int number, const QString& row) {
    // The status is an optional fifth part and counts as 0 when left out. "A K1 M - 1" is thus a
    // row of race A, category K1, men, without a time and with status 1.
    const QStringList f = row.split(QLatin1Char(' '));
    const bool timed = f.at(3) != QLatin1String("-");
    // Times are stored as fractions of a day, so 10.0 seconds become 10 / 86400, about 0.000116.
    const double time = timed ? f.at(3).toDouble() / 86400.0 : 0;
    const SqlValue finish = timed ? SqlValue::dateTime(time) : SqlValue::null();
    // A timed row starts with 99, which shows up in a comparison if a pass did not overwrite it.
    // An untimed row starts with 7, which must survive.
    const SqlValue old = timed ? SqlValue::integer(99) : SqlValue::integer(7);
    insertRow(dm.DB, QStringLiteral("vysllist"),
              {{QStringLiteral("rok"), SqlValue::integer(2024)},
               {QStringLiteral("kolmary"), SqlValue::text(f.at(0))},
               {QStringLiteral("kategoria"), SqlValue::text(f.at(1))},
               {QStringLiteral("pohlavie"), SqlValue::text(f.at(2))},
               {QStringLiteral("start_cislo"), SqlValue::integer(number)},
               {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("R%1").arg(number))},
               {QStringLiteral("cas_ciel"), finish},
               {QStringLiteral("cas"), finish},
               {QStringLiteral("stav"), SqlValue::integer(f.value(4, QStringLiteral("0")).toInt())},
               {QStringLiteral("poradie_kat"), old},
               {QStringLiteral("poradie_cel"), old}});
}

// Creates the races A and B with the categories K1 and K2, then the given rows, and commits. One
// test uses a category K3 that is not created here; its rows are still placed by the value they
// carry.
void addResults(TestEnv& env, const QStringList& rows) {
    addRace(*env.dm, QStringLiteral("A"), QStringLiteral("Beh A"));
    addRace(*env.dm, QStringLiteral("B"), QStringLiteral("Beh B"));
    for (const QString& category : {QStringLiteral("K1"), QStringLiteral("K2")}) {
        addCategory(*env.dm, QStringLiteral("A"), category, QStringLiteral("M"), 0, 99);
        addCategory(*env.dm, QStringLiteral("B"), category, QStringLiteral("M"), 0, 99);
    }
    // Start numbers follow the list from 1, so the result of storedPlacings lines up with the
    // input rows.
    for (int i = 0; i < rows.size(); ++i)
        addResult(*env.dm, i + 1, rows.at(i));
    env.dm->CommitWork();
}

// "category/overall" of each row in start-number order; "-" for a null placing.
QStringList storedPlacings(TDM& dm) {
    // Reads the table with a statement of its own, so neither the filter nor the order of the
    // results dataset can affect what is compared.
    Statement st(dm.DB, QStringLiteral("SELECT poradie_kat, poradie_cel FROM vysllist ORDER BY start_cislo"));
    QStringList out;
    while (st.step()) {
        const auto text = [&](int c) {
            return st.isNull(c) ? QStringLiteral("-") : QString::number(st.columnInt(c));
        };
        out.append(text(0) + QLatin1Char('/') + text(1));
    }
    return out;
}

} // namespace

void TestPlacings::placings_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("0.4 ms apart: same category place, different overall places")
        << QStringList{QStringLiteral("A K1 M 10.0004"), QStringLiteral("A K1 M 10.0000")}
        << QStringList{QStringLiteral("1/2"), QStringLiteral("1/1")};
    QTest::newRow("one millisecond apart is no tie in the category")
        << QStringList{QStringLiteral("A K1 M 10.000"), QStringLiteral("A K1 M 10.001")}
        << QStringList{QStringLiteral("1/1"), QStringLiteral("2/2")};
    QTest::newRow("equal times share a place and the next skips")
        << QStringList{QStringLiteral("A K1 M 10.0"), QStringLiteral("A K1 M 12.0"),
                       QStringLiteral("A K1 M 10.0")}
        << QStringList{QStringLiteral("1/1"), QStringLiteral("3/3"), QStringLiteral("1/1")};
    QTest::newRow("three equal then a slower: 1, 1, 1, 4")
        << QStringList{QStringLiteral("A K1 M 11.5"), QStringLiteral("A K1 M 10.0"),
                       QStringLiteral("A K1 M 10.0"), QStringLiteral("A K1 M 10.0")}
        << QStringList{QStringLiteral("4/4"), QStringLiteral("1/1"), QStringLiteral("1/1"),
                       QStringLiteral("1/1")};
    QTest::newRow("DSQ without a time uses up no place")
        << QStringList{QStringLiteral("A K1 M 10.0"), QStringLiteral("A K1 M - 1"),
                       QStringLiteral("A K1 M 12.0")}
        << QStringList{QStringLiteral("1/1"), QStringLiteral("7/7"), QStringLiteral("2/2")};
    // For race A the men's times 9, 10 and 20 give the overall places 1, 2 and 3 across both
    // categories. Within K1 the times 10 and 20 give 1 and 2. The woman and the runner of race B
    // are each alone in their groups and come first.
    QTest::newRow("categories, sexes and races are separate groups")
        << QStringList{QStringLiteral("A K1 M 10.0"), QStringLiteral("A K2 M 9.0"),
                       QStringLiteral("A K3 F 8.0"), QStringLiteral("B K1 M 11.0"),
                       QStringLiteral("A K1 M 20.0")}
        << QStringList{QStringLiteral("1/2"), QStringLiteral("1/1"), QStringLiteral("1/1"),
                       QStringLiteral("1/1"), QStringLiteral("2/3")};
}

void TestPlacings::placings() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);
    TestEnv env;
    addResults(env, rows);
    // Recompute returns the number of rows with a time. Untimed rows are counted by " - ", blanks
    // on both sides, so such a row in the table above has to carry a status after the dash. The
    // DSQ case gives 3 - 1 = 2.
    QCOMPARE(Placings::Recompute(*env.dm), int(rows.size() - rows.filter(QStringLiteral(" - ")).size()));
    QCOMPARE(storedPlacings(*env.dm), expected);
}

// Over whole milliseconds both passes are the rank of the time in the group: times a millisecond
// apart, as read back from the file, never share a category place.
void TestPlacings::matchesRankOfWholeMilliseconds() {
    TestEnv env;
    QStringList rows;
    // The fixed seed yields the same 600 rows on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    // Times run from 600.000 to 600.299 seconds. That is 300 possible values for 600 rows, so ties
    // are certain, and neighbouring values lie one millisecond apart. Category groups mix men and
    // women here, since the sex is drawn independently.
    for (int i = 0; i < 600; ++i)
        rows.append(QStringLiteral("%1 K%2 %3 %4")
                        .arg(QLatin1Char(char('A' + random.bounded(2))))
                        .arg(1 + random.bounded(2))
                        .arg(random.bounded(2) ? QLatin1Char('M') : QLatin1Char('F'))
                        .arg(600 + random.bounded(300) / 1000.0, 0, 'f', 3));
    addResults(env, rows);
    Placings::Recompute(*env.dm);
    // SQL rank() follows the same rule as the passes, with equal times sharing a place and the
    // next place skipped. IS NOT also counts a null placing as wrong, where <> would give null and
    // let the row pass.
    const qint64 wrong =
        env.dm->DB
            .scalar(QStringLiteral(
                "SELECT count(*) FROM vysllist v JOIN (SELECT rowid AS id, "
                "rank() OVER (PARTITION BY kolmary, kategoria ORDER BY cas) AS pk, "
                "rank() OVER (PARTITION BY kolmary, pohlavie ORDER BY cas) AS pc FROM vysllist) r "
                "ON v.rowid = r.id WHERE v.poradie_kat IS NOT r.pk OR v.poradie_cel IS NOT r.pc"))
            .toLongLong();
    QCOMPARE(wrong, 0);
}

void TestPlacings::viewRestored() {
    TestEnv env;
    addResults(env,
               {QStringLiteral("A K1 M 10.0"), QStringLiteral("B K1 M - 2"), QStringLiteral("A K1 M 9.0")});
    Dataset& ds = env.dm->Qvysllist;
    // The view is narrowed to race B, whose single row has no time. Recompute must still reach the
    // rows of race A.
    ds.setSqlLine(2, QStringLiteral("WHERE kolmary='B'"));
    ds.setSqlLine(3, QStringLiteral("ORDER BY start_cislo DESC"));
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
    Placings::Recompute(*env.dm);
    QVERIFY(ds.active());
    QVERIFY(!ds.controlsDisabled());
    // The filter is not put back: afterwards the view is open over the whole table, while the
    // order line set by the test is kept.
    QCOMPARE(ds.sqlLine(2), QString());
    QCOMPARE(ds.sqlLine(3), QStringLiteral("ORDER BY start_cislo DESC"));
    QCOMPARE(ds.recordCount(), 3);
    // The kept descending order puts start number 3 first.
    QCOMPARE(ds.valueAt(0, ds.fieldIndex(QStringLiteral("start_cislo"))).toLongLong(), 3);
    QCOMPARE(storedPlacings(*env.dm),
             (QStringList{QStringLiteral("2/2"), QStringLiteral("7/7"), QStringLiteral("1/1")}));
}

void TestPlacings::viewRestoredAfterFailure() {
    TestEnv env;
    addResults(env,
               {QStringLiteral("A K1 M 10.0"), QStringLiteral("A K1 M 9.0"), QStringLiteral("A K1 M -")});
    // The trigger aborts updates that set poradie_cel, so the category pass goes through and the
    // overall pass fails on its first write.
    env.dm->DB.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF poradie_cel ON vysllist "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    env.dm->CommitWork();
    Dataset& ds = env.dm->Qvysllist;
    ds.setSqlLine(2, QStringLiteral("WHERE start_cislo=1"));
    ds.open();
    QVERIFY_THROWS_EXCEPTION(KolmaryError, Placings::Recompute(*env.dm));
    QVERIFY(ds.active());
    QVERIFY(!ds.controlsDisabled());
    // Refused changes left in the dataset could be applied by a later, unrelated save.
    QVERIFY(!ds.hasPendingUpdates());
    QCOMPARE(ds.sqlLine(2), QString());
    // The test did not set the order line, so this checks the one the dataset has without any
    // change by the caller.
    QCOMPARE(ds.sqlLine(3), QStringLiteral("order by cas"));
    QCOMPARE(ds.recordCount(), 3);
    // The category pass was applied and committed; the overall pass was refused.
    TDM& dm = env.reopen();
    // The database was reopened, so these are committed values: category places 2 and 1 from the
    // first pass, and 99 for the overall places that were refused.
    QCOMPARE(storedPlacings(dm),
             (QStringList{QStringLiteral("2/99"), QStringLiteral("1/99"), QStringLiteral("7/7")}));
}

// The placings are posted row by row, but they do not change the time, so the rules do not run
// their provisional-placings query for each row.
void TestPlacings::rowPostsRunNoPlacingsQuery() {
    TestEnv env;
    QStringList rows;
    // Even i go to K1 and odd i to K2, 25 rows in each, with times falling from 100 to 51 seconds.
    // Start number 1 is the slowest of all, hence 25th in its category and 50th overall.
    for (int i = 0; i < 50; ++i)
        rows.append(QStringLiteral("A K%1 M %2").arg(1 + i % 2).arg(100 - i));
    addResults(env, rows);
    TDM& dm = *env.dm;
    int queries = 0;
    // Counts how often the query object used by the rules is opened.
    dm.Query.beforeOpen = [&](Dataset&) {
        ++queries;
    };
    QCOMPARE(Placings::Recompute(dm), 50);
    QCOMPARE(queries, 0);
    QCOMPARE(storedPlacings(dm).first(), QStringLiteral("25/50"));
    // A changed time does run it, so the count above can see it.
    Dataset& ds = dm.Qvysllist;
    ds.first();
    ds.edit();
    // Moves the finish by one second, 1 / 86400 of a day, through the same edit and post that a
    // correction by hand would use.
    ds.setDateTime(QStringLiteral("cas_ciel"), ds.asDateTime(QStringLiteral("cas_ciel")) + 1.0 / 86400);
    ds.post();
    QCOMPARE(queries, 1);
}

void TestPlacings::copyToHistory_data() {
    QTest::addColumn<bool>("replace");
    QTest::addColumn<qint64>("historyRows");
    // Each copy adds two rows and one row of 2023 is inserted between them: 2 + 1 + 2 = 5. With
    // replace the first two are deleted before the second copy, which leaves 1 + 2 = 3.
    QTest::newRow("added beside the earlier copy") << false << qint64(5);
    QTest::newRow("replace deletes the same year and race first") << true << qint64(3);
}

void TestPlacings::copyToHistory() {
    QFETCH(bool, replace);
    QFETCH(qint64, historyRows);
    TestEnv env;
    addResults(env,
               {QStringLiteral("A K1 M 10.0"), QStringLiteral("A K1 M - 2"), QStringLiteral("B K1 M 9.0")});
    TDM& dm = *env.dm;
    QCOMPARE(Placings::CopyToHistory(dm, false), 2);
    // A history row of another year stays in both cases.
    dm.DB.exec(QStringLiteral("INSERT INTO vyslhist (rok, kolmary, priezvisko) VALUES (2023, 'A', 'Old')"));
    dm.CommitWork();
    // Returns the rows copied and not the rows deleted, so the count is 2 in both cases.
    QCOMPARE(Placings::CopyToHistory(dm, replace), 2);
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist")).toLongLong(), historyRows);
    // The old row belongs to race A as well, so a delete that went by race and forgot the year
    // would be caught here.
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist WHERE rok=2023")).toLongLong(), 1);
}

// No widget is used, so a core application without a GUI is enough and the tests need no display.
QTEST_GUILESS_MAIN(TestPlacings)
#include "tst_placings.moc"
