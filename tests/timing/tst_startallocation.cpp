// Start numbers in bulk, the gap, interval and handicap start times, on a real database file.

#include "tests/timing/StartFixture.h"
#include "timing/StartAllocation.h"

#include <QSet>
#include <QTest>

using StartAllocation::Ordering;

// Checks the start list operations against a database that each test run builds for itself through
// TestEnv. A run stores races and registrations, calls one or more StartAllocation functions, and
// compares the returned row count or the exception text, and then the stored rows, with what is
// expected. Qt Test calls the slot ending in _data first and repeats the test of the same name for
// each row, with QFETCH reading columns by name. The two request structs travel in such columns,
// so they have to be declared as metatypes. Tests of refusals also check that rows written earlier
// are kept or that nothing was written.
Q_DECLARE_METATYPE(StartAllocation::NumbersRequest)
Q_DECLARE_METATYPE(StartAllocation::IntervalRequest)

class TestStartAllocation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void allocation_data();
    void allocation();
    void categoryOrderIsRandomInsideGroups();
    void rankingOrders_data();
    void rankingOrders();
    void refusedNumberStopsAndKeepsEarlierRows();
    void prefixesAreBoundValues_data();
    void prefixesAreBoundValues();
    void gap_data();
    void gap();
    void interval_data();
    void interval();
    void refusedStartTimeStopsAndKeepsEarlierRows();
    void conversionErrorsWriteNothing_data();
    void conversionErrorsWriteNothing();
    void shiftFromCurrentRow();
    void handicap();
    void handicapStopsAtUnknownNumber();
    void resetStartTimesInResults();
};

namespace {

const QString TenK = QStringLiteral("10KM");
const QString FiveK = QStringLiteral("5KM");

// Five paid registrations of 10KM without a number, and others that must not get one.
void fillCandidates(TDM& dm) {
    addRaces(dm);
    // The fee of 20.0 makes these five count as paid, and the empty field before it leaves them
    // without a number. They are stored in the order in which the expected lists number them.
    for (const char* name : {"ADAM", "BELA", "CYRIL", "DANO", "EMIL"})
        addEntry(dm, {TenK, QStringLiteral("M20"), QLatin1String(name), QStringLiteral("M"), 1990, {}, 20.0});
    // No fee is given, so this registration is passed over unless a request sets paidOnly to
    // false.
    addEntry(dm, {TenK, QStringLiteral("M20"), QStringLiteral("NEPLATIL"), QStringLiteral("M"), 1990});
    // Paid and without a number, but the note starting with DNS keeps this registration out, even
    // when unpaid ones are let in.
    addEntry(dm, {TenK,
                  QStringLiteral("M20"),
                  QStringLiteral("NEŠTARTUJE"),
                  QStringLiteral("M"),
                  1990,
                  {},
                  20.0,
                  QStringLiteral("DNS zranený")});
    // Already holds number 50, so it is no candidate. The limit of 50 in numbered() also keeps it
    // out of the compared lists.
    addEntry(dm,
             {TenK, QStringLiteral("M20"), QStringLiteral("MÁČÍSLO"), QStringLiteral("M"), 1990, 50, 20.0});
    // Paid and without a number, but in the other race: it gets a number only when the race prefix
    // is empty.
    addEntry(dm,
             {FiveK, QStringLiteral("M20"), QStringLiteral("PÄŤKA"), QStringLiteral("M"), 1990, {}, 15.0});
}

// Leaves the other fields at their defaults, which the rows below rely on: paid registrations
// only, and no missing numbers. An empty upper limit lets the numbering run until the candidates
// are used up.
StartAllocation::NumbersRequest numbersFrom(const QString& from, const QString& to = {}) {
    StartAllocation::NumbersRequest r;
    r.racePrefix = TenK;
    r.from = from;
    r.to = to;
    return r;
}

// The registrations ordered by their new numbers: "SURNAME=number".
QStringList numbered(const TestEnv& env) {
    // The comparison start_cislo>0 also drops rows whose number is NULL, so a registration that
    // got nothing is simply absent from the list. No race is filtered: a number held in 5KM shows
    // up here too.
    return committed(env, QStringLiteral("SELECT priezvisko, start_cislo FROM startlist WHERE start_cislo>0 "
                                         "AND start_cislo<50 ORDER BY start_cislo"));
}

} // namespace

