/*
 * Checks the start-list rules that TDM applies: typed text goes in through setText(), post() runs
 * the rules, and the outcome is read back from the dataset and often from the database as well.
 * init() builds a fresh environment before each test function and each data row, so a test relies
 * only on the races and categories stored there and on rows it adds itself. The post() helper
 * types and posts one row. Tests that expect a refusal catch KolmaryError, check its text and then
 * check what was left unchanged. Slots ending in _data supply the rows for the slot of the same
 * name.
 */
#include "foundation/DateTime.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

// Season 2024 (the clock stands on 1 June 2024).
class TestStartListRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void sexText_data();
    void sexText();
    void birthDateText_data();
    void birthDateText();
    void startTimeText_data();
    void startTimeText();
    void newRowDefaults();
    void beforePostFillsRaceCategoryCountryClubAndPaymentDay_data();
    void beforePostFillsRaceCategoryCountryClubAndPaymentDay();
    void unknownRaceIsRefusedAndNothingStored();
    void startNumbers_data();
    void startNumbers();
    void correctingNumberedCompetitorIsNoDuplicate();
    void nextStartNumber();
    void entryFee();
    void editReachesResultsButNewRowDoesNot();
    void categoryRulesAndRaceDefault();
    void copyColumnsByPositionAndName();

private:
    // Replaced by init() for each test. The new environment is built before the old one is
    // destroyed, so the two exist side by side for a moment; the last one lives until the test
    // object goes.
    std::unique_ptr<TestEnv> m_env;
    // Needs m_env to be set, which init() does. The reference belongs to the current environment
    // and must not be kept beyond the test.
    TDM& dm() { return *m_env->dm; }
    // Appends a start-list row with the given typed texts and posts it.
    void post(const QList<std::pair<QString, QString>>& texts);
};

// The rows below overlap on purpose in code, age range and order, so changing one of them can
// change the expected values of several tests.
void TestStartListRules::init() {
    // 20KM and DETI appear in a fee group without being stored as races. Only group 2 is given an
    // amount here; entryFee() expects other amounts for groups 1 and 3, which this text does not
    // set.
    m_env = std::make_unique<TestEnv>(
        QStringLiteral("[Startovne]\nSkupina1=20KM\nSkupina2=10KM, 5KM\nSkupina3=DETI\nPoplatok2=21\n"));
    TDM& d = dm();
    addRace(d, QStringLiteral("5KM"), QStringLiteral("Päťka"), 1);
    addRace(d, QStringLiteral("10KM"), QStringLiteral("Desiatka"), 2);
    // Starts with 10 just like 10KM but is added after it, so the race text "*10" has two
    // candidates and has to settle on the earlier one.
    addRace(d, QStringLiteral("105"), QStringLiteral("Stovka"), 3);
    // Stored order matters: 5KM's women's category comes first.
    addCategory(d, QStringLiteral("5KM"), QStringLiteral("Z"), QStringLiteral("F"), 15, 99);
    // The lower limit 0 counts as inside the range: a boy born in 2024 has age 0 and is expected
    // to get D.
    addCategory(d, QStringLiteral("5KM"), QStringLiteral("D"), QStringLiteral("M"), 0, 14);
    // The last two numbers are the lowest and highest age. Age is the season year minus the birth
    // year, so 1990 gives 34 and M20, while 1980 gives 44 and M40.
    addCategory(d, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    addCategory(d, QStringLiteral("10KM"), QStringLiteral("M40"), QStringLiteral("M"), 40, 99);
    // Overlaps M20 at ages 30 to 39 and M40 at ages 40 to 50. It is added after both, so a man of
    // 34 or 40 fits two categories and MX must lose each time.
    addCategory(d, QStringLiteral("10KM"), QStringLiteral("MX"), QStringLiteral("M"), 30, 50);
    addCategory(d, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 99);
    // Fits a woman of any age up to 99. If "*10" picked race 105 instead of 10KM, the category
    // would come out as Z and not Z20.
    addCategory(d, QStringLiteral("105"), QStringLiteral("Z"), QStringLiteral("F"), 0, 99);
    d.Qstartlist.open();
}

// The texts are applied in list order through setText(), so the conversion and refusal rules run
// as for typed input. An exception passes straight to the caller; when post() refuses the row, the
// dataset stays in Insert state and the caller has to cancel() before it goes on.
void TestStartListRules::post(const QList<std::pair<QString, QString>>& texts) {
    Dataset& ds = dm().Qstartlist;
    ds.append();
    for (const auto& [field, text] : texts)
        ds.setText(field, text);
    ds.post();
}

void TestStartListRules::sexText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // "!" refused
    QTest::newRow("M") << "M"
                       << "M";
    QTest::newRow("Muž") << "Muž"
                         << "M";
    QTest::newRow("F") << "F"
                       << "F";
    // Z, W and L are alternative letters that are stored as F, so later look-ups need to know only
    // M and F. The category table does not take Z this way, see categoryRulesAndRaceDefault().
    QTest::newRow("Z") << "Z"
                       << "F";
    QTest::newRow("W") << "W"
                       << "F";
    QTest::newRow("L") << "L"
                       << "F";
    // Letter case counts here, unlike in the race text "*10k": m is refused and not turned into M.
    QTest::newRow("lower-case m refused") << "m"
                                          << "!";
    QTest::newRow("other letter refused") << "X"
                                          << "!";
    // Empty text is no error. It removes the M that append() had put into the new row.
    QTest::newRow("empty clears") << ""
                                  << "";
}

