/*
 * Checks who is still waiting to start, through LoadStarters and DropStarted, and who has started
 * and not finished, through OnCourse. A test fills the start list of its own TestEnv with starter
 * and then asks at chosen readings. On the waiting list, a start time equal to the reading counts
 * as started.
 */
#include "foundation/DateTime.h"
#include "tests/support/TestSupport.h"
#include "timing/Starters.h"

#include <QtTest>

// Who waits to start and who is on the course.
class TestStarters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startersAndDropStarted();
    void startersOfMassStart();
    void onCourse();
};

namespace {
// An invalid start or an empty note is stored as NULL. Otherwise start is a date-time double such
// as sec gives.
void starter(TDM& dm, int stc, const QString& surname, const QVariant& start, const QString& note = {}) {
    insertRow(
        dm.DB, QStringLiteral("startlist"),
        {{QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
         {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M20"))},
         {QStringLiteral("start_cislo"), SqlValue::integer(stc)},
         {QStringLiteral("priezvisko"), SqlValue::text(surname)},
         {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
         {QStringLiteral("klub"), SqlValue::text(QStringLiteral("ŠK"))},
         {QStringLiteral("cas_start"), start.isNull() ? SqlValue() : SqlValue::dateTime(start.toDouble())},
         {QStringLiteral("poznamka"), note.isEmpty() ? SqlValue() : SqlValue::text(note)}});
    dm.CommitWork();
}
double sec(int s) {
    return DateTime::fromMs(qint64(s) * 1000);
}
} // namespace

void TestStarters::startersAndDropStarted() {
    TestEnv env;
    starter(*env.dm, 1, QStringLiteral("Prvý"), sec(0));
    starter(*env.dm, 2, QStringLiteral("Druhý"), sec(30));
    starter(*env.dm, 3, QStringLiteral("Tretí"), sec(60));
    TPretekari list;
    // At 10 s number 1 has gone, which leaves numbers 2 and 3.
    QCOMPARE(LoadStarters(*env.dm, list, sec(10)), 2);
    QCOMPARE(list.first().StartCislo, 2);
    QCOMPARE(list.first().Meno, QStringLiteral("Druhý Ján"));
    QCOMPARE(list.first().Kategoria, QStringLiteral("M20"));
    // The result tells whether somebody was dropped: nobody at 29 s, number 2 at exactly 30 s.
    QVERIFY(!DropStarted(list, sec(29)));
    QVERIFY(DropStarted(list, sec(30)));
    QCOMPARE(list.size(), 1);
    QVERIFY(DropStarted(list, sec(100)));
    QVERIFY(list.isEmpty());
}

void TestStarters::startersOfMassStart() {
    TestEnv env;
    starter(*env.dm, 1, QStringLiteral("Prvý"), QVariant());
    starter(*env.dm, 2, QStringLiteral("Druhý"), QVariant());
    TPretekari list;
    QCOMPARE(LoadStarters(*env.dm, list, -sec(30)), 2);
    // Without start times both are given zero, so they wait at -30 s but no longer at 0.
    QCOMPARE(list.first().CasStart, 0.0);
    QCOMPARE(LoadStarters(*env.dm, list, sec(0)), 0);
}

void TestStarters::onCourse() {
    TestEnv env;
    starter(*env.dm, 1, QStringLiteral("Prvý"), sec(0));
    starter(*env.dm, 2, QStringLiteral("Druhý"), sec(30));
    starter(*env.dm, 3, QStringLiteral("Chorý"), sec(0), QStringLiteral("DNS"));
    starter(*env.dm, 4, QStringLiteral("Bez času"), QVariant());
    QList<qint64> numbers;
    for (const NaTratiRow& r : OnCourse(*env.dm, sec(10)))
        numbers.append(r.StartCislo);
    // At 10 s number 2 has yet to start and number 3 is marked DNS. Number 4 has no start time but
    // still counts as on the course, and comes first.
    QCOMPARE(numbers, (QList<qint64>{4, 1}));
    TStartVyslInfo info;
    QVERIFY(env.dm->FinishEntry(1, false, sec(100), info));
    numbers.clear();
    for (const NaTratiRow& r : OnCourse(*env.dm, sec(40)))
        numbers.append(r.StartCislo);
    // The finish at 100 s takes number 1 off although the question is asked for 40 s: having a
    // finish decides, not its time.
    QCOMPARE(numbers, (QList<qint64>{4, 2}));
}

QTEST_GUILESS_MAIN(TestStarters)
#include "tst_starters.moc"
