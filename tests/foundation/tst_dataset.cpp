/*
 * Runs Qt Test cases against Dataset, a cursor over the rows of a query whose changes are cached
 * until they are applied. Before each case init() builds a fresh TestEnv with four people in the
 * startlist table. The case then drives either the data module's own start list, whose handlers
 * apply posts at once, or a plain Dataset whose changes wait for applyUpdates(). Results are
 * checked twice where storing matters: through the dataset and by SQL on the same database. Small
 * file-level helpers read a column or compare number look-ups with a full scan.
 */
#include "foundation/Dataset.h"
#include "foundation/DateTime.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table for the
// slot of the same name, which then runs once for each row of it.
class TestDataset : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void filterAndOrderLinesReopen();
    void masterDetailFollowsCurrentRace();
    void cancelledNewMasterRowLeavesMasterAndDetail_data();
    void cancelledNewMasterRowLeavesMasterAndDetail();
    void cursorMovesAndLocate();
    void numberLookUpsFollowEveryChange();
    void numberLookUpsOfRealNumbers();
    void expressionKindFromItsFirstValue();
    void postedChangesStayCachedUntilApplied();
    void wholeRowsArePostedAsGiven();
    void fetchedRowsTakeTheirValuesWhole();
    void textComparedWithoutDecoding();
    void cancelUpdatesRestoresEveryKindOfChange();
    void eventsFireInOrder();
    void refusedPostKeepsRowInEdit();
    void unstoredRowIsEditedAgain_data();
    void unstoredRowIsEditedAgain();
    void updateErrorGoesToHandler();
    void standardTextConversion_data();
    void standardTextConversion();
    void textRuleReplacesStandardConversion();
    void detachedControlsAreSilent();
    void nullReadsAsEmptyValue();

private:
    // Replaced by init() for every run, so no case sees rows, handlers or SQL lines left by
    // another. References taken from it, such as the one from startlist(), hold only within one
    // case.
    std::unique_ptr<TestEnv> m_env;
    Dataset& startlist() { return m_env->dm->Qstartlist; }
    // A start-list dataset without the data module's events: posts stay cached.
    std::unique_ptr<Dataset> plainStartlist() {
        // The query has four lines: 0 and 1 are the select and the table, 2 is kept empty for a
        // WHERE and 3 for an ORDER BY, which cases set by number with setSqlLine(). The last
        // constructor argument names the table that changes are written to. The dataset works on
        // the database of m_env, so it must be gone before init() replaces that; the cases keep it
        // in a local variable.
        auto ds =
            std::make_unique<Dataset>(m_env->dm->DB, QStringLiteral("plain"), QStringLiteral("startlist"));
        ds->setSql({QStringLiteral("select *"), QStringLiteral("from startlist"), QString(), QString()});
        return ds;
    }
    // Writes straight to the table without a Dataset and does not commit; the caller does.
    void addPerson(const QString& surname, const QString& name, int stc);
    int countInDatabase(const QString& table);
};

// Qt Test calls this before every test function and again for every data row. The people are
// chosen for the cases: two surnames share the prefix NOV, one holds an apostrophe, some have
// accents, and ADAMEC comes last by number but first by name. Start numbers 1 to 4 follow the
// order of insertion, so in a list in that order row r holds number r + 1.
void TestDataset::init() {
    m_env = std::make_unique<TestEnv>();
    addPerson(QStringLiteral("NOVÁK"), QStringLiteral("Ján"), 1);
    addPerson(QStringLiteral("O'NEIL"), QStringLiteral("Pat"), 2);
    addPerson(QStringLiteral("NOVOTNÝ"), QStringLiteral("Peter"), 3);
    addPerson(QStringLiteral("ADAMEC"), QStringLiteral("Ivan"), 4);
    m_env->dm->CommitWork();
}

void TestDataset::addPerson(const QString& surname, const QString& name, int stc) {
    // Only these three columns are given. Cases below rely on others, such as poznamka, uhrada and
    // d_narodenia, being null in these rows.
    insertRow(m_env->dm->DB, QStringLiteral("startlist"),
              {{QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("meno"), SqlValue::text(name)},
               {QStringLiteral("start_cislo"), SqlValue::integer(stc)}});
}

// The table name is pasted into the SQL, so pass only a fixed name. The count goes through the
// same database object the datasets write through, so it includes applied changes that are not
// committed yet.
int TestDataset::countInDatabase(const QString& table) {
    return m_env->dm->DB.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

// Collects a field from every row as text by moving the real cursor, which is left at the end. A
// caller that needs a certain row afterwards has to move there again, and anything that follows
// the cursor of ds moves along.
static QStringList column(Dataset& ds, const QString& field) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out.append(ds.asString(field));
    return out;
}

void TestDataset::filterAndOrderLinesReopen() {
    Dataset& ds = startlist();
    ds.setSqlLine(2, QStringLiteral("WHERE priezvisko LIKE :f"));
    ds.setSqlLine(3, QStringLiteral("ORDER BY start_cislo desc"));
    ds.setParam(QStringLiteral("f"), QStringLiteral("NOV%"));
    ds.open();
    // NOV% matches NOVÁK with 1 and NOVOTNÝ with 3; descending order gives 3, 1.
    QCOMPARE(column(ds, QStringLiteral("start_cislo")),
             (QStringList{QStringLiteral("3"), QStringLiteral("1")}));
    // A typed apostrophe is only a bound value.
    ds.close();
    ds.setParam(QStringLiteral("f"), QStringLiteral("O'N%"));
    ds.open();
    QCOMPARE(column(ds, QStringLiteral("meno")), QStringList{QStringLiteral("Pat")});
    ds.close();
    // The value set for f stays behind while the text no longer mentions :f, and open() must
    // accept that.
    ds.setSqlLine(2, QString());
    ds.setSqlLine(3, QStringLiteral("ORDER BY priezvisko collate utf8"));
    ds.open();
    QCOMPARE(column(ds, QStringLiteral("priezvisko")).first(), QStringLiteral("ADAMEC"));
    QCOMPARE(ds.recordCount(), 4);
}