void TestStartListRules::sexText() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    Dataset& ds = dm().Qstartlist;
    ds.append();
    if (stored == QLatin1String("!")) {
        try {
            ds.setText(QStringLiteral("pohlavie"), text);
            // QFAIL records the failure and leaves the function, so the check after the catch
            // block is reached only when the text was refused.
            QFAIL("accepted");
        } catch (const KolmaryError& e) {
            QCOMPARE(e.message(), QStringLiteral("Pohlavie musí byť M alebo F!"));
        }
        // M is the default of a new row, so finding it here shows that the refused text did not
        // change the field.
        QCOMPARE(ds.asString(QStringLiteral("pohlavie")), QStringLiteral("M"));
    } else {
        ds.setText(QStringLiteral("pohlavie"), text);
        QCOMPARE(ds.asString(QStringLiteral("pohlavie")), stored);
    }
}

void TestStartListRules::birthDateText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("error");
    // Four digits alone are a year and become 1 January of that year. Age uses only the year, so
    // this is enough to find a category.
    QTest::newRow("bare year") << "1985" << QDate(1985, 1, 1) << QString();
    QTest::newRow("ddmmyy 85") << "150685" << QDate(1985, 6, 15) << QString();
    // Two-digit years are split between centuries: 39 becomes 2039 while 85 above becomes 1985.
    // The exact turning point between them is not pinned down by these rows.
    QTest::newRow("ddmmyy 39") << "150639" << QDate(2039, 6, 15) << QString();
    QTest::newRow("ddmmyyyy") << "15061985" << QDate(1985, 6, 15) << QString();
    QTest::newRow("iso") << "1985-06-15" << QDate(1985, 6, 15) << QString();
    QTest::newRow("short date") << "15.6.1985" << QDate(1985, 6, 15) << QString();
    // The digits are cut into day 31, month 02 and year 85, and the century is added before the
    // date is checked. That is why the message shows 1985, and 2 without its leading zero.
    QTest::newRow("31 February ddmmyy")
        << "310285" << QDate() << "1985-2-31 is not a valid date specification";
    QTest::newRow("31 February ddmmyyyy")
        << "31021985" << QDate() << "1985-2-31 is not a valid date specification";
    QTest::newRow("31 February iso") << "1985-02-31" << QDate()
                                     << "1985-2-31 is not a valid date specification";
    // Six characters are enough to choose the ddmmyy reading. The day part "ab" then fails as a
    // number, so the message is about an integer and not about a date.
    QTest::newRow("letters") << "ab0685" << QDate() << "\"ab\" is an invalid integer";
}