void TestStartAllocation::allocation_data() {
    QTest::addColumn<StartAllocation::NumbersRequest>("request");
    QTest::addColumn<int>("given");
    QTest::addColumn<QStringList>("expected"); // numbers below 50, in order of number

    // Paid, number-less, not DNS, of the race: numbered in stored order. The missing numbers are
    // skipped after the first, which is given as typed.
    auto missing = numbersFrom(QStringLiteral("1"));
    // ADAM gets 1 although 1 is listed as missing, because the first number is taken as typed.
    // BELA gets 2, then 3 and 4 are skipped and CYRIL gets 5. The blank in " 3" does no harm, and
    // "x" is ignored.
    missing.missing = {QStringLiteral("1"), QStringLiteral(" 3"), QStringLiteral("4"), QStringLiteral("x")};
    QTest::newRow("from 1, paid only, missing numbers after the first")
        << missing << 5 << SplitList("ADAM=1|BELA=2|CYRIL=5|DANO=6|EMIL=7");
    // Both limits are included: 10, 11 and 12 are given out, and DANO and EMIL stay without a
    // number.
    QTest::newRow("from 10 to 12 on five candidates numbers three")
        << numbersFrom(QStringLiteral("10"), QStringLiteral("12")) << 3
        << SplitList("ADAM=10|BELA=11|CYRIL=12");
    QTest::newRow("to 0 or text is no upper limit")
        << numbersFrom(QStringLiteral("10"), QStringLiteral("do")) << 5
        << SplitList("ADAM=10|BELA=11|CYRIL=12|DANO=13|EMIL=14");
    // The text ends in the letter O, not in a zero. It is answered with a count of 0 and no
    // exception, unlike the texts in conversionErrorsWriteNothing.
    QTest::newRow("from that is no number gives nothing")
        << numbersFrom(QStringLiteral("1O")) << 0 << QStringList{};
    // The range 20 to 25 has exactly six places for the five paid candidates and NEPLATIL, who was
    // stored after them and so comes last.
    auto all = numbersFrom(QStringLiteral("20"), QStringLiteral("25"));
    all.paidOnly = false;
    QTest::newRow("unpaid too when not paid only")
        << all << 6 << SplitList("ADAM=20|BELA=21|CYRIL=22|DANO=23|EMIL=24|NEPLATIL=25");
    auto everyRace = numbersFrom(QStringLiteral("1"));
    // NEPLATIL still gets nothing here, because paidOnly keeps its default; the sixth number goes
    // to PÄŤKA of 5KM.
    everyRace.racePrefix.clear();
    QTest::newRow("empty race prefix: every race")
        << everyRace << 6 << SplitList("ADAM=1|BELA=2|CYRIL=3|DANO=4|EMIL=5|PÄŤKA=6");
}

void TestStartAllocation::allocation() {
    QFETCH(StartAllocation::NumbersRequest, request);
    QFETCH(int, given);
    QFETCH(QStringList, expected);
    TestEnv env;
    fillCandidates(*env.dm);
    QCOMPARE(StartAllocation::AllocateStartNumbers(*env.dm, request), given);
    QCOMPARE(numbered(env), expected);
    // Nothing waits for a later commit, and the start list shows the operation's selection.
    QVERIFY(!env.dm->Qstartlist.hasPendingUpdates());
    // The operation has to end its own transaction. One left open would hold the new numbers back
    // until some later commit.
    QVERIFY(!env.dm->DB.inTransaction());
    QVERIFY(env.dm->Qstartlist.sqlLine(2).contains(QStringLiteral("coalesce(start_cislo,0)=0")));
    // Numbering asks the user nothing; a question would have been recorded in shown.
    QVERIFY(env.prompts.shown.isEmpty());
}

void TestStartAllocation::categoryOrderIsRandomInsideGroups() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm);
    // Stored mixed up: the groups are M40 (bound 40) after M20 and Z20 (bound 20, men first).
    const char* const people[][3] = {{"M40", "M", "A40"}, {"Z20", "F", "AZ"}, {"M20", "M", "AM"},
                                     {"M40", "M", "B40"}, {"Z20", "F", "BZ"}, {"M20", "M", "BM"},
                                     {"M40", "M", "C40"}, {"Z20", "F", "CZ"}, {"M20", "M", "CM"},
                                     {"M20", "M", "DM"},  {"M20", "M", "EM"}};
    for (const auto& p : people) {
        const QString category = QLatin1String(p[0]);
        addEntry(dm, {TenK,
                      category,
                      QLatin1String(p[2]),
                      QLatin1String(p[1]),
                      category.endsWith(QLatin1String("40")) ? 1975 : 1995,
                      {},
                      20.0});
    }
    // Holds the whole order of each run as one string, so a change inside any of the three groups
    // adds an entry.
    QSet<QString> orders;
    for (int run = 0; run < 12; ++run) {
        // Only registrations without a number are candidates. Without clearing the numbers, the
        // second run would find nobody and return 0 instead of 11.
        dm.DB.exec(QStringLiteral("UPDATE startlist SET start_cislo=NULL"));
        dm.CommitWork();
        auto request = numbersFrom(QStringLiteral("1"));
        request.ordering = Ordering::Categories;
        QCOMPARE(StartAllocation::AllocateStartNumbers(dm, request), 11);
        const QStringList categories =
            committed(env, QStringLiteral("SELECT kategoria FROM startlist ORDER BY start_cislo"));
        // Whatever the random order, the groups themselves must not mix: five of M20, three of
        // Z20, three of M40. Only the surnames may change places between runs.
        QCOMPARE(categories, SplitList("M20|M20|M20|M20|M20|Z20|Z20|Z20|M40|M40|M40"));
        orders.insert(committed(env, QStringLiteral("SELECT priezvisko FROM startlist ORDER BY start_cislo"))
                          .join(u','));
    }
    // Five men of M20 in one of 120 orders each time: twelve equal runs would be no random order.
    QVERIFY2(orders.size() > 1, qPrintable(orders.values().join(u' ')));
}

