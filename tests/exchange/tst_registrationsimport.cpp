// The web registrations import into the start list on a real database file: the record rules, the
// three-month race window, people already registered, the summary, the archive of the file, and an
// import that fails leaving nothing behind.

#include "exchange/RegistrationsImport.h"
#include "foundation/DateTime.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Imports registrations into the start list of a real database, which each test sets up anew
// through Env, and checks what is stored, counted and announced. Field lists become file bytes,
// ParseRegistrations turns these into rows, and RegistrationsImport::Import stores them, calling
// back with a notice for a known person or an unknown race. For the file itself the order is Load,
// Import, Archive, and the digest from Load tells Archive whether the file is still the same. A
// failed import has to restore both the database and the start list in memory.
class TestRegistrationsImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importsThroughTheRecordRules();
    void raceWindow_data();
    void raceWindow();
    void peopleAlreadyRegistered_data();
    void peopleAlreadyRegistered();
    void emptyList();
    void failedImportLeavesNothing();
    void fileKeptUntilImportedThenArchived();
    void missingFile();
};

namespace {

// The clock stands on 1 June 2024, 10:00: three months ahead is 1 September.
struct Env {
    // env must stay declared before dm: members are initialised in order of declaration, and dm
    // refers to an object that env holds.
    TestEnv env;
    TDM& dm;
    bool noticeInTransaction = false;
    // Both races are on 15 June, two weeks after the clock, so they lie inside the race window.
    // 5KM has no category for F, so women have to be entered for 10KM.
    Env()
        : dm(*env.dm) {
        addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"), at(QDate(2024, 6, 15), 10));
        addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 99);
        addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z"), QStringLiteral("F"), 0, 99);
        addRace(dm, QStringLiteral("5KM"), QStringLiteral("Beh na 5 km"), at(QDate(2024, 6, 15), 10));
        addCategory(dm, QStringLiteral("5KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 99);
    }
    static double at(const QDate& day, int hour) {
        return DateTime::fromDate(day) + DateTime::fromTime(hour, 0, 0);
    }
    // The condition is joined to the SQL as it stands; the default 1 is true for all rows and
    // counts the whole list.
    int count(const QString& where = QStringLiteral("1")) {
        return dm.DB.scalar(QStringLiteral("SELECT count(*) FROM startlist WHERE ") + where).toInt();
    }
    // Going through file bytes gives the import its fields trimmed and cut as the reader delivers
    // them. A line with a problem prints a warning and is absent from the rows, so it shows up
    // later as a wrong count.
    RegistrationsImport::Result import(const QList<QStringList>& lines, QStringList* notices = nullptr) {
        QByteArray file;
        for (const QStringList& fields : lines)
            file += RegistrationLine(fields) + "\r\n";
        const RegistrationsParse parse = ParseRegistrations(file);
        if (!parse.problems.isEmpty())
            qWarning("%s", qPrintable(parse.problems.join(QLatin1Char('\n'))));
        return RegistrationsImport::Import(dm, parse.rows, [this, notices](const QString& n) {
            // A notice waits for the operator: the database must not stay locked meanwhile.
            noticeInTransaction = noticeInTransaction || dm.DB.inTransaction();
            if (notices)
                notices->append(n);
        });
    }
};

// Country and club are blank, so whatever is stored for them comes from the record rules. The
// birth date is a parameter because it tells namesakes apart.
QStringList line(const QString& surname, const QString& firstName, const QString& sex, const QString& race,
                 const QString& amount = {}, const QString& birth = QStringLiteral("1985-06-15")) {
    return {surname,
            firstName,
            sex,
            birth,
            QStringLiteral("Hlavná 1"),
            QStringLiteral("Žilina"),
            QStringLiteral("010 01"),
            QString(),
            QStringLiteral("0905"),
            QStringLiteral("a@example.com"),
            QString(),
            race,
            QStringLiteral("2024-05-20"),
            amount};
}

} // namespace

void TestRegistrationsImport::importsThroughTheRecordRules() {
    Env e;
    QStringList notices;
    const RegistrationsImport::Result r = e.import(
        {line(QStringLiteral("Nováková"), QStringLiteral("jÁN mARIA"), QStringLiteral("Z"),
              QStringLiteral("10KM"), QStringLiteral("20")),
         line(QStringLiteral("Biela"), QStringLiteral("eva"), QString(), QStringLiteral("10KM"),
              QStringLiteral("0")),
         line(QStringLiteral("Čierna"), QStringLiteral("ida"), QStringLiteral("m"), QStringLiteral("10KM")),
         line(QStringLiteral("Horák"), QStringLiteral("peter"), QStringLiteral("M"), QStringLiteral("10KM"))},
        &notices);
    QCOMPARE(notices, QStringList());
    QCOMPARE(r.added, 4);
    QCOMPARE(r.existing, 0);
    QCOMPARE(RegistrationsImport::SummaryText(r),
             QStringLiteral("Import ukončený.\r\nNoví pretekári 4, existujúci 0"));
    QVERIFY(!e.dm.DB.inTransaction());

    // Read back through another connection: everything is committed.
    EventDatabase other(e.env.path(QStringLiteral("Kolmary.sqlite")));
    Statement st(other,
                 QStringLiteral("SELECT priezvisko, meno, pohlavie, kategoria, mesto, stat, klub, uhrada, "
                                "d_uhrady, d_zapisu, d_narodenia, rok FROM startlist ORDER BY rowid"));
    // Days are stored as Julian day numbers. The expected value goes through the same conversion,
    // which is why comparing doubles with == works below.
    const double registered = DateTime::toJulian(DateTime::fromDate(QDate(2024, 5, 20)));
    QStringList rows;
    while (st.step()) {
        QStringList row;
        for (int c = 0; c < 8; ++c)
            row.append(st.isNull(c) ? QStringLiteral("null") : st.columnText(c));
        // The payment day must be the registration day or null; another value turns into "?" and
        // fails the comparison of the rows.
        row.append(st.isNull(8)                       ? QStringLiteral("null")
                   : st.columnDouble(8) == registered ? QStringLiteral("reg")
                                                      : QStringLiteral("?"));
        QCOMPARE(st.columnDouble(9), registered);
        QCOMPARE(st.columnDouble(10), DateTime::toJulian(DateTime::fromDate(QDate(1985, 6, 15))));
        QCOMPARE(st.columnInt(11), 2024);
        rows.append(row.join(QLatin1Char('|')));
    }
    // Surname and town in upper case, the first name capitalised word by word; sex "M" only for an
    // exact M; the country and the club by the record rules; the amount and its day only for an amount.
    QCOMPARE(rows, (QStringList{QStringLiteral("NOVÁKOVÁ|Ján Maria|F|Z|ŽILINA|SVK|ŽILINA|20.0|reg"),
                                QStringLiteral("BIELA|Eva|F|Z|ŽILINA|SVK|ŽILINA|null|null"),
                                QStringLiteral("ČIERNA|Ida|F|Z|ŽILINA|SVK|ŽILINA|null|null"),
                                QStringLiteral("HORÁK|Peter|M|M|ŽILINA|SVK|ŽILINA|null|null")}));
}

// Seen from 1 June, 10:00, the window takes in 1 September at 10:00 and leaves out 2 September at
// 0:00. Yesterday is out, though less than a day before the window's start would be missed by no
// one reading the clock: the race there is exactly 24 hours old.
void TestRegistrationsImport::raceWindow_data() {
    QTest::addColumn<QDateTime>("termin");
    QTest::addColumn<bool>("imported");
    QTest::newRow("today after the clock's hour") << QDateTime(QDate(2024, 6, 1), QTime(18, 0)) << true;
    QTest::newRow("last day of the three months") << QDateTime(QDate(2024, 9, 1), QTime(10, 0)) << true;
    QTest::newRow("beyond three months") << QDateTime(QDate(2024, 9, 2), QTime(0, 0)) << false;
    QTest::newRow("yesterday") << QDateTime(QDate(2024, 5, 31), QTime(10, 0)) << false;
}

void TestRegistrationsImport::raceWindow() {
    QFETCH(QDateTime, termin);
    QFETCH(bool, imported);
    Env e;
    addRace(e.dm, QStringLiteral("X"), QStringLiteral("X"), DateTime::fromDateTime(termin));
    // The race has a category for M, so a refusal of Horák comes from the date and not from a
    // missing category.
    addCategory(e.dm, QStringLiteral("X"), QStringLiteral("M"), QStringLiteral("M"), 0, 99);
    QStringList notices;
    const RegistrationsImport::Result r = e.import(
        {line(QStringLiteral("Horák"), QStringLiteral("Peter"), QStringLiteral("M"), QStringLiteral("X"))},
        &notices);
    QCOMPARE(r.added, imported ? 1 : 0);
    QCOMPARE(r.unknown, imported ? 0 : 1);
    QCOMPARE(notices, imported ? QStringList() : QStringList{QStringLiteral("Neznáme kolmary X!")});
    QCOMPARE(e.count(), imported ? 1 : 0);
}

void TestRegistrationsImport::peopleAlreadyRegistered_data() {
    // An import at least as long as the start list reads the list's people at once; a shorter one
    // asks for each person: both must find the same people.
    QTest::addColumn<int>("others");
    // The import under test has four lines. With 0 others the list holds one person and is the
    // shorter; with 10 it holds eleven and is the longer.
    QTest::newRow("list shorter than the import") << 0;
    QTest::newRow("list longer than the import") << 10;
}

void TestRegistrationsImport::peopleAlreadyRegistered() {
    QFETCH(int, others);
    Env e;
    e.import(
        {line(QStringLiteral("Horák"), QStringLiteral("peter"), QStringLiteral("M"), QStringLiteral("5KM"))});
    for (int i = 0; i < others; ++i)
        e.dm.DB.exec(QStringLiteral("INSERT INTO startlist (kolmary, priezvisko, meno, d_narodenia) VALUES "
                                    "('5KM', :priezvisko, 'Peter', :d)"),
                     {{QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("INÝ%1").arg(i))},
                      {QStringLiteral("d"), SqlValue::dateTime(DateTime::fromDate(QDate(1985, 6, 15)))}});
    // Ends the set-up before the import, so that a transaction left open by these inserts cannot
    // be taken for one held during a notice.
    e.dm.CommitWork();
    QStringList notices;
    // The same person for another race, the same person twice in the file, a namesake born another day.
    const RegistrationsImport::Result r = e.import(
        {line(QStringLiteral("HORÁK"), QStringLiteral("PETER"), QStringLiteral("M"), QStringLiteral("10KM")),
         line(QStringLiteral("Malý"), QStringLiteral("ivan"), QStringLiteral("M"), QStringLiteral("10KM")),
         line(QStringLiteral("malý"), QStringLiteral("Ivan"), QStringLiteral("M"), QStringLiteral("5KM")),
         line(QStringLiteral("Horák"), QStringLiteral("Peter"), QStringLiteral("M"), QStringLiteral("10KM"),
              {}, QStringLiteral("1990-01-01"))},
        &notices);
    // HORÁK PETER matches the person stored for 5KM, so the race plays no part in the match. "malý
    // Ivan" matches the line just before it, so people added in the same run must be known too.
    // The notices show the names as stored, not as typed.
    QCOMPARE(notices, (QStringList{QStringLiteral("HORÁK Peter uz existuje!"),
                                   QStringLiteral("MALÝ Ivan uz existuje!")}));
    QVERIFY(!e.noticeInTransaction);
    QCOMPARE(r.added, 2);
    QCOMPARE(r.existing, 2);
    // The three are the first Horák, Malý, and the Horák born in 1990.
    QCOMPARE(e.count(), 3 + others);
    // The known person keeps the old race; the line for 10KM does not move the registration.
    QCOMPARE(e.count(QStringLiteral("priezvisko = 'HORÁK' AND kolmary = '5KM'")), 1);
}

