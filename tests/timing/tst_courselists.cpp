/*
 * Checks that ShowRows brings a tree widget to a new set of rows while keeping the item objects of
 * rows that stay. The first test shows one list of numbers, then another, and compares the texts
 * and the address of one item across the change. The second drives the widget with real mouse
 * events and refreshes it between the two clicks of a double click, which is where keeping the
 * items matters to the user.
 */
#include "timing/ui/CourseLists.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

// Each number becomes a row of two cells, 7 giving "7" and "Meno 7", so a name that does not
// belong to its number can be recognised later. An empty string gives no rows.
QList<QStringList> rowsOf(const QString& numbers) {
    QList<QStringList> rows;
    for (const QString& n : numbers.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        rows.append({n, QStringLiteral("Meno ") + n});
    return rows;
}

QString numbersOf(const QTreeWidget& list) {
    QStringList numbers;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        numbers.append(list.topLevelItem(i)->text(0));
    return numbers.join(QLatin1Char(' '));
}

} // namespace

class TestCourseLists : public QObject {
    Q_OBJECT
private slots:
    void rowsKeptStayTheSameItems_data();
    void rowsKeptStayTheSameItems();
    void aDoubleClickOutlivesARefreshBetweenItsClicks();
};

void TestCourseLists::rowsKeptStayTheSameItems_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("kept"); // the number whose item must be the same object, or empty
    QTest::newRow("unchanged") << "5 7 9"
                               << "5 7 9"
                               << "7";
    QTest::newRow("a finisher gone") << "5 7 9"
                                     << "5 9"
                                     << "9";
    QTest::newRow("starters came") << "5 7"
                                   << "5 7 11 12"
                                   << "5";
    QTest::newRow("gone and came") << "5 7 9"
                                   << "7 9 14"
                                   << "9";
    QTest::newRow("all gone") << "5 7"
                              << ""
                              << "";
    QTest::newRow("from empty") << ""
                                << "3 4"
                                << "";
    // Reordered rows need only the right contents; kept is empty because no item is required to
    // survive.
    QTest::newRow("another order") << "5 7 9"
                                   << "9 5 7"
                                   << "";
}

void TestCourseLists::rowsKeptStayTheSameItems() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, kept);
    QTreeWidget list;
    list.setColumnCount(2);
    ShowRows(&list, rowsOf(before));
    QCOMPARE(numbersOf(list), before);
    const QList<QTreeWidgetItem*> found = list.findItems(kept, Qt::MatchExactly, 0);
    // The pointer is null when no item is to be followed, and the identity check below is then
    // skipped.
    QTreeWidgetItem* item = kept.isEmpty() ? nullptr : found.value(0);
    ShowRows(&list, rowsOf(after));
    QCOMPARE(numbersOf(list), after);
    // A reused item must carry its own name too: one that got a new number but kept the old name
    // would fail here.
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        QCOMPARE(list.topLevelItem(i)->text(1), QStringLiteral("Meno ") + list.topLevelItem(i)->text(0));
    // Only addresses are compared; the old item is never dereferenced, as ShowRows may have
    // deleted it.
    if (item)
        QCOMPARE(list.findItems(kept, Qt::MatchExactly, 0).value(0), item);
}

void TestCourseLists::aDoubleClickOutlivesARefreshBetweenItsClicks() {
    QTreeWidget list;
    list.setColumnCount(2);
    list.resize(300, 200);
    ShowRows(&list, rowsOf(QStringLiteral("5 7 9")));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy picked(&list, &QTreeWidget::itemDoubleClicked);
    // The second row is number 7. The new starter 12 is added below it, so the same point still
    // lies on 7 after the refresh.
    const QPoint at = list.visualItemRect(list.topLevelItem(1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    // A starter starts between the clicks: the list follows the stopwatch.
    ShowRows(&list, rowsOf(QStringLiteral("5 7 9 12")));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.at(0).at(0).value<QTreeWidgetItem*>()->text(0), QStringLiteral("7"));
}

// A tree widget needs a full QApplication, which the guiless main of the other tests does not
// create.
QTEST_MAIN(TestCourseLists)
#include "tst_courselists.moc"