void TestDataset::masterDetailFollowsCurrentRace() {
    TDM& dm = *m_env->dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"), 1);
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Päťka"), 2);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 39);
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("D"), QStringLiteral("M"), 0, 14);
    // The master opens first and stands on 10KM, so the detail opens with the two categories of
    // that race and not with all three.
    dm.Qkolmary.open();
    dm.Qkategorie.open();
    QCOMPARE(column(dm.Qkategorie, QStringLiteral("kategoria")),
             (QStringList{QStringLiteral("M20"), QStringLiteral("Z20")}));
    dm.Qkolmary.next();
    QCOMPARE(dm.Qkolmary.asString(QStringLiteral("kolmary")), QStringLiteral("5KM"));
    QCOMPARE(column(dm.Qkategorie, QStringLiteral("kategoria")), QStringList{QStringLiteral("D")});
    // A locate() on the master must refresh the detail just as next() does: back on 10KM there are
    // two categories again.
    QVERIFY(dm.Qkolmary.locate(QStringLiteral("kolmary"), QStringLiteral("10KM")));
    QCOMPARE(dm.Qkategorie.recordCount(), 2);
    // A closed detail stays closed when the master moves.
    dm.Qkategorie.close();
    dm.Qkolmary.next();
    QVERIFY(!dm.Qkategorie.active());
}

// Covers both ways to begin a row and the edges of the list. An inserted row takes the number of
// the row it is put before, so after cancel the cursor number is the same as during the insert
// although the race is another one; the detail has to be read again all the same.
void TestDataset::cancelledNewMasterRowLeavesMasterAndDetail_data() {
    QTest::addColumn<bool>("append"); // false: insert at the cursor
    QTest::addColumn<int>("race");    // the row the race list stands on
    QTest::newRow("append on the middle race") << true << 1;
    QTest::newRow("insert on the middle race") << false << 1;
    QTest::newRow("append on the last race") << true << 2;
    QTest::newRow("insert on the first race") << false << 0;
}

// A new race begun and cancelled ("+" then Esc on the race tab): the race list stands on the race it
// stood on, its categories are shown again, and the next registration gets its category.
void TestDataset::cancelledNewMasterRowLeavesMasterAndDetail() {
    QFETCH(bool, append);
    QFETCH(int, race);
    TDM& dm = *m_env->dm;
    const QStringList races = {QStringLiteral("10KM"), QStringLiteral("5KM"), QStringLiteral("3KM")};
    // Category names carry the index of their race (M0 and Z0 for 10KM, M1 and Z1 for 5KM), so a
    // category taken from the wrong race shows up in the comparisons. The wide range 0 to 120 lets
    // the birth year used below fit in each race.
    for (int i = 0; i < races.size(); ++i) {
        addRace(dm, races.at(i), races.at(i), i + 1);
        addCategory(dm, races.at(i), QStringLiteral("M") + QString::number(i), QStringLiteral("M"), 0, 120);
        addCategory(dm, races.at(i), QStringLiteral("Z") + QString::number(i), QStringLiteral("F"), 0, 120);
    }
    Dataset& master = dm.Qkolmary;
    Dataset& detail = dm.Qkategorie;
    master.open();
    detail.open();
    master.moveTo(race);
    const QStringList categories = column(detail, QStringLiteral("kategoria"));
    QCOMPARE(categories.size(), 2);
    // Created after moveTo(), so it records only what the new row and its cancelling emit.
    QSignalSpy moved(&master, &Dataset::cursorMoved);
    int scrolled = 0;
    master.afterScroll = [&](Dataset&) {
        ++scrolled;
    };

    append ? master.append() : master.insert();
    QCOMPARE(detail.recordCount(), 0); // the new race has no categories yet
    // Drops the scrolls caused by beginning the row. The single one expected below is then the one
    // from cancel().
    scrolled = 0;
    master.cancel();
    QCOMPARE(master.state(), Dataset::State::Browse);
    QCOMPARE(master.recordCount(), 3);
    QCOMPARE(master.recNo(), race);
    QCOMPARE(master.asString(QStringLiteral("kolmary")), races.at(race));
    QVERIFY(detail.active());
    QCOMPARE(column(detail, QStringLiteral("kategoria")), categories);
    QCOMPARE(scrolled, 1);
    QVERIFY(!moved.isEmpty());
    // The first argument of cursorMoved is the row number. Only the last signal counts, since it
    // is what the controls are left showing.
    QCOMPARE(moved.last().at(0).toInt(), race);

    Dataset& sl = dm.Qstartlist;
    sl.open();
    sl.append();
    // The race is set first, then the sex and birth date go through setText() as typed input
    // would. With race 1 and sex F the category must come out as Z1, which fails if the category
    // list was left empty or on another race.
    sl.setValue(QStringLiteral("kolmary"), races.at(race));
    sl.setText(QStringLiteral("pohlavie"), QStringLiteral("F"));
    sl.setText(QStringLiteral("d_narodenia"), QStringLiteral("1990"));
    sl.post();
    QCOMPARE(sl.asString(QStringLiteral("kategoria")), QStringLiteral("Z") + QString::number(race));
    // The four people from init() have no birth date, so the condition picks just the new row. It
    // is found without applyUpdates() because this dataset stores on post.
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT kategoria FROM startlist WHERE d_narodenia IS NOT NULL"))
                 .toString(),
             QStringLiteral("Z") + QString::number(race));
}

