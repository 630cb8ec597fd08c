// The federation results XML with race points and penalty, on a real database file: one file per
// category, the points stored into the results list, and the exact decimal arithmetic of the numbers.

#include "desk/FisExport.h"
#include "tests/desk/ResultsFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QXmlStreamReader>

// Checks the federation export at three levels. Table-driven slots feed the pure functions for
// race points, penalty, codex and season with hand-worked values. The larger slots fill a database
// in a TestEnv, let FisExport::Write run on it, and then look at the returned file list and
// problems, the XML on disk and the points stored in the results list. The command-line slots do
// the same through the tool and judge exit code, standard output and standard error. Each of these
// larger slots builds its own environment, so they share no data; before the tool runs, the test's
// own data module is released.
class TestFisExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs private slots as tests in the order declared here. A slot ending in _data is
    // not a test itself: it fills the table from which the slot of the same base name is run once
    // per row.
    void racePoints_data();
    void racePoints();
    void penalty_data();
    void penalty();
    void codexAndSeason_data();
    void codexAndSeason();
    void filesPointsAndProblems();
    void youthFileExactly();
    void unusableCategoryCodeStopsWithEarlierFilesKept();
    void tool();
    void sameCategoryInSeveralRaces();
    void toolMakesTheFolderAndNamesWhatItWroteBeforeAnError();
};

namespace {

using ResultsFixture::Row;

// Milliseconds from a clock time, so that expected values can be written as they read on a result
// sheet: 1:04:04.2 is ms(1, 4, 4, 2) = 3844 s x 1000 + 200 = 3844200.
qint64 ms(int h, int m, int s, int tenths) {
    return ((h * 60 + m) * 60 + s) * 1000 + tenths * 100;
}

// The event: race 10KM (F-value 800) with
// - M20 "1234 Muži" (20-29): the winner, a finisher without a federation code, a third (halfway cases
//   of the race points), two disqualified;
// - J18 "Juniori" (0-18): a youth category, nobody in the points list;
// - Z20 (20-29): only a DSQ and a DNF, names with markup characters;
// - M40 (40-49): the first finisher has no time;
// race 5KM without F-value and federation codes. The latest points list (2024) gives 1001 50 points,
// 1003 200 points (capped at 176) and the disqualified 1004 10 points; an older list (2023) would give
// 1003 5 points.
void fillEvent(TDM& dm) {
    // Date and time of day are added into one double. Both races get the same start, and the day,
    // month and year in the file's Racedate come out of this value.
    const double termin = DateTime::fromDate(QDate(2024, 2, 3)) + DateTime::fromTime(10, 0, 0);
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh & \"<Tatry>\""), termin);
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Beh na 5 km"), termin);
    // No WHERE here: both races get the place. The next statement is limited to 10KM, which leaves
    // 5KM without an F-value and so leads to its entry among the problems.
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET miesto = 'Štrbské Pleso'"));
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET obtiaznost = 800, category = 'FIS', discipline = '10KMF' "
                              "WHERE kolmary = '10KM'"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("J18"), QStringLiteral("M"), 0, 18,
                QStringLiteral("Juniori"));
    // The name matters as much as the code: its first four digits followed by a space become the
    // codex 1234, while J18 and Z20 have names without such a start and fall back to the category
    // code.
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 29,
                QStringLiteral("1234 Muži"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 29,
                QStringLiteral("Ženy"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M40"), QStringLiteral("M"), 40, 49,
                QStringLiteral("Muži 40"));
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 29,
                QStringLiteral("Muži"));
    // Rows hold seconds as a double while ms() gives whole milliseconds: 3844200 becomes 3844.2.
    const auto s = [](qint64 ms) {
        return double(ms) / 1000;
    };
    // After the year of birth (0 when unknown) and an empty text come the time in seconds, with -1
    // for no time, then the status (0 normal, 1 DSQ, 2 DNF) and the place in the category, 0 for
    // the disqualified and DNF rows. BEZČASU has place 1 and status 0 but time -1, which is what
    // makes M40 impossible to count: there is no winner's time to measure against.
    const Row rows[] = {
        {"10KM", "M20", "M", 1, "ADAM", "Peter", 1990, "", s(ms(1, 4, 0, 0)), 0, 1, 1, true},
        {"10KM", "M20", "M", 2, "BEZKÓDU", "Ján", 1991, "", s(ms(1, 4, 4, 2)), 0, 2, 2, true},
        {"10KM", "M20", "M", 3, "CYRIL", "Cyril", 1992, "", s(ms(1, 4, 5, 4)), 0, 3, 3, true},
        {"10KM", "M20", "M", 4, "DUŠAN", "Dušan", 1993, "", -1, 1, 0, 0, true},
        {"10KM", "M20", "M", 5, "EMIL", "Emil", 1994, "", -1, 1, 0, 0, true},
        {"10KM", "J18", "M", 6, "FERO", "Fero", 2008, "", s(ms(0, 50, 0, 0)), 0, 1, 4, true},
        {"10KM", "J18", "M", 7, "GUSTO", "Gusto", 0, "", s(ms(0, 55, 0, 0)), 0, 2, 5, true},
        {"10KM", "Z20", "F", 8, "O\"Brien <b>", "Zuz&ana", 1995, "", -1, 1, 0, 0, true},
        {"10KM", "Z20", "F", 9, "ŤAŽKÁ", "Eva", 1996, "", -1, 2, 0, 0, false},
        {"10KM", "M40", "M", 10, "BEZČASU", "Igor", 1980, "", -1, 0, 1, 6, true},
        {"10KM", "M40", "M", 11, "IVAN", "Ivan", 1981, "", s(ms(1, 10, 0, 0)), 0, 2, 7, true},
        {"5KM", "M20", "M", 12, "JOZEF", "Jozef", 1999, "", s(ms(0, 25, 0, 0)), 0, 1, 1, true},
    };
    for (const Row& r : rows)
        ResultsFixture::addRow(dm, r);
    // Start number 2 is left out on purpose of the data: that finisher stays without a federation
    // code. The update goes by start number alone, which works because the numbers do not repeat
    // between the two races. The first element names std::pair, and that fixes the type for the
    // bare braces after it.
    for (const auto& [number, code] : {std::pair{1, 1001},
                                       {3, 1003},
                                       {4, 1004},
                                       {5, 1005},
                                       {6, 2001},
                                       {7, 2002},
                                       {8, 3001},
                                       {9, 3002},
                                       {10, 4001},
                                       {11, 4002},
                                       {12, 5001}})
        dm.DB.exec(QStringLiteral("UPDATE vysllist SET osobne_cislo = :c WHERE start_cislo = :n"),
                   {{QStringLiteral("c"), SqlValue::integer(code)},
                    {QStringLiteral("n"), SqlValue::integer(number)}});
    // One row of a points list: the year, the list's text key, the competitor's code and the
    // points.
    const auto points = [&](int year, const char* list, int code, double body) {
        insertRow(dm.DB, QStringLiteral("vyslhist"),
                  {{QStringLiteral("rok"), SqlValue::integer(year)},
                   {QStringLiteral("kolmary"), SqlValue::text(QString::fromLatin1(list))},
                   {QStringLiteral("osobne_cislo"), SqlValue::integer(code)},
                   {QStringLiteral("body"), SqlValue::real(body)}});
    };
    // These rows are chosen so that a wrong selection changes the penalty of M20. The right one is
    // (50 + 176 + 176) / 3.75 = 107.20. Taking 5 points for 1003 from 2023 would give (5 + 50 +
    // 176) / 3.75 = 61.60, and counting the disqualified 1004 would give (10 + 50 + 176) / 3.75 =
    // 62.93.
    points(2024, "", 1001, 50);
    points(2024, "BODY", 1003, 200);
    points(2024, "", 1004, 10);
    points(2023, "", 1003, 5);
    // The commit matters to the tests that drop this data module and go on with the command-line
    // tool, which works on the same database through a connection of its own.
    dm.CommitWork();
}

