// kolmary-cli's start-number, start-time, statistics and checks commands, run as a real process on a
// real database file.

#include "tests/timing/StartFixture.h"

#include <QRegularExpression>
#include <QTest>

// Each test function builds its own TestEnv, fills the race in-process, then runs the command line
// as a separate process on the same directory. Exit code, output and error text come from that
// process, while the resulting numbers and times are read back over a second database connection,
// so only what the command committed counts. Slots ending in _data supply the rows for the slot of
// the same name. Exit code 1 is expected for a refused or failed command and 2 for a wrong command
// line.
class TestCliStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void allocateBibs_data();
    void allocateBibs();
    void startTimesShiftAndHandicap();
    void statsAndChecks();
    void refusedBeforeAnythingIsWritten_data();
    void refusedBeforeAnythingIsWritten();
    void numbersEndAtFiveDigits();
    void racePrefixIsMatchedAsTyped_data();
    void racePrefixIsMatchedAsTyped();
    void wrongCommandLines_data();
    void wrongCommandLines();
};

namespace {

// 10KM: ADAM paid, BELA unpaid, CYRIL paid (M40); 5KM: EMIL paid; the settings skip number 2.
void fillRace(TestEnv& env) {
    // With 2 on the list of missing numbers, an allocation from 1 gives 1, 3, 4, 5, which is why
    // the expected lists below have no number 2.
    env.writeFile(QStringLiteral("kolmary.ini"), "[Nastavenia]\nChybajuceStartovneCisla=2\n");
    TDM& dm = env.reopen();
    addRaces(dm);
    const QString tenK = QStringLiteral("10KM");
    // The braces fill Entry in member order: the sixth value, {}, leaves the start number null and
    // the seventh, 20.0, is the payment. BELA's list ends at the birth year, so her payment stays
    // null and she counts as unpaid.
    addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("ADAM"), QStringLiteral("M"), 1990, {}, 20.0});
    addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("BELA"), QStringLiteral("M"), 1990});
    // Born in 1975, CYRIL is 49 in season 2024 and belongs in M40; the others, born in 1990, are
    // 34 and fit M20. The checks test relies on these ages.
    addEntry(dm, {tenK, QStringLiteral("M40"), QStringLiteral("CYRIL"), QStringLiteral("M"), 1975, {}, 20.0});
    addEntry(dm, {QStringLiteral("5KM"),
                  QStringLiteral("M20"),
                  QStringLiteral("EMIL"),
                  QStringLiteral("M"),
                  1990,
                  {},
                  15.0});
    // The fixture's rows are committed and its data module shut down before a command process
    // works on the same file.
    dm.Shutdown();
}

} // namespace

void TestCliStart::allocateBibs_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("expected");
    // BELA is passed over as unpaid and EMIL as a runner of 5KM. CYRIL gets 3 because 2 is a
    // missing number, not because a number was kept for BELA. The lower-case 10km also shows that
    // the race is matched regardless of case.
    QTest::newRow("paid only by default, missing numbers skipped")
        << SplitList("allocate-bibs|--from|1|--race|10km") << QStringLiteral("Pridelené štartovné čísla: 2\n")
        << SplitList("ADAM=1|BELA=|CYRIL=3|EMIL=");
    // Both spellings of an option value, --from=5 and --to 6, are accepted. The range 5 to 6 holds
    // two numbers for four runners, so CYRIL and EMIL stay without one and the command still
    // succeeds.
    QTest::newRow("--all, up to --to")
        << SplitList("allocate-bibs|--from=5|--to|6|--all")
        << QStringLiteral("Pridelené štartovné čísla: 2\n") << SplitList("ADAM=5|BELA=6|CYRIL=|EMIL=");
    // The race is given by its beginning: 10 selects 10KM and leaves out EMIL in 5KM.
    QTest::newRow("by category: the younger group first")
        << SplitList("allocate-bibs|--from|7|--order|kat|--race|10")
        << QStringLiteral("Pridelené štartovné čísla: 2\n") << SplitList("ADAM=7|BELA=|CYRIL=8|EMIL=");
    // A non-numeric --from is not treated as a wrong command line: the command ends with exit code
    // 0 and reports zero numbers.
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
    // Comparing the error text first makes a failed run show its own message in the test log
    // instead of a bare exit code.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, out);
    QCOMPARE(numbers(env), expected);
}