void TestDataset::cursorMovesAndLocate() {
    Dataset& ds = startlist();
    ds.setSqlLine(3, QStringLiteral("ORDER BY start_cislo"));
    ds.open();
    QVERIFY(ds.bof());
    QVERIFY(!ds.eof());
    ds.last();
    // last() already sets eof while the cursor stands on a real row, so the number can still be
    // read.
    QVERIFY(ds.eof());
    QCOMPARE(ds.asInt(QStringLiteral("start_cislo")), 4);
    ds.prior();
    QCOMPARE(ds.asInt(QStringLiteral("start_cislo")), 3);
    ds.first();
    // prior() on the first row does not leave it: bof is set and the row number stays 0.
    ds.prior();
    QVERIFY(ds.bof());
    QCOMPARE(ds.recNo(), 0);

    // The first option ignores case, also for accented letters such as Ý; the second accepts a
    // value that only begins with the text.
    QVERIFY(ds.locate(QStringLiteral("priezvisko"), QStringLiteral("novotný"), {true, false}));
    QCOMPARE(ds.asInt(QStringLiteral("start_cislo")), 3);
    // Without options the match is exact and fails. A failed search must leave the cursor where it
    // was, on row 2 with number 3.
    QVERIFY(!ds.locate(QStringLiteral("priezvisko"), QStringLiteral("novotný")));
    QCOMPARE(ds.recNo(), 2);
    QVERIFY(ds.locate(QStringLiteral("priezvisko"), QStringLiteral("ADA"), {false, true}));
    QCOMPARE(ds.asInt(QStringLiteral("start_cislo")), 4);
    // With several fields one row has to match all the values, given in the order of the names.
    QVERIFY(ds.locate(QStringList{QStringLiteral("start_cislo"), QStringLiteral("meno")},
                      QVariantList{2, QStringLiteral("Pat")}, {}));
    QCOMPARE(ds.asString(QStringLiteral("priezvisko")), QStringLiteral("O'NEIL"));
}

// The rows holding a number, found by reading every row: what the look-ups must give after any change.
static QList<int> rowsByScan(const Dataset& ds, int field, qint64 number) {
    QList<int> out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QVariant v = ds.valueAt(r, field);
        if (!v.isNull() && v.typeId() != QMetaType::QString && v.toDouble() == double(number))
            out.append(r);
    }
    return out;
}

// findInteger() returns the first matching row at or after the given start, or -1. Restarting at r
// + 1 gives all matches in rising order, the order of rowsByScan(), so the two lists can be
// compared directly.
static QList<int> rowsByLookUp(const Dataset& ds, int field, qint64 number) {
    QList<int> out;
    for (int r = ds.findInteger(field, number); r >= 0; r = ds.findInteger(field, number, r + 1))
        out.append(r);
    return out;
}

// Tries 0 to 9, which takes in every number the caller uses, numbers that are absent at a given
// step, and 0, which a null must not match. A failed QVERIFY2 returns only from this helper: the
// failure is recorded with the step's name and the calling case goes on.
static void compareLookUps(const Dataset& ds, const char* step) {
    const int stc = ds.fieldIndex(QStringLiteral("start_cislo"));
    for (qint64 n = 0; n <= 9; ++n) {
        const QList<int> want = rowsByScan(ds, stc, n);
        // Twice: the first look-up after a change of the rows may read them, the next uses the index.
        for (int pass = 0; pass < 2; ++pass)
            QVERIFY2(rowsByLookUp(ds, stc, n) == want,
                     qPrintable(QStringLiteral("%1, číslo %2").arg(QString::fromUtf8(step)).arg(n)));
    }
}

void TestDataset::numberLookUpsFollowEveryChange() {
    // The plain dataset is needed here: its posts stay cached, so cancelUpdates() near the end
    // still has changes to undo.
    const auto plain = plainStartlist();
    Dataset& ds = *plain;
    // The fixed order makes the row numbers below predictable: rows 0 to 3 hold 1, 2, 3, 4. Each
    // compareLookUps() also leaves the look-ups used before the next change, so every step tests
    // an index that has to be updated or dropped.
    ds.setSqlLine(3, QStringLiteral("ORDER BY start_cislo"));
    ds.open();
    const QString stc = QStringLiteral("start_cislo");
    compareLookUps(ds, "otvorené");
    ds.append(); // a new finisher's row: appended, then numbered
    ds.setValue(stc, 7);
    ds.post();
    compareLookUps(ds, "pridaný riadok 7");
    ds.append();
    ds.setValue(stc, 2); // the same number twice
    ds.post();
    compareLookUps(ds, "druhý riadok s číslom 2");
    ds.moveTo(0);
    ds.edit();
    // The look-up must already see 9 in row 0, and no longer 1, while the edit is not posted; the
    // cancel below has to reverse both.
    ds.setValue(stc, 9);
    compareLookUps(ds, "číslo zmenené v úprave");
    ds.cancel();
    compareLookUps(ds, "úprava zrušená");
    ds.moveTo(1);
    ds.insert(); // before a row: moves every row after it
    // The numbers are now 1, 5, 2, 3, 4, 7, 2, so both rows holding 2 have moved, from 1 and 5 to
    // 2 and 6.
    ds.setValue(stc, 5);
    ds.post();
    compareLookUps(ds, "vložený riadok");
    ds.append();
    ds.setValue(stc, 8);
    compareLookUps(ds, "nový riadok v úprave");
    ds.cancel();
    compareLookUps(ds, "nový riadok zrušený");
    ds.moveTo(2);
    // Removes the first of the two rows with number 2 and leaves 1, 5, 3, 4, 7, 2. The remaining 2
    // must be found at row 5.
    ds.remove();
    compareLookUps(ds, "riadok zmazaný");
    ds.moveTo(0);
    ds.edit();
    ds.setNull(stc);
    ds.post();
    compareLookUps(ds, "číslo vymazané");
    // Undoes the added, inserted, removed and edited rows in one call, back to 1, 2, 3, 4.
    ds.cancelUpdates();
    compareLookUps(ds, "zmeny zahodené");
    ds.refresh();
    compareLookUps(ds, "znovu načítané");
}