// The file as read by an XML reader: the text of every element by its path ("Fisresults/.../Rank"),
// in order; fails the test when the file is not well-formed.
QStringList elements(const QString& file) {
    // Attributes are listed as "path@name=value" and texts as "path=text". An element without text
    // leaves no entry, so a check for an empty element has to look at the raw file instead.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot open ") + file};
    // The reader gets the device and not a decoded string, so it works out the encoding itself
    // from the bytes and the XML declaration.
    QXmlStreamReader reader(&f);
    QStringList path;
    QStringList out;
    // atEnd() also turns true after a parse error, so a broken file ends the loop as well.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path.append(reader.name().toString());
            for (const QXmlStreamAttribute& a : reader.attributes())
                out.append(path.join(QLatin1Char('/')) + QLatin1Char('@') + a.name().toString() +
                           QLatin1Char('=') + a.value().toString());
        } else if (token == QXmlStreamReader::Characters && !reader.isWhitespace()) {
            // The path still ends with the open element here, as it is shortened at the end tag.
            // The indentation between elements is whitespace only and is skipped by the condition
            // above.
            out.append(path.join(QLatin1Char('/')) + QLatin1Char('=') + reader.text().toString());
        } else if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
        }
    }
    // A parse error becomes one more entry, after whatever was read before it. The callers search
    // the list for this text, so its wording has to match their filters.
    if (reader.hasError())
        out.append(QStringLiteral("NOT WELL-FORMED: ") + reader.errorString());
    return out;
}

// Looks a row up by start number alone, so the numbers must be unique over all races in the
// database. The QVariant is handed back as it is, because callers tell a null (nothing stored)
// from a number.
QVariant storedPoints(TDM& dm, int number) {
    return dm.DB.scalar(QStringLiteral("SELECT body FROM vysllist WHERE start_cislo = :n"),
                        {{QStringLiteral("n"), SqlValue::integer(number)}});
}