void TestStartListRules::birthDateText() {
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(QString, error);
    Dataset& ds = dm().Qstartlist;
    ds.append();
    // Gives the field a known value first, so that a refused text can be shown to leave 1 January
    // 2000 in place.
    ds.setText(QStringLiteral("d_narodenia"), QStringLiteral("2000"));
    if (error.isEmpty()) {
        ds.setText(QStringLiteral("d_narodenia"), text);
        QCOMPARE(DateTime::toDate(ds.asDateTime(QStringLiteral("d_narodenia"))), date);
    } else {
        try {
            ds.setText(QStringLiteral("d_narodenia"), text);
            QFAIL("accepted");
        } catch (const KolmaryError& e) {
            QCOMPARE(e.message(), error);
        }
        QCOMPARE(DateTime::toDate(ds.asDateTime(QStringLiteral("d_narodenia"))), QDate(2000, 1, 1));
    }
}

void TestStartListRules::startTimeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // h:nn:ss, or the error
    // The first two digits are the minutes and what is left is the seconds: "130" splits into 13
    // and 0, not into 1 and 30. One minute thirty needs the leading zero, as in the next row.
    QTest::newRow("130 minutes 13") << "130"
                                    << "0:13:00";
    QTest::newRow("0130") << "0130"
                          << "0:01:30";
    // With a comma the split is at the comma, so no leading zero is needed: 1 minute, 30 seconds.
    QTest::newRow("1,30 decimal comma") << "1,30"
                                        << "0:01:30";
    // Splits into 70 minutes and 80 seconds. Neither is carried over into the next larger unit;
    // the text is refused.
    QTest::newRow("7080 refused") << "7080"
                                  << "0:70:80.0 is not a valid time specification";
    QTest::newRow("time separator") << "1:02:03"
                                    << "1:02:03";
    // The minutes part "ab" counts as 0 and only the 15 seconds remain. Birth dates are stricter,
    // where the same letters raise an error.
    QTest::newRow("letters count as 0") << "ab15"
                                        << "0:00:15";
}

void TestStartListRules::startTimeText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Dataset& ds = dm().Qstartlist;
    ds.append();
    // Needs no QFAIL for the refused row: if its text were accepted, the displayed time would
    // differ from the expected error text and the comparison would fail.
    try {
        ds.setText(QStringLiteral("cas_start"), text);
        QCOMPARE(ds.displayText(QStringLiteral("cas_start")), shown);
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), shown);
        // A new row has no start time, so the field must still be null after a refusal.
        QVERIFY(ds.isNull(QStringLiteral("cas_start")));
    }
}

void TestStartListRules::newRowDefaults() {
    Dataset& ds = dm().Qstartlist;
    ds.append();
    QCOMPARE(ds.asInt(QStringLiteral("rok")), 2024);
    QCOMPARE(DateTime::toDate(ds.asDateTime(QStringLiteral("d_zapisu"))), QDate(2024, 6, 1));
    // The remainder of a day in milliseconds must be 0, which means the entry date is stored as
    // plain midnight without the time of day.
    QCOMPARE(DateTime::toMs(ds.asDateTime(QStringLiteral("d_zapisu"))) % 86400000, 0);
    QCOMPARE(ds.asString(QStringLiteral("pohlavie")), QStringLiteral("M"));
    // Qkolmary has not been opened yet, so there is no current race to take over.
    QVERIFY(ds.isNull(QStringLiteral("kolmary")));
    ds.cancel();
    dm().Qkolmary.open();
    // Moves from 5KM to the second race. Expecting 10KM below proves that the default follows the
    // current row and is not simply the first race.
    dm().Qkolmary.next();
    ds.append();
    QCOMPARE(ds.asString(QStringLiteral("kolmary")), QStringLiteral("10KM"));
}