void TestDataset::numberLookUpsOfRealNumbers() {
    // An expression column takes the kind of its first value (real numbers, so the text '3' becomes
    // 3.0): a whole one matches its number, a fraction none, and one beyond 2^53 (where whole numbers
    // share a real number) every number it equals as a real.
    Dataset q(m_env->dm->DB, QStringLiteral("q"));
    q.setSql({QStringLiteral("SELECT column1 AS n FROM (VALUES (3.0), (2.5), ('3'), (NULL), (3), "
                             "(9007199254740993.0))")});
    q.open();
    for (int pass = 0; pass < 2; ++pass) {
        // Rows 0, 2 and 4 are 3.0, the text '3' and the integer 3. The null in row 3 never
        // matches.
        QCOMPARE(rowsByLookUp(q, 0, 3), (QList<int>{0, 2, 4}));
        // 2.5 must not be cut down to 2.
        QCOMPARE(rowsByLookUp(q, 0, 2), QList<int>{});
        // 9007199254740993 is 2^53 + 1 and has no double of its own; it becomes 9007199254740992.
        // Row 5 therefore answers to both numbers.
        QCOMPARE(rowsByLookUp(q, 0, 9007199254740993), QList<int>{5});
        QCOMPARE(rowsByLookUp(q, 0, 9007199254740992), QList<int>{5});
    }
}

void TestDataset::expressionKindFromItsFirstValue() {
    // Empty in the first rows, a real number after: the column is a number column all the same.
    Dataset q(m_env->dm->DB, QStringLiteral("q"));
    // The formats supply the decimal comma expected from displayTextAt() below.
    q.setFormats(&m_env->dm->formats());
    q.setSql(
        {QStringLiteral("SELECT column1 AS suma, column2 AS text FROM (VALUES (NULL, NULL), (NULL, 'a'), "
                        "(12.5, 'b'), (7, NULL))")});
    q.open();
    // Rows 0 and 1 are null and say nothing about the kind; 12.5 in row 2 decides it. The integer
    // 7 after it is then read as 7.0.
    QCOMPARE(q.fieldDef(0).kind, FieldKind::Float);
    QCOMPARE(q.fieldDef(1).kind, FieldKind::Text);
    QVERIFY(q.valueAt(0, 0).isNull());
    QCOMPARE(q.valueAt(2, 0), QVariant(12.5));
    QCOMPARE(q.displayTextAt(2, 0), QStringLiteral("12,5"));
    QCOMPARE(q.valueAt(3, 0), QVariant(7.0));
    // No value at all: text, as before.
    q.close();
    q.setSql({QStringLiteral("SELECT NULL AS nic")});
    q.open();
    QCOMPARE(q.fieldDef(0).kind, FieldKind::Text);
}

void TestDataset::postedChangesStayCachedUntilApplied() {
    const auto plain = plainStartlist();
    Dataset& ds = *plain;
    ds.open();
    ds.edit();
    ds.setValue(QStringLiteral("meno"), QStringLiteral("Jozef"));
    ds.post();
    ds.append();
    ds.setValue(QStringLiteral("priezvisko"), QStringLiteral("NOVÝ"));
    ds.post();
    ds.locate(QStringLiteral("start_cislo"), 4);
    ds.remove();
    // One changed, one new and one deleted row, each counted once.
    QCOMPARE(ds.pendingUpdateCount(), 3);
    // The table still has the old name, so post() alone wrote nothing.
    QCOMPARE(
        m_env->dm->DB.scalar(QStringLiteral("SELECT meno FROM startlist WHERE start_cislo=1")).toString(),
        QStringLiteral("Ján"));
    ds.applyUpdates();
    QVERIFY(!ds.hasPendingUpdates());
    m_env->dm->CommitWork();
    QCOMPARE(
        m_env->dm->DB.scalar(QStringLiteral("SELECT meno FROM startlist WHERE start_cislo=1")).toString(),
        QStringLiteral("Jozef"));
    // Four rows, plus the new one, minus the deleted one. The count alone could not tell this from
    // no change, so the deleted number is checked as well.
    QCOMPARE(countInDatabase(QStringLiteral("startlist")), 4);
    QCOMPARE(
        m_env->dm->DB.scalar(QStringLiteral("SELECT count(*) FROM startlist WHERE start_cislo=4")).toInt(),
        0);
    // The new row has its rowid now: a second edit updates it instead of inserting again.
    QVERIFY(ds.locate(QStringLiteral("priezvisko"), QStringLiteral("NOVÝ")));
    ds.edit();
    ds.setValue(QStringLiteral("start_cislo"), 9);
    ds.post();
    ds.applyUpdates();
    QCOMPARE(countInDatabase(QStringLiteral("startlist")), 4);
    QCOMPARE(m_env->dm->DB.scalar(QStringLiteral("SELECT priezvisko FROM startlist WHERE start_cislo=9"))
                 .toString(),
             QStringLiteral("NOVÝ"));
}