void TestCliStart::startTimesShiftAndHandicap() {
    TestEnv env;
    fillRace(env);
    const QString dir = env.dir.path();
    // Without --race the allocation runs over both races, so EMIL of 5KM follows CYRIL with 5. The
    // rest of the test builds on these four numbers, and each step starts from the times left by
    // the one before.
    QCOMPARE(runCliOnDb(dir, SplitList("allocate-bibs|--from|1|--all")).exitCode, 0);
    QCOMPARE(numbers(env), SplitList("ADAM=1|BELA=3|CYRIL=4|EMIL=5"));

    // 00:10 is read as ten minutes, not ten seconds. With the defaults BELA follows 30 s after
    // ADAM and CYRIL, in another category, 150 s after BELA: the 30 s interval plus a 120 s pause.
    CliRun r = runCliOnDb(dir, SplitList("start-times|--from|1|--to|4|--race|10KM|--first|00:10"));
    QCOMPARE(r.out, QStringLiteral("Nastavené štartovné časy: 3\n"));
    QCOMPARE(startTimes(env), SplitList("ADAM=0:10:00|BELA=0:10:30|CYRIL=0:13:00|EMIL="));
    // With a 20 s interval and no pause the starts are 0, 20 and 40 s. CYRIL at 40 rather than 20
    // shows that the pause is added to the interval and does not replace it.
    r = runCliOnDb(dir, SplitList("start-times|--from|1|--to|4|--interval|20|--pause|0|--by-category"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(startTimes(env).at(2), QStringLiteral("CYRIL=0:00:40"));

    // From BELA on, over the whole start list; a negative shift is a number, not an option.
    r = runCliOnDb(dir, SplitList("start-times|--from|1|--to|5"));
    // The earlier times are overwritten and the first start falls back to 0:00:00. EMIL comes 150
    // s after CYRIL, so the change of race and category brings the pause again.
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|BELA=0:00:30|CYRIL=0:03:00|EMIL=0:05:30"));
    // The shift applies to number 3 and those after it, across races: 30 - 30 = 0 s, 180 - 30 =
    // 150 s, 330 - 30 = 300 s. ADAM with number 1 keeps his time.
    r = runCliOnDb(dir, SplitList("shift-start-times|3|-30"));
    QCOMPARE(r.out, QStringLiteral("Posunuté štartovné časy: 3\n"));
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|BELA=0:00:00|CYRIL=0:02:30|EMIL=0:05:00"));
    // An unknown number is found only by looking in the start list, so it ends with exit code 1,
    // not with the 2 of a wrong command line.
    r = runCliOnDb(dir, SplitList("shift-start-times|9|30"));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("Štartovné číslo 9 neexistuje v štartovnej listine!\n"));

    // Handicap from the results: 10 s behind is 40 s with the default factor, 20 s with 2.
    for (const char* finish : {"1|0:30:00", "3|0:30:10"})
        QCOMPARE(runCliOnDb(dir, QStringList{QStringLiteral("finish")} + SplitList(finish)).exitCode, 0);
    // BELA's start was shifted to 0:00:00 above, the same as ADAM's, so the finishes 0:30:00 and
    // 0:30:10 differ by a real 10 s. The default factor of 4 turns that into 40 s.
    r = runCliOnDb(dir, SplitList("handicap|--from|1|--to|3"));
    QCOMPARE(r.out, QStringLiteral("Štartovné časy s handicapom: 2\n"));
    QCOMPARE(startTimes(env).mid(0, 2), SplitList("ADAM=0:00:00|BELA=0:00:40"));
    // BELA now starts at 0:00:40 from the run before, yet the result is 10 x 2 = 20 s: the gap is
    // taken from the stored results and not worked out again from the current start times.
    r = runCliOnDb(dir, SplitList("handicap|--from|1|--to|3|--k|2"));
    QCOMPARE(startTimes(env).mid(0, 2), SplitList("ADAM=0:00:00|BELA=0:00:20"));

    // The gap: 3, 4, 5 move up, 1 stays.
    r = runCliOnDb(dir, SplitList("open-gap|3"));
    QCOMPARE(r.out, QStringLiteral("Číslo 3 je voľné, posunuté štartovné čísla: 3\n"));
    QCOMPARE(numbers(env), SplitList("ADAM=1|BELA=4|CYRIL=5|EMIL=6"));
    // The first gap left number 3 without a holder, so a second request has nothing to move and
    // says so.
    r = runCliOnDb(dir, SplitList("open-gap|3|--race|5KM"));
    QCOMPARE(r.out, QStringLiteral("Číslo 3 nikto nemá; nič sa nezmenilo.\n"));
}

void TestCliStart::statsAndChecks() {
    TestEnv env;
    fillRace(env);
    const QString dir = env.dir.path();
    // BELA is counted among the three of 10KM although she paid nothing; the 40 is 20 + 20 from
    // ADAM and CYRIL.
    CliRun r = runCliOnDb(dir, SplitList("stats|prihlaseni|--by-race"));
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QStringLiteral("termin\tkolmary\tPocet\tUhrady\n1.6.2024 10:00:00\t10KM\t3\t40\n"
                                   "1.6.2024 10:00:00\t5KM\t1\t15\n"));
    // A statistic without rows still prints its tab-separated header line.
    r = runCliOnDb(dir, SplitList("stats|na-trati"));
    QCOMPARE(r.out, QStringLiteral("kolmary\tkategoria\tstart_cislo\tpriezvisko\tmeno\n"));
    r = runCliOnDb(dir, SplitList("stats|minule-vsetky"));
    QCOMPARE(r.out, QStringLiteral("rok\tkolmary\tPocet\n"));

    r = runCliOnDb(dir, SplitList("checks"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Ok\n"));
    TDM& dm = env.reopen();
    // ADAM is 34, so M40 contradicts his birth year, while CYRIL gets a race that is not defined.
    // One run of checks must report both: the wrong category on standard output, the unknown race
    // on standard error, with exit code 1.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET kategoria='M40' WHERE priezvisko='ADAM'"));
    dm.DB.exec(QStringLiteral("UPDATE startlist SET kolmary='XX' WHERE priezvisko='CYRIL'"));
    dm.Shutdown();
    r = runCliOnDb(dir, SplitList("checks"));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral(" MenoA ADAM má kategóriu M40, ale správne by mal mať M20!\n"));
    QCOMPARE(r.err, QStringLiteral("Kolmary \"XX\" neexistujú!\n"));
}

void TestCliStart::refusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Every registration numbered 1, 3, 4, 5 starts 30 s after the one before; ADAM finished at
    // 0:30:00 and BELA 15 minutes behind him.
    QTest::newRow("a negative first start")
        << SplitList("start-times|--from|1|--to|5|--first|-0:10")
        << QStringLiteral("Čas prvého štartu \"-0:10\" nemôže byť záporný: prvý pretekár štartuje najskôr v "
                          "čase 00:00.\n");
    // Minus zero is equal to zero as a number, so this refusal has to come from the sign in the
    // typed text and not from the value.
    QTest::newRow("a negative first start of no minutes")
        << SplitList("start-times|--from|1|--to|5|--first|-00:00|--interval|0")
        << QStringLiteral("Čas prvého štartu \"-00:00\" nemôže byť záporný: prvý pretekár štartuje najskôr v "
                          "čase 00:00.\n");
    QTest::newRow("a factor of 0") << SplitList("handicap|--from|1|--to|5|--k|0")
                                   << QStringLiteral(
                                          "Koeficient \"0\" musí byť väčší ako 0 a najviac 100.\n");
    QTest::newRow("a negative factor")
        << SplitList("handicap|--from|1|--to|5|--k|-2")
        << QStringLiteral("Koeficient \"-2\" musí byť väčší ako 0 a najviac 100.\n");
    // The decimal comma is understood, so the refusal is about the range. The message repeats the
    // factor as it was typed.
    QTest::newRow("a factor over 100")
        << SplitList("handicap|--from|1|--to|5|--k|100,5")
        << QStringLiteral("Koeficient \"100,5\" musí byť väčší ako 0 a najviac 100.\n");
    // 15 minutes x 100 = 25 hours: no start time of a day.
    QTest::newRow("a start beyond the day")
        << SplitList("handicap|--from|1|--to|5|--k|100")
        << QStringLiteral("Štartovný čas pretekára so štartovným číslom 3 by bol "
                          "25:00:00 po štarte, viac ako jeden deň; koeficient "
                          "\"100\" je priveľký. Nič sa nezmenilo.\n");
    QTest::newRow("a first number of six digits")
        << SplitList("allocate-bibs|--from|100000|--all")
        << QStringLiteral("Štartovné číslo 100000 má viac ako 5 číslic; najväčšie je 99999.\n");
    // Only CYRIL and EMIL are waiting for a number and would get 7 and 8, far from the end of the
    // range. The limit is still checked on the options themselves, before anything is given out.
    QTest::newRow("a last number of six digits")
        << SplitList("allocate-bibs|--from|7|--to|123456|--all")
        << QStringLiteral("Štartovné číslo 123456 má viac ako 5 číslic; najväčšie je 99999.\n");
}

