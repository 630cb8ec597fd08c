/*
 * Checks that DatasetModel mirrors its dataset to Qt views and passes edits back to it. The tests
 * change the dataset directly or call the model's setData(), then read the model's counts, cells,
 * headers and signals. In every test a QAbstractItemModelTester is attached to the model, so a
 * change announced wrongly fails the test even where no comparison looks for it. Data comes from
 * fill(), except in the bulk test, which starts from an empty table and adds its rows through the
 * dataset.
 */
#include "tests/support/TestSupport.h"
#include "widgets/DatasetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

class TestDatasetModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsDatasetThroughEveryChange();
    void columnsTitlesAndRowRoles();
    void gridEditGoesThroughRulesAndReportsRefusal();
    void bulkWorkWhileDetachedShowsOnceAtTheEnd();
};

// Numbers run from 1 to n, and only odd ones get a payment: with n = 2, row P1 has 20 in uhrada
// and P2 has null, which the row colour test relies on.
static void fill(TDM& dm, int n) {
    for (int i = 1; i <= n; ++i)
        insertRow(dm.DB, QStringLiteral("startlist"),
                  {{QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("P%1").arg(i))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(i)},
                   {QStringLiteral("uhrada"), i % 2 ? SqlValue::real(20) : SqlValue::null()}});
    dm.CommitWork();
}

void TestDatasetModel::followsDatasetThroughEveryChange() {
    TestEnv env;
    TDM& dm = *env.dm;
    fill(dm, 3);
    DatasetModel model(dm.Qstartlist);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The model is built on a dataset that is still closed; it has no rows then and must pick up
    // the open() by itself.
    QCOMPARE(model.rowCount(), 0);
    dm.Qstartlist.open();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 20);
    // No columns were chosen, so the model shows all 20 fields; here column 3 is start_cislo and
    // column 5 is priezvisko.
    QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("2"));
    dm.Qstartlist.append();
    QCOMPARE(model.rowCount(), 4);
    dm.Qstartlist.setValue(QStringLiteral("priezvisko"), QStringLiteral("NOVÝ"));
    // The new row is the fourth, index 3, and its value is visible before any post().
    QCOMPARE(model.index(3, 5).data().toString(), QStringLiteral("NOVÝ"));
    dm.Qstartlist.cancel();
    QCOMPARE(model.rowCount(), 3);
    dm.Qstartlist.first();
    dm.Qstartlist.remove();
    QCOMPARE(model.rowCount(), 2);
    // The spy starts only now, so moves made by first() and remove() are not counted.
    QSignalSpy current(&model, &DatasetModel::currentRowChanged);
    dm.Qstartlist.last();
    QCOMPARE(current.count(), 1);
    // Of the numbers 1 to 3 only 3 is above 2, so one row is left once refresh() has run the
    // changed query. The parameter must be set before that.
    dm.Qstartlist.setSqlLine(2, QStringLiteral("WHERE start_cislo > :n"));
    dm.Qstartlist.setParam(QStringLiteral("n"), 2);
    dm.Qstartlist.refresh();
    QCOMPARE(model.rowCount(), 1);
    dm.Qstartlist.close();
    QCOMPARE(model.rowCount(), 0);
}

void TestDatasetModel::columnsTitlesAndRowRoles() {
    TestEnv env;
    TDM& dm = *env.dm;
    fill(dm, 2);
    dm.Qstartlist.open();
    DatasetModel model(dm.Qstartlist);
    // The second column gets no title, and its header falls back to the field name.
    model.setColumns({{QStringLiteral("start_cislo"), QStringLiteral("Št. č."), 40},
                      {QStringLiteral("priezvisko"), QString(), 0}});
    // The hook is given a row but no column, so its answer holds for the whole row. It can also
    // read fields that are not shown: uhrada is not among the two columns, yet it colours
    // start_cislo.
    model.rowRole = [](const Dataset& ds, int row, int role) -> QVariant {
        if (role != Qt::BackgroundRole)
            return {};
        return ds.valueAt(row, ds.fieldIndex(QStringLiteral("uhrada"))).isNull()
                   ? QVariant(QStringLiteral("red"))
                   : QVariant();
    };
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Št. č."));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("priezvisko"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("P1"));
    QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
    QCOMPARE(model.index(1, 0).data(Qt::BackgroundRole).toString(), QStringLiteral("red"));
}

void TestDatasetModel::gridEditGoesThroughRulesAndReportsRefusal() {
    TestEnv env;
    TDM& dm = *env.dm;
    fill(dm, 2);
    // Stands in for a rule that refuses a post by throwing. Giving P1 the number 9 passes; giving
    // it 2 throws, because the row's name is not P2.
    dm.Qstartlist.beforePost = [](Dataset& ds) {
        if (ds.asInt(QStringLiteral("start_cislo")) == 2 &&
            ds.asString(QStringLiteral("priezvisko")) != QLatin1String("P2"))
            throw KolmaryError(QStringLiteral("Duplicitné štartovné číslo 2!"));
    };
    // A fixed order makes row 0 P1, and it stays row 0 in the model after its number becomes 9.
    dm.Qstartlist.setSqlLine(3, QStringLiteral("ORDER BY start_cislo"));
    dm.Qstartlist.open();
    DatasetModel model(dm.Qstartlist);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList errors;
    model.onError = [&](const QString& m) {
        errors << m;
    };
    const int stc = dm.Qstartlist.fieldIndex(QStringLiteral("start_cislo"));
    QVERIFY(model.setData(model.index(0, stc), QStringLiteral("9")));
    // Read by SQL: a single setData() has carried the edit through to the table, with no separate
    // post here.
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM startlist WHERE start_cislo=9")).toInt(), 1);
    QVERIFY(!model.setData(model.index(0, stc), QStringLiteral("2")));
    QCOMPARE(errors, QStringList{QStringLiteral("Duplicitné štartovné číslo 2!")});
    // After the refusal the cell is back at the last accepted value, 9, and the dataset is out of
    // edit mode, so the next edit starts afresh.
    QCOMPARE(model.index(0, stc).data().toString(), QStringLiteral("9"));
    QCOMPARE(dm.Qstartlist.state(), Dataset::State::Browse);
    // Text that is no number is refused as well, and it is reported through the same onError,
    // making two messages.
    QVERIFY(!model.setData(model.index(0, stc), QStringLiteral("abc")));
    QCOMPARE(errors.size(), 2);
}

void TestDatasetModel::bulkWorkWhileDetachedShowsOnceAtTheEnd() {
    TestEnv env;
    TDM& dm = *env.dm;
    dm.Qstartlist.open();
    DatasetModel model(dm.Qstartlist);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // From here to enableControls() the model must stay silent, though the dataset itself takes
    // all 50 rows. Both spies are already in place, so a signal sent too early would be counted.
    dm.Qstartlist.disableControls();
    for (int i = 0; i < 50; ++i) {
        dm.Qstartlist.append();
        dm.Qstartlist.setValue(QStringLiteral("start_cislo"), i + 1);
        dm.Qstartlist.setValue(QStringLiteral("kategoria"), QStringLiteral(" ")); // no race look-up
        dm.Qstartlist.post();
    }
    QCOMPARE(model.rowCount(), 0);
    dm.Qstartlist.applyUpdates();
    dm.CommitWork();
    dm.Qstartlist.enableControls();
    // One reset replaces 50 separate insertions; the tester would also object to rows appearing
    // without a signal.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 50);
}

QTEST_MAIN(TestDatasetModel)
#include "tst_datasetmodel.moc"