void TestDataset::wholeRowsArePostedAsGiven() {
    const auto plain = plainStartlist();
    Dataset& ds = *plain;
    ds.open();
    const int number = ds.fieldIndex(QStringLiteral("start_cislo"));
    // Two look-ups build the index of start numbers; a row given whole must join it.
    QCOMPARE(ds.findInteger(number, 3), 2);
    QCOMPARE(ds.findInteger(number, 3), 2);
    // Holds a value for each field, placed by field index. Those not filled in stay empty and are
    // stored as null, as meno shows below.
    QVector<QVariant> row(ds.fieldCount());
    row[number] = 7; // an int: stored as a whole number of the column
    row[ds.fieldIndex(QStringLiteral("priezvisko"))] = QStringLiteral("NOVÝ");
    row[ds.fieldIndex(QStringLiteral("d_narodenia"))] = QDate(1990, 1, 2);
    row[ds.fieldIndex(QStringLiteral("uhrada"))] = 20;
    // Adds and posts the row in one step: the cursor lands on it, the state stays Browse and the
    // change waits in the cache. Values are converted to the kind of their column: the int 7 to a
    // 64-bit integer, the QDate to a DateTime, 20 to 20.0.
    ds.appendPosted(row);
    QCOMPARE(ds.recordCount(), 5);
    QCOMPARE(ds.recNo(), 4);
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QVERIFY(!ds.currentRowStored());
    QCOMPARE(ds.pendingUpdateCount(), 1);
    QCOMPARE(ds.findInteger(number, 7), 4);
    QCOMPARE(ds.value(number).typeId(), int(QMetaType::LongLong));
    QCOMPARE(ds.value(QStringLiteral("d_narodenia")), QVariant(DateTime::fromDate(QDate(1990, 1, 2))));
    QCOMPARE(ds.value(QStringLiteral("uhrada")), QVariant(20.0));
    QVERIFY(ds.isNull(QStringLiteral("meno")));
    // A row of another width is refused and adds nothing.
    QVERIFY_THROWS_EXCEPTION(KolmaryError, ds.appendPosted(QVector<QVariant>(3)));
    QCOMPARE(ds.recordCount(), 5);
    // Cancelled like any posted row, and stored like one.
    ds.appendPosted(QVector<QVariant>(ds.fieldCount()));
    ds.cancelUpdates();
    QCOMPARE(ds.recordCount(), 4);
    // Both cached rows are gone, the filled one and the empty one, and the index must have
    // forgotten number 7 too.
    QCOMPARE(ds.findInteger(number, 7), -1);
    ds.appendPosted(row);
    ds.applyUpdates();
    m_env->dm->CommitWork();
    QVERIFY(ds.currentRowStored());
    Statement st(m_env->dm->DB, QStringLiteral("SELECT priezvisko, typeof(start_cislo), d_narodenia, uhrada "
                                               "FROM startlist WHERE start_cislo = 7"));
    QVERIFY(st.step());
    QCOMPARE(st.columnText(0), QStringLiteral("NOVÝ"));
    QCOMPARE(st.columnText(1), QStringLiteral("integer"));
    // The table keeps a date as a Julian day number, so the stored value is compared as a double.
    QCOMPARE(st.columnDouble(2), DateTime::toJulian(DateTime::fromDate(QDate(1990, 1, 2))));
    QCOMPARE(st.columnDouble(3), 20.0);
    QVERIFY(!st.step());
}

void TestDataset::fetchedRowsTakeTheirValuesWhole() {
    const auto plain = plainStartlist();
    Dataset& ds = *plain;
    ds.open();
    const int number = ds.fieldIndex(QStringLiteral("start_cislo"));
    const int firstName = ds.fieldIndex(QStringLiteral("meno"));
    // Repeated so that the index exists before the row changes; otherwise the look-ups after
    // postValues() would not test its upkeep.
    QCOMPARE(ds.findInteger(number, 2), 1);
    QCOMPARE(ds.findInteger(number, 2), 1);
    // The same values again change nothing.
    ds.moveTo(1);
    // postValues() replaces the current row as a whole without an edit state. Equal values must
    // not count as a change, or applying would write rows that are the same.
    ds.postValues(ds.rowValues());
    QCOMPARE(ds.pendingUpdateCount(), 0);
    // New values: the row is changed, stays in browse state and keeps its stored values until applied.
    QVector<QVariant> row = ds.rowValues();
    QCOMPARE(row.at(firstName), QVariant(QStringLiteral("Pat")));
    row[number] = 12; // an int: stored as a whole number of the column
    row[firstName] = QStringLiteral("Patrik");
    ds.postValues(row);
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(ds.pendingUpdateCount(), 1);
    QCOMPARE(ds.value(number).typeId(), int(QMetaType::LongLong));
    QCOMPARE(ds.asString(QStringLiteral("meno")), QStringLiteral("Patrik"));
    // storedValue() gives what the database holds, as opposed to the cached new value.
    QCOMPARE(ds.storedValue(QStringLiteral("meno")), QVariant(QStringLiteral("Pat")));
    // The old number must leave the index and the new one must enter it at the same row.
    QCOMPARE(ds.findInteger(number, 2), -1);
    QCOMPARE(ds.findInteger(number, 12), 1);
    // A row of another width is refused.
    QVERIFY_THROWS_EXCEPTION(KolmaryError, ds.postValues(QVector<QVariant>(3)));
    // Cancelled like an edited row.
    ds.cancelUpdates();
    QCOMPARE(ds.pendingUpdateCount(), 0);
    ds.moveTo(1);
    QCOMPARE(ds.asString(QStringLiteral("meno")), QStringLiteral("Pat"));
    QCOMPARE(ds.asInt(QStringLiteral("start_cislo")), 2);
    // Given whole again, then edited field by field before it is applied: both changes are stored.
    ds.postValues(row);
    ds.edit();
    ds.setValue(QStringLiteral("priezvisko"), QStringLiteral("O'NEILL"));
    ds.post();
    // A second change to a row that is already pending joins the first, so a single update carries
    // both.
    QCOMPARE(ds.pendingUpdateCount(), 1);
    ds.applyUpdates();
    m_env->dm->CommitWork();
    Statement st(m_env->dm->DB, QStringLiteral("SELECT priezvisko, meno, typeof(start_cislo) FROM startlist "
                                               "WHERE start_cislo = 12"));
    QVERIFY(st.step());
    QCOMPARE(st.columnText(0), QStringLiteral("O'NEILL"));
    QCOMPARE(st.columnText(1), QStringLiteral("Patrik"));
    QCOMPARE(st.columnText(2), QStringLiteral("integer"));
    QVERIFY(!st.step());
    QCOMPARE(countInDatabase(QStringLiteral("startlist")), 4);
}

