// kolmary-cli's race-day commands, run as a real process on a real database file.

#include "foundation/DateTime.h"
#include "racedata/EventSchema.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A data folder with one race and its categories for everybody, whatever the season, and one
// registered competitor with start number 7 who starts at 0:00:30.
struct RaceFolder {
    // Men are split at 40 and women share one category, so each sex and age up to 120 fits exactly
    // one of them. The competitor is not registered here; a test that needs one calls addSeven()
    // first.
    RaceFolder() {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("MA"), QStringLiteral("M"), 0, 39);
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("MB"), QStringLiteral("M"), 40, 120);
        addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("Z"), QStringLiteral("F"), 0, 120);
    }
    CliRun run(const QStringList& args) const { return runCliOnDb(env.dir.path(), args); }
    // The start reading 0,30 means 0:00:30, which every net time expected below builds on. No race
    // is named, yet the row belongs to 10KM, as the output checked in startTime() shows. The sex Z
    // leads to the category with the code Z, whose own sex is written F.
    CliRun addSeven() const {
        return run({QStringLiteral("add-competitor"), QStringLiteral("priezvisko=Nováková"),
                    QStringLiteral("meno=Eva"), QStringLiteral("pohlavie=Z"),
                    QStringLiteral("d_narodenia=1985"), QStringLiteral("start_cislo=7"),
                    QStringLiteral("cas_start=0,30")});
    }
    // The table name is joined into the statement because SQL cannot bind a name as a parameter;
    // callers pass fixed names only.
    qint64 count(const QString& table) const {
        return env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
    // A time column of the results row of a number, in milliseconds; -1 when there is no row.
    qint64 resultMs(qint64 number, const QString& column) {
        // The rows were written by another process, so the dataset is closed and opened again to
        // fetch them afresh. It is closed at the end too, which lets the next call start from the
        // same state.
        Dataset& ds = env.dm->Qvysllist;
        ds.close();
        ds.open();
        const bool found = ds.locate(QStringLiteral("start_cislo"), number);
        // A time of day is never negative, so -1 cannot be mistaken for a stored time.
        const qint64 ms = found ? DateTime::toMs(ds.asDateTime(column)) : -1;
        ds.close();
        return ms;
    }
    TestEnv env;
};

// Gives expected times in the unit of resultMs(): ms(0, 45, 10, 500) is (45 * 60 + 10) * 1000 +
// 500 = 2710500. The sum is formed as int, which a whole day of 86400000 ms still fits.
qint64 ms(int h, int m, int s, int z = 0) {
    return ((h * 60 + m) * 60 + s) * 1000 + z;
}

} // namespace

// QtTest calls the private slots one by one. A slot ending in _data fills a table for the test of
// the same name, which then runs once per row and fetches the columns by name with QFETCH. Apart
// from usageErrors(), each test builds its own data folder, so they do not depend on each other's
// order; usageErrors() shares m_unchanged and relies on every refused command leaving it as it
// was.
class TestCliRace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void addCompetitorThenFinish_data();
    void addCompetitorThenFinish();
    void secondFinishKeepsTheFirst();
    void multiLapKeepsTheBetterTime();
    void startTime();
    void wholeEventFromAnEmptyDataFolder();
    void raceAndCategoryRefusals_data();
    void raceAndCategoryRefusals();
    void deleteFinish();
    void refused_data();
    void refused();
    void usageErrors_data();
    void usageErrors();
    void startNumberLength_data();
    void startNumberLength();
    void finishWaitsForALockedDatabase();
    void concurrentFinishesAreAllStored_data();
    void concurrentFinishesAreAllStored();
    void damagedFileIsNotWritten_data();
    void damagedFileIsNotWritten();
    void anotherProgramsDatabase_data();
    void anotherProgramsDatabase();
    void writeErrorPrintedOnLines();

private:
    // For the cases that must leave the folder as it was.
    std::unique_ptr<RaceFolder> m_unchanged;
};

// Runs before the other slots. When a check here fails, QtTest skips the tests, so a missing
// kolmary-cli gives one clear message instead of a failure in each of them. The shared folder gets
// its competitor here as well, which usageErrors() counts on.
void TestCliRace::initTestCase() {
    QVERIFY2(QFile::exists(cliPath()), qPrintable(QStringLiteral("kolmary-cli is not built: ") + cliPath()));
    m_unchanged = std::make_unique<RaceFolder>();
    QCOMPARE(m_unchanged->addSeven().exitCode, 0);
}