// The birth column holds bare years, so the age is 2024 minus that number. The last two columns
// are what post() must leave in the row.
void TestStartListRules::beforePostFillsRaceCategoryCountryClubAndPaymentDay_data() {
    QTest::addColumn<QString>("race");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("expectedRace");
    QTest::addColumn<QString>("expectedCategory");
    // Age 34 fits category Z of 5KM, whose range is 15 to 99. 10KM has a fitting category too, so
    // only the stored order decides.
    QTest::newRow("star: first race in stored order") << "*"
                                                      << "F"
                                                      << "1990"
                                                      << ""
                                                      << "5KM"
                                                      << "Z";
    QTest::newRow("empty race like star") << ""
                                          << "F"
                                          << "1990"
                                          << ""
                                          << "5KM"
                                          << "Z";
    // Both 10KM and 105 start with 10 and both have a category for a woman of 34; the earlier race
    // wins.
    QTest::newRow("*10 only codes starting 10") << "*10"
                                                << "F"
                                                << "1990"
                                                << ""
                                                << "10KM"
                                                << "Z20";
    // The k rules out 105, so this row tests only that 10k matches 10KM.
    QTest::newRow("*10k letter case ignored") << "*10k"
                                              << "F"
                                              << "1990"
                                              << ""
                                              << "10KM"
                                              << "Z20";
    // A typed category does not survive when the look-up finds one: XX gives way to M20.
    QTest::newRow("typed category replaced") << "10KM"
                                             << "M"
                                             << "1990"
                                             << "XX"
                                             << "10KM"
                                             << "M20";
    // Born in 1984 means age 40, which lies in M40 (40 to 99) and also in MX (30 to 50).
    QTest::newRow("overlap: stored first wins") << "10KM"
                                                << "M"
                                                << "1984"
                                                << ""
                                                << "10KM"
                                                << "M40";
    // A single blank is a marker that switches the look-up off. Without it a man of 34 would get
    // M20.
    QTest::newRow("one blank never touched") << "10KM"
                                             << "M"
                                             << "1990"
                                             << " "
                                             << "10KM"
                                             << " ";
    QTest::newRow("born in the season year: age 0") << "5KM"
                                                    << "M"
                                                    << "2024"
                                                    << ""
                                                    << "5KM"
                                                    << "D";
    // The age is 2024 - 2025 = -1, which is below every range. Finding no category is not an
    // error, and the typed X is kept.
    QTest::newRow("born after it: typed category stays") << "5KM"
                                                         << "M"
                                                         << "2025"
                                                         << "X"
                                                         << "5KM"
                                                         << "X";
    // A missing date is worked out as year 1899, giving age 125. That is above the limit of 99 in
    // Z20, so the category stays empty.
    QTest::newRow("no birth date: year 1899") << "10KM"
                                              << "F"
                                              << ""
                                              << ""
                                              << "10KM"
                                              << "";
}

void TestStartListRules::beforePostFillsRaceCategoryCountryClubAndPaymentDay() {
    QFETCH(QString, race);
    QFETCH(QString, sex);
    QFETCH(QString, birth);
    QFETCH(QString, category);
    QFETCH(QString, expectedRace);
    QFETCH(QString, expectedCategory);
    // stat, klub and d_uhrady are left out on purpose, so the values checked below must come from
    // the rules: klub takes over mesto, and d_uhrady becomes the current day because uhrada is
    // given.
    post({{QStringLiteral("kolmary"), race},
          {QStringLiteral("pohlavie"), sex},
          {QStringLiteral("d_narodenia"), birth},
          {QStringLiteral("kategoria"), category},
          {QStringLiteral("mesto"), QStringLiteral("BREZNO")},
          {QStringLiteral("uhrada"), QStringLiteral("20")}});
    Dataset& ds = dm().Qstartlist;
    QCOMPARE(ds.asString(QStringLiteral("kolmary")), expectedRace);
    QCOMPARE(ds.asString(QStringLiteral("kategoria")), expectedCategory);
    QCOMPARE(ds.asString(QStringLiteral("stat")), QStringLiteral("SVK"));
    QCOMPARE(ds.asString(QStringLiteral("klub")), QStringLiteral("BREZNO"));
    QCOMPARE(DateTime::toDate(ds.asDateTime(QStringLiteral("d_uhrady"))), QDate(2024, 6, 1));
    // Applied and committed at once.
    QVERIFY(!dm().DB.inTransaction());
    // Reads the table itself, not the dataset's own copy of the row. coalesce keeps a null
    // category from turning the whole joined text into null.
    QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT kolmary||'/'||coalesce(kategoria,'') FROM startlist"))
                 .toString(),
             expectedRace + QLatin1Char('/') + expectedCategory);
    // The flag must be set after a start-list row has been stored.
    QVERIFY(dm().OnCourseChanged);
}