// Races 10KM, 20KM and 30KM on three days and two places, each with its category M20 "Muži" (so the
// codex is M20 for all three): a winner at 1:00:00 and a second at 1:03:00; 10KM also has Z20 with one
// woman. Nobody has points, so every penalty is 176 x 3 / 3.75 = 140.80, applied (ages 20-29).
void fillThreeRaces(TDM& dm, const QString& thirdRace = QStringLiteral("30KM")) {
    struct Race {
        QString code;
        const char* name;
        const char* place;
        int day;
        int fValue;
    };
    // The F-values differ by race so that the points show which race was used: 5 % behind gives
    // 40, 45 and 50 points. The third code can be replaced by the caller, for example by one
    // containing a slash.
    const Race races[] = {{QStringLiteral("10KM"), "Beh na 10 km", "Kremnica", 3, 800},
                          {QStringLiteral("20KM"), "Beh na 20 km", "Skalka", 4, 900},
                          {thirdRace, "Beh na 30 km", "Kremnica - Skalka", 5, 1000}};
    // Runs on through the races: 1 and 2 in the first, 3 and 4 in the second, 5 and 6 in the
    // third. The winners are therefore the odd numbers, and storedPoints() can find each row by
    // its number.
    int number = 0;
    for (const Race& r : races) {
        addRace(dm, r.code, QString::fromUtf8(r.name),
                DateTime::fromDate(QDate(2024, 2, r.day)) + DateTime::fromTime(10, 0, 0));
        dm.DB.exec(
            QStringLiteral("UPDATE kolmary SET miesto=:m, obtiaznost=:f, category='FIS', discipline='DI' "
                           "WHERE kolmary=:k"),
            {{QStringLiteral("m"), SqlValue::text(QString::fromUtf8(r.place))},
             {QStringLiteral("f"), SqlValue::integer(r.fValue)},
             {QStringLiteral("k"), SqlValue::text(r.code)}});
        addCategory(dm, r.code, QStringLiteral("M20"), QStringLiteral("M"), 20, 29, QStringLiteral("Muži"));
        const QByteArray race = r.code.toLatin1();
        ResultsFixture::addRow(
            dm, {race.constData(), "M20", "M", ++number, "PRVÝ", "Peter", 1990, "", 3600, 0, 1, 1, true});
        // 3780 s against 3600 s is 180 s, exactly 5 % behind, so the race points need no rounding.
        ResultsFixture::addRow(
            dm, {race.constData(), "M20", "M", ++number, "DRUHÝ", "Pavol", 1991, "", 3780, 0, 2, 2, true});
    }
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 29,
                QStringLiteral("Ženy"));
    // The only row of its category, so she is the winner with no points of her own beyond the
    // penalty. The number 99 keeps clear of the counter above.
    ResultsFixture::addRow(dm, {"10KM", "Z20", "F", 99, "JEDINÁ", "Eva", 1995, "", 4000, 0, 1, 1, true});
    // Gives every row a code, 1001 to 1006 and 1099, so it has to come after all the inserts. No
    // points list is filled, so none of these codes is found in one.
    dm.DB.exec(QStringLiteral("UPDATE vysllist SET osobne_cislo = 1000 + start_cislo"));
    dm.CommitWork();
}

} // namespace

// The expected numbers follow (time - winner) x F x 100 / winner, in hundredths of a point, with
// exact halves going to the even neighbour. For 4.2 s behind 1:04:00 with F 800 this is 4200 x 800
// x 100 / 3840000 = 87.5, so 88.
void TestFisExport::racePoints_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("winner");
    QTest::addColumn<double>("fValue");
    QTest::addColumn<qint64>("hundredths");
    // Qt Test wants each value to have exactly the type of its column, hence qint64(0) and 800.0
    // instead of plain 0 and 800. The winner is 0 behind and must get 0 whatever the F-value.
    QTest::newRow("the winner") << ms(1, 4, 0, 0) << ms(1, 4, 0, 0) << 800.0 << qint64(0);
    // 87.5 exactly: the even neighbour is 88, where binary floating point gives 87.49999.
    QTest::newRow("halfway rounds up to even") << ms(1, 4, 4, 2) << ms(1, 4, 0, 0) << 800.0 << qint64(88);
    // 112.5 exactly: 112, where binary floating point gives 112.50000001.
    QTest::newRow("halfway rounds down to even") << ms(1, 4, 5, 4) << ms(1, 4, 0, 0) << 800.0 << qint64(112);
    // 10 % behind with F 1000: 100 points.
    QTest::newRow("ten percent") << ms(1, 6, 0, 0) << ms(1, 0, 0, 0) << 1000.0 << qint64(10000);
    // 1 s behind 30 min with F 1200: 66.666.. rounds to 67 hundredths.
    QTest::newRow("not halfway") << ms(0, 30, 1, 0) << ms(0, 30, 0, 0) << 1200.0 << qint64(67);
    // A decimal F-value counts as written: 0.1 s behind 1000 s with F 812.5 is 8.125, so 8.
    QTest::newRow("decimal F-value") << qint64(1000100) << qint64(1000000) << 812.5 << qint64(8);
}

void TestFisExport::racePoints() {
    QFETCH(qint64, time);
    QFETCH(qint64, winner);
    QFETCH(double, fValue);
    QFETCH(qint64, hundredths);
    // Race points alone, without penalty. What is stored and written for a category is this plus
    // the applied penalty: 88 hundredths and 107.20 make the 108.08 expected further down.
    QCOMPARE(FisExport::RacePointsHundredths(time, winner, fValue), hundredths);
}

