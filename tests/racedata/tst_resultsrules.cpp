/*
 * Pins down how TDM turns readings from the finish into rows of the results list: net times,
 * places, DNF, several laps, refused and failed writes, deletion and the copy to history. A
 * typical test adds runners with competitor(), passes readings to FinishEntry or posts rows
 * through Qvysllist, then checks the returned TStartVyslInfo and the stored table. The environment
 * in m_env is shared by the helpers and replaced by init() before each test. The last test runs
 * each operation twice through outcomeOf(), with and without a filter on the results, and expects
 * the same outcome.
 */
#include "foundation/DateTime.h"
#include "tests/support/TestSupport.h"

#include <QtTest>
#include <sqlite3.h>

namespace {
// Gives a reading or a duration in the form FinishEntry takes. 0 means "no reading" there, so t(0,
// 0, 0) cannot stand for a real one.
double t(int h, int m, int s, int ms = 0) {
    return DateTime::fromTime(h, m, s, ms);
}
} // namespace

class TestResultsRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void parseFinishTime_data();
    void parseFinishTime();
    void finishGivesNetTimeAndPlaces();
    void unknownOrEmptyStartList();
    void zeroReadingIsDnf();
    void multiLapKeepsBestTime();
    void normalModeSecondFinish();
    void provisionalPlacings();
    void resultsGridRules();
    void otherWriteErrorIsReported();
    void finishThatCannotBeCommittedIsRolledBack();
    void startTimeEntry();
    void deleteFinishAndDeleteAll();
    void copyToHistoryAndPruning();
    void lookUpClearsStartListFilter();
    void wholeResultsWhateverTheFilter_data();
    void wholeResultsWhateverTheFilter();

private:
    QString outcomeOf(const QString& scenario, bool filtered);
    void competitor(int stc, const QString& surname, const QString& sex, const QString& category,
                    double start = 0, const QString& race = QStringLiteral("10KM"));
    int count(const QString& sql) { return m_env->dm->DB.scalar(sql).toInt(); }
    // init() replaces the environment, so references taken through dm() before it, including those
    // to datasets, must not be used after it.
    std::unique_ptr<TestEnv> m_env;
    TDM& dm() { return *m_env->dm; }
};

// QtTest calls this before each test function and each data row; outcomeOf() calls it too, to
// start over. Both races exist before a runner is entered for one.
void TestResultsRules::init() {
    m_env = std::make_unique<TestEnv>();
    addRace(dm(), QStringLiteral("10KM"), QStringLiteral("Desiatka"), 1);
    addRace(dm(), QStringLiteral("5KM"), QStringLiteral("Päťka"), 1);
}

// A start of 0 is stored as null: no start reading exists, and the net time then equals the finish
// reading. rok is fixed at 2024, the year that copyToHistoryAndPruning expects in the history.
void TestResultsRules::competitor(int stc, const QString& surname, const QString& sex,
                                  const QString& category, double start, const QString& race) {
    // Goes past Qstartlist straight into the table, so the row is committed and the dataset closed
    // below; its next open then reads the new runner.
    insertRow(dm().DB, QStringLiteral("startlist"),
              {{QStringLiteral("rok"), SqlValue::integer(2024)},
               {QStringLiteral("kolmary"), SqlValue::text(race)},
               {QStringLiteral("kategoria"), SqlValue::text(category)},
               {QStringLiteral("start_cislo"), SqlValue::integer(stc)},
               {QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Meno"))},
               {QStringLiteral("pohlavie"), SqlValue::text(sex)},
               {QStringLiteral("klub"), SqlValue::text(QStringLiteral("Klub"))},
               {QStringLiteral("cas_start"), start == 0 ? SqlValue::null() : SqlValue::dateTime(start)}});
    dm().CommitWork();
    dm().Qstartlist.close();
}

// Text without separators is filled up with zeros on the left to six characters and split into
// hours, minutes and seconds: "12345" becomes 012345, then 01:23:45, which is 5025 s. Text with
// separators is left as typed.
void TestResultsRules::parseFinishTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<int>("ms"); // -1: not a time
    QTest::newRow("5") << "5"
                       << "00:00:05" << 5000;
    QTest::newRow("12345") << "12345"
                           << "01:23:45" << 5025000;
    QTest::newRow("six digits") << "004510"
                                << "00:45:10" << 2710000;
    QTest::newRow("with separator") << "0:45:10,5"
                                    << "0:45:10,5" << 2710500;
    QTest::newRow("seven digits not padded") << "1234567"
                                             << "1234567" << -1;
    // Refused texts are rewritten as well: 9900 becomes 00:99:00, whose minutes are out of range,
    // and letters are padded the same way.
    QTest::newRow("minutes 99") << "9900"
                                << "00:99:00" << -1;
    QTest::newRow("letters") << "ab"
                             << "00:00:ab" << -1;
}