void TestDataset::textComparedWithoutDecoding() {
    Dataset& ds = startlist();
    ds.open();
    const int surname = ds.fieldIndex(QStringLiteral("priezvisko"));
    const int firstName = ds.fieldIndex(QStringLiteral("meno"));
    const int note = ds.fieldIndex(QStringLiteral("poznamka"));
    QVERIFY(ds.locate(QStringLiteral("start_cislo"), 4));
    QVERIFY(ds.textEquals(surname, QStringLiteral("ADAMEC")));
    // A text one letter shorter and one letter longer are tried, so matching only the beginning is
    // not enough. The next checks show that case and accents count as well.
    QVERIFY(!ds.textEquals(surname, QStringLiteral("ADAME")));
    QVERIFY(!ds.textEquals(surname, QStringLiteral("ADAMECK")));
    QVERIFY(!ds.textEquals(surname, QStringLiteral("adamec")));
    QVERIFY(ds.textEquals(note, QString())); // null reads as empty text
    QVERIFY(!ds.textEquals(note, QStringLiteral(" ")));
    QVERIFY(ds.locate(QStringLiteral("start_cislo"), 1));
    QVERIFY(ds.textEquals(surname, QStringLiteral("NOVÁK")));
    QVERIFY(!ds.textEquals(surname, QStringLiteral("NOVAK")));
    QVERIFY(ds.textEquals(firstName, QStringLiteral("Ján")));
    // An edited row compares its values.
    ds.edit();
    ds.setValue(surname, QStringLiteral("NOVÁKOVÁ"));
    QVERIFY(ds.textEquals(surname, QStringLiteral("NOVÁKOVÁ")));
    ds.cancel();
}

