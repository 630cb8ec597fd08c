/*
 * Checks the yearly series standings that Series::Write turns out as a text file and a CSV file,
 * and the two questions Series::Run asks beforehand. A typical test builds its own TestEnv,
 * creates races with addRaces, adds 2024 results with addHistory, calls Write and reads the files
 * back from the environment's directory. The helpers commit what they insert. Expected totals rest
 * on the scoring described at addRaces, so the times are round multiples of a 60-second best.
 * Dialogs are not shown: env.prompts records the messages and supplies the answers.
 */
#include "desk/Series.h"
#include "foundation/KolmaryError.h"
#include "foundation/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTest>

// QtTest runs the private slots in declaration order and feeds a slot from its namesake ending in
// _data, once per row. The tests share no fields, so they do not depend on that order.
class TestSeries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundCountsOnceWithBetterScore();
    void personBlindToAccentsAndCase();
    void requestedRounds_data();
    void requestedRounds();
    void nobodyWithRoundsFallsBackToStartList();
    void fileContent();
    void lineBreaksInNamesBecomeBlanks();
    void missingBirthYearStaysEmpty();
    void invalidNumberAfterFirstLines_data();
    void invalidNumberAfterFirstLines();
    void uncreatableFile();
    void questionsCancelled();
};

namespace {

double dateOf(int year) {
    // Dates are stored as a count of days since 30 December 1899, the time of day being the
    // fraction. For 1980 this gives 29346. The fixed 5 May is arbitrary to these tests, since the
    // output shows just the year.
    return double(QDate(1899, 12, 30).daysTo(QDate(year, 5, 5)));
}

// Races with difficulty 100: the winner of a race scores 200, a time one and a half times the best 150.
void addRaces(TDM& dm, const QStringList& codes) {
    for (const QString& code : codes)
        addRace(dm, code, QStringLiteral("Beh ") + code);
    // There is no WHERE clause, so races already in the table get difficulty 100 as well. The
    // expected 200 and 150 points depend on this value.
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET obtiaznost = 100"));
    dm.CommitWork();
}

void addHistory(TDM& dm, const QString& race, const QString& sex, const QString& firstName,
                const QString& surname, int born, int seconds) {
    // The year is fixed at 2024, so a test must ask Write for 2024 to find these rows. The running
    // time is stored as a fraction of a day: 60 seconds become 60 / 86400, about 0.00069.
    insertRow(dm.DB, QStringLiteral("vyslhist"),
              {{QStringLiteral("rok"), SqlValue::integer(2024)},
               {QStringLiteral("kolmary"), SqlValue::text(race)},
               {QStringLiteral("pohlavie"), SqlValue::text(sex)},
               {QStringLiteral("meno"), SqlValue::text(firstName)},
               {QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("d_narodenia"), SqlValue::dateTime(dateOf(born))},
               {QStringLiteral("cas"), SqlValue::dateTime(seconds / 86400.0)}});
    dm.CommitWork();
}

// Returns the CSV records without the heading line. The file name is built from the same year and
// rounds texts that were passed to Write, so both must match that call.
QStringList csvLines(const TestEnv& env, const QString& year, const QString& rounds) {
    QFile file(env.path(QStringLiteral("vysllist_serial_%1_%2.csv").arg(year, rounds)));
    // A file that cannot be opened yields one odd entry instead of an empty list, so it cannot be
    // mistaken for a file with a heading and no runners.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("missing")};
    QStringList lines = AnsiToUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    // The CRLF after the last record leaves an empty piece at the end of the split, which is not a
    // record.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(1);
}

} // namespace