void TestResultsRules::parseFinishTime() {
    QFETCH(QString, text);
    QFETCH(QString, normalised);
    QFETCH(int, ms);
    double reading = -1;
    const bool ok = dm().ParseFinishTime(text, reading);
    QCOMPARE(text, normalised);
    QCOMPARE(ok, ms >= 0);
    if (ok)
        QCOMPARE(DateTime::toMs(reading), ms);
}

void TestResultsRules::finishGivesNetTimeAndPlaces() {
    competitor(5, QStringLiteral("NOVÁK"), QStringLiteral("M"), QStringLiteral("M20"), t(0, 0, 30));
    TStartVyslInfo info;
    // Net time is the finish reading less the start reading: 45:10.5 - 0:30 = 44:40.5.
    QVERIFY(dm().FinishEntry(5, false, t(0, 45, 10, 500), info));
    QCOMPARE(info.NameText, QStringLiteral("NOVÁK Meno"));
    QCOMPARE(info.RaceCode, QStringLiteral("10KM"));
    QCOMPARE(info.Category, QStringLiteral("M20"));
    QCOMPARE(DateTime::toMs(info.StartTime), 30000);
    QCOMPARE(DateTime::toMs(info.Time), DateTime::toMs(t(0, 44, 40, 500)));
    QCOMPARE(info.PlaceOverall, 1);
    QCOMPARE(info.PlaceCategory, 1);
    QCOMPARE(info.PreviousTime, 0.0);
    // Committed with the identity of the start list.
    QVERIFY(!dm().DB.inTransaction());
    // In SQL, || gives null as soon as one part is null, so a single comparison shows that club,
    // time and status are all filled.
    QCOMPARE(
        dm().DB.scalar(QStringLiteral("SELECT klub||' '||strftime('%H:%M:%f', cas)||' '||stav FROM vysllist"))
            .toString(),
        QStringLiteral("Klub 00:44:40.500 0"));
    QVERIFY(dm().OnCourseChanged);
}

