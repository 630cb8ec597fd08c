/*
 * Checks that startlist rows are deleted only after a question, and that an untouched new row goes
 * away by itself. The two delete tests script the answers No then Yes, one through Ctrl+Delete in
 * the grid and one through the navigator's button, then compare the recorded prompts with the
 * table's count. The third test sends focus-out events straight to the grid and reads the
 * dataset's state. Each test has its own TestEnv, so no rows or answers carry over.
 */
#include "tests/support/TestSupport.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"

#include <QFocusEvent>
#include <QToolButton>
#include <QtTest>

class TestDatasetGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ctrlDeleteAsksFirst();
    void navigatorDeleteAsksFirst();
    void unchangedNewRowIsDroppedOnFocusOut();
};

// The rows are committed before the dataset opens, so opening it already finds both.
static void twoRows(TDM& dm) {
    for (int i = 1; i <= 2; ++i)
        insertRow(dm.DB, QStringLiteral("startlist"),
                  {{QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("P"))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(i)},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral(" "))}});
    dm.CommitWork();
    dm.Qstartlist.open();
}

void TestDatasetGrid::ctrlDeleteAsksFirst() {
    TestEnv env;
    twoRows(*env.dm);
    DatasetModel model(env.dm->Qstartlist);
    DatasetGrid grid(&model, env.prompts);
    // The answers are used up in order: the first question gets No and the count stays 2, the
    // second gets Yes and it drops to 1.
    env.prompts.answers = {false, true};
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(env.prompts.texts(QStringLiteral("question")), QStringList{QStringLiteral("Zmazať záznam?")});
    QCOMPARE(env.prompts.shown.first().defaultButton, Prompts::Default::No); // a hasty Enter keeps the row
    QCOMPARE(env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 2);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 1);
    // A plain Delete asks nothing and deletes nothing.
    QTest::keyClick(&grid, Qt::Key_Delete);
    // Still the two questions from the Ctrl+Delete presses, so the plain key added none.
    QCOMPARE(env.prompts.texts(QStringLiteral("question")).size(), 2);
    QCOMPARE(model.rowCount(), 1);
}

void TestDatasetGrid::navigatorDeleteAsksFirst() {
    TestEnv env;
    twoRows(*env.dm);
    DatasetNavigator navigator(env.dm->Qstartlist, env.prompts);
    env.prompts.answers = {false, true};
    QTest::mouseClick(navigator.button(DatasetNavigator::Button::Delete), Qt::LeftButton);
    QCOMPARE(env.prompts.texts(QStringLiteral("question")), QStringList{QStringLiteral("Zmazať záznam?")});
    QCOMPARE(env.prompts.shown.first().defaultButton, Prompts::Default::No);
    // Counted by SQL and not through the dataset, so a row missing only from the view would not
    // pass for a deletion.
    QCOMPARE(env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 2);
    QTest::mouseClick(navigator.button(DatasetNavigator::Button::Delete), Qt::LeftButton);
    QCOMPARE(env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 1);
}

void TestDatasetGrid::unchangedNewRowIsDroppedOnFocusOut() {
    TestEnv env;
    twoRows(*env.dm);
    Dataset& ds = env.dm->Qstartlist;
    DatasetModel model(ds);
    DatasetGrid grid(&model, env.prompts);
    // Sending the event directly spares the test a shown window and real focus; the same event
    // serves both cases.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The defaults of a new row are no change of the operator's.
    ds.append();
    QVERIFY(!ds.rowModified());
    QApplication::sendEvent(&grid, &out);
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(model.rowCount(), 2);
    ds.append();
    ds.setText(QStringLiteral("priezvisko"), QStringLiteral("NOVÝ"));
    QVERIFY(ds.rowModified());
    QApplication::sendEvent(&grid, &out);
    // With a name typed in, the row outlives the focus-out unposted: 2 stored rows and 1 being
    // inserted make 3.
    QCOMPARE(ds.state(), Dataset::State::Insert);
    QCOMPARE(model.rowCount(), 3);
}

QTEST_MAIN(TestDatasetGrid)
#include "tst_datasetgrid.moc"