void TestStartListRules::unknownRaceIsRefusedAndNothingStored() {
    Dataset& ds = dm().Qstartlist;
    for (const QString& race : {QStringLiteral("*XX"), QStringLiteral("50KM")}) {
        ds.append();
        ds.setText(QStringLiteral("kolmary"), race);
        ds.setText(QStringLiteral("priezvisko"), QStringLiteral("NOVÁK"));
        try {
            ds.post();
            QFAIL("posted");
        } catch (const KolmaryError& e) {
            // For "*XX" no code matches the prefix, and the message then shows an empty race name.
            // A plain unknown code is shown as typed.
            QCOMPARE(e.message(), race == QLatin1String("*XX")
                                      ? QStringLiteral("Kolmary \"\" neexistujú!")
                                      : QStringLiteral("Kolmary \"50KM\" neexistujú!"));
        }
        // A refused row stays open with its typed texts, so it can be corrected and posted again.
        // The loop gives it up with cancel() before the next append().
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.asString(QStringLiteral("priezvisko")), QStringLiteral("NOVÁK"));
        ds.cancel();
    }
    // A category of one blank skips the look-up, so the race is not checked.
    post({{QStringLiteral("kolmary"), QStringLiteral("50KM")},
          {QStringLiteral("kategoria"), QStringLiteral(" ")}});
    // One row in total: the one just posted, and nothing from the two refused attempts.
    QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 1);
}

// Each row is posted after NOVÁK Ján, born 1990, has taken number 7 in 10KM. The same person may
// use the number again in another race; someone else may not, in any race.
void TestStartListRules::startNumbers_data() {
    QTest::addColumn<QString>("race");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same person, another race") << "5KM"
                                               << "Ján"
                                               << "1990"
                                               << "7" << true;
    QTest::newRow("another person, another race") << "5KM"
                                                  << "Jozef"
                                                  << "1990"
                                                  << "7" << false;
    // Same name and same race, but a different birth year makes this another person, so a matching
    // name alone is not enough.
    QTest::newRow("another person, same race") << "10KM"
                                               << "Ján"
                                               << "1991"
                                               << "7" << false;
    QTest::newRow("another number") << "10KM"
                                    << "Jozef"
                                    << "1990"
                                    << "8" << true;
    // 0 is treated like no number at all, so it is not searched for among the numbers in use.
    QTest::newRow("number 0 not looked up") << "10KM"
                                            << "Jozef"
                                            << "1990"
                                            << "0" << true;
    QTest::newRow("no number") << "10KM"
                               << "Jozef"
                               << "1990"
                               << "" << true;
}

void TestStartListRules::startNumbers() {
    QFETCH(QString, race);
    QFETCH(QString, name);
    QFETCH(QString, birth);
    QFETCH(QString, number);
    QFETCH(bool, accepted);
    const auto person = [](const QString& r, const QString& n, const QString& b, const QString& stc) {
        return QList<std::pair<QString, QString>>{{QStringLiteral("kolmary"), r},
                                                  {QStringLiteral("priezvisko"), QStringLiteral("NOVÁK")},
                                                  {QStringLiteral("meno"), n},
                                                  {QStringLiteral("d_narodenia"), b},
                                                  {QStringLiteral("start_cislo"), stc}};
    };
    // Takes number 7 first. The surname is fixed in the lambda, so only first name, birth date and
    // race can differ between the two rows.
    post(person(QStringLiteral("10KM"), QStringLiteral("Ján"), QStringLiteral("1990"), QStringLiteral("7")));
    if (accepted) {
        post(person(race, name, birth, number));
        QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 2);
    } else {
        try {
            post(person(race, name, birth, number));
            QFAIL("duplicate accepted");
        } catch (const KolmaryError& e) {
            QCOMPARE(e.message(), QStringLiteral("Duplicitné štartovné číslo 7!"));
        }
        // The refused row must still be open, and it is cancelled before counting so that only the
        // first competitor remains.
        QCOMPARE(dm().Qstartlist.state(), Dataset::State::Insert);
        dm().Qstartlist.cancel();
        QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 1);
    }
}

// The edited row itself already holds number 7 under the old spelling NOVAK. With the new surname
// it would look like another person, so the duplicate check has to leave out the row being edited.
void TestStartListRules::correctingNumberedCompetitorIsNoDuplicate() {
    post({{QStringLiteral("kolmary"), QStringLiteral("10KM")},
          {QStringLiteral("priezvisko"), QStringLiteral("NOVAK")},
          {QStringLiteral("meno"), QStringLiteral("Jan")},
          {QStringLiteral("start_cislo"), QStringLiteral("7")}});
    Dataset& ds = dm().Qstartlist;
    ds.edit();
    ds.setText(QStringLiteral("priezvisko"), QStringLiteral("NOVÁK"));
    ds.post();
    QCOMPARE(
        dm().DB.scalar(QStringLiteral("SELECT priezvisko FROM startlist WHERE start_cislo=7")).toString(),
        QStringLiteral("NOVÁK"));
}