void TestResultsRules::unknownOrEmptyStartList() {
    TStartVyslInfo info;
    // An empty start list: the look-up succeeds and the results row is refused.
    QVERIFY(dm().LookUpCompetitor(5, info));
    QVERIFY(!dm().FinishEntry(5, false, t(0, 40, 0), info));
    QCOMPARE(info.NameText, QStringLiteral("Štartovné číslo 5 neexistuje v štartovnej listine!"));
    QCOMPARE(dm().Qvysllist.recordCount(), 0);
    // With one runner entered the list is no longer empty, and an unknown number already fails in
    // the look-up, which then sets RaceCode to "?".
    competitor(1, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    QVERIFY(!dm().LookUpCompetitor(5, info));
    QCOMPARE(info.RaceCode, QStringLiteral("?"));
    QVERIFY(!dm().FinishEntry(5, false, t(0, 40, 0), info));
    QCOMPARE(info.NameText, QStringLiteral("Štartovné číslo 5 neexistuje v štartovnej listine!"));
    QVERIFY(!dm().FinishEntry(0, false, t(0, 40, 0), info));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM vysllist")), 0);
}

void TestResultsRules::zeroReadingIsDnf() {
    competitor(5, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    TStartVyslInfo info;
    // Reading 0 is accepted, not refused: it stores status 2 with no time and no places.
    QVERIFY(dm().FinishEntry(5, false, 0, info));
    QCOMPARE(count(QStringLiteral(
                 "SELECT count(*) FROM vysllist WHERE stav=2 AND cas IS NULL AND poradie_cel IS NULL "
                 "AND poradie_kat IS NULL")),
             1);
}

void TestResultsRules::multiLapKeepsBestTime() {
    competitor(5, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    TStartVyslInfo info;
    // The flag true lets a runner finish repeatedly in one row. The calls give 40:00, then 38:00
    // with PreviousTime 40:00, then a lap of 41:00 with PreviousTime 38:00.
    QVERIFY(dm().FinishEntry(5, true, t(0, 40, 0), info));
    QCOMPARE(DateTime::toMs(info.Time), DateTime::toMs(t(0, 40, 0)));
    QVERIFY(dm().FinishEntry(5, true, t(0, 38, 0), info));
    QCOMPARE(DateTime::toMs(info.PreviousTime), DateTime::toMs(t(0, 40, 0)));
    QCOMPARE(DateTime::toMs(info.Time), DateTime::toMs(t(0, 38, 0)));
    QVERIFY(dm().FinishEntry(5, true, t(0, 41, 0), info));
    QCOMPARE(DateTime::toMs(info.PreviousTime), DateTime::toMs(t(0, 38, 0)));
    // Time 0 tells that the lap did not beat the stored best, though the call succeeded; the row
    // keeps 38:00.
    QCOMPARE(info.Time, 0.0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM vysllist")), 1);
    QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT strftime('%M:%S', cas) FROM vysllist")).toString(),
             QStringLiteral("38:00"));
}

void TestResultsRules::normalModeSecondFinish() {
    competitor(5, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    TStartVyslInfo info;
    QVERIFY(dm().FinishEntry(5, false, t(0, 40, 0, 100), info));
    // The same reading again: found and left as it is.
    QVERIFY(dm().FinishEntry(5, false, t(0, 40, 0, 100), info));
    QCOMPARE(info.Time, 0.0);
    // Without the flag a differing reading is refused even if it is faster; only multi-lap mode
    // may improve a time.
    QVERIFY(!dm().FinishEntry(5, false, t(0, 39, 0), info));
    QCOMPARE(info.NameText, QStringLiteral("Pretekár so štartovným číslom 5 už je vo výsledkovej listine!"));
    // A refused change left pending could be carried into the next write; the entry of number 6
    // below depends on there being none.
    QVERIFY(!dm().Qvysllist.hasPendingUpdates());
    QCOMPARE(dm().Qvysllist.recordCount(), 1);
    QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT strftime('%M:%f', cas) FROM vysllist")).toString(),
             QStringLiteral("40:00.100"));
    // The next finish goes through normally.
    competitor(6, QStringLiteral("B"), QStringLiteral("M"), QStringLiteral("M20"));
    QVERIFY(dm().FinishEntry(6, false, t(0, 41, 0), info));
    QCOMPARE(info.PlaceOverall, 2);
}

void TestResultsRules::provisionalPlacings() {
    competitor(1, QStringLiteral("A"), QStringLiteral("F"), QStringLiteral("Z20"));
    competitor(2, QStringLiteral("B"), QStringLiteral("F"), QStringLiteral("Z40"), t(0, 0, 30));
    competitor(3, QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("Z20"));
    competitor(4, QStringLiteral("D"), QStringLiteral("M"), QStringLiteral("M20"));
    competitor(5, QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("Z20"), 0, QStringLiteral("5KM"));
    TStartVyslInfo info;
    QVERIFY(dm().FinishEntry(3, false, 0, info));           // DNF counts for nobody
    QVERIFY(dm().FinishEntry(4, false, t(0, 30, 0), info)); // a man is faster
    QVERIFY(dm().FinishEntry(5, false, t(0, 20, 0), info)); // another race
    // A place counts only the same race and sex: the man with 30:00, the 5KM runner with 20:00 and
    // the DNF all leave her first.
    QVERIFY(dm().FinishEntry(1, false, t(0, 40, 0), info));
    QCOMPARE(info.PlaceOverall, 1);
    QCOMPARE(info.PlaceCategory, 1);
    // Equal net time from another start: same overall place, own category.
    QVERIFY(dm().FinishEntry(2, false, t(0, 40, 30), info));
    // 40:30 less a start at 0:30 is 40:00, the time runner 1 has. A place is one more than the
    // number of strictly faster runners, so both are first overall.
    QCOMPARE(DateTime::toMs(info.Time), DateTime::toMs(t(0, 40, 0)));
    QCOMPARE(info.PlaceOverall, 1);
    QCOMPARE(info.PlaceCategory, 1);
    competitor(6, QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("Z20"));
    // The two women at 40:00 are ahead overall, giving 3 and not 2. In Z20 only runner 1 is ahead,
    // giving 2; runner 3 has no time.
    QVERIFY(dm().FinishEntry(6, false, t(0, 45, 0), info));
    QCOMPARE(info.PlaceOverall, 3);
    QCOMPARE(info.PlaceCategory, 2);
}

void TestResultsRules::resultsGridRules() {
    competitor(5, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"), t(0, 1, 0));
    Dataset& v = dm().Qvysllist;
    v.open();
    // A number that is not in the start list: refused and the row cancelled.
    v.append();
    v.setText(QStringLiteral("start_cislo"), QStringLiteral("99"));
    try {
        v.post();
        QFAIL("posted");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), QStringLiteral("Štartovné číslo 99 neexistuje v štartovnej listine!"));
    }
    QCOMPARE(v.state(), Dataset::State::Browse);
    QCOMPARE(v.recordCount(), 0);
    // A new row takes the start reading; without a finish reading the time would be negative.
    v.append();
    v.setText(QStringLiteral("start_cislo"), QStringLiteral("5"));
    try {
        // Runner 5 started at 1:00. The missing finish counts as 0, and 0 - 1:00 is below zero, so
        // the row is refused.
        v.post();
        QFAIL("posted");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), QStringLiteral("5: Štartovný čas > cieľový čas!"));
    }
    // This refusal, unlike that of an unknown number, keeps the row in editing with the runner's
    // data filled in. The finish can be added and the same row posted again: 31:00 - 1:00 = 30:00.
    QCOMPARE(v.asString(QStringLiteral("priezvisko")), QStringLiteral("A"));
    v.setText(QStringLiteral("cas_ciel"), QStringLiteral("0:31:00"));
    v.post();
    QCOMPARE(v.displayText(QStringLiteral("cas")), QStringLiteral("0:30:00"));
    // A change that leaves the time as it is keeps the places; DSQ clears time and places.
    v.edit();
    // 7 is a place no calculation would give for a single row, so finding it afterwards proves
    // that places were not worked out anew.
    v.setValue(QStringLiteral("poradie_cel"), 7);
    v.setText(QStringLiteral("klub"), QStringLiteral("Iný"));
    v.post();
    QCOMPARE(count(QStringLiteral("SELECT poradie_cel FROM vysllist")), 7);
    v.edit();
    v.setValue(QStringLiteral("stav"), 1);
    v.post();
    QCOMPARE(
        count(QStringLiteral("SELECT count(*) FROM vysllist WHERE cas IS NULL AND poradie_cel IS NULL AND "
                             "poradie_kat IS NULL")),
        1);
    // A status-0 row with neither reading keeps an empty time.
    competitor(6, QStringLiteral("B"), QStringLiteral("M"), QStringLiteral("M20"));
    // Runner 6 has no start reading either, so there is nothing to subtract: the time must stay
    // null and not become 0:00:00.
    v.append();
    v.setText(QStringLiteral("start_cislo"), QStringLiteral("6"));
    v.post();
    QVERIFY(v.isNull(QStringLiteral("cas")));
}