void TestStartAllocation::rankingOrders_data() {
    // Ordering is not declared as a metatype here, so it travels as an int and rankingOrders turns
    // it back into the enum.
    QTest::addColumn<int>("ordering");
    QTest::addColumn<QStringList>("expected");
    // Points of this season first (less is better), then the best place of three seasons; no value
    // counts as 99999. Without history nobody is numbered by a ranking alone.
    QTest::newRow("ranking A") << int(Ordering::RankingA)
                               << SplitList("BODY5=1|BODY10=2|MIESTO1=3|MIESTO3=4");
    // The exact reverse of ranking A: the weakest of those with a history gets the lowest number.
    // NOVÁČIK has no history and is left out in both directions.
    QTest::newRow("ranking Z") << int(Ordering::RankingZ)
                               << SplitList("MIESTO3=1|MIESTO1=2|BODY10=3|BODY5=4");
    // With categories, everybody is numbered. M20 comes first with 5 points, place 1, place 3 and
    // NOVÁČIK as 99999 on both counts; BODY10 follows as the only one of M40, although his points
    // would put him second overall.
    QTest::newRow("categories, ranking A")
        << int(Ordering::CategoriesRankingA) << SplitList("BODY5=1|MIESTO1=2|MIESTO3=3|NOVÁČIK=4|BODY10=5");
    // Only the order inside a category is turned round. M20 still comes before M40, so NOVÁČIK,
    // with the highest substitute values, gets number 1 and BODY10 keeps number 5.
    QTest::newRow("categories, ranking Z")
        << int(Ordering::CategoriesRankingZ) << SplitList("NOVÁČIK=1|MIESTO3=2|MIESTO1=3|BODY5=4|BODY10=5");
}

void TestStartAllocation::rankingOrders() {
    QFETCH(int, ordering);
    QFETCH(QStringList, expected);
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm);
    struct Person {
        const char* surname;
        int birthYear; // 1990: M20, 1975: M40
        QVariant points;
        QVariant place;
    };
    // The two with points also have places, 7 and 9, which are worse than 1 and 3. Ranking A
    // putting them first therefore shows that points outweigh places.
    const Person people[] = {{"BODY10", 1975, 10.0, 7},
                             {"MIESTO3", 1990, {}, 3},
                             {"NOVÁČIK", 1990, {}, {}},
                             {"BODY5", 1990, 5.0, 9},
                             {"MIESTO1", 1990, {}, 1}};
    // Incremented before use, so the personal numbers run from 101 to 105 and are different for
    // each person, as the match by personal number needs.
    int personal = 100;
    for (const Person& p : people) {
        const QString surname = QString::fromUtf8(p.surname);
        addEntry(dm, {TenK,
                      p.birthYear == 1975 ? QStringLiteral("M40") : QStringLiteral("M20"),
                      surname,
                      QStringLiteral("M"),
                      p.birthYear,
                      {},
                      20.0,
                      {},
                      {},
                      {},
                      ++personal});
        // NOVÁČIK gets no history row at all, which is what leaves him out of the plain rankings.
        if (p.place.isNull())
            continue;
        // Last season's place by name and birth date; this season's points by personal number.
        dm.DB.exec(
            QStringLiteral("INSERT INTO vyslhist (rok, kolmary, priezvisko, meno, d_narodenia, "
                           "osobne_cislo, poradie_cel, body) SELECT :rok, '10KM', priezvisko, meno, "
                           "d_narodenia, osobne_cislo, :miesto, :body FROM startlist WHERE priezvisko=:p"),
            {{QStringLiteral("rok"), SqlValue::integer(p.points.isNull() ? 2023 : 2024)},
             {QStringLiteral("miesto"), SqlValue::fromVariant(p.place)},
             {QStringLiteral("body"), SqlValue::fromVariant(p.points)},
             {QStringLiteral("p"), SqlValue::text(surname)}});
    }
    dm.CommitWork();
    auto request = numbersFrom(QStringLiteral("1"));
    request.ordering = Ordering(ordering);
    StartAllocation::AllocateStartNumbers(dm, request);
    QCOMPARE(numbered(env), expected);
}