// Expected values come from three numbers added and divided by 3.75. A missing one counts as 176,
// and one above 176 is cut to 176.
void TestFisExport::penalty_data() {
    QTest::addColumn<QList<double>>("points");
    QTest::addColumn<QString>("penalty");
    // All three missing: 528 / 3.75 = 140.80, the highest penalty this calculation can give.
    QTest::newRow("nobody with points") << QList<double>{} << "140.80";
    // (50 + 176 + 176) / 3.75 = 402 / 3.75 = 107.20, the same case that M20 of 10KM shows in a
    // whole file.
    QTest::newRow("one, two missing") << QList<double>{50.0} << "107.20";
    // 176.01 lies just over the limit and 500 far over it; both count as 176: (10 + 176 + 176) /
    // 3.75 = 96.533, written as 96.53.
    QTest::newRow("above 176 capped") << QList<double>{10.0, 176.01, 500.0} << "96.53";
    // 12.34 + 23.45 + 34.56 = 70.35; / 3.75 = 18.76
    QTest::newRow("three values") << QList<double>{12.34, 23.45, 34.56} << "18.76";
}

void TestFisExport::penalty() {
    QFETCH(QList<double>, points);
    QFETCH(QString, penalty);
    // Comparing the text covers both steps at once: the sum in whole hundredths, 14080 for
    // example, and its form with two decimals, "140.80".
    QCOMPARE(FisExport::HundredthsText(FisExport::PenaltyHundredths(points)), penalty);
}

// Each row tests two unrelated things, a category name for the codex and a date for the season.
// The codex is taken from the name when it starts with four digits and a space; the season changes
// on 1 December, so 30 November 2024 is still 2024 and the next day is 2025.
void TestFisExport::codexAndSeason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codex");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("season");
    QTest::newRow("four digits and a space; October") << "2345 Muži 20"
                                                      << "2345" << QDate(2024, 10, 15) << 2024;
    // Four digits are not enough: the fifth character is a hyphen and not a space, so the category
    // code is used.
    QTest::newRow("no space fifth; December") << "1234-Muži"
                                              << "M20" << QDate(2024, 12, 1) << 2025;
    QTest::newRow("four letters and a space; September") << "Muži 20"
                                                         << "M20" << QDate(2024, 9, 15) << 2024;
    // Names shorter than five characters, down to the empty one below, must reach the fallback
    // without reading past their end.
    QTest::newRow("short name; 30 November") << "Muž"
                                             << "M20" << QDate(2024, 11, 30) << 2024;
    QTest::newRow("empty name; 1 December") << ""
                                            << "M20" << QDate(2024, 12, 1) << 2025;
}

void TestFisExport::codexAndSeason() {
    QFETCH(QString, name);
    QFETCH(QString, codex);
    QFETCH(QDate, today);
    QFETCH(int, season);
    // The second argument is the category code that serves as codex when the name does not supply
    // one.
    QCOMPARE(FisExport::Codex(name, QStringLiteral("M20")), codex);
    QCOMPARE(FisExport::Season(today), season);
}