void TestCliStart::refusedBeforeAnythingIsWritten() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TestEnv env;
    fillRace(env);
    const QString dir = env.dir.path();
    QCOMPARE(runCliOnDb(dir, SplitList("allocate-bibs|--from|1|--all")).exitCode, 0);
    QCOMPARE(runCliOnDb(dir, SplitList("start-times|--from|1|--to|5")).exitCode, 0);
    // BELA started at 0:00:30, so her finish at 0:45:30 is a run of 45 minutes against ADAM's 30.
    // That makes the 15 minutes which the factor 100, still allowed in itself, stretches to 25
    // hours.
    for (const char* finish : {"1|0:30:00", "3|0:45:30"})
        QCOMPARE(runCliOnDb(dir, QStringList{QStringLiteral("finish")} + SplitList(finish)).exitCode, 0);
    // Two with no number yet, for the allocation.
    TDM& dm = env.reopen();
    dm.DB.exec(QStringLiteral("UPDATE startlist SET start_cislo=NULL WHERE priezvisko IN ('CYRIL', 'EMIL')"));
    dm.Shutdown();
    env.dm.reset();
    // The state is taken from the file just before the command under test, so the comparisons at
    // the end cover that command alone.
    const QStringList numbersBefore = numbers(env);
    const QStringList timesBefore = startTimes(env);
    // Clearing the two numbers left the start times in place. Pinning them here makes sure that
    // "unchanged" is not a comparison of empty cells.
    QCOMPARE(timesBefore, SplitList("ADAM=0:00:00|BELA=0:00:30|CYRIL=0:03:00|EMIL=0:05:30"));

    const CliRun r = runCliOnDb(dir, args);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, message);
    // A refusal must leave no partial work: in the row with factor 100 ADAM's own start would be
    // valid, and it must not be written either.
    QCOMPARE(numbers(env), numbersBefore);
    QCOMPARE(startTimes(env), timesBefore);
}

