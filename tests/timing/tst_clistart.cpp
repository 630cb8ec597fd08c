// kolmary-cli's start-number, start-time, statistics and checks commands, run as a real process on a
// real database file.

#include "tests/timing/StartFixture.h"

#include <QTest>

class TestCliStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void allocateBibs_data();
    void allocateBibs();
    void startTimesShiftAndHandicap();
    void statsAndChecks();
    void wrongCommandLines_data();
    void wrongCommandLines();
};

namespace {

// 10KM: ADAM paid, BELA unpaid, CYRIL paid (M40); 5KM: EMIL paid; the settings skip number 2.
void fillRace(TestEnv& env) {
    env.writeFile(QStringLiteral("kolmary.ini"), "[Nastavenia]\nChybajuceStartovneCisla=2\n");
    TDM& dm = env.reopen();
    addRaces(dm);
    const QString tenK = QStringLiteral("10KM");
    addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("ADAM"), QStringLiteral("M"), 1990, {}, 20.0});
    addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("BELA"), QStringLiteral("M"), 1990});
    addEntry(dm, {tenK, QStringLiteral("M40"), QStringLiteral("CYRIL"), QStringLiteral("M"), 1975, {}, 20.0});
    addEntry(dm, {QStringLiteral("5KM"),
                  QStringLiteral("M20"),
                  QStringLiteral("EMIL"),
                  QStringLiteral("M"),
                  1990,
                  {},
                  15.0});
    dm.Shutdown();
}

} // namespace

void TestCliStart::allocateBibs_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("paid only by default, missing numbers skipped")
        << SplitList("allocate-bibs|--from|1|--race|10km") << QStringLiteral("Pridelené štartovné čísla: 2\n")
        << SplitList("ADAM=1|BELA=|CYRIL=3|EMIL=");
    QTest::newRow("--all, up to --to")
        << SplitList("allocate-bibs|--from=5|--to|6|--all")
        << QStringLiteral("Pridelené štartovné čísla: 2\n") << SplitList("ADAM=5|BELA=6|CYRIL=|EMIL=");
    QTest::newRow("by category: the younger group first")
        << SplitList("allocate-bibs|--from|7|--order|kat|--race|10")
        << QStringLiteral("Pridelené štartovné čísla: 2\n") << SplitList("ADAM=7|BELA=|CYRIL=8|EMIL=");
    QTest::newRow("a from that is no number gives nothing")
        << SplitList("allocate-bibs|--from|x") << QStringLiteral("Pridelené štartovné čísla: 0\n")
        << SplitList("ADAM=|BELA=|CYRIL=|EMIL=");
}