void TestStartListRules::nextStartNumber() {
    QCOMPARE(dm().NextStartNumber(QStringLiteral("10KM")), 1);
    for (const QString& n : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7")})
        post({{QStringLiteral("kolmary"), QStringLiteral("10KM")},
              {QStringLiteral("priezvisko"), QStringLiteral("P") + n},
              {QStringLiteral("start_cislo"), n}});
    post({{QStringLiteral("kolmary"), QStringLiteral("5KM")},
          {QStringLiteral("start_cislo"), QStringLiteral("50")}});
    // The highest number in the race plus one: 1, 2 and 7 give 8, and the gap at 3 is not filled.
    // The 50 in 5KM does not count, and race 105 without numbers starts at 1.
    QCOMPARE(dm().NextStartNumber(QStringLiteral("10KM")), 8);
    QCOMPARE(dm().NextStartNumber(QStringLiteral("105")), 1);
}

void TestStartListRules::entryFee() {
    // The fee is asked for a given day. The last known race below uses a day 300 days later, which
    // is 27 October 2024.
    const double day = DateTime::fromDate(QDate(2024, 1, 1));
    QCOMPARE(dm().EntryFee(QStringLiteral("20KM"), day), 23);
    // 5KM is the second entry of "10KM, 5KM", so the list must be split at the comma and the blank
    // ignored. The 21 comes from the settings text in init().
    QCOMPARE(dm().EntryFee(QStringLiteral("5KM"), day), 21);
    // Lower-case deti must find the group that is written DETI.
    QCOMPARE(dm().EntryFee(QStringLiteral("deti"), day + 300), 15);
    // Known races must not bring up a message. Checking this first means the one message found
    // below belongs to MARATON.
    QVERIFY(m_env->prompts.shown.isEmpty());
    // An unknown race does not fail: it gets the same 23 as group 1, and the user is told about
    // it.
    QCOMPARE(dm().EntryFee(QStringLiteral("MARATON"), day), 23);
    QCOMPARE(m_env->prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Neznáme kolmary \"MARATON\"!")});
}

void TestStartListRules::editReachesResultsButNewRowDoesNot() {
    TDM& d = dm();
    post({{QStringLiteral("kolmary"), QStringLiteral("10KM")},
          {QStringLiteral("priezvisko"), QStringLiteral("NOVÁK")},
          {QStringLiteral("d_narodenia"), QStringLiteral("1990")},
          {QStringLiteral("start_cislo"), QStringLiteral("7")}});
    TStartVyslInfo info;
    // Creates the results row that the later edit has to reach. Without a finish there would be
    // nothing in vysllist to update.
    QVERIFY(d.FinishEntry(7, false, DateTime::fromTime(0, 40, 0), info));
    QCOMPARE(info.Category, QStringLiteral("M20"));
    QVERIFY(d.Qstartlist.locate(QStringLiteral("start_cislo"), 7));
    d.Qstartlist.edit();
    d.Qstartlist.setText(QStringLiteral("klub"), QStringLiteral("ŠK Brezno"));
    // Age changes from 34 to 44, so the category must move from M20 to M40 in the results row too.
    d.Qstartlist.setText(QStringLiteral("d_narodenia"), QStringLiteral("1980"));
    d.Qstartlist.setText(QStringLiteral("cas_start"), QStringLiteral("0100"));
    d.Qstartlist.post();
    QCOMPARE(
        d.DB.scalar(QStringLiteral("SELECT klub||'/'||kategoria||'/'||poradie_cel FROM vysllist")).toString(),
        QStringLiteral("ŠK Brezno/M40/1"));
    // The start time does not reach the results row.
    QCOMPARE(d.DB.scalar(QStringLiteral("SELECT strftime('%M:%S', cas) FROM vysllist")).toString(),
             QStringLiteral("40:00"));
    post({{QStringLiteral("kolmary"), QStringLiteral("10KM")},
          {QStringLiteral("priezvisko"), QStringLiteral("KRÁĽ")},
          {QStringLiteral("start_cislo"), QStringLiteral("8")}});
    // The count stays at 1 because posting a new start-list row creates no results row; the single
    // one belongs to number 7.
    QCOMPARE(d.DB.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toInt(), 1);
}