void TestFisExport::filesPointsAndProblems() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillEvent(dm);
    // The season comes from this clock and not from the race: the race was in February 2024, but
    // with the clock in December 2024 the file must say 2025.
    env.clock.setNow(QDateTime(QDate(2024, 12, 5), QTime(9, 0)));
    const QString folder = env.path(QStringLiteral("fis"));
    QVERIFY(QDir().mkpath(folder));
    const FisExport::Result result = FisExport::Write(dm, ResultsExport::Options(), folder);
    // By upper age: J18, M20, Z20; M40 (no time first) and 5KM (no F-value) are left out and said.
    QCOMPARE(result.files, QStringList({folder + QStringLiteral("/FIS_J18_J18.xml"),
                                        folder + QStringLiteral("/FIS_M20_1234.xml"),
                                        folder + QStringLiteral("/FIS_Z20_Z20.xml")}));
    // Counts what is really on the disk, so a leftover file that the result does not list would
    // show up here.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
    // A failed QCOMPARE leaves the test function, so the at(0) and at(1) below are reached only
    // with two entries present. The comparison of the file list above guards the later access to
    // its entries in the same way.
    QCOMPARE(result.problems.size(), 2);
    QVERIFY2(result.problems.at(0).contains(QStringLiteral("\"M40\" pretekov 10KM")) &&
                 result.problems.at(0).contains(QStringLiteral("nemá čas")),
             qPrintable(result.problems.at(0)));
    QVERIFY2(result.problems.at(1).contains(QStringLiteral("\"M20\" pretekov 5KM")) &&
                 result.problems.at(1).contains(QStringLiteral("F-hodnotu")),
             qPrintable(result.problems.at(1)));

    const QStringList m20 = elements(result.files.at(1));
    const auto has = [&](const QString& e) {
        return m20.contains(e);
    };
    QVERIFY(!m20.filter(QStringLiteral("NOT WELL-FORMED")).size());
    // The season of December is the next year; the event's name escaped and read back whole.
    QVERIFY(has(QStringLiteral("Fisresults/Raceheader/Season=2025")));
    QVERIFY(has(QStringLiteral("Fisresults/Raceheader/Codex=1234")));
    QVERIFY(has(QStringLiteral("Fisresults/Raceheader/Eventname=Beh & \"<Tatry>\"")));
    // Penalty from 1001 (50) and 1003 (200 capped at 176, the older list not counted), the third
    // missing: (50 + 176 + 176) / 3.75; the disqualified 1004 does not count.
    QVERIFY(has(QStringLiteral("Fisresults/CC_race/CC_raceinfo/Appliedpenalty=107.20")));
    // Applied and calculated penalty agree for the ages 20 to 29. They differ for the youth
    // category, where the calculated one is still written but 0.00 is applied.
    QVERIFY(has(QStringLiteral("Fisresults/CC_race/CC_raceinfo/Calculatedpenalty=107.20")));
    QVERIFY(has(QStringLiteral("Fisresults/CC_race/CC_raceinfo/Fvalue=800")));
    // The finisher without a code is not in the file; the third keeps place 3.
    QCOMPARE(m20.filter(QStringLiteral("/Rank=")),
             QStringList({QStringLiteral("Fisresults/CC_race/CC_classified/CC_ranked/Rank=1"),
                          QStringLiteral("Fisresults/CC_race/CC_classified/CC_ranked/Rank=3")}));
    QCOMPARE(m20.filter(QStringLiteral("/Diff=")).first(),
             QStringLiteral("Fisresults/CC_race/CC_classified/CC_ranked/CC_result/Diff=0:00:00.000"));
    // Race points in the file include the penalty: the winner has 0 + 107.20, the third 1.12 +
    // 107.20 = 108.32. The finisher without a code would have stood between them with 108.08.
    QCOMPARE(m20.filter(QStringLiteral("/Racepoints=")),
             QStringList(
                 {QStringLiteral("Fisresults/CC_race/CC_classified/CC_ranked/CC_result/Racepoints=107.20"),
                  QStringLiteral("Fisresults/CC_race/CC_classified/CC_ranked/CC_result/Racepoints=108.32")}));
    // The bonus follows the place: 100 for the first, 80 for the second, 60 for the third. Had the
    // places been renumbered after leaving out the finisher without a code, this would read 80.00.
    QCOMPARE(m20.filter(QStringLiteral("/Bonuspoints=")).last(),
             QStringLiteral("Fisresults/CC_race/CC_classified/CC_ranked/CC_result/Bonuspoints=60.00"));
    // Two equal entries are expected, one for each disqualified row, so the count is checked
    // together with the status.
    QCOMPARE(m20.filter(QStringLiteral("CC_notranked@Status=")),
             QStringList(2, QStringLiteral("Fisresults/CC_race/CC_notclassified/CC_notranked@Status=DSQ")));

    // Only a DSQ and a DNF: a file without classified rows; markup characters read back as stored.
    const QStringList z20 = elements(result.files.at(2));
    QVERIFY(!z20.filter(QStringLiteral("NOT WELL-FORMED")).size());
    // The trailing slash looks for anything inside CC_classified, so the check holds whether the
    // element is absent or merely empty.
    QVERIFY(z20.filter(QStringLiteral("CC_classified/")).isEmpty());
    QVERIFY(z20.contains(QStringLiteral("Fisresults/CC_race/CC_notclassified/CC_notranked/Competitor/"
                                        "Lastname=O\"Brien <b>")));
    QVERIFY(z20.contains(QStringLiteral("Fisresults/CC_race/CC_notclassified/CC_notranked/Competitor/"
                                        "Firstname=Zuz&ana")));
    QVERIFY(z20.contains(QStringLiteral("Fisresults/CC_race/CC_notclassified/CC_notranked@Status=DNF")));
    // The category is stored with the sex "F", but the file format here wants "L" for women.
    QVERIFY(z20.contains(QStringLiteral("Fisresults/Raceheader@Gender=L")));

    // Race points stored for every finisher written, with a code or without; none for the categories
    // left out, nor for the disqualified.
    QCOMPARE(storedPoints(dm, 1).toDouble(), 107.20);
    // The row without a federation code, missing from the file but still given its points: 0.88 +
    // 107.20.
    QCOMPARE(storedPoints(dm, 2).toDouble(), 108.08);
    // QCOMPARE compares doubles with a small relative tolerance, so the decimal literal need not
    // match the stored binary value bit for bit.
    QCOMPARE(storedPoints(dm, 3).toDouble(), 108.32);
    QCOMPARE(storedPoints(dm, 6).toDouble(), 0.0);
    // 5 min behind 50 min is 10 %, times 800 makes 80.00. The youth category adds no penalty,
    // which is also why its winner has 0.
    QCOMPARE(storedPoints(dm, 7).toDouble(), 80.0);
    // Null and not zero: 4 is disqualified, 11 belongs to M40 without a winner's time and 12 to
    // the race without an F-value.
    QVERIFY(storedPoints(dm, 4).isNull());
    QVERIFY(storedPoints(dm, 11).isNull());
    QVERIFY(storedPoints(dm, 12).isNull());
    // Committed: another connection sees them.
    env.dm.reset();
    // The reference dm is no longer valid after the reset, so the reads go through the newly
    // opened one.
    TDM& again = env.reopen();
    QCOMPARE(storedPoints(again, 3).toDouble(), 108.32);
}