void TestRegistrationsImport::emptyList() {
    Env e;
    QStringList notices;
    // No rows is a normal import: it raises no error and the summary shows zeros.
    const RegistrationsImport::Result r = e.import({}, &notices);
    QCOMPARE(RegistrationsImport::SummaryText(r),
             QStringLiteral("Import ukončený.\r\nNoví pretekári 0, existujúci 0"));
    QVERIFY(notices.isEmpty());
    QCOMPARE(e.count(), 0);
}

void TestRegistrationsImport::failedImportLeavesNothing() {
    Env e;
    e.import(
        {line(QStringLiteral("Horák"), QStringLiteral("peter"), QStringLiteral("M"), QStringLiteral("5KM"))});
    // The third row cannot be stored; the two before it must not stay either.
    e.dm.DB.execScript(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON startlist WHEN NEW.priezvisko = 'CHYBA' "
                       "BEGIN SELECT RAISE(ABORT, 'zapis odmietnuty'); END;"));
    // The trigger is committed first; otherwise the rollback of the failed import could remove it
    // as well.
    e.dm.CommitWork();
    try {
        e.import({line(QStringLiteral("Malý"), QStringLiteral("ivan"), QStringLiteral("M"),
                       QStringLiteral("10KM")),
                  line(QStringLiteral("Biela"), QStringLiteral("eva"), QStringLiteral("Z"),
                       QStringLiteral("10KM")),
                  line(QStringLiteral("Chyba"), QStringLiteral("eva"), QStringLiteral("Z"),
                       QStringLiteral("10KM"))});
        QFAIL("the import did not fail");
    } catch (const KolmaryError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("zapis odmietnuty")), qPrintable(error.message()));
    }
    QVERIFY(!e.dm.DB.inTransaction());
    QCOMPARE(e.count(), 1);
    // The start list in memory must recover too: pending rows left here could be written by a
    // later save, and disabled controls would stay frozen.
    Dataset& sl = e.dm.Qstartlist;
    QVERIFY(!sl.hasPendingUpdates());
    QVERIFY(!sl.controlsDisabled());
    QCOMPARE(sl.recordCount(), 1);
    // The start list goes on working.
    e.dm.DB.execScript(QStringLiteral("DROP TRIGGER refuse"));
    // The surname that failed is accepted now, so the failed run must not have left it behind as a
    // known person.
    QCOMPARE(e.import({line(QStringLiteral("Chyba"), QStringLiteral("eva"), QStringLiteral("Z"),
                            QStringLiteral("10KM"))})
                 .added,
             1);
    QCOMPARE(e.count(), 2);
}

