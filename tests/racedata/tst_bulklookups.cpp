// The look-ups of the start-list rules give the same answers from what a bulk operation read once as
// from the database, and nobody else can write meanwhile.

#include "tests/timing/StartFixture.h"

#include <QTest>
#include <sqlite3.h>

// Checks that FindCategory() and StartNumberFree() answer the same with and without a living
// TDM::BulkLookups. Both look-up tests ask once, create the object and ask again with the same
// arguments; the first answer is the measure, so the data tables hold cases but no expected
// results. The third test uses a second connection to the same file to show that other writers are
// kept out while the object's transaction is open. fill() provides the rows the cases refer to.
class TestBulkLookups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findCategory_data();
    void findCategory();
    void startNumberFree_data();
    void startNumberFree();
    void holdsTheWriteLock();
};

namespace {

void fill(TDM& dm) {
    addRaces(dm);
    // A second, overlapping category: the one stored first wins.
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("MX"), QStringLiteral("M"), 30, 45);
    // This race exists but has no category, unlike XX, which the race table does not know; the two
    // are separate cases for the look-up.
    addRace(dm, QStringLiteral("PRÁZD"), QStringLiteral("Bez kategórií"));
    // ADAM holds number 7 in two races, as one person in two rows.
    addEntry(dm, {QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("ADAM"), QStringLiteral("M"),
                  1990, 7});
    addEntry(dm, {QStringLiteral("5KM"), QStringLiteral("M20"), QStringLiteral("ADAM"), QStringLiteral("M"),
                  1990, 7});
    addEntry(dm, {QStringLiteral("5KM"), QStringLiteral("Z20"), QStringLiteral("BEZDÁTUMU"),
                  QStringLiteral("F"), 1990, 8});
    // Entries are made with a birth year, so the date is removed afterwards; number 8 then has a
    // holder without a birth date.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET d_narodenia=NULL WHERE priezvisko='BEZDÁTUMU'"));
    dm.CommitWork();
}

// The answer of a look-up, or the message it throws.
template <class F> QString answer(F&& lookUp) {
    // A thrown message becomes an ordinary answer, so both ways must fail with the same text, and
    // one may not return a category where the other throws.
    try {
        return lookUp();
    } catch (const KolmaryError& e) {
        return e.message();
    }
}

} // namespace

void TestBulkLookups::findCategory_data() {
    QTest::addColumn<QString>("race");
    QTest::addColumn<QVariant>("sex");
    QTest::addColumn<int>("birthYear"); // 0: no birth date
    QTest::newRow("a fitting category") << QStringLiteral("10KM") << QVariant(QStringLiteral("F")) << 1990;
    // A man born in 1990 fits MX and a category stored before it; of the two, one born in 1982
    // fits only MX.
    QTest::newRow("overlap: the first stored")
        << QStringLiteral("10KM") << QVariant(QStringLiteral("M")) << 1990;
    QTest::newRow("the later one where only it fits")
        << QStringLiteral("10KM") << QVariant(QStringLiteral("M")) << 1982;
    QTest::newRow("none fits: a blank") << QStringLiteral("5KM") << QVariant(QStringLiteral("M")) << 1960;
    QTest::newRow("born after the season") << QStringLiteral("10KM") << QVariant(QStringLiteral("M")) << 2030;
    QTest::newRow("no birth date") << QStringLiteral("10KM") << QVariant(QStringLiteral("M")) << 0;
    QTest::newRow("no sex") << QStringLiteral("10KM") << QVariant() << 1990;
    QTest::newRow("race letter case counts")
        << QStringLiteral("10km") << QVariant(QStringLiteral("M")) << 1990;
    QTest::newRow("unknown race") << QStringLiteral("XX") << QVariant(QStringLiteral("M")) << 1990;
    QTest::newRow("empty race") << QString() << QVariant(QStringLiteral("M")) << 1990;
    QTest::newRow("race without categories")
        << QStringLiteral("PRÁZD") << QVariant(QStringLiteral("M")) << 1990;
}