void TestFisExport::youthFileExactly() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillEvent(dm);
    // October keeps the season at the calendar year, the counterpart of the December clock in the
    // test before.
    env.clock.setNow(QDateTime(QDate(2024, 10, 1), QTime(9, 0)));
    ResultsExport::Options options;
    // Limits the export to races whose code begins with 10, so 5KM is not taken.
    options.racePrefix = QStringLiteral("10");
    const FisExport::Result result = FisExport::Write(dm, options, env.dir.path());
    const QString file = env.path(QStringLiteral("FIS_J18_J18.xml"));
    QVERIFY(result.files.contains(file));
    // Nobody placed 1 to 5 has points: 140.80 calculated, none applied to the youth category.
    const QStringList competitor6 = {QStringLiteral("   <CC_ranked Status=\"QLF\">"),
                                     QStringLiteral("    <Rank>1</Rank>"),
                                     QStringLiteral("    <Order></Order>"),
                                     QStringLiteral("    <Bib>6</Bib>"),
                                     QStringLiteral("    <Competitor>"),
                                     QStringLiteral("     <Fiscode>2001</Fiscode>"),
                                     QStringLiteral("     <Firstname>Fero</Firstname>"),
                                     QStringLiteral("     <Lastname>FERO</Lastname>"),
                                     QStringLiteral("     <Gender>M</Gender>"),
                                     QStringLiteral("     <Yearofbirth>2008</Yearofbirth>"),
                                     QStringLiteral("     <Nation>SVK</Nation>"),
                                     QStringLiteral("    </Competitor>"),
                                     QStringLiteral("    <CC_result>"),
                                     QStringLiteral("     <Totaltime>0:50:00.000</Totaltime>"),
                                     QStringLiteral("     <Diff>0:00:00.000</Diff>"),
                                     QStringLiteral("     <Racepoints>0.00</Racepoints>"),
                                     QStringLiteral("     <Bonuspoints>100.00</Bonuspoints>"),
                                     QStringLiteral("    </CC_result>"),
                                     QStringLiteral("   </CC_ranked>")};
    // The whole file line by line. Unlike elements(), this also fixes the order of elements, the
    // indentation by one space per level, the escapes such as &quot;, and elements that are
    // written although empty, like Order and Tdnumber.
    QStringList expected = {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"),
                            QStringLiteral("<Fisresults>"),
                            QStringLiteral(" <Raceheader Sector=\"CC\" Gender=\"M\">"),
                            QStringLiteral("  <Season>2024</Season>"),
                            QStringLiteral("  <Codex>J18</Codex>"),
                            QStringLiteral("  <Nation>SVK</Nation>"),
                            QStringLiteral("  <Discipline>10KMF</Discipline>"),
                            QStringLiteral("  <Category>FIS</Category>"),
                            QStringLiteral("  <Type>Official</Type>"),
                            QStringLiteral("  <Eventname>Beh &amp; &quot;&lt;Tatry&gt;&quot;</Eventname>"),
                            QStringLiteral("  <Place>Štrbské Pleso</Place>"),
                            QStringLiteral("  <Racedate>"),
                            QStringLiteral("   <Day>3</Day>"),
                            QStringLiteral("   <Month>2</Month>"),
                            QStringLiteral("   <Year>2024</Year>"),
                            QStringLiteral("  </Racedate>"),
                            QStringLiteral("  <TD Function=\"Delegate\">"),
                            QStringLiteral("   <Tdnumber></Tdnumber>"),
                            QStringLiteral("   <Firstname></Firstname>"),
                            QStringLiteral("   <Lastname></Lastname>"),
                            QStringLiteral("   <Nation>SVK</Nation>"),
                            QStringLiteral("  </TD>"),
                            QStringLiteral(" </Raceheader>"),
                            QStringLiteral(" <CC_race>"),
                            QStringLiteral("  <CC_raceinfo>"),
                            QStringLiteral("   <Appliedpenalty>0.00</Appliedpenalty>"),
                            QStringLiteral("   <Calculatedpenalty>140.80</Calculatedpenalty>"),
                            QStringLiteral("   <Fvalue>800</Fvalue>"),
                            QStringLiteral("   <Softwarename>Kolmary</Softwarename>"),
                            QStringLiteral("  </CC_raceinfo>"),
                            QStringLiteral("  <CC_classified>")};
    expected += competitor6;
    // 5 min behind 50 min with F 800: 80.00, no penalty; no birth date: an empty year.
    expected += QStringList{QStringLiteral("   <CC_ranked Status=\"QLF\">"),
                            QStringLiteral("    <Rank>2</Rank>"),
                            QStringLiteral("    <Order></Order>"),
                            QStringLiteral("    <Bib>7</Bib>"),
                            QStringLiteral("    <Competitor>"),
                            QStringLiteral("     <Fiscode>2002</Fiscode>"),
                            QStringLiteral("     <Firstname>Gusto</Firstname>"),
                            QStringLiteral("     <Lastname>GUSTO</Lastname>"),
                            QStringLiteral("     <Gender>M</Gender>"),
                            QStringLiteral("     <Yearofbirth></Yearofbirth>"),
                            QStringLiteral("     <Nation>SVK</Nation>"),
                            QStringLiteral("    </Competitor>"),
                            QStringLiteral("    <CC_result>"),
                            QStringLiteral("     <Totaltime>0:55:00.000</Totaltime>"),
                            QStringLiteral("     <Diff>0:05:00.000</Diff>"),
                            QStringLiteral("     <Racepoints>80.00</Racepoints>"),
                            QStringLiteral("     <Bonuspoints>80.00</Bonuspoints>"),
                            QStringLiteral("    </CC_result>"),
                            QStringLiteral("   </CC_ranked>"),
                            QStringLiteral("  </CC_classified>"),
                            QStringLiteral("  <CC_notclassified>"),
                            QStringLiteral("  </CC_notclassified>"),
                            QStringLiteral(" </CC_race>"),
                            QStringLiteral("</Fisresults>"),
                            QString()};
    // Splitting at CR LF makes the line ends part of the check: a bare LF would leave two lines
    // joined in one entry. The last expected entry is empty because the file ends with a line
    // break.
    QCOMPARE(QString::fromUtf8(fileBytes(file)).split(QStringLiteral("\r\n")), expected);
    QVERIFY(elements(file).filter(QStringLiteral("NOT WELL-FORMED")).isEmpty());
}