// A rule refusing a row in the middle: the rows before it are stored and committed at once (never
// left for a later commit), the refused one keeps what it had, the message names its number.
void TestStartAllocation::refusedNumberStopsAndKeepsEarlierRows() {
    TestEnv env;
    TDM& dm = *env.dm;
    // The candidates are the same as in allocation(), so ADAM and BELA take 1 and 2 before CYRIL
    // runs into the taken number.
    fillCandidates(dm);
    // Number 3 belongs to somebody of the other race.
    addEntry(dm,
             {FiveK, QStringLiteral("M20"), QStringLiteral("TROJKA"), QStringLiteral("M"), 1990, 3, 15.0});
    try {
        StartAllocation::AllocateStartNumbers(dm, numbersFrom(QStringLiteral("1")));
        // QFAIL records the failure and returns from the test. It throws nothing, so the handler
        // below does not see it.
        QFAIL("the duplicate number was not refused");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Duplicitné štartovné číslo 3!\nZastavené pri štartovnom čísle 3; "
                                "predchádzajúce zmeny sú uložené."));
    }
    // TROJKA appears because numbered() reads all races. CYRIL, DANO and EMIL are absent: the
    // refused row got no number and the run did not go on to the rows behind it.
    QCOMPARE(numbered(env), SplitList("ADAM=1|BELA=2|TROJKA=3"));
    QVERIFY(!dm.Qstartlist.hasPendingUpdates());
    // The refused row must not stay in edit mode, or its rejected number could still be posted by
    // the next action on the start list.
    QVERIFY(!dm.Qstartlist.editing());
    QVERIFY(!dm.DB.inTransaction());
    // A later change of another row does not bring anything of the refused run with it.
    dm.Qstartlist.close();
    dm.Qstartlist.setSqlLine(2, QString());
    dm.Qstartlist.open();
    QVERIFY(dm.Qstartlist.locate(QStringLiteral("priezvisko"), QStringLiteral("CYRIL")));
    QVERIFY(dm.Qstartlist.isNull(QStringLiteral("start_cislo")));
}

void TestStartAllocation::prefixesAreBoundValues_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("given");
    // Pasted into the statement, the apostrophe would end the SQL text there. As a bound value it
    // is compared as a character and finds the race O'K.
    QTest::newRow("apostrophe is a letter") << QStringLiteral("O'") << 1;
    QTest::newRow("statement text stays text") << QStringLiteral("x'; DELETE FROM startlist; --") << 0;
    // The prefix is matched as typed: a percent sign or an underscore is that very character.
    QTest::newRow("a percent sign is a percent sign") << QStringLiteral("%K") << 0;
    // Read as a wildcard for one character, the underscore would match the apostrophe and number
    // the registration of O'K.
    QTest::newRow("an underscore is an underscore") << QStringLiteral("O_") << 0;
    QTest::newRow("letter case as LIKE") << QStringLiteral("o'k") << 1;
}

void TestStartAllocation::prefixesAreBoundValues() {
    QFETCH(QString, prefix);
    QFETCH(int, given);
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm);
    // A race whose name contains an apostrophe gives the first and the last prefix something to
    // find; its registration and the one of 10KM are the two rows counted at the end.
    addRace(dm, QStringLiteral("O'K"), QStringLiteral("Okruh"));
    addEntry(
        dm,
        {QStringLiteral("O'K"), QString(), QStringLiteral("APOŠTROF"), QStringLiteral("M"), 1990, {}, 5.0});
    addEntry(dm, {TenK, QStringLiteral("M20"), QStringLiteral("DESAŤ"), QStringLiteral("M"), 1990, {}, 5.0});
    auto request = numbersFrom(QStringLiteral("1"));
    request.racePrefix = prefix;
    QCOMPARE(StartAllocation::AllocateStartNumbers(dm, request), given);
    // Checked for each prefix: both registrations must still exist, also after the prefix that
    // contains a DELETE statement.
    QCOMPARE(committed(env, QStringLiteral("SELECT count(*) FROM startlist")),
             QStringList{QStringLiteral("2")});
}

void TestStartAllocation::gap_data() {
    QTest::addColumn<QString>("race");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QStringList>("expected");
    // Stored: A=5, B=6, C=7, D=10 of 10KM; E=2 of 5KM.
    QTest::newRow("5, 6, 7 taken, 8 free")
        << TenK << QStringLiteral("5") << 3 << SplitList("A=6|B=7|C=8|D=10|E=2");
    // An empty race takes in all races. The result is the same because E=2 lies below the run that
    // starts at 5.
    QTest::newRow("5 of every race") << QString() << QStringLiteral("5") << 3
                                     << SplitList("A=6|B=7|C=8|D=10|E=2");
    // Only C moves, from 7 to the free 8. The numbers below the requested one stay, and D=10 is
    // not reached.
    QTest::newRow("the run ends at the first hole")
        << TenK << QStringLiteral("7") << 1 << SplitList("A=5|B=6|C=8|D=10|E=2");
    QTest::newRow("a free number: nothing happens")
        << TenK << QStringLiteral("8") << 0 << SplitList("A=5|B=6|C=7|D=10|E=2");
    // Number 2 belongs to E of 5KM, which the race 10KM does not cover, so the count is 0 and E
    // keeps it.
    QTest::newRow("held in another race only: nothing happens")
        << TenK << QStringLiteral("2") << 0 << SplitList("A=5|B=6|C=7|D=10|E=2");
    // Text that is no number is answered with 0 and raises no error.
    QTest::newRow("no number: nothing happens")
        << TenK << QStringLiteral("päť") << 0 << SplitList("A=5|B=6|C=7|D=10|E=2");
}