void TestCliStart::allocateBibs() {
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(QStringList, expected);
    TestEnv env;
    fillRace(env);
    const CliRun r = runCliOnDb(env.dir.path(), args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(numbers(env), expected);
}

void TestCliStart::startTimesShiftAndHandicap() {
    TestEnv env;
    fillRace(env);
    const QString dir = env.dir.path();
    QCOMPARE(runCliOnDb(dir, SplitList("allocate-bibs|--from|1|--all")).exitCode, 0);
    QCOMPARE(numbers(env), SplitList("ADAM=1|BELA=3|CYRIL=4|EMIL=5"));

    CliRun r = runCliOnDb(dir, SplitList("start-times|--from|1|--to|4|--race|10KM|--first|00:10"));
    QCOMPARE(r.out, QStringLiteral("Nastavené štartovné časy: 3\n"));
    QCOMPARE(startTimes(env), SplitList("ADAM=0:10:00|BELA=0:10:30|CYRIL=0:13:00|EMIL="));
    r = runCliOnDb(dir, SplitList("start-times|--from|1|--to|4|--interval|20|--pause|0|--by-category"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(startTimes(env).at(2), QStringLiteral("CYRIL=0:00:40"));

    // From BELA on, over the whole start list; a negative shift is a number, not an option.
    r = runCliOnDb(dir, SplitList("start-times|--from|1|--to|5"));
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|BELA=0:00:30|CYRIL=0:03:00|EMIL=0:05:30"));
    r = runCliOnDb(dir, SplitList("shift-start-times|3|-30"));
    QCOMPARE(r.out, QStringLiteral("Posunuté štartovné časy: 3\n"));
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|BELA=0:00:00|CYRIL=0:02:30|EMIL=0:05:00"));
    r = runCliOnDb(dir, SplitList("shift-start-times|9|30"));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("Štartovné číslo 9 neexistuje v štartovnej listine!\n"));

    // Handicap from the results: 10 s behind is 40 s with the default factor, 20 s with 2.
    for (const char* finish : {"1|0:30:00", "3|0:30:10"})
        QCOMPARE(runCliOnDb(dir, QStringList{QStringLiteral("finish")} + SplitList(finish)).exitCode, 0);
    r = runCliOnDb(dir, SplitList("handicap|--from|1|--to|3"));
    QCOMPARE(r.out, QStringLiteral("Štartovné časy s handicapom: 2\n"));
    QCOMPARE(startTimes(env).mid(0, 2), SplitList("ADAM=0:00:00|BELA=0:00:40"));
    r = runCliOnDb(dir, SplitList("handicap|--from|1|--to|3|--k|2"));
    QCOMPARE(startTimes(env).mid(0, 2), SplitList("ADAM=0:00:00|BELA=0:00:20"));

    // The gap: 3, 4, 5 move up, 1 stays.
    r = runCliOnDb(dir, SplitList("open-gap|3"));
    QCOMPARE(r.out, QStringLiteral("Číslo 3 je voľné, posunuté štartovné čísla: 3\n"));
    QCOMPARE(numbers(env), SplitList("ADAM=1|BELA=4|CYRIL=5|EMIL=6"));
    r = runCliOnDb(dir, SplitList("open-gap|3|--race|5KM"));
    QCOMPARE(r.out, QStringLiteral("Číslo 3 nikto nemá; nič sa nezmenilo.\n"));
}

void TestCliStart::statsAndChecks() {
    TestEnv env;
    fillRace(env);
    const QString dir = env.dir.path();
    CliRun r = runCliOnDb(dir, SplitList("stats|prihlaseni|--by-race"));
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QStringLiteral("termin\tkolmary\tPocet\tUhrady\n1.6.2024 10:00:00\t10KM\t3\t40\n"
                                   "1.6.2024 10:00:00\t5KM\t1\t15\n"));
    r = runCliOnDb(dir, SplitList("stats|na-trati"));
    QCOMPARE(r.out, QStringLiteral("kolmary\tkategoria\tstart_cislo\tpriezvisko\tmeno\n"));
    r = runCliOnDb(dir, SplitList("stats|minule-vsetky"));
    QCOMPARE(r.out, QStringLiteral("rok\tkolmary\tPocet\n"));

    r = runCliOnDb(dir, SplitList("checks"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Ok\n"));
    TDM& dm = env.reopen();
    dm.DB.exec(QStringLiteral("UPDATE startlist SET kategoria='M40' WHERE priezvisko='ADAM'"));
    dm.DB.exec(QStringLiteral("UPDATE startlist SET kolmary='XX' WHERE priezvisko='CYRIL'"));
    dm.Shutdown();
    r = runCliOnDb(dir, SplitList("checks"));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral(" MenoA ADAM má kategóriu M40, ale správne by mal mať M20!\n"));
    QCOMPARE(r.err, QStringLiteral("Kolmary \"XX\" neexistujú!\n"));
}

void TestCliStart::wrongCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("allocate-bibs without --from")
        << SplitList("allocate-bibs|--all") << QStringLiteral("chýba voľba --from");
    QTest::newRow("unknown order") << SplitList("allocate-bibs|--from|1|--order|abc")
                                   << QStringLiteral("neznáme poradie \"abc\"");
    QTest::newRow("--all twice") << SplitList("allocate-bibs|--from|1|--all|--all")
                                 << QStringLiteral("voľba --all je zadaná viackrát");
    QTest::newRow("open-gap without a number")
        << SplitList("open-gap") << QStringLiteral("chýba štartovné číslo");
    QTest::newRow("start-times without --to")
        << SplitList("start-times|--from|1") << QStringLiteral("chýba voľba --to");
    QTest::newRow("shift without seconds")
        << SplitList("shift-start-times|3") << QStringLiteral("chýba štartovné číslo alebo počet sekúnd");
    QTest::newRow("shift of number 0") << SplitList("shift-start-times|0|30")
                                       << QStringLiteral("štartovné číslo \"0\" nie je kladné celé číslo");
    QTest::newRow("handicap unknown option")
        << SplitList("handicap|--from|1|--to|2|--x|3") << QStringLiteral("neznáma voľba --x");
    QTest::newRow("unknown statistic")
        << SplitList("stats|vsetci") << QStringLiteral("neznáma štatistika \"vsetci\"");
    QTest::newRow("checks takes no argument")
        << SplitList("checks|navyse") << QStringLiteral("nečakaný argument \"navyse\"");
}

void TestCliStart::wrongCommandLines() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TestEnv env;
    fillRace(env);
    const CliRun r = runCliOnDb(env.dir.path(), args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(numbers(env), SplitList("ADAM=|BELA=|CYRIL=|EMIL="));
}

QTEST_GUILESS_MAIN(TestCliStart)
#include "tst_clistart.moc"