// The same finish written in three ways. The net time is the finish less the start at 0:00:30, so
// 0:45:10.5 gives 0:44:40.5. Digits alone are filled with zeros on the left: 4510 becomes 004510,
// that is 0:45:10.
void TestCliRace::addCompetitorThenFinish_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("netTime");
    QTest::addColumn<qint64>("finishMs");
    QTest::newRow("tenths after a point")
        << QStringLiteral("0:45:10.5") << QStringLiteral("0:44:40.5") << ms(0, 45, 10, 500);
    QTest::newRow("tenths after a comma")
        << QStringLiteral("0:45:10,5") << QStringLiteral("0:44:40.5") << ms(0, 45, 10, 500);
    QTest::newRow("digits only, padded to hhmmss")
        << QStringLiteral("4510") << QStringLiteral("0:44:40.0") << ms(0, 45, 10);
}

void TestCliRace::addCompetitorThenFinish() {
    QFETCH(QString, reading);
    QFETCH(QString, netTime);
    QFETCH(qint64, finishMs);
    RaceFolder f;
    CliRun r = f.addSeven();
    QCOMPARE(r.exitCode, 0);
    // The registration answers with the start number and the category found for it, parted by a
    // tab.
    QCOMPARE(r.out, QStringLiteral("7\tZ\n"));
    QCOMPARE(f.count(QStringLiteral("startlist")), 1);

    r = f.run({QStringLiteral("finish"), QStringLiteral("7"), reading});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("Nováková Eva\t%1\t1\t1\n").arg(netTime));
    QCOMPARE(f.resultMs(7, QStringLiteral("cas_ciel")), finishMs);
    // The row keeps both times: cas_ciel is the reading itself and cas the net time, for the first
    // row 2710500 - 30000 = 2680500 ms.
    QCOMPARE(f.resultMs(7, QStringLiteral("cas")), finishMs - ms(0, 0, 30));
}