void TestCliStart::numbersEndAtFiveDigits() {
    TestEnv env;
    fillRace(env);
    // 99998 and 99999 are given; the numbers end there like a range typed up to 99999.
    const CliRun r = runCliOnDb(env.dir.path(), SplitList("allocate-bibs|--from|99998|--all"));
    QCOMPARE(r.err, QString());
    // Running out of numbers is no error: two runners are served, CYRIL and EMIL stay without a
    // number, and the count tells how many were given.
    QCOMPARE(r.out, QStringLiteral("Pridelené štartovné čísla: 2\n"));
    QCOMPARE(numbers(env), SplitList("ADAM=99998|BELA=99999|CYRIL=|EMIL="));
    // The gap at 99998 would move 99999 to six digits: refused, nothing moves.
    const CliRun gap = runCliOnDb(env.dir.path(), SplitList("open-gap|99998"));
    QCOMPARE(gap.exitCode, 1);
    QCOMPARE(gap.err,
             QStringLiteral("Číslo 99998 sa nedá uvoľniť: rad 99998 až 99999 by sa posunul za najväčšie "
                            "štartovné číslo 99999.\n"));
    QCOMPARE(numbers(env), SplitList("ADAM=99998|BELA=99999|CYRIL=|EMIL="));
}

void TestCliStart::racePrefixIsMatchedAsTyped_data() {
    QTest::addColumn<QString>("race");
    QTest::addColumn<QStringList>("expected");
    // Races 10KM, 5KM and 1_0K: an underscore and a percent sign are those characters, no wildcards.
    QTest::newRow("underscore") << QStringLiteral("_") << SplitList("ADAM=|BELA=|CYRIL=|EMIL=|FERO=");
    QTest::newRow("percent") << QStringLiteral("%") << SplitList("ADAM=|BELA=|CYRIL=|EMIL=|FERO=");
    // Used as a pattern, 1_ would also match 10KM, since an underscore there stands for one
    // character; then ADAM, BELA and CYRIL would get numbers too.
    QTest::newRow("1_ is only 1_0K") << QStringLiteral("1_") << SplitList("ADAM=|BELA=|CYRIL=|EMIL=|FERO=1");
    // EMIL's 5KM does not begin with 1. The other four get 1, 3, 4, 5, again without the missing
    // number 2.
    QTest::newRow("1 is 10KM and 1_0K")
        << QStringLiteral("1") << SplitList("ADAM=1|BELA=3|CYRIL=4|EMIL=|FERO=5");
}