void TestResultsRules::otherWriteErrorIsReported() {
    competitor(9, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    // The trigger stands in for a failing write: RAISE(ABORT) undoes the insert and comes back as
    // a constraint error, hence the wording about a broken database rule, with the trigger's own
    // text as details.
    dm().DB.exec(
        QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON vysllist BEGIN SELECT RAISE(ABORT, 'disk je "
                       "plný'); END"));
    // SQLite keeps schema changes in the transaction too; left uncommitted, the trigger could
    // vanish with a rollback after the failed finish.
    dm().CommitWork();
    TStartVyslInfo info;
    QVERIFY(!dm().FinishEntry(9, false, t(0, 30, 0), info));
    QCOMPARE(info.NameText,
             QStringLiteral("Chyba pri zápise do výsledkovej listiny:\rZápis porušuje pravidlo "
                            "databázy.\nPodrobnosti: disk je plný"));
    QVERIFY(!dm().Qvysllist.hasPendingUpdates());
}

// Another PC reading at the moment of the commit: the finish is reported as not stored, nothing of it
// stays in memory or in an open transaction, and typing it again stores it once.
void TestResultsRules::finishThatCannotBeCommittedIsRolledBack() {
    competitor(9, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(qPrintable(m_env->path(QStringLiteral("Kolmary.sqlite"))), &other), SQLITE_OK);
    // BEGIN alone takes no lock; the SELECT gets the read lock and the open transaction holds it.
    // A commit elsewhere needs the file for itself and has to fail until the COMMIT below.
    QCOMPARE(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM vysllist;", nullptr, nullptr, nullptr),
             SQLITE_OK);
    TStartVyslInfo info;
    QVERIFY(!dm().FinishEntry(9, false, t(0, 30, 0), info));
    QCOMPARE(m_env->prompts.texts(QStringLiteral("error")).size(), 3); // "Databáza je zamknutá!" three times
    QVERIFY(!dm().DB.inTransaction());
    QCOMPARE(dm().Qvysllist.recordCount(), 0);
    QVERIFY(!dm().Qvysllist.hasPendingUpdates());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(dm().FinishEntry(9, false, t(0, 30, 0), info));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM vysllist")), 1);
    QCOMPARE(dm().Qvysllist.recordCount(), 1);
}

void TestResultsRules::startTimeEntry() {
    competitor(5, QStringLiteral("NOVÁK"), QStringLiteral("M"), QStringLiteral("M20"));
    TStartVyslInfo info;
    QVERIFY(dm().FinishEntry(5, false, t(0, 40, 0), info));
    info = TStartVyslInfo();
    info.PlaceOverall = 9;
    dm().StartTimeEntry(5, t(0, 2, 0), info);
    QCOMPARE(info.NameText, QStringLiteral("NOVÁK Meno"));
    QCOMPARE(info.Category, QStringLiteral("M20"));
    QCOMPARE(info.PlaceOverall, 9); // other fields untouched
    QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT strftime('%M:%S', cas_start) FROM startlist")).toString(),
             QStringLiteral("02:00"));
    // The start list now says 2:00, yet the stored result stays at 40:00 and does not become
    // 38:00: a late start reading does not recompute a finish.
    QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT strftime('%M:%S', cas) FROM vysllist")).toString(),
             QStringLiteral("40:00"));
    try {
        // Unlike FinishEntry, which returns false with the text in info, an unknown number raises
        // an error here, so callers need a handler.
        dm().StartTimeEntry(6, t(0, 2, 0), info);
        QFAIL("unknown number accepted");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), QStringLiteral("Štartovné číslo 6 neexistuje v štartovnej listine!"));
    }
}

