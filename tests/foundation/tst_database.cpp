/*
 * Exercises the SQLite layer on real files: schema creation, date storage, locking, error texts,
 * damaged files and the binding of parameters. Tests work through a Database, its Statements and
 * the Datasets on top of it, and where a second program is needed they open the same file with the
 * plain sqlite3 functions, which bypass the layer's own lock handling. Writes open a transaction
 * that lasts until it is committed or rolled back, whereas reads must leave none behind; several
 * tests depend on that difference. Each test makes its own folder or environment, so none relies
 * on what another has stored.
 */
#include "foundation/Database.h"
#include "foundation/Dataset.h"
#include "foundation/DateTime.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QtTest>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <thread>

class TestDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newFileGetsSchemaWithColumnPositions();
    void existingDatabaseIsNotAltered();
    void notADatabaseGivesSlovakError();
    void secondResultForStartNumberNamesUniqueKey();
    void categoryKeyKeepsStoredOrder();
    void dateTimeStorage_data();
    void dateTimeStorage();
    void nullStartCountsAsZero();
    void busyHandlerAsksThreeTimesThenFails();
    void readsNeedNoTransaction();
    void engineErrorsInSlovak_data();
    void engineErrorsInSlovak();
    void damagedFileIsReadButNeverWritten();
    void boundTextsReuseTheirRoom();
};

// Lists the columns in their declared order, which cid numbers from 0. A table that does not exist
// yields no rows and so an empty list, not an error; existingDatabaseIsNotAltered uses that to see
// that a table is missing.
static QStringList columnsOf(Database& db, const QString& table) {
    QStringList out;
    Statement st(db, QStringLiteral("SELECT name FROM pragma_table_info(:t) ORDER BY cid"));
    st.bind(QStringLiteral("t"), SqlValue::text(table));
    while (st.step())
        out.append(st.columnText(0));
    return out;
}

void TestDatabase::newFileGetsSchemaWithColumnPositions() {
    TestEnv env;
    Database& db = env.dm->DB;
    // These 16 columns open all three tables of people in the same order. QCOMPARE on the lists
    // checks position as well as name, so a column inserted in the middle fails the test even if
    // nothing is missing.
    const QStringList identity = {
        QStringLiteral("rok"),         QStringLiteral("kolmary"),      QStringLiteral("kategoria"),
        QStringLiteral("start_cislo"), QStringLiteral("osobne_cislo"), QStringLiteral("priezvisko"),
        QStringLiteral("meno"),        QStringLiteral("pohlavie"),     QStringLiteral("d_narodenia"),
        QStringLiteral("ulica"),       QStringLiteral("mesto"),        QStringLiteral("psc"),
        QStringLiteral("stat"),        QStringLiteral("klub"),         QStringLiteral("email"),
        QStringLiteral("poznamka")};
    const QStringList startlist =
        identity + QStringList{QStringLiteral("uhrada"), QStringLiteral("d_uhrady"),
                               QStringLiteral("d_zapisu"), QStringLiteral("cas_start")};
    QCOMPARE(columnsOf(db, QStringLiteral("startlist")), startlist);
    const QStringList vysllist =
        identity + QStringList{QStringLiteral("cas_start"),   QStringLiteral("cas_ciel"),
                               QStringLiteral("cas"),         QStringLiteral("stav"),
                               QStringLiteral("poradie_cel"), QStringLiteral("poradie_kat"),
                               QStringLiteral("body")};
    QCOMPARE(columnsOf(db, QStringLiteral("vysllist")), vysllist);
    const QStringList vyslhist =
        identity + QStringList{QStringLiteral("cas"), QStringLiteral("poradie_cel"),
                               QStringLiteral("poradie_kat"), QStringLiteral("body")};
    QCOMPARE(columnsOf(db, QStringLiteral("vyslhist")), vyslhist);
    QCOMPARE(
        columnsOf(db, QStringLiteral("kolmary")),
        (QStringList{QStringLiteral("kolmary"), QStringLiteral("nazov"), QStringLiteral("miesto"),
                     QStringLiteral("dlzka_trate"), QStringLiteral("termin"), QStringLiteral("discipline"),
                     QStringLiteral("category"), QStringLiteral("obtiaznost")}));
    QCOMPARE(columnsOf(db, QStringLiteral("kategorie")),
             (QStringList{QStringLiteral("kolmary"), QStringLiteral("kategoria"), QStringLiteral("pohlavie"),
                          QStringLiteral("vek_od"), QStringLiteral("vek_do"), QStringLiteral("nazov")}));
    // Neither creating the schema nor reading it may leave a transaction open.
    QVERIFY(!db.inTransaction());
    // A sound file passes the integrity check.
    QVERIFY(!db.damaged());
}