// 10A and 10B are two races of one round, 20A belongs to another. Ján scores 200 and 100 in the
// first round and 200 in the second; the better score counts, so he has 200 + 200 = 400. Peter has
// 150 and 200, then 100, which makes 200 + 100 = 300. Adding up all races would give 500 and 450
// instead.
void TestSeries::roundCountsOnceWithBetterScore() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm, {QStringLiteral("10A"), QStringLiteral("10B"), QStringLiteral("20A")});
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Ján"), QStringLiteral("Novák"),
               1980, 60);
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Peter"),
               QStringLiteral("Horák"), 1970, 90);
    addHistory(dm, QStringLiteral("10B"), QStringLiteral("M"), QStringLiteral("Ján"), QStringLiteral("Novák"),
               1980, 120);
    addHistory(dm, QStringLiteral("10B"), QStringLiteral("M"), QStringLiteral("Peter"),
               QStringLiteral("Horák"), 1970, 60);
    addHistory(dm, QStringLiteral("20A"), QStringLiteral("M"), QStringLiteral("Ján"), QStringLiteral("Novák"),
               1980, 60);
    addHistory(dm, QStringLiteral("20A"), QStringLiteral("M"), QStringLiteral("Peter"),
               QStringLiteral("Horák"), 1970, 120);
    Series::Write(dm, env.dir.path(), QStringLiteral("2024"), QStringLiteral("2"));
    QCOMPARE(csvLines(env, QStringLiteral("2024"), QStringLiteral("2")),
             (QStringList{QStringLiteral("1;Novák;Ján;400"), QStringLiteral("2;Horák;Peter;300")}));
    // Both runners have the two rounds asked for, so the message about nobody qualifying must not
    // appear.
    QVERIFY(env.prompts.shown.isEmpty());
}

// The two spellings have to merge into one person. Kept apart, each would have a single round and
// miss the required two.
void TestSeries::personBlindToAccentsAndCase() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm, {QStringLiteral("10A"), QStringLiteral("20A")});
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Ján"), QStringLiteral("Novák"),
               1980, 60);
    addHistory(dm, QStringLiteral("20A"), QStringLiteral("M"), QStringLiteral("JAN"), QStringLiteral("novak"),
               1980, 60);
    Series::Write(dm, env.dir.path(), QStringLiteral("2024"), QStringLiteral("2"));
    const QStringList lines = csvLines(env, QStringLiteral("2024"), QStringLiteral("2"));
    QCOMPARE(lines.size(), 1);
    // Just the place and the total are compared, which leaves open which of the two spellings is
    // printed.
    QVERIFY2(lines.first().startsWith(QStringLiteral("1;")) && lines.first().endsWith(QStringLiteral(";400")),
             qPrintable(lines.first()));
}

// Ján runs in both rounds for 200 + 200 = 400 points, Peter in one round for 200. Asking for one
// round therefore lists both, asking for two drops Peter: the number is a minimum, not an exact
// count.
void TestSeries::requestedRounds_data() {
    QTest::addColumn<QString>("rounds");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("one round: both") << QStringLiteral("1")
                                     << QStringList{QStringLiteral("1;Novák;Ján;400"),
                                                    QStringLiteral("2;Horák;Peter;200")};
    QTest::newRow("exactly two rounds listed, one round fewer not")
        << QStringLiteral("2") << QStringList{QStringLiteral("1;Novák;Ján;400")};
}

void TestSeries::requestedRounds() {
    QFETCH(QString, rounds);
    QFETCH(QStringList, listed);
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm, {QStringLiteral("10A"), QStringLiteral("20A")});
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Ján"), QStringLiteral("Novák"),
               1980, 60);
    addHistory(dm, QStringLiteral("20A"), QStringLiteral("M"), QStringLiteral("Ján"), QStringLiteral("Novák"),
               1980, 60);
    addHistory(dm, QStringLiteral("20A"), QStringLiteral("M"), QStringLiteral("Peter"),
               QStringLiteral("Horák"), 1970, 60);
    Series::Write(dm, env.dir.path(), QStringLiteral("2024"), rounds);
    QCOMPARE(csvLines(env, QStringLiteral("2024"), rounds), listed);
}

// With two rounds required and one held, nobody qualifies. Write then reports this and lists the
// runners who are on the start list, whatever their number of rounds. Ján is not on it and
// disappears, although he won.
void TestSeries::nobodyWithRoundsFallsBackToStartList() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm, {QStringLiteral("10A")});
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Ján"), QStringLiteral("Novák"),
               1980, 60);
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Peter"),
               QStringLiteral("Horák"), 1970, 90);
    // The surname is in capitals here and in mixed case in the history, so the match between the
    // two tables must ignore case. The CSV line below shows the spelling from the history.
    dm.DB.exec(QStringLiteral("INSERT INTO startlist (kolmary, meno, priezvisko, pohlavie, d_narodenia) "
                              "VALUES ('10A', 'Peter', 'HORÁK', 'M', :d)"),
               {{QStringLiteral("d"), SqlValue::dateTime(dateOf(1970))}});
    dm.CommitWork();
    Series::Write(dm, env.dir.path(), QStringLiteral("2024"), QStringLiteral("2"));
    QCOMPARE(env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Žiadny pretekár neabsolvoval 2 kolá.")});
    // Peter keeps 150 points because his 90 seconds are still measured against Ján's 60, even
    // though Ján is not listed. His place is counted among the listed runners, hence 1.
    QCOMPARE(csvLines(env, QStringLiteral("2024"), QStringLiteral("2")),
             QStringList{QStringLiteral("1;Horák;Peter;150")});
}