void TestStartListRules::categoryRulesAndRaceDefault() {
    TDM& d = dm();
    d.Qkolmary.open();
    // Puts the current race on 105, the last one added, so that the default of the new category
    // row cannot be confused with the first race.
    QVERIFY(d.Qkolmary.locate(QStringLiteral("kolmary"), QStringLiteral("105")));
    d.Qkategorie.open();
    d.Qkategorie.append();
    QCOMPARE(d.Qkategorie.asString(QStringLiteral("kolmary")), QStringLiteral("105"));
    // Only here is Z refused as a sex; the start list turns it into F.
    QVERIFY_THROWS_EXCEPTION(KolmaryError,
                             d.Qkategorie.setText(QStringLiteral("pohlavie"), QStringLiteral("Z")));
    d.Qkategorie.setText(QStringLiteral("pohlavie"), QStringLiteral("M"));
    d.Qkategorie.setText(QStringLiteral("kategoria"), QStringLiteral("M"));
    d.Qkategorie.post();
    QVERIFY(!d.DB.inTransaction());
    // The Z added in init() and the new M.
    QCOMPARE(d.DB.scalar(QStringLiteral("SELECT count(*) FROM kategorie WHERE kolmary='105'")).toInt(), 2);
    // A duplicate category key is refused by the database and the row stays cached.
    d.Qkategorie.append();
    d.Qkategorie.setText(QStringLiteral("kategoria"), QStringLiteral("M"));
    QVERIFY_THROWS_EXCEPTION(KolmaryError, d.Qkategorie.post());
    d.Qkategorie.cancelUpdates();
    // cancelUpdates() drops the refused row that was still cached. The count is 2 and not 8, so
    // the dataset shows only the categories of the current race 105.
    QCOMPARE(d.Qkategorie.recordCount(), 2);
}

void TestStartListRules::copyColumnsByPositionAndName() {
    TDM& d = dm();
    post({{QStringLiteral("kolmary"), QStringLiteral("10KM")},
          {QStringLiteral("priezvisko"), QStringLiteral("NOVÁK")},
          {QStringLiteral("osobne_cislo"), QStringLiteral("123")},
          {QStringLiteral("cas_start"), QStringLiteral("0130")}});
    d.Qvyslhist.open();
    d.Qvyslhist.append();
    // An old value in the target, while the source row has no meno. It makes the check for null
    // below meaningful.
    d.Qvyslhist.setValue(QStringLiteral("meno"), QStringLiteral("staré"));
    // Positions 4 onwards: osobne_cislo ... poznamka (history has no start reading).
    TDM::CopyColumns(d.Qstartlist, d.Qvyslhist, 4, -1);
    QCOMPARE(d.Qvyslhist.asInt(QStringLiteral("osobne_cislo")), 123);
    QCOMPARE(d.Qvyslhist.asString(QStringLiteral("priezvisko")), QStringLiteral("NOVÁK"));
    QVERIFY(d.Qvyslhist.isNull(QStringLiteral("meno"))); // null is copied too
    // kolmary has a value in the source but lies before position 4, so it must not arrive in the
    // history row.
    QVERIFY(d.Qvyslhist.isNull(QStringLiteral("kolmary")));
    QCOMPARE(d.Qvyslhist.asInt(QStringLiteral("rok")), 2024);
    // A source past its last row copies nothing.
    d.Qstartlist.next();
    QVERIFY(d.Qstartlist.eof());
    d.Qvyslhist.setValue(QStringLiteral("priezvisko"), QStringLiteral("X"));
    // Starts from position 0 this time, so priezvisko is within the range; X would become NOVÁK if
    // the last row were still used as a source.
    TDM::CopyColumns(d.Qstartlist, d.Qvyslhist, 0, -1);
    QCOMPARE(d.Qvyslhist.asString(QStringLiteral("priezvisko")), QStringLiteral("X"));
}

// Runs the tests with a core application and no GUI. The moc file has to be included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStartListRules)
#include "tst_startlistrules.moc"