void TestRegistrationsImport::fileKeptUntilImportedThenArchived() {
    Env e;
    const QByteArray bytes = RegistrationLine(line(QStringLiteral("Horák"), QStringLiteral("peter"),
                                                   QStringLiteral("M"), QStringLiteral("10KM"))) +
                             "\r\n";
    e.env.writeFile(QStringLiteral("prihlasky.txt"), bytes);
    const QString path = RegistrationsImport::FilePath(e.dm);
    // Load returns the rows together with a digest of the file. Keep both until the import is
    // done, because Archive needs the digest.
    const RegistrationsImport::Loaded loaded = RegistrationsImport::Load(path);
    QCOMPARE(loaded.parse.rows.size(), 1);
    QCOMPARE(fileBytes(path), bytes); // loading leaves the file as it is
    RegistrationsImport::Import(e.dm, loaded.parse.rows, [](const QString&) {});
    const QString archived = RegistrationsImport::Archive(e.dm, loaded.digest);
    // The name comes from the clock, 1 June 2024 at 10:00:00. Archiving moves the file, which
    // frees the path for the next download.
    QCOMPARE(QFileInfo(archived).fileName(), QStringLiteral("prihlasky_20240601_100000.txt"));
    QCOMPARE(fileBytes(archived), bytes);
    QVERIFY(!QFileInfo::exists(path));

    // In the same second a second archive gets a name of its own.
    e.env.writeFile(QStringLiteral("prihlasky.txt"), bytes);
    // The bytes are unchanged, so the old digest still fits. The name is taken, and "_2" keeps the
    // first archive from being overwritten.
    QCOMPARE(QFileInfo(RegistrationsImport::Archive(e.dm, loaded.digest)).fileName(),
             QStringLiteral("prihlasky_20240601_100000_2.txt"));
    // A file that is not the one loaded (a new download came in meanwhile) stays for its own import.
    e.env.writeFile(QStringLiteral("prihlasky.txt"), bytes + bytes);
    // Doubled content no longer fits the digest. The empty name reports that nothing was archived,
    // and the file stays where it was.
    QCOMPARE(RegistrationsImport::Archive(e.dm, loaded.digest), QString());
    QCOMPARE(fileBytes(path), bytes + bytes);
    QCOMPARE(QDir(e.env.dir.path()).entryList({QStringLiteral("prihlasky*")}).size(), 3);
}

void TestRegistrationsImport::missingFile() {
    Env e;
    try {
        RegistrationsImport::Load(RegistrationsImport::FilePath(e.dm));
        // Without this line, a Load that returned normally would let the test pass with nothing
        // checked.
        QFAIL("no error");
    } catch (const KolmaryError& error) {
        QCOMPARE(error.message(), QStringLiteral("Súbor s prihláškami \"%1\" neexistuje!")
                                      .arg(RegistrationsImport::FilePath(e.dm)));
    }
}

QTEST_GUILESS_MAIN(TestRegistrationsImport)
#include "tst_registrationsimport.moc"