void TestDatabase::existingDatabaseIsNotAltered() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kolmary.sqlite"));
    {
        // The inner block ends the life of this connection before the second one opens the same
        // file, so the second sees the file just as a later start of the program would.
        EventDatabase db(path);
        db.connect(); // creates the schema
        // Makes the existing file differ from the full schema. The second connect must leave the
        // gap as it is and not create the table again.
        db.exec(QStringLiteral("DROP TABLE vyslhist"));
        db.commitWork();
    }
    EventDatabase db(path);
    db.connect();
    QVERIFY(columnsOf(db, QStringLiteral("vyslhist")).isEmpty());
    // The 16 shared columns and the 4 of the start list's own.
    QCOMPARE(columnsOf(db, QStringLiteral("startlist")).size(), 20);
}

void TestDatabase::notADatabaseGivesSlovakError() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kolmary.sqlite"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A SQLite file begins with a fixed header text, so a page full of x is refused as soon as the
    // engine reads it.
    f.write(QByteArray(4096, 'x'));
    f.close();
    EventDatabase db(path);
    try {
        db.connect();
        // QFAIL leaves the test function, so the checks further down are reached only if connect
        // has thrown.
        QFAIL("connect accepted a file that is not a database");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Súbor")), qPrintable(e.message()));
        QVERIFY(e.message().contains(QStringLiteral("nie je použiteľná databáza")));
    }
    QVERIFY(!db.connected());
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    // The refusal must not cost the user the file: it still holds the same 4096 bytes, with no
    // schema written over them.
    QCOMPARE(back.readAll(), QByteArray(4096, 'x'));
}

void TestDatabase::secondResultForStartNumberNamesUniqueKey() {
    TestEnv env;
    Database& db = env.dm->DB;
    db.exec(QStringLiteral("INSERT INTO vysllist (start_cislo) VALUES (7)"));
    try {
        db.exec(QStringLiteral("INSERT INTO vysllist (start_cislo) VALUES (7)"));
        QFAIL("duplicate start number accepted");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("UNIQUE")), qPrintable(e.message()));
    }
    // The failed statement leaves the transaction and the first row in place.
    db.commitWork();
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toInt(), 1);
}

void TestDatabase::categoryKeyKeepsStoredOrder() {
    TestEnv env;
    TDM& dm = *env.dm;
    // Z is entered before A on purpose: a result sorted by the key would start with A, one in
    // stored order starts with Z.
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z"), QStringLiteral("M"), 0, 99);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("A"), QStringLiteral("M"), 0, 99);
    // The key is the race together with the category, so A is refused a second time although the
    // sex differs.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, addCategory(dm, QStringLiteral("10KM"), QStringLiteral("A"),
                                                        QStringLiteral("F"), 0, 99));
    // Clears whatever the refused insert left open. The two records counted below are read after
    // this rollback, so they must have been committed earlier.
    dm.DB.rollback();
    Dataset ds(dm.DB, QStringLiteral("t"));
    ds.setSql({QStringLiteral("select *"), QStringLiteral("from kategorie"),
               QStringLiteral("where kolmary=:kolmary")});
    ds.setParam(QStringLiteral("kolmary"), QStringLiteral("10KM"));
    ds.open();
    QCOMPARE(ds.recordCount(), 2);
    // A freshly opened dataset stands on its first record, so this reads the category that was
    // stored first.
    QCOMPARE(ds.asString(QStringLiteral("kategoria")), QStringLiteral("Z"));
}