// Without --multi-lap the first finish of a number stands. A different reading is refused with
// exit code 1, while the very same reading succeeds again, so a script may repeat a command whose
// result it did not see.
void TestCliRace::secondFinishKeepsTheFirst() {
    RaceFolder f;
    QCOMPARE(f.addSeven().exitCode, 0);
    QCOMPARE(f.run({QStringLiteral("finish"), QStringLiteral("7"), QStringLiteral("0:45:10.5")}).exitCode, 0);

    CliRun r = f.run({QStringLiteral("finish"), QStringLiteral("7"), QStringLiteral("0:50:00")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err, QStringLiteral("Pretekár so štartovným číslom 7 už je vo výsledkovej listine!\n"));
    QCOMPARE(f.count(QStringLiteral("vysllist")), 1);
    // The count alone would not show an overwritten row, so the stored time is compared too.
    QCOMPARE(f.resultMs(7, QStringLiteral("cas_ciel")), ms(0, 45, 10, 500));

    // The same reading again finds the row and leaves it.
    r = f.run({QStringLiteral("finish"), QStringLiteral("7"), QStringLiteral("0:45:10.5")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Nováková Eva\t0:44:40.5\t1\t1\n"));

    // A number nobody holds.
    r = f.run({QStringLiteral("finish"), QStringLiteral("8"), QStringLiteral("0:45:10.5")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("Štartovné číslo 8 neexistuje v štartovnej listine!\n"));
    QCOMPARE(f.count(QStringLiteral("vysllist")), 1);
}

// With --multi-lap a second finish is accepted, unlike in secondFinishKeepsTheFirst(), and the
// better time stays.
void TestCliRace::multiLapKeepsTheBetterTime() {
    RaceFolder f;
    QCOMPARE(f.addSeven().exitCode, 0);
    // The best lap stands in the middle so that both cases occur: 0:38:30 replaces 0:40:30, then
    // 0:41:30 is worse and changes nothing. Each shown time is the reading less the 30 seconds of
    // the start, and the third line still shows the time of the second lap.
    const struct {
        const char* reading;
        const char* shown;
    } laps[] = {{"0:40:30", "0:40:00.0"}, {"0:38:30", "0:38:00.0"}, {"0:41:30", "0:38:00.0"}};
    for (const auto& lap : laps) {
        const CliRun r = f.run({QStringLiteral("finish"), QStringLiteral("7"),
                                QString::fromLatin1(lap.reading), QStringLiteral("--multi-lap")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Nováková Eva\t%1\t1\t1\n").arg(QLatin1String(lap.shown)));
    }
    QCOMPARE(f.count(QStringLiteral("vysllist")), 1);
    // Both columns have to come from the same lap: 0:38:30 at the finish and 0:38:00 net. A
    // command that updated only one of them would fail here.
    QCOMPARE(f.resultMs(7, QStringLiteral("cas")), ms(0, 38, 0));
    QCOMPARE(f.resultMs(7, QStringLiteral("cas_ciel")), ms(0, 38, 30));
}

void TestCliRace::startTime() {
    RaceFolder f;
    QCOMPARE(f.addSeven().exitCode, 0);
    // 130 is filled up to 000130 and means 0:01:30, not 130 seconds. The answer gives race,
    // category and name, so the person at the keyboard can see whose start was changed.
    CliRun r = f.run({QStringLiteral("start-time"), QStringLiteral("7"), QStringLiteral("130")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("10KM\tZ\tNováková Eva\n"));
    // The finish now counts from the new start.
    r = f.run({QStringLiteral("finish"), QStringLiteral("7"), QStringLiteral("0:45:10.5")});
    // 0:45:10.5 less the new start of 0:01:30 is 0:43:40.5; with the old start it would still be
    // 0:44:40.5.
    QCOMPARE(r.out, QStringLiteral("Nováková Eva\t0:43:40.5\t1\t1\n"));

    r = f.run({QStringLiteral("start-time"), QStringLiteral("8"), QStringLiteral("130")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("Štartovné číslo 8 neexistuje v štartovnej listine!\n"));
}

void TestCliRace::wholeEventFromAnEmptyDataFolder() {
    // --data names the data folder as the program's --data does: made when missing, its
    // Kolmary.sqlite and its kolmary.ini.
    const QTemporaryDir work;
    // Neither preteky nor 2027 exists yet, so the tool has to make both levels.
    const QString folder = work.filePath(QStringLiteral("preteky/2027"));
    // The process runs in the parent folder, not in the data folder. A file found later in the
    // data folder therefore got there through --data and not through the working directory.
    const auto cli = [&](const QStringList& args) {
        return runCli(work.path(), QStringList{QStringLiteral("--data"), folder} + args);
    };
    CliRun r = cli({QStringLiteral("add-race"), QStringLiteral("kolmary=b10"), QStringLiteral("nazov=Beh 10"),
                    QStringLiteral("miesto=Kremnica"), QStringLiteral("termin=2027-02-20"),
                    QStringLiteral("dlzka_trate=10")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The code was given as b10 and comes back as B10: race codes are stored in capitals. The
    // commands below use the stored form.
    QCOMPARE(r.out, QStringLiteral("B10\tBeh 10\n"));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Kolmary.sqlite")));
    for (const QStringList& category :
         {QStringList{QStringLiteral("kategoria=M20"), QStringLiteral("pohlavie=M"),
                      QStringLiteral("vek_od=0"), QStringLiteral("vek_do=39"), QStringLiteral("nazov=Muži")},
          QStringList{QStringLiteral("kategoria=M40"), QStringLiteral("pohlavie=M"),
                      QStringLiteral("vek_od=40"), QStringLiteral("vek_do=120"),
                      QStringLiteral("nazov=Muži 40")},
          QStringList{QStringLiteral("kategoria=Z"), QStringLiteral("pohlavie=F"), QStringLiteral("vek_od=0"),
                      QStringLiteral("vek_do=120")}}) {
        r = cli(QStringList{QStringLiteral("add-category"), QStringLiteral("kolmary=B10")} + category);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // "kategoria=" has 10 characters, so mid(10) leaves the code, M20 for the first one. This
        // needs kategoria= to stay the first value of each list.
        QCOMPARE(r.out, QStringLiteral("B10\t") + category.first().mid(10) + QLatin1Char('\n'));
    }
    // The registrations take the categories by the rules, the numbers and the finishes follow.
    r = cli({QStringLiteral("add-competitor"), QStringLiteral("kolmary=B10"),
             QStringLiteral("priezvisko=Novák"), QStringLiteral("meno=Ján"), QStringLiteral("pohlavie=M"),
             QStringLiteral("d_narodenia=1950"), QStringLiteral("uhrada=15")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The number before the tab is empty because none was given. A man born in 1950 is well over
    // 40 in 2027, so the rules choose M40 and not M20.
    QCOMPARE(r.out, QStringLiteral("\tM40\n"));
    r = cli({QStringLiteral("add-competitor"), QStringLiteral("kolmary=B10"),
             QStringLiteral("priezvisko=Nová"), QStringLiteral("meno=Eva"), QStringLiteral("pohlavie=Z"),
             QStringLiteral("d_narodenia=1990"), QStringLiteral("uhrada=15")});
    QCOMPARE(r.out, QStringLiteral("\tZ\n"));
    // Two competitors have no number yet, so counting from 1 gives out 1 and 2. The finish that
    // follows needs number 2 to exist.
    QCOMPARE(cli({QStringLiteral("allocate-bibs"), QStringLiteral("--from"), QStringLiteral("1")}).out,
             QStringLiteral("Pridelené štartovné čísla: 2\n"));
    QCOMPARE(cli({QStringLiteral("finish"), QStringLiteral("2"), QStringLiteral("0:41:12.3")}).exitCode, 0);
    // Files of the data folder go into it.
    r = cli({QStringLiteral("export-startlist"), QStringLiteral("xml")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/prihlasky.xml")));

    EventDatabase db(folder + QStringLiteral("/Kolmary.sqlite"));
    // Joining with || gives NULL as soon as one column is NULL, so a value that was not stored
    // fails the whole comparison. The length was given as 10 and reads 10.0 because it is kept as
    // a decimal number.
    QCOMPARE(db.scalar(QStringLiteral(
                           "SELECT kolmary || '|' || nazov || '|' || miesto || '|' || dlzka_trate || '|' || "
                           "strftime('%Y-%m-%d', termin) FROM kolmary"))
                 .toString(),
             QStringLiteral("B10|Beh 10|Kremnica|10.0|2027-02-20"));
    // Each group is code, sex and age range run together: M20, M and 0-39 give M20M0-39, and Z
    // with F gives ZF0-120.
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT group_concat(kategoria || pohlavie || vek_od || '-' || vek_do, ' ') "
                                 "FROM kategorie"))
            .toString(),
        QStringLiteral("M20M0-39 M40M40-120 ZF0-120"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toInt(), 1);
    db.commitWork(); // the reads end, the tool writes again
    // The folder's settings: a number listed as missing there is never given out.
    QFile ini(folder + QStringLiteral("/kolmary.ini"));
    // Written between two commands. Each command is a process of its own, so the next one finds
    // the file when it starts.
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Nastavenia]\nChybajuceStartovneCisla=4\n");
    ini.close();
    r = cli({QStringLiteral("add-competitor"), QStringLiteral("kolmary=B10"),
             QStringLiteral("priezvisko=Tretí"), QStringLiteral("meno=Ivan"), QStringLiteral("pohlavie=M"),
             QStringLiteral("d_narodenia=1991"), QStringLiteral("uhrada=15")});
    r = cli({QStringLiteral("add-competitor"), QStringLiteral("kolmary=B10"),
             QStringLiteral("priezvisko=Štvrtý"), QStringLiteral("meno=Ivo"), QStringLiteral("pohlavie=M"),
             QStringLiteral("d_narodenia=1992"), QStringLiteral("uhrada=15")});
    // Two more competitors wait for a number. Counting from 3, the first gets 3, then 4 is passed
    // over because the settings list it as missing, and the second gets 5.
    QCOMPARE(cli({QStringLiteral("allocate-bibs"), QStringLiteral("--from"), QStringLiteral("3")}).exitCode,
             0);
    // The inner query sorts the numbers before group_concat joins them. The result also shows that
    // the two registrations above went through, as their answers are not checked there.
    QCOMPARE(db.scalar(QStringLiteral(
                           "SELECT group_concat(start_cislo, ' ') FROM (SELECT start_cislo FROM startlist "
                           "ORDER BY start_cislo)"))
                 .toString(),
             QStringLiteral("1 2 3 5"));
}

// The exit code tells two kinds of refusal apart. In these rows 2 stands for arguments that are
// wrong in themselves, such as a code too long, a missing code or an unknown column; 1 stands for
// values refused by a rule or by what is stored, such as an impossible day, an existing race or an
// unknown one.
void TestCliRace::raceAndCategoryRefusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Written in small letters on purpose: 10km has to be recognised as the stored 10KM.
    QTest::newRow("a race that exists") << SplitList("add-race|kolmary=10km|nazov=Znova") << 1
                                        << QStringLiteral("Kolmary \"10KM\" už existujú!");
    QTest::newRow("a race code of six characters")
        << SplitList("add-race|kolmary=DESAT1") << 2 << QStringLiteral("môže mať najviac 5 znakov");
    QTest::newRow("a race without its code")
        << SplitList("add-race|nazov=Beh") << 2 << QStringLiteral("chýba kolmary=KÓD");
    QTest::newRow("a column the races lack")
        << SplitList("add-race|kolmary=B5|farba=modra") << 2 << QStringLiteral("nemá stĺpec \"farba\"");
    QTest::newRow("a day that is none")
        << SplitList("add-race|kolmary=B5|termin=2027-02-30") << 1 << QStringLiteral("platný dátum");
    QTest::newRow("a category of a race that does not exist")
        << SplitList("add-category|kolmary=XX|kategoria=M20|pohlavie=M") << 1
        << QStringLiteral("Kolmary \"XX\" neexistujú!");
    QTest::newRow("a category's sex other than M or F")
        << SplitList("add-category|kolmary=10KM|kategoria=D|pohlavie=Z") << 1
        << QStringLiteral("Pohlavie musí byť M alebo F!");
    QTest::newRow("a category that exists")
        << SplitList("add-category|kolmary=10KM|kategoria=MA|pohlavie=M") << 1
        << QStringLiteral("Kategória \"MA\" pretekov 10KM už existuje!");
    QTest::newRow("a category code of four characters")
        << SplitList("add-category|kolmary=10KM|kategoria=M20A") << 2
        << QStringLiteral("môže mať najviac 3 znakov");
    // The arguments hold --data only. The expected message depends on runCliOnDb() giving --db
    // itself, so this row has to run through RaceFolder::run().
    QTest::newRow("--db and --data together")
        << SplitList("--data|x|add-race|kolmary=B5") << 2 << QStringLiteral("sa nedajú zadať spolu");
}

void TestCliRace::raceAndCategoryRefusals() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    RaceFolder f;
    // Counted before the command and compared after it, so the test does not depend on how many
    // rows a new folder holds.
    const qint64 races = f.count(QStringLiteral("kolmary"));
    const qint64 categories = f.count(QStringLiteral("kategorie"));
    const CliRun r = f.run(args);
    QCOMPARE(r.exitCode, exitCode);
    // Looks only for a part of the output, because with exit code 2 the usage text is printed as
    // well.
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(f.count(QStringLiteral("kolmary")), races);
    QCOMPARE(f.count(QStringLiteral("kategorie")), categories);
}

// A finish is deleted only when number and time both match. 0:45:10 misses the stored 0:45:10.5 by
// half a second and deletes nothing, which is reported but still ends with exit code 0.
void TestCliRace::deleteFinish() {
    RaceFolder f;
    QCOMPARE(f.addSeven().exitCode, 0);
    QCOMPARE(f.run({QStringLiteral("finish"), QStringLiteral("7"), QStringLiteral("0:45:10.5")}).exitCode, 0);

    CliRun r = f.run({QStringLiteral("delete-finish"), QStringLiteral("7"), QStringLiteral("0:45:10")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("nič sa nezmazalo")), qPrintable(r.out));
    QCOMPARE(f.count(QStringLiteral("vysllist")), 1);

    // The comma counts as a point here too, so this is the stored time.
    r = f.run({QStringLiteral("delete-finish"), QStringLiteral("7"), QStringLiteral("0:45:10,5")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("je zmazaný")), qPrintable(r.out));
    QCOMPARE(f.count(QStringLiteral("vysllist")), 0);
    // Only the result goes; the registration stays, so a corrected finish can be entered for the
    // same number.
    QCOMPARE(f.count(QStringLiteral("startlist")), 1);
}

// Each row holds only the values; refused() puts add-competitor before them. The commands are well
// formed, and it is their content that the program turns down.
void TestCliRace::refused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("start number of another person")
        << QStringList{QStringLiteral("priezvisko=Kováč"), QStringLiteral("d_narodenia=1990"),
                       QStringLiteral("start_cislo=7")}
        << QStringLiteral("Duplicitné štartovné číslo 7!");
    QTest::newRow("lower-case sex") << QStringList{QStringLiteral("pohlavie=m")}
                                    << QStringLiteral("Pohlavie musí byť M alebo F!");
    // Eight digits are read as day, month and year: 31, 02 and 1985.
    QTest::newRow("day 31 of February") << QStringList{QStringLiteral("d_narodenia=31021985")}
                                        << QStringLiteral("1985-2-31 is not a valid date specification");
    QTest::newRow("race not in the table")
        << QStringList{QStringLiteral("kolmary=50KM"), QStringLiteral("d_narodenia=1990")}
        << QStringLiteral("Kolmary \"50KM\" neexistujú!");
}

void TestCliRace::refused() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    RaceFolder f;
    QCOMPARE(f.addSeven().exitCode, 0);
    const CliRun r = f.run(QStringList{QStringLiteral("add-competitor")} + args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    // Compared whole and not by a part: the message must stand alone, without the usage text that
    // follows a wrong command line.
    QCOMPARE(r.err, message + QLatin1Char('\n'));
    // The one row is the competitor of addSeven(), so the refused one was not stored.
    QCOMPARE(f.count(QStringLiteral("startlist")), 1);
}

// Each row has a single thing wrong. Number 7 exists in the shared folder and 12345 is a good
// reading, 1:23:45, so if the fault were overlooked the finish would be stored and the count in
// usageErrors() would show it.
void TestCliRace::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    const QString finish = QStringLiteral("finish");
    QTest::newRow("finish without arguments") << QStringList{finish};
    QTest::newRow("finish without a time") << QStringList{finish, QStringLiteral("7")};
    QTest::newRow("finish with a start number that is no number")
        << QStringList{finish, QStringLiteral("sedem"), QStringLiteral("0:45:10")};
    QTest::newRow("finish with start number 0")
        << QStringList{finish, QStringLiteral("0"), QStringLiteral("12345")};
    QTest::newRow("finish with a time that is no time")
        << QStringList{finish, QStringLiteral("7"), QStringLiteral("0:45:1x")};
    // Digits alone are read as hhmmss, so at most six make sense.
    QTest::newRow("finish with seven digits")
        << QStringList{finish, QStringLiteral("7"), QStringLiteral("1234567")};
    QTest::newRow("finish with an unknown option")
        << QStringList{finish, QStringLiteral("7"), QStringLiteral("12345"), QStringLiteral("--laps")};
    QTest::newRow("finish with an extra argument")
        << QStringList{finish, QStringLiteral("7"), QStringLiteral("12345"), QStringLiteral("8")};
    QTest::newRow("start-time without a time")
        << QStringList{QStringLiteral("start-time"), QStringLiteral("7")};
    QTest::newRow("delete-finish with a start number that is no number")
        << QStringList{QStringLiteral("delete-finish"), QStringLiteral("7a"), QStringLiteral("12345")};
    QTest::newRow("add-competitor without values") << QStringList{QStringLiteral("add-competitor")};
    QTest::newRow("add-competitor value without a column")
        << QStringList{QStringLiteral("add-competitor"), QStringLiteral("Novák")};
    // priezvisko is a known column, so the refusal can only come from farba.
    QTest::newRow("add-competitor unknown column") << QStringList{
        QStringLiteral("add-competitor"), QStringLiteral("priezvisko=Novák"), QStringLiteral("farba=modrá")};
}

// All rows run on the one folder made in initTestCase(). The counts 1 and 0 are its state from
// there: one competitor and no finish. A command that wrote something would make the following
// rows fail as well.
void TestCliRace::usageErrors() {
    QFETCH(QStringList, args);
    const CliRun r = m_unchanged->run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("Použitie: kolmary-cli")), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(m_unchanged->count(QStringLiteral("startlist")), 1);
    QCOMPARE(m_unchanged->count(QStringLiteral("vysllist")), 0);
}

// The limit is on the characters typed, not on the value: 012345 equals 12345 but has six
// characters and is refused. The last row has eleven digits, more than a 32-bit integer can hold,
// and must get the same message instead of turning into some other number.
void TestCliRace::startNumberLength_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("five digits") << QStringLiteral("12345") << 0;
    QTest::newRow("six digits") << QStringLiteral("123456") << 2;
    QTest::newRow("six characters with a leading zero") << QStringLiteral("012345") << 2;
    QTest::newRow("beyond a whole number") << QStringLiteral("99999999999") << 2;
}

// The same limit as the start-number edit of the entry dialog.
void TestCliRace::startNumberLength() {
    QFETCH(QString, number);
    QFETCH(int, exitCode);
    RaceFolder f;
    const CliRun r = f.run({QStringLiteral("add-competitor"), QStringLiteral("priezvisko=Dlhý"),
                            QStringLiteral("d_narodenia=1980"), QStringLiteral("start_cislo=") + number});
    QCOMPARE(r.exitCode, exitCode);
    // A new folder has nobody registered, so the count is 1 after an accepted command and 0 after
    // a refused one.
    QCOMPARE(f.count(QStringLiteral("startlist")), exitCode == 0 ? 1 : 0);
    if (exitCode != 0)
        QVERIFY2(r.err.contains(QStringLiteral("môže mať najviac 5 číslic")), qPrintable(r.err));
}

// Another PC holds a write lock for a second and a half: the finish waits for it and is stored.
void TestCliRace::finishWaitsForALockedDatabase() {
    RaceFolder f;
    QCOMPARE(f.addSeven().exitCode, 0);
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(qPrintable(f.env.path(QStringLiteral("Kolmary.sqlite"))), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and the transaction stays open after the
    // insert. Until the COMMIT below no other connection can write to the file.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO kolmary (kolmary) VALUES ('X')", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    // Started by hand and not through run(), which returns only when the process has ended. Here
    // the lock has to be released while the process is still running, or it could not finish.
    QProcess p;
    p.setWorkingDirectory(f.env.dir.path());
    p.start(cliPath(), {QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite"), QStringLiteral("finish"),
                        QStringLiteral("7"), QStringLiteral("0:45:10.5")});
    QVERIFY(p.waitForStarted());
    // Still waiting while the lock is held (it used to give up after some 60 ms).
    QVERIFY(!p.waitForFinished(1500));
    // Releases the lock, after which the waiting finish can be written. The limit of 60 seconds
    // below only keeps a process that hangs from blocking the test.
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("Nováková Eva\t0:44:40.5\t1\t1\n"));
    QCOMPARE(f.count(QStringLiteral("vysllist")), 1);
}

void TestCliRace::concurrentFinishesAreAllStored_data() {
    QTest::addColumn<int>("processes");
    QTest::newRow("two processes at once") << 2;
    QTest::newRow("three processes at once") << 3;
}

// Several PCs (or scripts) enter finishes into one file at the same moment: none is refused or lost.
void TestCliRace::concurrentFinishesAreAllStored() {
    QFETCH(int, processes);
    // Two processes make 12 finishes in all and three make 18. Repeating the round gives the
    // processes more chances to meet at the lock.
    const int rounds = 6;
    RaceFolder f;
    const int competitors = processes * rounds;
    // Every finish gets a competitor of its own, numbered from 1. No number is entered twice, so a
    // refusal cannot be excused as a duplicate.
    for (int n = 1; n <= competitors; ++n)
        insertRow(f.env.dm->DB, QStringLiteral("startlist"),
                  {{QStringLiteral("rok"), SqlValue::integer(2024)},
                   {QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("MA"))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(n)},
                   {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("P%1").arg(n))},
                   {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Meno"))},
                   {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))}});
    // Other connections see only committed rows, so this must come before the first process
    // starts; otherwise the tools would not find the numbers.
    f.env.dm->CommitWork();
    f.env.dm->Shutdown();

    QStringList failures;
    for (int round = 0; round < rounds; ++round) {
        // Held by pointer because a QProcess can be neither copied nor moved.
        std::vector<std::unique_ptr<QProcess>> running;
        for (int i = 0; i < processes; ++i) {
            // Numbers run on across the rounds: with three processes, round 1 and i = 2 give 1 * 3
            // + 2 + 1 = 6.
            const int number = round * processes + i + 1;
            auto p = std::make_unique<QProcess>();
            p->setWorkingDirectory(f.env.dir.path());
            // The minutes are 30 + number, at most 48 for the 18th competitor. More processes or
            // rounds must keep the number below 30, or the minutes would reach 60.
            p->start(cliPath(),
                     {QStringLiteral("--db"), QStringLiteral("Kolmary.sqlite"), QStringLiteral("finish"),
                      QString::number(number), QStringLiteral("0:%1:00").arg(30 + number)});
            running.push_back(std::move(p));
        }
        // A loop of its own, after all processes of the round have been started. Waiting inside
        // the loop above would run them one after another, and they would never compete for the
        // file.
        for (auto& p : running) {
            // The exit code means something only after a normal end, hence the order of the
            // checks. Argument 3 is the start number, after --db, the file name and finish.
            // Failures are collected so that one message lists all the numbers concerned.
            if (!p->waitForFinished(60000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
                failures.append(p->arguments().at(3) + QStringLiteral(": ") +
                                QString::fromUtf8(p->readAllStandardError()));
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(f.count(QStringLiteral("vysllist")), competitors);
    // The count above would also be right if one finish were stored twice and another lost.
    // Distinct numbers from 1 to n, each with a time, rule that out.
    QCOMPARE(f.env.dm->DB
                 .scalar(QStringLiteral("SELECT count(DISTINCT start_cislo) FROM vysllist WHERE "
                                        "start_cislo BETWEEN 1 AND :n AND cas IS NOT NULL"),
                         {{QStringLiteral("n"), SqlValue::integer(competitors)}})
                 .toInt(),
             competitors);
}

// Commands that write are refused with exit code 1, even the registration, whose own table is
// intact: the damage counts for the whole file. The export writes nothing to the database, so it
// goes through and only warns.
void TestCliRace::damagedFileIsNotWritten_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("finish") << QStringList{QStringLiteral("finish"), QStringLiteral("7"),
                                           QStringLiteral("0:45:10")}
                            << 1;
    QTest::newRow("placings") << QStringList{QStringLiteral("placings")} << 1;
    QTest::newRow("a registration into an intact table")
        << QStringList{QStringLiteral("add-competitor"), QStringLiteral("priezvisko=Nový"),
                       QStringLiteral("d_narodenia=1990")}
        << 1;
    QTest::newRow("an export only reads, with a warning")
        << QStringList{QStringLiteral("export-startlist"), QStringLiteral("xml")} << 0;
}

// One page of the results table is overwritten as by a failing disk: kolmary-cli says the file is
// damaged and must be restored from a copy, and writes nothing into it.
void TestCliRace::damagedFileIsNotWritten() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    RaceFolder f;
    QCOMPARE(f.addSeven().exitCode, 0);
    // Gives the results table a row before its page is damaged.
    QCOMPARE(f.run({QStringLiteral("finish"), QStringLiteral("7"), QStringLiteral("0:40:00")}).exitCode, 0);
    // This process lets go of the database before its bytes are changed, so that nothing of its
    // own is written between the damage and the comparison at the end.
    f.env.dm->Shutdown();
    const QString path = f.env.path(QStringLiteral("Kolmary.sqlite"));
    QVERIFY(damageTable(path, QStringLiteral("vysllist")));
    // Taken after the damage: this is the state that the command has to leave alone.
    const QByteArray damaged = fileBytes(path);

    const CliRun r = f.run(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(QStringLiteral("je poškodená")) &&
                 r.err.contains(QStringLiteral("obnovte súbor z poslednej kópie")),
             qPrintable(r.err));
    // Said once, not once for the refusal and once more for the file.
    QCOMPARE(r.err.count(QStringLiteral("je poškodená")), 1);
    // Comparing all bytes shows any write at all, which counting rows in a damaged table could
    // not. SQLite keeps a -journal file beside the database during a write, so one left behind
    // would mean a write that was begun and not ended.
    QCOMPARE(fileBytes(path), damaged);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
}

void TestCliRace::anotherProgramsDatabase_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("finish") << QStringList{QStringLiteral("finish"), QStringLiteral("7"),
                                           QStringLiteral("0:45:10")};
    QTest::newRow("placings") << QStringList{QStringLiteral("placings")};
    QTest::newRow("to-history") << QStringList{QStringLiteral("to-history")};
    QTest::newRow("add-competitor") << QStringList{QStringLiteral("add-competitor"),
                                                   QStringLiteral("priezvisko=Nový")};
}

// The database of another program: each command says in Slovak what the file is, the engine's own
// words only on the last line, and writes nothing into it.
void TestCliRace::anotherProgramsDatabase() {
    QFETCH(QStringList, args);
    // The environment is made only for its folder. Its database is shut down and removed so that
    // sqlite3_open() makes a new, empty file under the same name.
    TestEnv env;
    env.dm->Shutdown();
    const QString path = env.path(QStringLiteral("Kolmary.sqlite"));
    QFile::remove(path);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // A table named kolmary is there too, but with a column x only. The name of one table is
    // therefore not enough to take the file for the program's own.
    QCOMPARE(sqlite3_exec(db, "CREATE TABLE kolmary (x); CREATE TABLE faktury (cislo INTEGER)", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    const QByteArray before = fileBytes(path);

    const CliRun r = runCliOnDb(env.dir.path(), args);
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
    QVERIFY2(r.err.contains(QStringLiteral("nie je databáza programu Kolmary")), qPrintable(r.err));
    // English words of the engine, if any, stand only on the "Podrobnosti:" line.
    for (const QString& line : lines)
        QVERIFY2(line.startsWith(QStringLiteral("Podrobnosti: ")) ||
                     !line.contains(QStringLiteral("no such")),
                 qPrintable(r.err));
    QCOMPARE(fileBytes(path), before);
}

// The program's own message breaks its line with a carriage return; the terminal gets a line break.
void TestCliRace::writeErrorPrintedOnLines() {
    RaceFolder f;
    QCOMPARE(f.addSeven().exitCode, 0);
    // The trigger makes every insert into the results fail with a text of its own. The finish
    // passes all checks before that and fails only at the write itself, the case whose message is
    // tested here.
    f.env.dm->DB.exec(QStringLiteral(
        "CREATE TRIGGER fail BEFORE INSERT ON vysllist BEGIN SELECT RAISE(ABORT, 'disk je plný'); END"));
    // Without the commit the other process would not see the trigger, and the finish would be
    // stored.
    f.env.dm->CommitWork();
    const CliRun r = f.run({QStringLiteral("finish"), QStringLiteral("7"), QStringLiteral("0:45:10")});
    QCOMPARE(r.exitCode, 1);
    // Compared whole to fix the order of the lines: what failed, the reason in the program's
    // words, and the text of the trigger only as the detail.
    QCOMPARE(r.err,
             QStringLiteral("Chyba pri zápise do výsledkovej listiny:\nZápis porušuje pravidlo databázy.\n"
                            "Podrobnosti: disk je plný\n"));
    QCOMPARE(f.count(QStringLiteral("vysllist")), 0);
}

// Makes a main() with a QCoreApplication, so the tests run without a display. The .moc file has to
// be included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCliRace)
#include "tst_clirace.moc"