void TestFisExport::unusableCategoryCodeStopsWithEarlierFilesKept() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillEvent(dm);
    // The last category written gets a code no file name can hold.
    dm.DB.exec(QStringLiteral("UPDATE vysllist SET kategoria = 'Z/2' WHERE kategoria = 'Z20'"));
    // Results and category table are renamed alike so that the rows still find their category. Its
    // name "Ženy" gives no codex, so the code with the slash appears twice in the file name.
    dm.DB.exec(QStringLiteral("UPDATE kategorie SET kategoria = 'Z/2' WHERE kategoria = 'Z20'"));
    dm.CommitWork();
    const QString older = env.path(QStringLiteral("FIS_M20_1234.xml"));
    // A file of the same name is already there with other content; the export has to replace it
    // and not stop at it or append to it.
    env.writeFile(QStringLiteral("FIS_M20_1234.xml"), "older");
    try {
        FisExport::Write(dm, ResultsExport::Options(), env.dir.path());
        // Reached only when Write returns normally; the test then fails at once instead of passing
        // without having seen an error.
        QFAIL("no error");
    } catch (const KolmaryError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Súbor \"%1\" nie je možné vytvoriť")
                                            .arg(env.path(QStringLiteral("FIS_Z/2_Z/2.xml")))),
                 qPrintable(e.message()));
    }
    // The earlier files are complete (the older one replaced), no temporary file is left, and their
    // race points are stored.
    QVERIFY(elements(older).contains(QStringLiteral("Fisresults/Raceheader/Codex=1234")));
    // J18 comes first by upper age and M20 second, so both were finished before Z/2 stopped the
    // export.
    QVERIFY(elements(env.path(QStringLiteral("FIS_J18_J18.xml")))
                .contains(QStringLiteral("Fisresults/Raceheader/Codex=J18")));
    QCOMPARE(QDir(env.dir.path()).entryList({QStringLiteral("FIS_*")}, QDir::Files).size(), 2);
    // The error does not take back the points of the categories written before it: 1.12 + 107.20
    // for the third of M20.
    QCOMPARE(storedPoints(dm, 3).toDouble(), 108.32);
}

void TestFisExport::sameCategoryInSeveralRaces() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillThreeRaces(dm);
    const FisExport::Result result = FisExport::Write(dm, ResultsExport::Options(), env.dir.path());
    // Every category of every race: the shared name gets the race code, the unique one keeps its own.
    const QString d = env.dir.path() + QLatin1Char('/');
    // The files come race by race, and within 10KM M20 precedes Z20. The extra parentheses around
    // QStringList{...} are needed because the preprocessor would otherwise split the macro's
    // argument at the commas inside the braces.
    QCOMPARE(result.files,
             (QStringList{d + QStringLiteral("FIS_10KM_M20_M20.xml"), d + QStringLiteral("FIS_Z20_Z20.xml"),
                          d + QStringLiteral("FIS_20KM_M20_M20.xml"),
                          d + QStringLiteral("FIS_30KM_M20_M20.xml")}));
    QCOMPARE(result.problems, QStringList());
    // Each file names the event, place and day of its own race.
    const struct {
        const char* file;
        const char* event;
        const char* place;
        const char* day;
        const char* second; // race points of the second: 5 % behind x F-value, plus 140.80
    } expected[] = {{"FIS_10KM_M20_M20.xml", "Beh na 10 km", "Kremnica", "3", "180.80"},
                    {"FIS_20KM_M20_M20.xml", "Beh na 20 km", "Skalka", "4", "185.80"},
                    {"FIS_30KM_M20_M20.xml", "Beh na 30 km", "Kremnica - Skalka", "5", "190.80"}};
    // All three files have the same category and codex, so only the header and the points can show
    // that data of one race has not slipped into the file of another.
    for (const auto& e : expected) {
        const QStringList x = elements(d + QLatin1String(e.file));
        QVERIFY(x.contains(QStringLiteral("Fisresults/Raceheader/Eventname=") + QString::fromUtf8(e.event)));
        QVERIFY(x.contains(QStringLiteral("Fisresults/Raceheader/Place=") + QString::fromUtf8(e.place)));
        QVERIFY(x.contains(QStringLiteral("Fisresults/Raceheader/Racedate/Day=") + QLatin1String(e.day)));
        QCOMPARE(x.filter(QStringLiteral("/Racepoints=")),
                 (QStringList{
                     QStringLiteral("Fisresults/CC_race/CC_classified/CC_ranked/CC_result/Racepoints=140.80"),
                     QStringLiteral("Fisresults/CC_race/CC_classified/CC_ranked/CC_result/Racepoints=") +
                         QLatin1String(e.second)}));
    }
    // Every finisher's race points are stored.
    const double stored[] = {140.80, 180.80, 140.80, 185.80, 140.80, 190.80};
    // Start numbers begin at 1 and the array at 0. Odd numbers are the winners with the bare
    // penalty, even ones the seconds: 40, 45 and 50 points plus 140.80.
    for (int n = 1; n <= 6; ++n)
        QCOMPARE(storedPoints(dm, n).toDouble(), stored[n - 1]);
    QCOMPARE(storedPoints(dm, 99).toDouble(), 140.80);
}