void TestDatabase::dateTimeStorage_data() {
    QTest::addColumn<QString>("insertSql");
    QTest::addColumn<double>("expected");
    // A time of day is a fraction of a day added to 2415018.5, the Julian number that stands for
    // zero. Thirty seconds are 30 / 86400 = 0.000347222, which gives 2415018.500347222.
    QTest::newRow("start reading 0:00:30 as Julian")
        << QStringLiteral("2415018.500347222") << DateTime::fromTime(0, 0, 30);
    // Dates use the same zero: 2446231.5 - 2415018.5 = 31213 days, the value expected for 15 June
    // 1985.
    QTest::newRow("birth date as Julian")
        << QStringLiteral("2446231.5") << DateTime::fromDate(QDate(1985, 6, 15));
    QTest::newRow("birth date as ISO text")
        << QStringLiteral("'1985-06-15'") << DateTime::fromDate(QDate(1985, 6, 15));
    // Too small to be meant as a Julian number, so it must come back as 0.5 and not have 2415018.5
    // taken off it.
    QTest::newRow("small number is a value") << QStringLiteral("0.5") << 0.5;
    QTest::newRow("ISO date and time")
        << QStringLiteral("'2024-02-03 10:30:00'")
        << DateTime::fromDate(QDate(2024, 2, 3)) + DateTime::fromTime(10, 30, 0);
}

void TestDatabase::dateTimeStorage() {
    QFETCH(QString, insertSql);
    QFETCH(double, expected);
    TestEnv env;
    Database& db = env.dm->DB;
    // The literal is pasted into the SQL and not bound, so that each row decides whether SQLite is
    // given a number or a text.
    db.exec(QStringLiteral("INSERT INTO startlist (d_narodenia) VALUES (%1)").arg(insertSql));
    Dataset ds(db, QStringLiteral("t"), QStringLiteral("startlist"));
    ds.setSql({QStringLiteral("select *"), QStringLiteral("from startlist")});
    ds.open();
    // Compared in whole milliseconds because a double near 2.4 million resolves only about 40
    // microseconds of a day, so the fraction left after subtraction is not exactly the one
    // computed from the time.
    QCOMPARE(DateTime::toMs(ds.asDateTime(QStringLiteral("d_narodenia"))), DateTime::toMs(expected));
}

void TestDatabase::nullStartCountsAsZero() {
    TestEnv env;
    Database& db = env.dm->DB;
    // A start reading written through a dataset is stored as its Julian number, so SQLite's own
    // time functions read it.
    Dataset ds(db, QStringLiteral("t"), QStringLiteral("startlist"));
    ds.setSql({QStringLiteral("select *"), QStringLiteral("from startlist")});
    ds.open();
    ds.append();
    ds.setDateTime(QStringLiteral("cas_start"), DateTime::fromTime(0, 0, 30));
    ds.post();
    // The second record is posted with no start reading, which gives the null row for the last
    // check.
    ds.append();
    ds.post();
    ds.applyUpdates();
    // Rounded to six decimals, since the stored fraction has no exact binary form.
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT round(cas_start, 6) FROM startlist WHERE cas_start IS NOT NULL"))
            .toDouble(),
        2415018.500347);
    // SQLite's strftime takes a bare number as a Julian day, so the seconds come out right only if
    // the stored value includes the 2415018.5.
    QCOMPARE(db.scalar(QStringLiteral(
                           "SELECT strftime('%S', cas_start) FROM startlist WHERE cas_start IS NOT NULL"))
                 .toString(),
             QStringLiteral("30"));
    // Julian days begin at noon, so a number ending in .5 is midnight. A missing start replaced by
    // 2415018.5 therefore reads as 00:00:00, the same as a start reading of zero.
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT strftime('%H:%M:%S', coalesce(cas_start,2415018.5)) FROM startlist "
                                 "WHERE cas_start IS NULL"))
            .toString(),
        QStringLiteral("00:00:00"));
}