void TestBulkLookups::findCategory() {
    QFETCH(QString, race);
    QFETCH(QVariant, sex);
    QFETCH(int, birthYear);
    TestEnv env;
    TDM& dm = *env.dm;
    fill(dm);
    const QVariant birth = birthYear ? QVariant(DateTime::fromDate(QDate(birthYear, 3, 3))) : QVariant();
    auto lookUp = [&] {
        return dm.FindCategory(race, sex, birth);
    };
    // This call must come before lookups is created, since from then on dm answers from the rows
    // read in advance.
    const QString queried = answer(lookUp);
    const QString kolmaryAfter = dm.Qkolmary.asString(QStringLiteral("kolmary"));
    // Moves the cursor away, so that the bulk look-up has to place Qkolmary again on the row where
    // the query had left it.
    dm.Qkolmary.first();
    TDM::BulkLookups lookups(dm);
    QCOMPARE(answer(lookUp), queried);
    QCOMPARE(dm.Qkolmary.asString(QStringLiteral("kolmary")), kolmaryAfter);
    // An open Qkategorie would mean that the categories were still fetched through the dataset and
    // not taken from memory.
    QVERIFY(!dm.Qkategorie.active());
}

void TestBulkLookups::startNumberFree_data() {
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<int>("birthYear"); // 0: no birth date
    QTest::addColumn<bool>("self");     // the row of ADAM in 10KM asks
    QTest::newRow("free number") << qint64(9) << QStringLiteral("X") << QStringLiteral("Y") << 1990 << false;
    QTest::newRow("the same person in two rows")
        << qint64(7) << QStringLiteral("MenoA") << QStringLiteral("ADAM") << 1990 << false;
    QTest::newRow("another first name")
        << qint64(7) << QStringLiteral("MenoB") << QStringLiteral("ADAM") << 1990 << false;
    QTest::newRow("another birth date")
        << qint64(7) << QStringLiteral("MenoA") << QStringLiteral("ADAM") << 1991 << false;
    QTest::newRow("no birth date matches any")
        << qint64(7) << QStringLiteral("MenoA") << QStringLiteral("ADAM") << 0 << false;
    QTest::newRow("held by a row without birth date")
        << qint64(8) << QStringLiteral("MenoB") << QStringLiteral("BEZDÁTUMU") << 1990 << false;
    // Only ADAM's 10KM row is excepted; his 5KM row still holds number 7 under another first name.
    QTest::newRow("another person, its own row excepted")
        << qint64(7) << QStringLiteral("Iný") << QStringLiteral("ADAM") << 1990 << true;
    QTest::newRow("letter case makes another person")
        << qint64(7) << QStringLiteral("menoa") << QStringLiteral("ADAM") << 1990 << false;
}

void TestBulkLookups::startNumberFree() {
    QFETCH(qint64, number);
    QFETCH(QString, firstName);
    QFETCH(QString, surname);
    QFETCH(int, birthYear);
    QFETCH(bool, self);
    TestEnv env;
    TDM& dm = *env.dm;
    fill(dm);
    const QVariant birth = birthYear ? QVariant(DateTime::fromDate(QDate(birthYear, 5, 5))) : QVariant();
    // min(rowid) picks the first of ADAM's two rows, the one in 10KM, because fill() enters it
    // first. 0 excepts no row, as SQLite numbers new rows from 1.
    const qint64 except =
        self ? dm.DB.scalar(QStringLiteral("SELECT min(rowid) FROM startlist WHERE priezvisko='ADAM'"))
                   .toLongLong()
             : 0;
    const bool queried = dm.StartNumberFree(number, firstName, surname, birth, except);
    TDM::BulkLookups lookups(dm);
    QCOMPARE(dm.StartNumberFree(number, firstName, surname, birth, except), queried);
}

void TestBulkLookups::holdsTheWriteLock() {
    TestEnv env;
    TDM& dm = *env.dm;
    fill(dm);
    // A plain SQLite connection plays the other writer. It must open the same file as dm, and
    // sqlite3_open() expects the path in UTF-8.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(env.path(QString::fromLatin1(TDM::DatabaseFileName)).toUtf8().constData(), &other),
             SQLITE_OK);
    {
        TDM::BulkLookups lookups(dm);
        // The transaction is open although nothing has been written yet, so the rows read in
        // advance cannot go stale before the bulk operation writes.
        QVERIFY(dm.DB.inTransaction());
        // BEGIN IMMEDIATE asks for the write lock at once, and without a busy timeout on this
        // connection it returns SQLITE_BUSY instead of waiting.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
        dm.CommitWork();
    }
    // The same statement now succeeds, which shows that the refusal came from the lock and that
    // the lock is given back.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

QTEST_GUILESS_MAIN(TestBulkLookups)
#include "tst_bulklookups.moc"