void TestDataset::cancelUpdatesRestoresEveryKindOfChange() {
    const auto plain = plainStartlist();
    Dataset& ds = *plain;
    ds.setSqlLine(3, QStringLiteral("ORDER BY start_cislo"));
    ds.open();
    ds.edit();
    ds.setValue(QStringLiteral("meno"), QStringLiteral("Jozef"));
    ds.post();
    ds.append();
    // An empty row is posted as it stands, to have a new row among the changes to be undone.
    ds.post();
    ds.first();
    ds.next();
    ds.remove();
    // Five rows after the append, four after the delete. The count is the same before and after
    // cancelUpdates(), so the list of numbers below is what proves the outcome, including the
    // return of number 2 to its old place.
    QCOMPARE(ds.recordCount(), 4);
    ds.cancelUpdates();
    QCOMPARE(ds.recordCount(), 4);
    QCOMPARE(
        column(ds, QStringLiteral("start_cislo")),
        (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    // column() left the cursor at the end.
    ds.first();
    QCOMPARE(ds.asString(QStringLiteral("meno")), QStringLiteral("Ján"));
    QVERIFY(!ds.hasPendingUpdates());

    // Cancelling an edit or an insert restores the row at once.
    ds.edit();
    ds.setValue(QStringLiteral("meno"), QStringLiteral("X"));
    ds.cancel();
    QCOMPARE(ds.asString(QStringLiteral("meno")), QStringLiteral("Ján"));
    ds.append();
    QCOMPARE(ds.recordCount(), 5);
    ds.cancel();
    QCOMPARE(ds.recordCount(), 4);
    QCOMPARE(ds.state(), Dataset::State::Browse);
}

void TestDataset::eventsFireInOrder() {
    // Built here and not taken from the data module, so the log holds only what the handlers below
    // write.
    Dataset ds(m_env->dm->DB, QStringLiteral("t"), QStringLiteral("startlist"));
    ds.setSql({QStringLiteral("select *"), QStringLiteral("from startlist")});
    QStringList log;
    ds.beforeOpen = [&](Dataset&) {
        log << QStringLiteral("beforeOpen");
    };
    ds.afterOpen = [&](Dataset&) {
        log << QStringLiteral("afterOpen");
    };
    // Runs when the row is already in Insert state, so the handler can set starting values.
    ds.onNewRecord = [&](Dataset& d) {
        log << QStringLiteral("newRecord:") +
                   (d.state() == Dataset::State::Insert ? QStringLiteral("insert") : QStringLiteral("?"));
        d.setValue(QStringLiteral("rok"), 2024);
    };
    ds.beforePost = [&](Dataset&) {
        log << QStringLiteral("beforePost");
    };
    // By the time this runs the state is Browse again. A handler may therefore treat the row as
    // posted.
    ds.afterPost = [&](Dataset& d) {
        log << QStringLiteral("afterPost:") +
                   (d.state() == Dataset::State::Browse ? QStringLiteral("browse") : QStringLiteral("?"));
    };
    ds.beforeDelete = [&](Dataset&) {
        log << QStringLiteral("beforeDelete");
    };
    ds.afterDelete = [&](Dataset&) {
        log << QStringLiteral("afterDelete");
    };
    ds.afterCancel = [&](Dataset&) {
        log << QStringLiteral("afterCancel");
    };
    ds.open();
    ds.append();
    ds.post();
    ds.edit();
    ds.cancel();
    ds.remove();
    // A move posts a pending edit first.
    ds.edit();
    ds.next();
    // edit() itself logs nothing here, and cancelling it logs afterCancel without a post. The last
    // pair comes from next(): it posts the open edit although no value was changed.
    const QStringList expected = {QStringLiteral("beforeOpen"),       QStringLiteral("afterOpen"),
                                  QStringLiteral("newRecord:insert"), QStringLiteral("beforePost"),
                                  QStringLiteral("afterPost:browse"), QStringLiteral("afterCancel"),
                                  QStringLiteral("beforeDelete"),     QStringLiteral("afterDelete"),
                                  QStringLiteral("beforePost"),       QStringLiteral("afterPost:browse")};
    QCOMPARE(log, expected);
}

void TestDataset::refusedPostKeepsRowInEdit() {
    Dataset& ds = startlist();
    // An exception from beforePost is how a rule refuses a row: post() passes it on, and the row
    // stays in Insert state with its values for the user to correct.
    ds.beforePost = [](Dataset& d) {
        if (d.asInt(QStringLiteral("start_cislo")) == 2)
            throw KolmaryError(QStringLiteral("Duplicitné štartovné číslo 2!"));
    };
    ds.open();
    ds.append();
    ds.setValue(QStringLiteral("priezvisko"), QStringLiteral("KRÁĽ"));
    ds.setValue(QStringLiteral("start_cislo"), 2);
    QVERIFY_THROWS_EXCEPTION(KolmaryError, ds.post());
    QCOMPARE(ds.state(), Dataset::State::Insert);
    QCOMPARE(ds.asString(QStringLiteral("priezvisko")), QStringLiteral("KRÁĽ"));
    ds.cancel();
    // After the cancel nothing of the refused row may be left in the cache, so this must store
    // nothing and the table keeps its four rows.
    ds.applyUpdates();
    m_env->dm->CommitWork();
    QCOMPARE(countInDatabase(QStringLiteral("startlist")), 4);
}

void TestDataset::unstoredRowIsEditedAgain_data() {
    QTest::addColumn<bool>("inserting");
    QTest::newRow("new row") << true;
    QTest::newRow("edited row") << false;
}

// The start list stores every post at once; when storing fails the row comes back in its edit state
// with all its values, nothing of it stays in the file or in a transaction, and a retry stores it.
void TestDataset::unstoredRowIsEditedAgain() {
    QFETCH(bool, inserting);
    TDM& dm = *m_env->dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh"));
    // The triggers make the database itself refuse every insert and update, so the failure comes
    // while the row is being stored, later than a refusal in beforePost.
    dm.DB.exec(QStringLiteral("CREATE TRIGGER full_i BEFORE INSERT ON startlist BEGIN SELECT RAISE(ABORT, "
                              "'disk je plný'); END"));
    dm.DB.exec(QStringLiteral("CREATE TRIGGER full_u BEFORE UPDATE ON startlist BEGIN SELECT RAISE(ABORT, "
                              "'disk je plný'); END"));
    // SQLite creates triggers within a transaction like any other change. Committed here, they
    // would outlast a rollback after the failed post, and the check of inTransaction() below
    // starts from a closed transaction.
    dm.CommitWork();
    Dataset& ds = startlist();
    ds.open();
    if (inserting) {
        ds.append();
        ds.setValue(QStringLiteral("priezvisko"), QStringLiteral("KRÁĽ"));
    } else {
        QVERIFY(ds.locate(QStringLiteral("start_cislo"), 4));
        ds.edit();
    }
    ds.setValue(QStringLiteral("kolmary"), QStringLiteral("10KM"));
    ds.setValue(QStringLiteral("poznamka"), QStringLiteral("bez ovládača"));
    QVERIFY_THROWS_EXCEPTION(KolmaryError, ds.postOrEditAgain());
    // A new row must return as Insert and not as Edit; otherwise the retry would try to update a
    // row that the table does not have.
    QCOMPARE(ds.state(), inserting ? Dataset::State::Insert : Dataset::State::Edit);
    QCOMPARE(ds.asString(QStringLiteral("poznamka")), QStringLiteral("bez ovládača"));
    QCOMPARE(ds.asString(QStringLiteral("priezvisko")),
             inserting ? QStringLiteral("KRÁĽ") : QStringLiteral("ADAMEC"));
    QVERIFY(!dm.DB.inTransaction());
    dm.DB.exec(QStringLiteral("DROP TRIGGER full_i"));
    dm.DB.exec(QStringLiteral("DROP TRIGGER full_u"));
    dm.CommitWork();
    // No value is set again: the retry has to work from what the failed post left in the row.
    ds.postOrEditAgain();
    QCOMPARE(countInDatabase(QStringLiteral("startlist")), inserting ? 5 : 4);
    QCOMPARE(
        dm.DB.scalar(QStringLiteral("SELECT count(*) FROM startlist WHERE poznamka='bez ovládača'")).toInt(),
        1);
}

void TestDataset::updateErrorGoesToHandler() {
    TDM& dm = *m_env->dm;
    // The table allows a start number once. Number 5 is taken before the dataset opens.
    dm.DB.exec(QStringLiteral("INSERT INTO vysllist (start_cislo) VALUES (5)"));
    dm.CommitWork();
    Dataset ds(dm.DB, QStringLiteral("v"), QStringLiteral("vysllist"));
    ds.setSql({QStringLiteral("select *"), QStringLiteral("from vysllist")});
    int seen = 0;
    // The handler gets the dataset on the failing row, so it can name the start number, and the
    // exception it throws reaches the caller of applyUpdates() in place of the database error.
    ds.onUpdateError = [&](Dataset& d, const DatabaseError& e) {
        ++seen;
        if (e.message().contains(QStringLiteral("UNIQUE")))
            throw KolmaryError(
                QStringLiteral("Pretekár so štartovným číslom %1 už je vo výsledkovej listine!")
                    .arg(d.asInt(QStringLiteral("start_cislo"))));
    };
    ds.open();
    ds.append();
    ds.setValue(QStringLiteral("start_cislo"), 5);
    // The post succeeds because it only fills the cache; the duplicate is noticed when the change
    // is applied.
    ds.post();
    try {
        ds.applyUpdates();
        QFAIL("duplicate applied");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Pretekár so štartovným číslom 5 už je vo výsledkovej listine!"));
    }
    QCOMPARE(seen, 1);
    // A failed apply keeps the change, so the caller can correct it or, as here, discard it.
    QVERIFY(ds.hasPendingUpdates());
    ds.cancelUpdates();
    QCOMPARE(ds.recordCount(), 1);
    dm.CommitWork();
    QCOMPARE(countInDatabase(QStringLiteral("vysllist")), 1);
}

// The field decides the conversion. Numbers lose surrounding blanks (" 12" is shown as 12), while
// text keeps them. Values of the right shape but out of range, such as 31.2.2024 or 0:60:00, are
// refused and not carried over into the next month or hour.
void TestDataset::standardTextConversion_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // empty: refused
    QTest::newRow("whole number") << "start_cislo"
                                  << " 12"
                                  << "12";
    QTest::newRow("whole number refused") << "start_cislo"
                                          << "12a" << QString();
    QTest::newRow("decimal comma") << "uhrada"
                                   << "12,5"
                                   << "12,5";
    QTest::newRow("decimal refused") << "uhrada"
                                     << "x" << QString();
    QTest::newRow("short date") << "d_zapisu"
                                << "15.6.1985"
                                << "15.6.1985";
    QTest::newRow("date 31 February refused") << "d_zapisu"
                                              << "31.2.2024" << QString();
    QTest::newRow("time") << "cas_start"
                          << "1:02:03"
                          << "1:02:03";
    QTest::newRow("time 60 minutes refused") << "cas_start"
                                             << "0:60:00" << QString();
    QTest::newRow("text kept as typed") << "meno"
                                        << "  Ján "
                                        << "  Ján ";
}

void TestDataset::standardTextConversion() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Dataset& ds = startlist();
    ds.open();
    ds.edit();
    // Kept to show that refused text leaves the old value: after "12a" start_cislo still shows 1.
    const QString before = ds.displayText(field);
    if (shown.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(KolmaryError, ds.setText(field, text));
        QCOMPARE(ds.displayText(field), before);
    } else {
        ds.setText(field, text);
        QCOMPARE(ds.displayText(field), shown);
    }
    // Empty text clears a field of any kind to null and is never refused. This runs for the
    // refused rows too, so a failed conversion leaves the field usable.
    ds.setText(field, QString());
    QVERIFY(ds.isNull(field));
}