void TestStartAllocation::gap() {
    QFETCH(QString, race);
    QFETCH(QString, number);
    QFETCH(int, moved);
    QFETCH(QStringList, expected);
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm);
    int n = 0;
    // The surnames are the letters A to D, counted up with n, so each expected entry can be traced
    // to its original number.
    for (const int stc : {5, 6, 7, 10})
        addEntry(dm, {TenK, QStringLiteral("M20"), QString(QLatin1Char(char('A' + n++))), QStringLiteral("M"),
                      1990, stc});
    addEntry(dm, {FiveK, QStringLiteral("M20"), QStringLiteral("E"), QStringLiteral("M"), 1990, 2});
    QCOMPARE(StartAllocation::OpenGap(dm, race, number), moved);
    // The list is not sorted by number: E=2 stands last, after D=10, as it was stored.
    QCOMPARE(numbers(env), expected);
    QVERIFY(!dm.DB.inTransaction());
}

void TestStartAllocation::interval_data() {
    QTest::addColumn<StartAllocation::IntervalRequest>("request");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("query"); // empty: every registration's start time in stored order
    QTest::addColumn<QStringList>("expected");
    // Stored: 1 ADAM M20 and 6 PÄŤKA (5KM) start at 0:01:00; 2 EVA Z20, 3 JOZEF M40, 4 BOHUŠ M20 and
    // 5 KAROL M40 have no start time.
    StartAllocation::IntervalRequest byCategory;
    // First start, interval and pause keep their defaults, which the row name below spells out:
    // 00:00, 30 seconds and 150 seconds.
    byCategory.from = QStringLiteral("1");
    byCategory.to = QStringLiteral("5");
    byCategory.byCategory = true;
    // Only categories beginning with M take part, so EVA of Z20 lies inside the number range and
    // still gets no start.
    byCategory.categoryPrefix = QStringLiteral("M");
    // Random order inside an age group: the starts by category.
    QTest::newRow("by category: 00:00, 30 s, pause 150, two age groups of two")
        << byCategory << 4
        << QStringLiteral(
               "SELECT kategoria, cas_start FROM startlist WHERE kolmary='10KM' ORDER BY cas_start "
               "IS NULL, cas_start")
        << SplitList("M20=0:00:00|M20=0:00:30|M40=0:03:00|M40=0:03:30|Z20=");
    StartAllocation::IntervalRequest byNumber = byCategory;
    byNumber.byCategory = false;
    byNumber.categoryPrefix.clear();
    // Read as hours and minutes, so this is ten minutes and not ten seconds.
    byNumber.first = QStringLiteral("0:10");
    // EVA follows ADAM after 30 seconds, since M20 and Z20 share the age 20. From JOZEF on, the
    // age changes with each starter, so 150 seconds are added each time: 0:13:00, 0:15:30,
    // 0:18:00. PÄŤKA with number 6 is outside the range.
    QTest::newRow("by number: a pause at each age change, none for the sex letter")
        << byNumber << 5 << QString()
        << SplitList("ADAM=0:10:00|EVA=0:10:30|JOZEF=0:13:00|BOHUŠ=0:15:30|KAROL=0:18:00|PÄŤKA=0:01:00");
    StartAllocation::IntervalRequest noPause = byNumber;
    noPause.pause = QStringLiteral("pauza");
    noPause.to = QStringLiteral("3");
    // JOZEF starts the usual 30 seconds after EVA in spite of the age change. An unreadable pause
    // is tolerated, whereas an unreadable interval raises an error.
    QTest::newRow("a pause that is no number is none")
        << noPause << 3 << QString()
        << SplitList("ADAM=0:10:00|EVA=0:10:30|JOZEF=0:11:00|BOHUŠ=|KAROL=|PÄŤKA=0:01:00");
    StartAllocation::IntervalRequest clear = byNumber;
    clear.first = QStringLiteral("00:00");
    clear.interval = QStringLiteral("0");
    clear.to = QStringLiteral("6");
    // The range now reaches number 6, so it is the race prefix that keeps PÄŤKA's start time from
    // being cleared.
    clear.racePrefix = TenK;
    // Only both values together clear: the start becomes empty, not 0:00:00. ADAM loses the start
    // time he had, and the count takes in all five rows.
    QTest::newRow("00:00 with interval 0 clears the range")
        << clear << 5 << QString() << SplitList("ADAM=|EVA=|JOZEF=|BOHUŠ=|KAROL=|PÄŤKA=0:01:00");
    StartAllocation::IntervalRequest same = clear;
    same.first = QStringLiteral("00:05");
    // The default pause is still set in this request, yet JOZEF and the others behind an age
    // change also get 0:05:00. With interval 0 the pause adds nothing.
    QTest::newRow("interval 0 from another first start gives everybody that start")
        << same << 5 << QString()
        << SplitList("ADAM=0:05:00|EVA=0:05:00|JOZEF=0:05:00|BOHUŠ=0:05:00|KAROL=0:05:00|PÄŤKA=0:01:00");
}