void TestFisExport::toolMakesTheFolderAndNamesWhatItWroteBeforeAnError() {
    TestEnv env;
    fillThreeRaces(*env.dm);
    // Releases the test's own data module before the tool opens the same database.
    env.dm.reset();
    // Two levels, neither of which exists yet, so the tool has to create the parent as well.
    const QString folder = env.path(QStringLiteral("fis/2024"));
    CliRun r = runCliOnDb(env.dir.path(), {QStringLiteral("export-fis"), folder});
    QCOMPARE(r.exitCode, 0);
    // One line per file written: M20 for each of the three races and Z20 for the first. Empty
    // parts are skipped because the output ends with a line break.
    QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 4);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/FIS_30KM_M20_M20.xml")));

    // A race whose code cannot be part of a file name stops the export at its category; the files
    // written before it are listed all the same.
    TestEnv broken;
    // The third race gets a slash in its code. As M20 occurs in several races, the race code
    // enters the file name, which is how the slash gets there. The race is also the last by day,
    // so three files are written before it.
    fillThreeRaces(*broken.dm, QStringLiteral("3/0"));
    broken.dm.reset();
    r = runCliOnDb(broken.dir.path(), {QStringLiteral("export-fis"), broken.path(QStringLiteral("out"))});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("nie je možné vytvoriť")), qPrintable(r.err));
    // Compares the whole of standard output: the full paths of the finished files in the order
    // written, with nothing about the one that failed, which is reported on standard error.
    QCOMPARE(r.out, broken.path(QStringLiteral("out/FIS_10KM_M20_M20.xml\n")) +
                        broken.path(QStringLiteral("out/FIS_Z20_Z20.xml\n")) +
                        broken.path(QStringLiteral("out/FIS_20KM_M20_M20.xml\n")));
}

void TestFisExport::tool() {
    TestEnv env;
    fillEvent(*env.dm);
    env.dm.reset();
    const QString folder = env.path(QStringLiteral("fis"));
    QVERIFY(QDir().mkpath(folder));
    // Only race 10KM, "1.-3." ticked: M40 is still left out, said on standard error, exit code 1.
    CliRun r = runCliOnDb(env.dir.path(), {QStringLiteral("export-fis"), folder, QStringLiteral("--race"),
                                           QStringLiteral("10"), QStringLiteral("--top3")});
    // A category left out makes the exit code 1 even though the other files were written, so the
    // code alone does not tell whether there is any output.
    QCOMPARE(r.exitCode, 1);
    // "1.-3." keeps the rows placed 1 to 3: no disqualified, so no file for Z20.
    QCOMPARE(r.out,
             folder + QStringLiteral("/FIS_J18_J18.xml\n") + folder + QStringLiteral("/FIS_M20_1234.xml\n"));
    QVERIFY2(r.err.contains(QStringLiteral("\"M40\" pretekov 10KM")), qPrintable(r.err));
    QVERIFY(
        elements(folder + QStringLiteral("/FIS_M20_1234.xml")).filter(QStringLiteral("NOT WELL")).isEmpty());
    // Without the category left out: exit code 0.
    TDM& dm = env.reopen();
    // Removes the rows behind both problems, the M40 without a first time and the 5KM without an
    // F-value, so the next run can do without the race filter.
    dm.DB.exec(QStringLiteral("DELETE FROM vysllist WHERE kategoria = 'M40' OR kolmary = '5KM'"));
    // Without the commit and the release that follows, the tool could still find the deleted rows.
    dm.CommitWork();
    env.dm.reset();
    r = runCliOnDb(env.dir.path(), {QStringLiteral("export-fis"), folder});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    // Three files now: without --top3 the disqualified and the DNF row count again, so Z20 is back
    // beside J18 and M20.
    QCOMPARE(r.out.count(QLatin1Char('\n')), 3);
    // A missing folder argument is a wrong command line.
    QCOMPARE(runCliOnDb(env.dir.path(), {QStringLiteral("export-fis")}).exitCode, 2);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFisExport)
#include "tst_fisexport.moc"