void TestDatabase::busyHandlerAsksThreeTimesThenFails() {
    TestEnv env;
    TDM& dm = *env.dm;
    // Connecting first makes sure the file and its schema exist, since the other connection
    // inserts into the table kolmary.
    dm.DB.connect();
    // Another program holds a write lock on the same file.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(qPrintable(env.path(QStringLiteral("Kolmary.sqlite"))), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the transaction stays open until the
    // COMMIT below.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO kolmary (kolmary) VALUES ('X')", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    try {
        dm.DB.exec(QStringLiteral("INSERT INTO kolmary (kolmary) VALUES ('Y')"));
        QFAIL("write went through a lock");
    } catch (const DatabaseError& e) {
        // The low byte is the primary result code; an extended code carries its detail in the
        // higher bits, so masking accepts each variant of busy.
        QCOMPARE(e.code() & 0xff, SQLITE_BUSY);
    }
    // The box is shown exactly three times before the statement gives up with the error caught
    // above.
    QCOMPARE(env.prompts.texts(QStringLiteral("error")),
             QStringList(3, QStringLiteral("Databáza je zamknutá!")));
    // Once the other program commits, the write goes through without a box.
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Forgets the three boxes, so that the checks for an empty list below count new ones alone.
    env.prompts.clear();
    dm.DB.exec(QStringLiteral("INSERT INTO kolmary (kolmary) VALUES ('Y')"));
    dm.CommitWork();
    QVERIFY(env.prompts.shown.isEmpty());
    // X from the other connection and the Y that went through at the second attempt; the refused Y
    // left nothing.
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM kolmary")).toInt(), 2);

    // A lock held for a moment (a copy of the database reading, another PC committing) is waited for
    // without a box.
    QCOMPARE(sqlite3_open(qPrintable(env.path(QStringLiteral("Kolmary.sqlite"))), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO kolmary (kolmary) VALUES ('Z')", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    // The lock has to be released from a second thread, because exec below blocks this one while
    // it waits. The 300 ms must stay shorter than the wait that comes before the first box.
    std::thread release([other] {
        sqlite3_sleep(300);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    dm.DB.exec(QStringLiteral("INSERT INTO kolmary (kolmary) VALUES ('W')"));
    dm.CommitWork();
    // Joined before the connection is closed, since the thread is still using it for its COMMIT.
    release.join();
    sqlite3_close(other);
    QVERIFY(env.prompts.shown.isEmpty());
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM kolmary")).toLongLong(), 4);
}

void TestDatabase::readsNeedNoTransaction() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("A"), QStringLiteral("Beh A"));
    addRace(dm, QStringLiteral("B"), QStringLiteral("Beh B"));
    // Opened twice: the second open reuses the kept statement, which must hold no read either.
    dm.Qkolmary.open();
    dm.Qkolmary.close();
    dm.Qkolmary.open();
    QCOMPARE(dm.Qkolmary.recordCount(), 2);
    QVERIFY(!dm.DB.inTransaction());
    // An idle program with open datasets does not stop another one from writing.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(qPrintable(env.path(QStringLiteral("Kolmary.sqlite"))), &other), SQLITE_OK);
    // This connection has no busy timeout, so a lock that stood in its way would fail the insert
    // immediately instead of delaying it.
    QCOMPARE(sqlite3_exec(other, "INSERT INTO kolmary (kolmary) VALUES ('X')", nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(other);
    dm.DB.exec(QStringLiteral("INSERT INTO kolmary (kolmary) VALUES ('Y')"));
    // The write opened the transaction by itself; it holds the write lock until CommitWork, so a
    // write left uncommitted would shut out other programs.
    QVERIFY(dm.DB.inTransaction());
    dm.CommitWork();
    QVERIFY(!dm.DB.inTransaction());
    // A commit must not close the datasets that are open on the connection.
    QVERIFY(dm.Qkolmary.active());
}

// Each row brings about one of the engine's common errors on a real file; the operator reads a Slovak
// sentence and the engine's text only on the detail line.
void TestDatabase::engineErrorsInSlovak_data() {
    // The kind selects the branch in engineErrorsInSlovak that provokes the error, so a new row
    // needs a branch with the same text. Without one no error is caught, and the test fails naming
    // the kind.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("engineText");
    QTest::newRow("locked by another program at start-up")
        << QStringLiteral("locked at start") << QStringLiteral("Databáza je zamknutá")
        << QStringLiteral("database is locked");
    // SQLite reports this differently from a lock held by another program: the conflict lies
    // within one connection. The operator reads the same sentence for both.
    QTest::newRow("a table in use by a running query")
        << QStringLiteral("table locked") << QStringLiteral("Databáza je zamknutá")
        << QStringLiteral("database table is locked");
    QTest::newRow("read-only") << QStringLiteral("read-only")
                               << QStringLiteral("Do databázy nie je možné zapisovať")
                               << QStringLiteral("attempt to write a readonly database");
    QTest::newRow("disk full") << QStringLiteral("full") << QStringLiteral("Disk je plný")
                               << QStringLiteral("database or disk is full");
    QTest::newRow("not a database") << QStringLiteral("not a database")
                                    << QStringLiteral("nie je použiteľná databáza programu:\nSúbor nie je "
                                                      "databáza programu alebo je poškodený.")
                                    << QStringLiteral("file is not a database");
    QTest::newRow("a table the file lacks")
        << QStringLiteral("missing table")
        << QStringLiteral("V databáze chýba tabuľka alebo stĺpec, ktorý program potrebuje")
        << QStringLiteral("no such table: faktury");
    // The general sentence, for errors that have none of their own; here the SQL breaks off after
    // an opening bracket.
    QTest::newRow("any other refusal of the engine")
        << QStringLiteral("other error") << QStringLiteral("Databáza nevykonala príkaz programu.")
        << QStringLiteral("incomplete input");
    QTest::newRow("a key already stored")
        << QStringLiteral("unique") << QStringLiteral("Taký záznam už v databáze je (rovnaký kľúč).")
        << QStringLiteral("UNIQUE constraint failed: vysllist.start_cislo");
    // The engine text names both key columns in the form SQLite uses for a unique index, and the
    // operator gets the same sentence as for a duplicate start number.
    QTest::newRow("a category key kept by a trigger")
        << QStringLiteral("category key") << QStringLiteral("Taký záznam už v databáze je (rovnaký kľúč).")
        << QStringLiteral("UNIQUE constraint failed: kategorie.kolmary, kategorie.kategoria");
}

void TestDatabase::engineErrorsInSlovak() {
    QFETCH(QString, kind);
    QFETCH(QString, sentence);
    QFETCH(QString, engineText);
    TestEnv env;
    Database& db = env.dm->DB;
    db.connect();
    const QString path = env.path(QStringLiteral("Kolmary.sqlite"));
    sqlite3* other = nullptr;
    // Kept beyond the catch block, so that the locks and the transaction can be cleared away
    // before the error is examined.
    std::optional<DatabaseError> error;
    // Catches DatabaseError alone; any other exception escapes and fails the test.
    auto attempt = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const DatabaseError& e) {
            error = e;
        }
    };
    if (kind == QLatin1String("locked at start")) {
        // The connection made above is shut down so that connect has to open the file again, this
        // time against the exclusive lock.
        env.dm->Shutdown();
        QCOMPARE(sqlite3_open(qPrintable(path), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        attempt([&] { db.connect(); });
        // A locked file may be perfectly sound, so the message must not tell the operator that the
        // database is unusable.
        QVERIFY(error && !error->message().contains(QStringLiteral("nie je použiteľná")));
    } else if (kind == QLatin1String("table locked")) {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh"));
        // A statement that has returned a row and is not finished keeps its table in use, so the
        // same connection cannot drop it. The statement ends with this branch, before the rollback
        // below.
        Statement reading(db, QStringLiteral("SELECT * FROM kolmary"));
        QVERIFY(reading.step());
        attempt([&] { db.exec(QStringLiteral("DROP TABLE kolmary")); });
    } else if (kind == QLatin1String("read-only")) {
        // query_only makes the connection refuse writes with the read-only error, without touching
        // the permissions of the file.
        db.execScript(QStringLiteral("PRAGMA query_only=1"));
        attempt([&] { addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh")); });
    } else if (kind == QLatin1String("full")) {
        // Capping the file at its present number of pages acts like a full disk. Some rows may
        // still fit into free room inside existing pages, hence up to 100 rows of 4000 characters;
        // the first refusal ends the loop.
        const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        db.execScript(QStringLiteral("PRAGMA max_page_count=%1").arg(pages));
        attempt([&] {
            for (int i = 0; i < 100; ++i)
                db.exec(QStringLiteral("INSERT INTO vyslhist (poznamka) VALUES (:t)"),
                        {{QStringLiteral("t"), SqlValue::text(QString(4000, QLatin1Char('x')))}});
        });
    } else if (kind == QLatin1String("not a database")) {
        // Closed first, so that connect reads the replaced file afresh and not through the old
        // connection.
        env.dm->Shutdown();
        env.writeFile(QStringLiteral("Kolmary.sqlite"), QByteArray(4096, 'x'));
        attempt([&] { db.connect(); });
    } else if (kind == QLatin1String("missing table")) {
        attempt([&] { db.exec(QStringLiteral("SELECT * FROM faktury")); });
    } else if (kind == QLatin1String("other error")) {
        attempt([&] { db.exec(QStringLiteral("SELECT (")); });
    } else if (kind == QLatin1String("unique")) {
        db.exec(QStringLiteral("INSERT INTO vysllist (start_cislo) VALUES (7)"));
        // The first insert stands outside attempt: should it fail, the exception ends the test and
        // is not mistaken for the expected one.
        attempt([&] { db.exec(QStringLiteral("INSERT INTO vysllist (start_cislo) VALUES (7)")); });
    } else if (kind == QLatin1String("category key")) {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh"));
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("A"), QStringLiteral("M"), 0, 99);
        attempt([&] {
            addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("A"), QStringLiteral("F"), 0, 99);
        });
    }
    // Done ahead of the checks, because a failing QVERIFY2 returns at once and would leave the
    // second connection open and its lock held.
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    db.rollback();
    QVERIFY2(error.has_value(), qPrintable(kind));
    QVERIFY2(error->engineText().contains(engineText), qPrintable(error->engineText()));
    QVERIFY2(error->message().contains(sentence), qPrintable(error->message()));
    // The engine's words stand only on the detail line at the end.
    QVERIFY2(error->message().endsWith(QStringLiteral("\nPodrobnosti: ") + error->engineText()),
             qPrintable(error->message()));
    // One occurrence, the one on the detail line, shows that the Slovak sentence does not repeat
    // the engine's text.
    QCOMPARE(error->message().count(error->engineText()), 1);
}

// A page of the results table is overwritten as by a failing disk: the file is found damaged when it
// is opened, what can be read is read, and nothing at all is written into it.
void TestDatabase::damagedFileIsReadButNeverWritten() {
    TestEnv env;
    TDM& dm = *env.dm;
    const QString path = env.path(QStringLiteral("Kolmary.sqlite"));
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh"));
    dm.DB.exec(QStringLiteral("INSERT INTO vysllist (start_cislo) VALUES (7)"));
    dm.CommitWork();
    // The program lets go of the file before it is damaged, so everything committed is on disk and
    // no open connection works from pages read earlier.
    dm.Shutdown();
    QVERIFY(damageTable(path, QStringLiteral("vysllist")));
    // Taken after the damage, as the state that must survive everything below byte for byte.
    const QByteArray damaged = fileBytes(path);

    EventDatabase db(path);
    // Unlike a file that is not a database, a damaged one connects without an exception; the
    // caller has to ask damaged().
    db.connect();
    QVERIFY(db.damaged());
    const QString message = db.damagedMessage();
    QVERIFY2(message.contains(QStringLiteral("je poškodená")) &&
                 message.contains(QStringLiteral("nič nezapíše")) &&
                 message.contains(QStringLiteral("obnovte súbor z poslednej kópie")),
             qPrintable(message));
    // The intact race table is still read.
    QCOMPARE(db.scalar(QStringLiteral("SELECT nazov FROM kolmary")).toString(), QStringLiteral("Beh"));
    // Writes into an intact table, by a statement or a script, and a read of the damaged table.
    const QList<std::function<void()>> uses = {
        [&] { db.exec(QStringLiteral("INSERT INTO kolmary (kolmary) VALUES ('5KM')")); },
        [&] { db.execScript(QStringLiteral("UPDATE kolmary SET nazov='X'")); },
        [&] { db.scalar(QStringLiteral("SELECT poznamka FROM vysllist")); },
    };
    for (const auto& use : uses) {
        try {
            use();
            QFAIL("a damaged file was used");
        } catch (const DatabaseError& e) {
            // Each use fails with the full advice of damagedMessage, whether the layer refuses a
            // write or the engine stumbles over the bad page.
            QCOMPARE(e.message(), message);
        }
    }
    // A refused write must not have opened a transaction on its way.
    QVERIFY(!db.inTransaction());
    // Disconnecting comes before the comparison, so a write made while closing would be noticed
    // too.
    db.disconnect();
    QCOMPARE(fileBytes(path), damaged);
}

void TestDatabase::boundTextsReuseTheirRoom() {
    TestEnv env;
    Database& db = env.dm->DB;
    // The columns have no declared type, so SQLite converts nothing and typeof below tells what
    // was really bound. As a temporary table it stays out of the event database's schema.
    db.exec(QStringLiteral("CREATE TEMP TABLE t (a, b)"));
    Statement insert(db, QStringLiteral("INSERT INTO t VALUES (?1, ?2)"));
    // Each parameter's text is encoded into room the statement keeps: a shorter text after a
    // longer one, text beyond ASCII after ASCII, an empty text and a character outside the basic
    // plane must all reach the file as they are.
    const QStringList texts = {QStringLiteral("a long text of plain ASCII letters"),
                               QStringLiteral("kratší"),
                               QString(),
                               QStringLiteral("x"),
                               QStringLiteral("Ňa \U0001F3BF ôsmy"),
                               QStringLiteral("ASCII again")};
    for (const QString& text : texts) {
        insert.bindText(1, text);
        // The prefix makes the second text differ from the first in each row, so mixing up the
        // room of the two parameters would show.
        insert.bindText(2, QStringLiteral("b:") + text);
        insert.step();
        // Without this the next bindText would be refused, since a statement that has been stepped
        // takes no values until it is rewound.
        insert.rewind();
    }
    // The rowid follows the order of insertion, so the rows can be compared with texts one after
    // another.
    Statement read(db, QStringLiteral("SELECT a, b, typeof(a) FROM t ORDER BY rowid"));
    for (const QString& text : texts) {
        QVERIFY(read.step());
        QCOMPARE(read.columnText(0), text);
        QCOMPARE(read.columnText(1), QStringLiteral("b:") + text);
        QCOMPARE(read.columnText(2), QStringLiteral("text")); // an empty text is no null
    }
    QVERIFY(!read.step());

    // A statement in the middle of its rows keeps reading its values: binding is refused, and the
    // text it reads stays what it was.
    Statement select(db, QStringLiteral("SELECT a FROM t WHERE a <> ?1 ORDER BY rowid"));
    select.bindText(1, QStringLiteral("x"));
    QVERIFY(select.step());
    // The refused text is much longer than x. Had it been written into the room of the running
    // statement, the condition would change in the middle of the rows.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             select.bindText(1, QStringLiteral("a long text of plain ASCII letters")));
    QStringList rest;
    while (select.step())
        rest.append(select.columnText(0));
    // Of the six texts x is filtered out and the first was read by the step above, which leaves
    // four. The empty text is among them; a null would fail the comparison and drop out.
    QCOMPARE(rest.size(), texts.size() - 2);
    QVERIFY(!rest.contains(QStringLiteral("x")));
    // A parameter the statement does not have.
    select.reset();
    // The select has a single parameter, so position 2 must raise an error and not be ignored.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, select.bindText(2, QStringLiteral("y")));
    // A statement stepped to its end and not reset refuses a value too; stepped again, it stores
    // the value it had.
    insert.bindText(1, QStringLiteral("s"));
    insert.bindText(2, QStringLiteral("t"));
    insert.step();
    QVERIFY_THROWS_EXCEPTION(
        DatabaseError,
        insert.bindText(1, QStringLiteral("a text longer than any before it, to need more room")));
    insert.rewind();
    insert.step();
    // One row from each of the two steps. A count of 1 would mean that the refused text had
    // spoiled the value kept for the second.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM t WHERE a = 's' AND b = 't'")).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