namespace {

// Shared by the interval and conversion tests. The last value of each entry is the start in
// seconds, so 60 is stored as 0:01:00.
void fillStarters(TDM& dm) {
    addRaces(dm);
    addEntry(
        dm,
        {TenK, QStringLiteral("M20"), QStringLiteral("ADAM"), QStringLiteral("M"), 1990, 1, 20.0, {}, 60});
    addEntry(
        dm, {TenK, QStringLiteral("Z20"), QStringLiteral("EVA"), QStringLiteral("F"), 1990, 2, 20.0, {}, 60});
    addEntry(
        dm,
        {TenK, QStringLiteral("M40"), QStringLiteral("JOZEF"), QStringLiteral("M"), 1975, 3, 20.0, {}, 60});
    addEntry(
        dm,
        {TenK, QStringLiteral("M20"), QStringLiteral("BOHUŠ"), QStringLiteral("M"), 1990, 4, 20.0, {}, 60});
    addEntry(
        dm,
        {TenK, QStringLiteral("M40"), QStringLiteral("KAROL"), QStringLiteral("M"), 1975, 5, 20.0, {}, 60});
    addEntry(
        dm,
        {FiveK, QStringLiteral("M20"), QStringLiteral("PÄŤKA"), QStringLiteral("M"), 1990, 6, 20.0, {}, 60});
    // Takes the start time from numbers 2 to 5 again. ADAM and PÄŤKA keep theirs, which lets the
    // tests tell an overwritten time from an untouched one.
    dm.DB.exec(
        QStringLiteral("UPDATE startlist SET cas_start=NULL WHERE start_cislo<6 AND kolmary='10KM' AND "
                       "start_cislo<>1"));
    dm.CommitWork();
}

} // namespace

void TestStartAllocation::interval() {
    QFETCH(StartAllocation::IntervalRequest, request);
    QFETCH(int, rows);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    TestEnv env;
    fillStarters(*env.dm);
    QCOMPARE(StartAllocation::AssignIntervalStartTimes(*env.dm, request), rows);
    // An empty query column stands for the plain list of start times; the row by category brings
    // its own query, as its surnames cannot be foreseen.
    QCOMPARE(query.isEmpty() ? startTimes(env) : committed(env, query), expected);
    QVERIFY(!env.dm->DB.inTransaction());
    QVERIFY(env.dm->OnCourseChanged);
}

void TestStartAllocation::refusedStartTimeStopsAndKeepsEarlierRows() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillStarters(dm);
    // Number 2 is registered for a race that is not in the race table any more: its post is refused.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET kolmary='XX' WHERE start_cislo=2"));
    dm.CommitWork();
    StartAllocation::IntervalRequest request;
    request.from = QStringLiteral("1");
    request.to = QStringLiteral("3");
    request.first = QStringLiteral("00:20");
    try {
        StartAllocation::AssignIntervalStartTimes(dm, request);
        QFAIL("the row of an unknown race was not refused");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), QStringLiteral("Kolmary \"XX\" neexistujú!\nZastavené pri štartovnom čísle 2; "
                                             "predchádzajúce zmeny sú uložené."));
    }
    // ADAM's earlier 0:01:00 has been replaced by the committed 0:20:00. EVA was refused and
    // JOZEF, though within the range, was not reached.
    QCOMPARE(startTimes(env), SplitList("ADAM=0:20:00|EVA=|JOZEF=|BOHUŠ=|KAROL=|PÄŤKA=0:01:00"));
    QVERIFY(!dm.Qstartlist.hasPendingUpdates());
    QVERIFY(!dm.DB.inTransaction());
}

void TestStartAllocation::conversionErrorsWriteNothing_data() {
    QTest::addColumn<QString>("operation");
    // The texts are the arguments of the operation in order. For an interval these are from, to,
    // first start and interval; for a handicap from, to and factor.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message");
    QTest::newRow("interval: from") << QStringLiteral("interval") << SplitList("1a|5|00:00|30")
                                    << QStringLiteral("\"1a\" is an invalid integer");
    // The empty part between the two bars has to survive SplitList, since the test reads the texts
    // by position.
    QTest::newRow("interval: to empty") << QStringLiteral("interval") << SplitList("1||00:00|30")
                                        << QStringLiteral("\"\" is an invalid integer");
    QTest::newRow("interval: first start") << QStringLiteral("interval") << SplitList("1|5|0.30|30")
                                           << QStringLiteral("\"0.30\" is not a valid time");
    QTest::newRow("interval: interval") << QStringLiteral("interval") << SplitList("1|5|00:00|3O")
                                        << QStringLiteral("\"3O\" is an invalid integer");
    // The window's "Čas prvého [h:m]" with a minus: refused, not taken as 0:10.
    QTest::newRow("interval: a negative first start")
        << QStringLiteral("interval") << SplitList("1|5|-0:10|30")
        << QStringLiteral(
               "Čas prvého štartu \"-0:10\" nemôže byť záporný: prvý pretekár štartuje najskôr v čase "
               "00:00.");
    // The factor has to be above 0 and at most 100; this row and the next one lie on either side
    // of that range.
    QTest::newRow("handicap: a factor of 0")
        << QStringLiteral("handicap") << SplitList("1|5|0")
        << QStringLiteral("Koeficient \"0\" musí byť väčší ako 0 a najviac 100.");
    QTest::newRow("handicap: a factor over 100")
        << QStringLiteral("handicap") << SplitList("1|5|250")
        << QStringLiteral("Koeficient \"250\" musí byť väčší ako 0 a najviac 100.");
    QTest::newRow("shift: seconds") << QStringLiteral("shift") << SplitList("pol minúty")
                                    << QStringLiteral("\"pol minúty\" is an invalid integer");
    QTest::newRow("handicap: to") << QStringLiteral("handicap") << SplitList("1|x|4")
                                  << QStringLiteral("\"x\" is an invalid integer");
    QTest::newRow("handicap: factor")
        << QStringLiteral("handicap") << SplitList("1|5|4s") << QStringLiteral("\"4s\" is an invalid float");
    QTest::newRow("reset in the results: from")
        << QStringLiteral("reset") << SplitList("'1|5") << QStringLiteral("\"'1\" is an invalid integer");
}