// Both files in the code page with CRLF; the place counter restarts per sex, equal totals get
// consecutive places.
// A name with a line break or a tab keeps to its line in both files: each such character is a blank.
void TestSeries::lineBreaksInNamesBecomeBlanks() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm, {QStringLiteral("10A")});
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Ján\r\nX"),
               QStringLiteral("No\tvák"), 1980, 60);
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Peter"),
               QStringLiteral("Horák\n"), 1970, 90);
    const QStringList written =
        Series::Write(dm, env.dir.path(), QStringLiteral("2024"), QStringLiteral("1"));
    QCOMPARE(written.size(), 2);
    // Replacement goes character by character: CR and LF give two blanks in "Ján  X", and the line
    // feed at the end of Horák stays as a trailing blank instead of being trimmed.
    QCOMPARE(csvLines(env, QStringLiteral("2024"), QStringLiteral("1")),
             (QStringList{QStringLiteral("1;No vák;Ján  X;200"), QStringLiteral("2;Horák ;Peter;150")}));
    QFile txt(env.path(written.at(0)));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    const QStringList lines = AnsiToUtf8(txt.readAll()).split(QStringLiteral("\r\n"));
    // The text is split at CRLF, so a break left inside a name would cut this line in two and the
    // search would miss it. The blanks count towards the column widths.
    QVERIFY2(lines.contains(QStringLiteral("  1. No vák          Ján  X       1980      200 b.")),
             qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY2(lines.contains(QStringLiteral("  2. Horák           Peter        1970      150 b.")),
             qPrintable(lines.join(QLatin1Char('|'))));
}

void TestSeries::fileContent() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm, {QStringLiteral("10A")});
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Ján"), QStringLiteral("Novák"),
               1980, 60);
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Ľubomír Alexander"),
               QStringLiteral("Šťastný-Veľkomoravský"), 1975, 60);
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Peter"),
               QStringLiteral("Horák"), 1970, 90);
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("F"), QStringLiteral("Eva"), QStringLiteral("Malá"),
               1990, 80);
    const QStringList written =
        Series::Write(dm, env.dir.path(), QStringLiteral("2024"), QStringLiteral("1"));
    // Write returns bare file names, text file first and CSV second. The other tests rely on this
    // order when they open entry 0 and on the names being relative when they pass them to
    // env.path.
    QCOMPARE(written, (QStringList{QStringLiteral("vysllist_serial_2024_1.txt"),
                                   QStringLiteral("vysllist_serial_2024_1.csv")}));

    QFile txt(env.path(written.at(0)));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    const QByteArray bytes = txt.readAll();
    // Compared as raw bytes before decoding, since this is what proves the encoding: ý and á take
    // one byte each here and two in UTF-8. The letters after the hex escapes are not hex digits,
    // so the escapes end where intended.
    QVERIFY(bytes.startsWith("V\xFDsledky seri\xE1lu pretekov za rok 2024 po 1 kole\r\n"));
    const QStringList lines = AnsiToUtf8(bytes).split(QStringLiteral("\r\n"));
    // The surname column holds 15 characters and the first name 12, each followed by a blank, so
    // longer names are cut in the text file. Two men share the best time of 60 seconds and both
    // get 200 points, yet they take places 1 and 2, and Peter is third.
    QCOMPARE(lines.mid(1, 6),
             (QStringList{
                 QString(),
                 QStringLiteral("--- Kategória: M  ---------------------------------------------"),
                 QStringLiteral("  1. Novák           Ján          1980      200 b."),
                 QStringLiteral("  2. Šťastný-Veľkomo Ľubomír Alex 1975      200 b."),
                 QStringLiteral("  3. Horák           Peter        1970      150 b."),
                 QString(),
             }));
    // Eva scores 200 with 80 seconds because the best time is taken within her sex; against the
    // men's 60 she would get less. The last empty string is what follows the final CRLF.
    QCOMPARE(lines.mid(7),
             (QStringList{QStringLiteral("--- Kategória: F  ---------------------------------------------"),
                          QStringLiteral("  1. Malá            Eva          1990      200 b."), QString()}));
    const QStringList csv = csvLines(env, QStringLiteral("2024"), QStringLiteral("1"));
    QCOMPARE(csv.size(), 4);
    // Unlike the text file, the CSV carries the names at full length.
    QCOMPARE(csv.at(1), QStringLiteral("2;Šťastný-Veľkomoravský;Ľubomír Alexander;200"));
    // The CSV has no category line between the sexes; a new group shows just by the place starting
    // again at 1.
    QCOMPARE(csv.at(3), QStringLiteral("1;Malá;Eva;200"));
}