void TestResultsRules::deleteFinishAndDeleteAll() {
    competitor(1, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    competitor(2, QStringLiteral("B"), QStringLiteral("M"), QStringLiteral("M20"), 0, QStringLiteral("5KM"));
    competitor(3, QStringLiteral("C"), QStringLiteral("M"), QStringLiteral("M20"));
    TStartVyslInfo info;
    QVERIFY(dm().FinishEntry(1, false, t(0, 30, 0, 300), info));
    QVERIFY(dm().FinishEntry(2, false, t(0, 31, 0), info));
    QVERIFY(dm().FinishEntry(3, false, 0, info));
    // The reading must match with its fraction: 30:00 does not find the row stored with 30:00.300,
    // and nothing is deleted.
    dm().DeleteFinish(1, t(0, 30, 0));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM vysllist")), 3);
    dm().DeleteFinish(1, t(0, 30, 0, 300));
    dm().DeleteFinish(3, 0); // 0 matches the row without a finish reading
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM vysllist")), 1);
    QVERIFY(dm().FinishEntry(1, false, t(0, 30, 0), info));
    Dataset& v = dm().Qvysllist;
    v.close();
    // DeleteAllResults removes what the view shows, not the whole table: filtered to 10KM, it
    // leaves runner 2 of the 5KM race.
    v.setSqlLine(2, QStringLiteral("WHERE kolmary=:k"));
    v.setParam(QStringLiteral("k"), QStringLiteral("10KM"));
    v.open();
    dm().DeleteAllResults();
    QVERIFY(!v.controlsDisabled());
    QCOMPARE(dm().DB.scalar(QStringLiteral("SELECT group_concat(start_cislo) FROM vysllist")).toString(),
             QStringLiteral("2"));
}

void TestResultsRules::copyToHistoryAndPruning() {
    TDM& d = dm();
    // 2007 and 2008 lie beyond the limit 2024 - 15 = 2009, which itself is still kept.
    for (int rok : {2007, 2008, 2009})
        d.DB.exec(QStringLiteral("INSERT INTO vyslhist (rok, priezvisko) VALUES (:r, 'STARÝ')"),
                  {{QStringLiteral("r"), SqlValue::integer(rok)}});
    d.CommitWork();
    competitor(1, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    competitor(2, QStringLiteral("B"), QStringLiteral("M"), QStringLiteral("M20"));
    competitor(3, QStringLiteral("C"), QStringLiteral("M"), QStringLiteral("M20"));
    TStartVyslInfo info;
    QVERIFY(d.FinishEntry(1, false, t(0, 30, 0), info));
    QVERIFY(d.FinishEntry(2, false, 0, info)); // DNF: no time
    QVERIFY(d.FinishEntry(3, false, t(0, 31, 0), info));
    d.Qvysllist.locate(QStringLiteral("start_cislo"), 3);
    d.Qvysllist.edit();
    d.Qvysllist.setValue(QStringLiteral("stav"), 1); // DSQ: no time
    d.Qvysllist.post();
    // Open before the copy, so the record count at the end also shows that the view was refreshed:
    // 2009 and the new row for 2024.
    d.Qvyslhist.open();
    d.CopyResultsToHistory();
    QCOMPARE(count(QStringLiteral(
                 "SELECT count(*) FROM vyslhist WHERE rok=2024 AND priezvisko='A' AND poradie_cel=1 "
                 "AND strftime('%M', cas)='30'")),
             1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM vyslhist WHERE priezvisko IN ('B','C')")), 0);
    // Seasons older than 2024 - 15 are gone, from the table and from the view.
    QCOMPARE(
        d.DB.scalar(QStringLiteral("SELECT group_concat(rok) FROM (SELECT rok FROM vyslhist ORDER BY rok)"))
            .toString(),
        QStringLiteral("2009,2024"));
    QCOMPARE(d.Qvyslhist.recordCount(), 2);
    QVERIFY(!d.DB.inTransaction());
}

void TestResultsRules::lookUpClearsStartListFilter() {
    competitor(1, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    competitor(2, QStringLiteral("B"), QStringLiteral("M"), QStringLiteral("M20"));
    Dataset& s = dm().Qstartlist;
    // Hides runner 2 from the open dataset. The look-up must drop this filter, or it would miss a
    // number that is in the list.
    s.setSqlLine(2, QStringLiteral("WHERE priezvisko LIKE :f"));
    s.setParam(QStringLiteral("f"), QStringLiteral("A%"));
    s.open();
    QCOMPARE(s.recordCount(), 1);
    TStartVyslInfo info;
    QVERIFY(dm().LookUpCompetitor(2, info));
    QCOMPARE(s.sqlLine(2), QString());
    QCOMPARE(s.recordCount(), 2);
    QCOMPARE(info.NameText, QStringLiteral("B Meno"));
}

// Runs one operation on competitor 1 of race 10KM while the results view is (or is not) filtered to
// race 5KM, and tells what it returned, what it showed and what the results table holds afterwards.
QString TestResultsRules::outcomeOf(const QString& scenario, bool filtered) {
    // Starts over with a new database, so both runs of a scenario begin alike and no row from the
    // run before remains.
    init();
    competitor(1, QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("M20"));
    competitor(2, QStringLiteral("B"), QStringLiteral("M"), QStringLiteral("M20"), 0, QStringLiteral("5KM"));
    competitor(3, QStringLiteral("C"), QStringLiteral("M"), QStringLiteral("M20"));
    TStartVyslInfo info;
    if (!dm().FinishEntry(1, false, t(0, 40, 0), info) || !dm().FinishEntry(2, false, t(0, 35, 0), info))
        return QStringLiteral("setup failed");
    Dataset& v = dm().Qvysllist;
    // Runner 1 is now hidden in the view though stored in the table, the case where a search in
    // the view alone would miss the row.
    if (filtered) {
        v.close();
        v.setSqlLine(2, QStringLiteral("WHERE kolmary=:k"));
        v.setParam(QStringLiteral("k"), QStringLiteral("5KM"));
        v.open();
    }
    bool ok = true;
    info = TStartVyslInfo();
    if (scenario == QLatin1String("multi-lap better"))
        ok = dm().FinishEntry(1, true, t(0, 38, 0), info);
    else if (scenario == QLatin1String("multi-lap slower"))
        ok = dm().FinishEntry(1, true, t(0, 41, 0), info);
    else if (scenario == QLatin1String("same reading again"))
        ok = dm().FinishEntry(1, false, t(0, 40, 0), info);
    else if (scenario == QLatin1String("another reading"))
        ok = dm().FinishEntry(1, false, t(0, 39, 0), info);
    else if (scenario == QLatin1String("new finisher"))
        ok = dm().FinishEntry(3, false, t(0, 45, 0), info);
    else if (scenario == QLatin1String("delete finish"))
        dm().DeleteFinish(1, t(0, 40, 0));
    else if (scenario == QLatin1String("start-list correction")) {
        // The correction is posted through the start list dataset, not by SQL, and the surname is
        // expected to reach the results row from there.
        Dataset& s = dm().Qstartlist;
        s.open();
        s.locate(QStringLiteral("start_cislo"), 1);
        s.edit();
        s.setValue(QStringLiteral("priezvisko"), QStringLiteral("AA"));
        s.post();
    }
    QStringList out{QStringLiteral("ok=%1 name=%2 prev=%3 time=%4 places=%5/%6")
                        .arg(ok)
                        .arg(info.NameText)
                        .arg(DateTime::toMs(info.PreviousTime))
                        .arg(DateTime::toMs(info.Time))
                        .arg(info.PlaceOverall)
                        .arg(info.PlaceCategory)};
    out += m_env->prompts.texts(QStringLiteral("error"));
    // coalesce turns nulls into empty text; without it one null place would make the whole joined
    // line null.
    Statement rows(dm().DB, QStringLiteral("SELECT start_cislo || '|' || priezvisko || '|' || "
                                           "coalesce(strftime('%H:%M:%f', cas_ciel), '') || '|' || "
                                           "coalesce(strftime('%H:%M:%f', cas), '') || '|' || stav || '|' || "
                                           "coalesce(poradie_cel, '') || '/' || coalesce(poradie_kat, '') "
                                           "FROM vysllist ORDER BY start_cislo"));
    while (rows.step())
        out.append(rows.columnText(0));
    out.append(
        QStringLiteral("pending=%1 transaction=%2").arg(v.hasPendingUpdates()).arg(dm().DB.inTransaction()));
    return out.join(QLatin1Char('\n'));
}

// Times are in milliseconds: 2400000 is 40:00 and 2280000 is 38:00. Some parts reach across a line
// break. There a row of the table directly follows "places=0/0", so no error prompt came between;
// for the deletion it is row 2, so row 1 is gone.
void TestResultsRules::wholeResultsWhateverTheFilter_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expected"); // a part of the outcome without a filter
    QTest::newRow("multi-lap better time")
        << QStringLiteral("multi-lap better") << QStringLiteral("ok=1 name=A Meno prev=2400000 time=2280000");
    QTest::newRow("multi-lap slower time")
        << QStringLiteral("multi-lap slower")
        << QStringLiteral("prev=2400000 time=0 places=0/0\n1|A|00:40:00.000|00:40:00.000");
    QTest::newRow("the same reading again")
        << QStringLiteral("same reading again") << QStringLiteral("ok=1 name=A Meno prev=2400000 time=0");
    QTest::newRow("another reading refused")
        << QStringLiteral("another reading")
        << QStringLiteral("ok=0 name=Pretekár so štartovným číslom 1 už je vo výsledkovej listine!");
    QTest::newRow("a new finisher") << QStringLiteral("new finisher") << QStringLiteral("3|C|00:45:00.000");
    QTest::newRow("deleted finish") << QStringLiteral("delete finish") << QStringLiteral("places=0/0\n2|B|");
    QTest::newRow("start-list correction reaches the results")
        << QStringLiteral("start-list correction") << QStringLiteral("1|AA|00:40:00.000");
}

// The results tab filtered to another race changes nothing of what a finish, a deletion or a
// start-list correction stores or says: they work on the whole results list. The tab keeps its filter.
void TestResultsRules::wholeResultsWhateverTheFilter() {
    QFETCH(QString, scenario);
    QFETCH(QString, expected);
    // The unfiltered run goes first, so that m_env afterwards holds the filtered one, on which the
    // last checks depend.
    const QString unfiltered = outcomeOf(scenario, false);
    // Ties the outcome to a known result; comparing the runs with each other alone would also pass
    // if both were wrong alike.
    QVERIFY2(unfiltered.contains(expected), qPrintable(unfiltered));
    const QString filtered = outcomeOf(scenario, true);
    QCOMPARE(filtered, unfiltered);
    Dataset& v = dm().Qvysllist;
    QCOMPARE(v.sqlLine(2), QStringLiteral("WHERE kolmary=:k"));
    QVERIFY(v.active());
    // findInteger gives a row index, or -1 if the value is not in view: runner 2 of 5KM is listed,
    // runner 1 of 10KM is not.
    QVERIFY(v.findInteger(v.fieldIndex(QStringLiteral("start_cislo")), 2) >= 0);
    QCOMPARE(v.findInteger(v.fieldIndex(QStringLiteral("start_cislo")), 1), -1);
}

QTEST_GUILESS_MAIN(TestResultsRules)
#include "tst_resultsrules.moc"