void TestStartAllocation::conversionErrorsWriteNothing() {
    QFETCH(QString, operation);
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    TestEnv env;
    TDM& dm = *env.dm;
    fillStarters(dm);
    TStartVyslInfo info;
    // Stores a result for number 1, so that the results table has a row which a wrongly running
    // reset would change.
    QVERIFY(dm.FinishEntry(1, false, DateTime::fromTime(0, 30, 0), info));
    // Both copies are taken after the result was entered, so that entry itself does not count as a
    // change.
    const QStringList before = startTimes(env);
    const QStringList resultsBefore = committed(env, QStringLiteral("SELECT cas_start, cas FROM vysllist"));
    try {
        if (operation == QLatin1String("interval")) {
            StartAllocation::IntervalRequest r;
            r.from = texts.at(0);
            r.to = texts.at(1);
            r.first = texts.at(2);
            r.interval = texts.at(3);
            StartAllocation::AssignIntervalStartTimes(dm, r);
        } else if (operation == QLatin1String("shift")) {
            // The shift starts from the current row, so one has to be chosen before the faulty
            // text is passed.
            StartAllocation::MoveToStartNumber(dm, 1);
            StartAllocation::ShiftStartTimes(dm, texts.at(0));
        } else if (operation == QLatin1String("handicap")) {
            StartAllocation::HandicapStartTimes(dm, texts.at(0), texts.at(1), texts.at(2));
        } else {
            StartAllocation::ResetResultStartTimes(dm, texts.at(0), texts.at(1));
        }
        QFAIL("no conversion error");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), message);
    }
    // The start list and the results are both compared, whichever operation ran: an operation has
    // to convert its texts before it writes its first row.
    QCOMPARE(startTimes(env), before);
    QCOMPARE(committed(env, QStringLiteral("SELECT cas_start, cas FROM vysllist")), resultsBefore);
}

void TestStartAllocation::shiftFromCurrentRow() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm);
    // The start times are seconds, up to 90 for PIATY. BEZČASU has none and stands in the middle
    // of the shifted rows.
    const std::pair<const char*, QVariant> people[] = {
        {"PRVÝ", 0}, {"DRUHÝ", 30}, {"TRETÍ", 60}, {"BEZČASU", {}}, {"PIATY", 90}};
    int number = 0;
    for (const auto& [surname, start] : people)
        addEntry(dm, {TenK,
                      QStringLiteral("M20"),
                      QString::fromUtf8(surname),
                      QStringLiteral("M"),
                      1990,
                      ++number,
                      20.0,
                      {},
                      start});

    ScriptedPrompts& prompts = env.prompts;
    // No answer is prepared for the question, and the result is a refusal. ConfirmShift only asks;
    // the shift itself is a separate call.
    QVERIFY(!StartAllocation::ConfirmShift(prompts, QStringLiteral("45")));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown.first().caption, QStringLiteral("Čas štartu"));
    QCOMPARE(prompts.shown.first().text,
             QStringLiteral("Posunúť čas štartu od aktuálneho pretekára o 45 sekúnd?"));
    // No is the default, so confirming the question without reading it moves no start times.
    QCOMPARE(prompts.shown.first().defaultButton, Prompts::Default::No);

    // From the current row (TRETÍ at 0:01:00) on, over the start list as it is shown.
    StartAllocation::MoveToStartNumber(dm, 3);
    // TRETÍ goes from 60 to 105 seconds and PIATY from 90 to 135. BEZČASU is passed over, stays
    // without a time and is not counted, hence 2.
    QCOMPARE(StartAllocation::ShiftStartTimes(dm, QStringLiteral("45")), 2);
    QCOMPARE(startTimes(env), SplitList("PRVÝ=0:00:00|DRUHÝ=0:00:30|TRETÍ=0:01:45|BEZČASU=|PIATY=0:02:15"));
    // The run goes on to the end of the list and must then return to the row it started from.
    QCOMPARE(dm.Qstartlist.asString(QStringLiteral("priezvisko")), QStringLiteral("TRETÍ"));
    // Backwards, from the second starter on.
    StartAllocation::MoveToStartNumber(dm, 2);
    // Three rows change: DRUHÝ from 30 seconds to 0, TRETÍ from 105 to 75, PIATY from 135 to 105.
    // PRVÝ lies before the current row and keeps 0.
    QCOMPARE(StartAllocation::ShiftStartTimes(dm, QStringLiteral("-30")), 3);
    QCOMPARE(startTimes(env), SplitList("PRVÝ=0:00:00|DRUHÝ=0:00:00|TRETÍ=0:01:15|BEZČASU=|PIATY=0:01:45"));
    QVERIFY(!dm.DB.inTransaction());
}