void TestSeries::missingBirthYearStaysEmpty() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRaces(dm, {QStringLiteral("10A")});
    addHistory(dm, QStringLiteral("10A"), QStringLiteral("M"), QStringLiteral("Jozef"),
               QStringLiteral("Bezdátumu"), 1980, 60);
    // addHistory writes a birth date in any case, so it is cleared afterwards.
    dm.DB.exec(QStringLiteral("UPDATE vyslhist SET d_narodenia = NULL"));
    dm.CommitWork();
    const QStringList written =
        Series::Write(dm, env.dir.path(), QStringLiteral("2024"), QStringLiteral("1"));
    QFile txt(env.path(written.value(0)));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    const QStringList lines = AnsiToUtf8(txt.readAll()).split(QStringLiteral("\r\n"));
    // Index 3 is the first runner, after the title, a blank line and the category line. The year's
    // four columns are filled with blanks, which keeps the points aligned. value() gives an empty
    // string for a short file where at() would assert.
    QCOMPARE(lines.value(3), QStringLiteral("  1. Bezdátumu       Jozef                  200 b."));
}

void TestSeries::invalidNumberAfterFirstLines_data() {
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("rounds");
    QTest::addColumn<QString>("named");
    QTest::newRow("rounds") << "2024"
                            << "dva"
                            << "dva";
    // Both texts are invalid, so the one named in the message reveals which is converted first.
    QTest::newRow("both: the year is converted first") << "rok"
                                                       << "dva"
                                                       << "rok";
}

void TestSeries::invalidNumberAfterFirstLines() {
    QFETCH(QString, year);
    QFETCH(QString, rounds);
    QFETCH(QString, named);
    TestEnv env;
    try {
        Series::Write(*env.dm, env.dir.path(), year, rounds);
        // Reached if Write returns normally, which would otherwise let the test pass without the
        // message being checked.
        QFAIL("no error");
    } catch (const KolmaryError& e) {
        QCOMPARE(e.message(), QStringLiteral("\"%1\" is an invalid integer").arg(named));
    }
    // The files are created and the heading written before the numbers are converted, so an
    // invalid entry still leaves a CSV behind. Its name holds the texts as typed, such as
    // vysllist_serial_2024_dva.csv.
    QFile csv(env.path(QStringLiteral("vysllist_serial_%1_%2.csv").arg(year, rounds)));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), QByteArray("poradie;priezvisko;meno;body\r\n"));
}

void TestSeries::uncreatableFile() {
    TestEnv env;
    // The folder nie does not exist, so opening fails. A single message, for the text file, is
    // expected: Write gives up there and does not go on to report the CSV.
    const QStringList written = Series::Write(*env.dm, env.path(QStringLiteral("nie/je")),
                                              QStringLiteral("2024"), QStringLiteral("2"));
    QVERIFY(written.isEmpty());
    QCOMPARE(env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Nemôžem otvoriť súbor \"txt\" na zápis!")});
}

void TestSeries::questionsCancelled() {
    TestEnv env;
    // One answer is supplied for two questions, so the second one counts as cancelled. Run must
    // then stop before it creates a file.
    env.prompts.inputs = {QStringLiteral("2024")};
    QVERIFY(Series::Run(*env.dm, env.dir.path()).isEmpty());
    QCOMPARE(env.prompts.texts(QStringLiteral("input")).size(), 2);
    QVERIFY(QDir(env.dir.path()).entryList({QStringLiteral("vysllist_serial_*")}).isEmpty());
}

// Runs without a GUI application object. The moc include after it is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSeries)
#include "tst_series.moc"