void TestCliStart::racePrefixIsMatchedAsTyped() {
    QFETCH(QString, race);
    QFETCH(QStringList, expected);
    TestEnv env;
    fillRace(env);
    TDM& dm = env.reopen();
    // The race with the underscore is added only here, and FERO is stored last, so he comes after
    // the fixture's four runners in the expected lists.
    addRace(dm, QStringLiteral("1_0K"), QStringLiteral("Podčiarka"), DateTime::fromDate(QDate(2024, 6, 1)));
    addCategory(dm, QStringLiteral("1_0K"), QStringLiteral("M20"), QStringLiteral("M"), 0, 99);
    addEntry(dm, {QStringLiteral("1_0K"), QStringLiteral("M20"), QStringLiteral("FERO"), QStringLiteral("M"),
                  1990});
    dm.Shutdown();
    env.dm.reset();
    const CliRun r = runCliOnDb(env.dir.path(), {QStringLiteral("allocate-bibs"), QStringLiteral("--from"),
                                                 QStringLiteral("1"), QStringLiteral("--all"),
                                                 QStringLiteral("--race"), race});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(numbers(env), expected);
    // The interval start times take the race and the category as typed too.
    const CliRun times = runCliOnDb(env.dir.path(), {QStringLiteral("start-times"), QStringLiteral("--from"),
                                                     QStringLiteral("1"), QStringLiteral("--to"),
                                                     QStringLiteral("9"), QStringLiteral("--race"), race});
    QVERIFY2(times.exitCode == 0, qPrintable(times.err));
    // Counts the expected entries with a digit after the equals sign: 4 for race 1, 1 for 1_ and 0
    // for the underscore or percent sign alone. The same race filter must find just these runners
    // for the start times, and finding none is still a success.
    const int numbered = int(expected.filter(QRegularExpression(QStringLiteral("=\\d"))).size());
    QCOMPARE(times.out, QStringLiteral("Nastavené štartovné časy: %1\n").arg(numbered));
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
    // Zero is refused while the arguments are read, unlike the well-formed but unknown number 9
    // above, which gets exit code 1.
    QTest::newRow("shift of number 0") << SplitList("shift-start-times|0|30")
                                       << QStringLiteral("štartovné číslo \"0\" nie je kladné celé číslo");
    QTest::newRow("handicap unknown option")
        << SplitList("handicap|--from|1|--to|2|--x|3") << QStringLiteral("neznáma voľba --x");
    QTest::newRow("unknown statistic")
        << SplitList("stats|vsetci") << QStringLiteral("neznáma štatistika \"vsetci\"");
    QTest::newRow("checks takes no argument")
        << SplitList("checks|navyse") << QStringLiteral("nečakaný argument \"navyse\"");
    // Every command's arguments go through one parser: the same sentences everywhere.
    QTest::newRow("a flag with a value") << SplitList("import-startlist|x.csv|--utf8=1")
                                         << QStringLiteral("voľba --utf8 sa zadáva bez hodnoty");
    QTest::newRow("an option without its value")
        << SplitList("import-registrations|--download") << QStringLiteral("voľba --download potrebuje deň");
    QTest::newRow("the delimiter without its value") << SplitList("import-startlist|x.csv|--delimiter")
                                                     << QStringLiteral("voľba --delimiter potrebuje znak");
    // None of these files is created by the fixture, so the expected sentence can only come from
    // reading the arguments, before a file is opened.
    QTest::newRow("a second file") << SplitList("import-payments|a.csv|b.csv")
                                   << QStringLiteral("nečakaný argument \"b.csv\"");
    // The option is named without its =1 part, the same as when it is written without a value.
    QTest::newRow("an unknown option with a value")
        << SplitList("import-payments|a.csv|--pair=1") << QStringLiteral("neznáma voľba --pair");
    QTest::newRow("a flag of finish twice") << SplitList("finish|1|0:10|--multi-lap|--multi-lap")
                                            << QStringLiteral("voľba --multi-lap je zadaná viackrát");
    // The flags stand before the name of the statistic here, and the repetition is still noticed.
    QTest::newRow("stats flags anywhere") << SplitList("stats|--by-race|--by-race|pretekari")
                                          << QStringLiteral("voľba --by-race je zadaná viackrát");
}

void TestCliStart::wrongCommandLines() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TestEnv env;
    fillRace(env);
    const CliRun r = runCliOnDb(env.dir.path(), args);
    QCOMPARE(r.exitCode, 2);
    // Only the sentence is searched for, so the command may print more around it on standard
    // error.
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Several rows hold an otherwise usable allocation, for example --from 1 with a repeated
    // --all; the empty numbers prove that nothing ran before the complaint.
    QCOMPARE(numbers(env), SplitList("ADAM=|BELA=|CYRIL=|EMIL="));
}

QTEST_GUILESS_MAIN(TestCliStart)
#include "tst_clistart.moc"