namespace {

// Results of 10KM with start 0: ADAM 0:30:00, EVA 10 s behind, JOZEF 1:30 behind, BOHUŠ DNF.
void fillResults(TDM& dm) {
    addRaces(dm);
    const char* const names[] = {"ADAM", "EVA", "JOZEF", "BOHUŠ", "KAROL"};
    // KAROL alone gets a start time, 600 seconds or 0:10:00, and no result below. He shows whether
    // rows outside the range are left alone.
    for (int i = 0; i < 5; ++i)
        addEntry(dm, {TenK,
                      QStringLiteral("M20"),
                      QString::fromUtf8(names[i]),
                      QStringLiteral("M"),
                      1990,
                      i + 1,
                      20.0,
                      {},
                      i == 4 ? QVariant(600) : QVariant()});
    TStartVyslInfo info;
    // JOZEF is entered before the faster ADAM and EVA, so the order of entry differs from the
    // order by time. In a helper, a failing QVERIFY only returns from the helper, and the calling
    // test goes on.
    QVERIFY(dm.FinishEntry(3, false, DateTime::fromTime(0, 31, 30), info));
    QVERIFY(dm.FinishEntry(1, false, DateTime::fromTime(0, 30, 0), info));
    QVERIFY(dm.FinishEntry(2, false, DateTime::fromTime(0, 30, 10), info));
    QVERIFY(dm.FinishEntry(4, false, 0, info)); // DNF
}

} // namespace

void TestStartAllocation::handicap() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillResults(dm);
    // The start-list tab's filter hides some of the numbers: they are still found.
    dm.Qstartlist.close();
    dm.Qstartlist.setSqlLine(2, QStringLiteral("WHERE start_cislo=5"));
    dm.Qstartlist.open();
    QCOMPARE(StartAllocation::HandicapStartTimes(dm, QStringLiteral("1"), QStringLiteral("4"),
                                                 QStringLiteral("4")),
             3);
    // The winner starts at 0, 10 s behind at 0:00:40, 1:30 behind at 0:06:00; the DNF keeps none.
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|EVA=0:00:40|JOZEF=0:06:00|BOHUŠ=|KAROL=0:10:00"));
    // The results keep their own start and time.
    QCOMPARE(committed(
                 env, QStringLiteral("SELECT start_cislo, cas_start, cas FROM vysllist WHERE stav=0 ORDER BY "
                                     "start_cislo")),
             SplitList("1==0:30:00|2==0:30:10|3==0:31:30"));
    // The results query is left sorted by time, the order in which the winner comes first and the
    // gaps can be measured from him.
    QCOMPARE(dm.Qvysllist.sqlLine(3), QStringLiteral("ORDER BY cas"));
    // A factor with a decimal comma.
    StartAllocation::HandicapStartTimes(dm, QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("0,5"));
    QCOMPARE(startTimes(env).mid(0, 3), SplitList("ADAM=0:00:00|EVA=0:00:05|JOZEF=0:00:45"));
}

void TestStartAllocation::handicapStopsAtUnknownNumber() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillResults(dm);
    // JOZEF left the start list after his result was stored.
    dm.DB.exec(QStringLiteral("DELETE FROM startlist WHERE start_cislo=3"));
    dm.CommitWork();
    try {
        StartAllocation::HandicapStartTimes(dm, QStringLiteral("1"), QStringLiteral("4"),
                                            QStringLiteral("4"));
        QFAIL("the unknown number was not reported");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Štartovné číslo 3 neexistuje v štartovnej listine!\nZastavené pri "
                                "štartovnom čísle 3; predchádzajúce zmeny sú uložené."));
    }
    // ADAM and EVA were handled before the missing number and keep their new starts.
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|EVA=0:00:40|BOHUŠ=|KAROL=0:10:00"));
}

void TestStartAllocation::resetStartTimesInResults() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillResults(dm);
    // Gives all results a start of 30 seconds, 30/86400 of a day, and shortens the time by as much
    // to match. ADAM's 0:30:00 becomes 0:29:30.
    dm.DB.exec(QStringLiteral("UPDATE vysllist SET cas_start=2415018.5+30/86400.0, cas=cas_ciel-30/86400.0"));
    dm.CommitWork();
    // Numbers 2, 3 and 4 lie in the range, including the DNF; an upper limit beyond the last
    // number is accepted.
    QCOMPARE(StartAllocation::ResetResultStartTimes(dm, QStringLiteral("2"), QStringLiteral("9")), 3);
    // With the start back at 0, the time is worked out anew from the finish, so EVA returns to
    // 0:30:10. ADAM, outside the range, keeps the 30 seconds, and BOHUŠ gets a start of 0 but
    // still no time.
    QCOMPARE(committed(env, QStringLiteral(
                                "SELECT start_cislo, cas_start, cas FROM vysllist ORDER BY start_cislo")),
             SplitList("1=0:00:30=0:29:30|2=0:00:00=0:30:10|3=0:00:00=0:31:30|4=0:00:00="));
    QVERIFY(!dm.DB.inTransaction());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStartAllocation)
#include "tst_startallocation.moc"