void TestDataset::textRuleReplacesStandardConversion() {
    Dataset& ds = startlist();
    // The rule takes over the whole conversion for this field: it stores a value itself or throws.
    // Zena becomes F; x is refused and F stays.
    ds.setTextRule(QStringLiteral("pohlavie"), [](Dataset& d, const QString& f, const QString& text) {
        if (text.startsWith(QLatin1Char('Z')))
            d.setValue(f, QStringLiteral("F"));
        else
            throw KolmaryError(QStringLiteral("Pohlavie musí byť M alebo F!"));
    });
    ds.open();
    ds.edit();
    // Field names are matched without regard to case, for the rule and for the value.
    ds.setText(QStringLiteral("POHLAVIE"), QStringLiteral("Zena"));
    QCOMPARE(ds.asString(QStringLiteral("pohlavie")), QStringLiteral("F"));
    QVERIFY_THROWS_EXCEPTION(KolmaryError, ds.setText(QStringLiteral("pohlavie"), QStringLiteral("x")));
    QCOMPARE(ds.asString(QStringLiteral("pohlavie")), QStringLiteral("F"));
}

void TestDataset::detachedControlsAreSilent() {
    Dataset& ds = startlist();
    ds.open();
    QSignalSpy resets(&ds, &Dataset::dataReset);
    QSignalSpy inserts(&ds, &Dataset::rowInserted);
    QSignalSpy changes(&ds, &Dataset::rowChanged);
    {
        // Detaches the controls for as long as the object lives, so leaving the block by any way
        // attaches them again.
        const ControlsDetached detached(ds);
        ds.disableControls();
        QVERIFY(ds.controlsDisabled());
        for (int i = 0; i < 3; ++i) {
            ds.append();
            ds.setValue(QStringLiteral("start_cislo"), 100 + i);
            ds.setValue(QStringLiteral("kategoria"), QStringLiteral(" ")); // no race look-up
            ds.post();
        }
        // Detaching nests: this ends only the inner disableControls(), and the controls stay off
        // until the guard goes too.
        ds.enableControls();
        QVERIFY(ds.controlsDisabled());
        QCOMPARE(resets.count() + inserts.count() + changes.count(), 0);
    }
    QVERIFY(!ds.controlsDisabled());
    // One reset stands for all three added rows. No signals for single rows are sent afterwards.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    // The data module's after-post handler skipped applying while detached.
    QCOMPARE(ds.pendingUpdateCount(), 3);

    // A bulk operation that fails attaches the controls again too, and they show its outcome.
    try {
        const ControlsDetached detached(ds);
        ds.first();
        throw KolmaryError(QStringLiteral("Chyba"));
    } catch (const KolmaryError&) {
    }
    QVERIFY(!ds.controlsDisabled());
    // The second guard ended through the exception and still sent its one reset.
    QCOMPARE(resets.count(), 2);
    QCOMPARE(ds.recNo(), 0);
}

void TestDataset::nullReadsAsEmptyValue() {
    Dataset& ds = startlist();
    ds.open();
    QVERIFY(ds.isNull(QStringLiteral("uhrada")));
    // Each reader has its own empty value for a null: empty text, 0 or 0.0. Only isNull() tells a
    // null from a real zero.
    QCOMPARE(ds.asString(QStringLiteral("uhrada")), QString());
    QCOMPARE(ds.asInt(QStringLiteral("uhrada")), 0);
    QCOMPARE(ds.asFloat(QStringLiteral("cas_start")), 0.0);
    QCOMPARE(ds.displayText(QStringLiteral("d_narodenia")), QString());
    // An unknown field name throws and does not read as empty, so a misspelt name is noticed.
    QVERIFY_THROWS_EXCEPTION(KolmaryError, ds.value(QStringLiteral("nope")));
}

// Makes a main() with a core application only, so the tests run without a display. The .moc file
// is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
