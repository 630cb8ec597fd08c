// The results exports of the export dialog: the fixed-width text listing, the CSV file and the XML data
// packet, on a real database file.

#include "desk/ResultsExport.h"
#include "foundation/CsvExport.h"
#include "foundation/TextCodec.h"
#include "tests/desk/ResultsFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QXmlStreamReader>
#include <sys/resource.h>

#include <csignal>

// Apart from the bad-input test and the plain time texts, the tests start from
// ResultsFixture::fill. It gives start numbers 1 to 9 in the 10 km race, 10 in the 5 km race and
// 11 and 12 in the children's race, so a change to it alters the expected lists of many tests at
// once.
class TestResultsExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textListingInCategoryView();
    void intervalStartAndOtherGroupings();
    void timeViewTopThreeOnlyWithRaceFilter_data();
    void timeViewTopThreeOnlyWithRaceFilter();
    void allDisqualifiedRaceHasNoLossAndNoClass();
    void timeTexts_data();
    void timeTexts();
    void xmlPacket();
    void csvFromTheViewTwiceIdentical();
    void fileThatCannotBeCreatedIsAnError_data();
    void fileThatCannotBeCreatedIsAnError();
    void failedWriteLeavesTheOlderFile_data();
    void failedWriteLeavesTheOlderFile();
    void badInputExportsWithoutCrash();
    void lineBreaksInValuesBecomeBlanks_data();
    void lineBreaksInValuesBecomeBlanks();
};

namespace {

using ResultsExport::Options;
using ResultsExport::ViewMode;

// An empty race means no race filter. The race is a prefix, so "10" and "10KM" select the same
// race in the fixture.
Options options(ViewMode mode, const QString& race = {}, bool topThree = false) {
    Options o;
    o.mode = mode;
    o.racePrefix = race;
    o.topThree = topThree;
    return o;
}

// The lines of a listing, read back from the code page.
QStringList lines(const QByteArray& bytes) {
    // Splits at CR LF, so a file that ends with a line break gives an empty last element; the
    // expected lists end with one for that reason.
    return AnsiToUtf8(bytes).split(QStringLiteral("\r\n"));
}

// The way back from lines to bytes, so a listing can be compared byte for byte as well as line by
// line.
QByteArray ansiLines(const QStringList& lines) {
    return Utf8ToAnsi(lines.join(QStringLiteral("\r\n")));
}

// The column heading of a listing without interval start. With interval start the heading also has
// start and finish columns, and that test spells it out.
const QString Header = QStringLiteral("--#---------Meno----------------------Roč.-----Klub-----------------"
                                      "Št.č--Čas---------Strata-------Kód----Body-----");

} // namespace

void TestResultsExport::textListingInCategoryView() {
    TestEnv env;
    TDM& dm = *env.dm;
    ResultsFixture::fill(dm);
    const QString file = env.path(QStringLiteral("vysllist.txt"));
    // The figures follow from the leader's 1:00:00 in M20. 1:05:24 is 9 percent slower and gets
    // I., 1:07:12 is 12 percent slower and gets II., 1:15:00 with 25 percent gets III., and
    // 1:18:36 with 31 percent gets no class. The number in brackets is the overall place, so IVAN
    // leads M40 and is fourth among the men.
    ResultsExport::WriteText(dm, options(ViewMode::Category, QStringLiteral("10")), false, file);
    const QByteArray bytes = fileBytes(file);
    // The category missing from the category table has no upper age: it comes first. Each group
    // measures the loss and the class from its first row; a junior carries (J), cut with the name at 25
    // characters; the ten-hour time keeps both hour digits.
    const QStringList expected = {
        QStringLiteral("Výsledková listina - Beh na 10 km                                      "),
        QStringLiteral("                     Štrbské Pleso, 1.6.2024 10:00:00"),
        QString(),
        QStringLiteral("Kategória: M40 / M  0- 0 r. / "),
        Header,
        QStringLiteral("  1. (  4.) IVAN Igor                 1985 SVK Tatran Poprad           9  1:10:00,0 "
                       "(+0:00:00,0)     0    0,00 I."),
        QString(),
        QStringLiteral("Kategória: M20 / M 20-29 r. / Muži 20"),
        Header,
        QStringLiteral("  1. (  1.) ADAM Peter                1990 SVK Klub A & \"B\" <Tatry>    1  "
                       "1:00:00,0 (+0:00:00,0)  1234   12,50 I."),
        QStringLiteral("  2. (  2.) Kováčik-Bartolomej Ján (J 2005 SVK Lyžiarsky klub Štrbs    2  1:05:24,0 "
                       "(+0:05:24,0)     0    0,00 I."),
        QStringLiteral("  3. (  3.) CYRIL Cyril (J)           2004 SVK                         3  1:07:12,0 "
                       "(+0:07:12,0)     0    0,00 II."),
        QStringLiteral("  4. (  5.) DUŠAN Ďurica              2006 SVK Ski Ďumbier             4  1:15:00,0 "
                       "(+0:15:00,0)     0    0,00 III."),
        QStringLiteral("  5. (  6.) EMIL Emil                 2003 SVK                         5  1:18:36,0 "
                       "(+0:18:36,0)     0    0,00 "),
        QStringLiteral("  0. (  0.) FERO Fero                 1990 SVK                         6  DSQ       "
                       "(+         )     0    0,00 "),
        QStringLiteral("  0. (  0.) GUSTÁV Gusto                   SVK                         7  DNF       "
                       "(+         )     0    0,00 "),
        QString(),
        QStringLiteral("Kategória: Z20 / F 20-29 r. / Ženy 20"),
        Header,
        QStringLiteral("  1. (  1.) ZUZANA Zuzana             1995 SVK                         8  10:02:03,4 "
                       "(+0:00:00,0)     0    0,00 I."),
        // Two empty lines and a page break end the race.
        QString(),
        QString(),
        QStringLiteral("\f"),
        QString(),
    };
    // The line comparison gives a readable difference when it fails. The byte comparison after it
    // also covers the encoding and the line ends themselves.
    QCOMPARE(lines(bytes), expected);
    QCOMPARE(bytes, ansiLines(expected));
    // The place is in the 8-bit code page: Š is one byte, 0x8A in windows-1250.
    QVERIFY(bytes.contains("\x8Atrbsk\xE9 Pleso"));
    // The columns stay aligned in the file whatever the accents (one byte a letter): every row's start
    // number ends at the same byte.
    int rows = 0;
    // Result rows are recognised by their length and by the full stop after the place, as in "  1.
    // (  4.)", where it has index 3. Headings have a dash there and captions a letter.
    for (const QByteArray& line : bytes.split('\n'))
        if (line.size() > 80 && line.at(3) == '.') {
            ++rows;
            // The start number takes bytes 68 to 71 and two blanks follow. An accented letter
            // written as two bytes would push them to the right.
            QVERIFY2(line.mid(68, 6).trimmed().toInt() > 0 && line.mid(72, 2) == "  ", line.constData());
        }
    // One row in M40, seven in M20 and one in Z20. Without this count the loop would also pass if
    // no line had been recognised.
    QCOMPARE(rows, 9);
}

void TestResultsExport::intervalStartAndOtherGroupings() {
    TestEnv env;
    TDM& dm = *env.dm;
    ResultsFixture::fill(dm);
    const QString file = env.path(QStringLiteral("v.txt"));
    // Overall view: a group per sex; interval start adds the start and finish times.
    ResultsExport::WriteText(dm, options(ViewMode::Overall, QStringLiteral("5")), true, file);
    // The caption of an overall group is the sex alone. Start 10:00:00 and finish 10:25:00 stand
    // before the net time 0:25:00,0, and the single runner leads his group, so his loss is zero.
    QCOMPARE(lines(fileBytes(file)),
             QStringList(
                 {QStringLiteral("Výsledková listina - Beh na 5 km                                       "),
                  QStringLiteral("                     Štrbské Pleso, 1.6.2024 10:00:00"), QString(),
                  QStringLiteral("Kategória: M "),
                  QStringLiteral("--#---------Meno----------------------Roč.-----Klub-----------------Št.č--"
                                 "Štart---Cieľ-----Čas---------Strata-------Kód----Body-----"),
                  QStringLiteral("  1. (  1.) JOZEF Jozef               1999 SVK                        10  "
                                 "10:00:00-10:25:00  0:25:00,0 (+0:00:00,0)     0    0,00 I."),
                  QString(), QString(), QStringLiteral("\f"), QString()}));
    // Time view: one group per race, its caption line empty.
    ResultsExport::WriteText(dm, options(ViewMode::Time, QStringLiteral("5")), false, file);
    QCOMPARE(lines(fileBytes(file)).mid(2, 3), QStringList({QString(), QString(), Header}));
}

void TestResultsExport::timeViewTopThreeOnlyWithRaceFilter_data() {
    QTest::addColumn<QString>("race");
    QTest::addColumn<QStringList>("numbers");
    // Overall placings 1 to 3 of both sexes, fastest first.
    QTest::newRow("race filter and 1.-3.") << "10" << SplitList("1|2|3|8");
    // Without a race filter "1.-3." does not apply: every row, finishers before DSQ and DNF.
    QTest::newRow("1.-3. without race filter") << "" << SplitList("1|2|3|9|4|5|8|6|7|10|11|12");
}

void TestResultsExport::timeViewTopThreeOnlyWithRaceFilter() {
    QFETCH(QString, race);
    QFETCH(QStringList, numbers);
    TestEnv env;
    TDM& dm = *env.dm;
    ResultsFixture::fill(dm);
    // The top-three flag is set in both cases; whether it has an effect depends on the race alone.
    // With race 10 it keeps men 1, 2 and 3 and woman 8, who is first of her sex.
    const Options o = options(ViewMode::Time, race, true);
    const QString txt = env.path(QStringLiteral("v.txt"));
    const QString xml = env.path(QStringLiteral("v.xml"));
    ResultsExport::WriteText(dm, o, false, txt);
    ResultsExport::WriteXml(dm, o, xml);
    QStringList inText;
    // Start numbers are cut out of columns 68 to 71. This works on decoded text too, because one
    // byte of the code page becomes one character.
    for (const QString& line : lines(fileBytes(txt)))
        if (line.size() > 80 && line.at(3) == QLatin1Char('.'))
            inText.append(line.mid(68, 4).trimmed());
    QStringList inXml;
    QXmlStreamReader reader(fileBytes(xml));
    // The packet is read with a real XML parser, so a malformed file ends the loop with an error,
    // which is checked before the numbers are compared.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("ROW"))
            inXml.append(reader.attributes().value(QLatin1String("RaceNo")).toString());
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // The two disqualified children share status and time: their order is open.
    for (QStringList* got : {&inText, &inXml})
        if (got->size() > 2 && got->last() == QLatin1String("11"))
            got->swapItemsAt(got->size() - 2, got->size() - 1);
    // Listing and packet must agree on both selection and order. Without a filter the races follow
    // one another, which is why number 10 with 25 minutes comes after the much slower rows of the
    // 10 km race.
    QCOMPARE(inText, numbers);
    QCOMPARE(inXml, numbers);
}

void TestResultsExport::allDisqualifiedRaceHasNoLossAndNoClass() {
    TestEnv env;
    TDM& dm = *env.dm;
    ResultsFixture::fill(dm);
    const QString file = env.path(QStringLiteral("deti.txt"));
    ResultsExport::WriteText(dm, options(ViewMode::Category, QStringLiteral("DETI")), false, file);
    QStringList got = lines(fileBytes(file)).mid(5, 2);
    got.sort(); // equal status and no time: their order is open
    // With no time in the group there is no leader to measure from, so the loss stays blank
    // between its brackets, the places are 0 and the class is empty.
    QCOMPARE(
        got,
        QStringList(
            {QStringLiteral("  0. (  0.) KAROL Karol               2016 SVK                        11  DSQ "
                            "      (+         )     0    0,00 "),
             QStringLiteral("  0. (  0.) LUKÁŠ Lukáš               2017 SVK                        12  DSQ "
                            "      (+         )     0    0,00 ")}));
}

void TestResultsExport::timeTexts_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("packet");
    // 5025.6 seconds are 1 hour, 23 minutes and 45.6 seconds. The listing shows tenths, the packet
    // milliseconds.
    QTest::newRow("under ten hours drops the leading zero") << 5025.6 << "1:23:45,6"
                                                            << "1:23:45.600";
    QTest::newRow("ten hours keep both digits") << 36123.4 << "10:02:03,4"
                                                << "10:02:03.400";
    // Hours run on past 24 and do not wrap into days: 90000 seconds are 25 hours. Whole seconds
    // end in a single zero in the packet, not in three.
    QTest::newRow("a day and more") << 90000.0 << "25:00:00,0"
                                    << "25:00:00.0";
    QTest::newRow("no time") << 0.0 << "0:00:00,0"
                             << "0:00:00.0";
    // The listing keeps the minus sign for a negative difference, while the packet writes the bare
    // amount.
    QTest::newRow("a faster time than the leader's") << -5.0 << "-0:00:05,0"
                                                     << "0:00:05.0";
}

void TestResultsExport::timeTexts() {
    QFETCH(double, seconds);
    QFETCH(QString, listing);
    QFETCH(QString, packet);
    // Seconds are turned into the day fractions used in the database. Such a fraction is rarely
    // exact in binary, so the expected texts also depend on sensible rounding; cutting digits off
    // could turn ,6 into ,5.
    QCOMPARE(ResultsExport::TimeText(seconds / 86400, QLatin1Char(',')), listing);
    QCOMPARE(ResultsExport::PacketTime(seconds / 86400), packet);
}

void TestResultsExport::xmlPacket() {
    TestEnv env;
    TDM& dm = *env.dm;
    ResultsFixture::fill(dm);
    // Takes the birth date from number 8, the one woman of the race, so that the empty year is
    // seen in the last row of the packet.
    dm.DB.exec(QStringLiteral("UPDATE vysllist SET d_narodenia = NULL WHERE start_cislo = 8"));
    dm.CommitWork();
    const QString file = env.path(QStringLiteral("v.xml"));
    ResultsExport::WriteXml(dm, options(ViewMode::Overall, QStringLiteral("10KM"), true), file);
    const QStringList got = QString::fromUtf8(fileBytes(file)).split(QStringLiteral("\r\n"));
    QCOMPARE(got.mid(0, 5), QStringList({QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>"),
                                         QStringLiteral("<DATAPACKET Version=\"2.0\">"),
                                         QStringLiteral("<METADATA>"), QStringLiteral("<FIELDS>"),
                                         QStringLiteral("<FIELD FieldName=\"event\" FieldType=\"String\" "
                                                        "FieldClass=\"TField\"/>")}));
    QCOMPARE(got.at(15),
             QStringLiteral("<FIELD FieldName=\"countrycode\" FieldType=\"String\" FieldClass=\"TField\"/>"));
    QCOMPARE(got.mid(20, 3),
             QStringList(
                 {QStringLiteral("<ROWDATA>"),
                  // & and " of the club escaped, and < > too.
                  QStringLiteral(
                      "<ROW event=\"10KM\" EventId=\"0\" category=\"M20\" genderpos=\"1\" catpos=\"1\" "
                      "status=\"OK\" time=\"1:00:00.0\" lastname=\"ADAM\" firstname=\"Peter\" "
                      "birthyear=\"1990\" gender=\"M\" countrycode=\"SVK\" club=\"Klub A &amp; &quot;B&quot; "
                      "&lt;Tatry&gt;\" RaceNo=\"1\"/>"),
                  QStringLiteral(
                      "<ROW event=\"10KM\" EventId=\"0\" category=\"M20\" genderpos=\"2\" catpos=\"2\" "
                      "status=\"OK\" time=\"1:05:24.0\" lastname=\"Kováčik-Bartolomej\" firstname=\"Ján\" "
                      "birthyear=\"2005\" gender=\"M\" countrycode=\"SVK\" club=\"Lyžiarsky klub Štrbské "
                      "Pleso\" RaceNo=\"2\"/>")}));
    // Women after men; a missing birth date gives an empty year; the file ends after the packet.
    QCOMPARE(got.mid(24),
             QStringList({QStringLiteral("<ROW event=\"10KM\" EventId=\"0\" category=\"Z20\" "
                                         "genderpos=\"1\" catpos=\"1\" status=\"OK\" "
                                         "time=\"10:02:03.400\" lastname=\"ZUZANA\" "
                                         "firstname=\"Zuzana\" birthyear=\"\" gender=\"F\" "
                                         "countrycode=\"SVK\" club=\"\" RaceNo=\"8\"/>"),
                          QStringLiteral("</ROWDATA>"), QStringLiteral("</DATAPACKET>"), QString()}));
    // DSQ and DNF rows are marked by their status.
    ResultsExport::WriteXml(dm, options(ViewMode::Time, QStringLiteral("10KM")), file);
    // The second packet is written without the top-three limit, since rows without a place would
    // otherwise be left out. A missing time is written as zero, so a reader has to go by the
    // status.
    const QString all = QString::fromUtf8(fileBytes(file));
    QVERIFY(all.contains(QStringLiteral("status=\"DSQ\" time=\"0:00:00.0\" lastname=\"FERO\"")));
    QVERIFY(all.contains(QStringLiteral("status=\"DNF\" time=\"0:00:00.0\" lastname=\"GUSTÁV\"")));
}

void TestResultsExport::csvFromTheViewTwiceIdentical() {
    TestEnv env;
    TDM& dm = *env.dm;
    ResultsFixture::fill(dm);
    // WriteCsv gets no options; it writes what the results view holds. The view has to be set up
    // first, otherwise the file follows whatever filter was there before.
    ResultsExport::ShowInResultsView(dm, options(ViewMode::Category, QStringLiteral("10KM"), true));
    const QString first = env.path(QStringLiteral("a.csv"));
    const QString second = env.path(QStringLiteral("b.csv"));
    ResultsExport::WriteCsv(dm, first);
    ResultsExport::WriteCsv(dm, second);
    const QByteArray bytes = fileBytes(first);
    // Equal bytes show that an export leaves the view as it found it: the second run starts from
    // the same rows in the same order.
    QCOMPARE(fileBytes(second), bytes);
    // The CSV file is decoded as UTF-8, unlike the text listing, which is in the 8-bit code page.
    const QStringList got = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // Text columns are quoted, while sex, country, dates, times and numbers are not. Missing
    // numbers such as the personal number or points leave an empty field between the semicolons.
    // Fractions of a second are dropped, so 10:02:03,4 of the listing is 10:02:03 here.
    QCOMPARE(got.first(),
             QStringLiteral("\"kolmary\";\"kategoria\";\"start_cislo\";\"osobne_cislo\";\"priezvisko\";"
                            "\"meno\";\"pohlavie\";\"d_narodenia\";\"klub\";\"stat\";\"cas_start\";"
                            "\"cas_ciel\";\"cas\";\"poradie_kat\";\"body\""));
    // The view as the tab shows it: the race, category placings 1 to 3, by race, category and time. The
    // club goes raw between its quotes.
    QCOMPARE(got.mid(1),
             QStringList({QStringLiteral("\"10KM\";\"M20\";1;1234;\"ADAM\";\"Peter\";M;15.3.1990;\"Klub A "
                                         "& \"B\" <Tatry>\";SVK;10:00:00;11:00:00;1:00:00;1;12,5"),
                          QStringLiteral("\"10KM\";\"M20\";2;;\"Kováčik-Bartolomej\";\"Ján\";M;15.3.2005;"
                                         "\"Lyžiarsky klub Štrbské Pleso\";SVK;10:00:00;11:05:24;1:05:24;2;"),
                          QStringLiteral("\"10KM\";\"M20\";3;;\"CYRIL\";\"Cyril\";M;15.3.2004;\"\";SVK;"
                                         "10:00:00;11:07:12;1:07:12;3;"),
                          QStringLiteral("\"10KM\";\"M40\";9;;\"IVAN\";\"Igor\";M;15.3.1985;\"Tatran "
                                         "Poprad\";SVK;10:00:00;11:10:00;1:10:00;1;"),
                          QStringLiteral("\"10KM\";\"Z20\";8;;\"ZUZANA\";\"Zuzana\";F;15.3.1995;\"\";SVK;"
                                         "10:00:00;20:02:03;10:02:03;1;"),
                          QString()}));
}

// Formats are passed as int and cast back in the test, which spares declaring the enum to Qt's
// type system.
void TestResultsExport::fileThatCannotBeCreatedIsAnError_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("text") << int(ResultsExport::Format::Text);
    QTest::newRow("csv") << int(ResultsExport::Format::Csv);
    QTest::newRow("xml") << int(ResultsExport::Format::Xml);
}

void TestResultsExport::fileThatCannotBeCreatedIsAnError() {
    QFETCH(int, format);
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    // A folder that is a file: nothing can be created in it.
    env.writeFile(QStringLiteral("subor"), "x");
    // The parent of this path is an ordinary file, so creating the target fails for root too,
    // which missing write permission would not ensure.
    const QString file = env.path(QStringLiteral("subor/vysllist.txt"));
    try {
        ResultsExport::Write(*env.dm, ResultsExport::Format(format), options(ViewMode::Time), false, file);
        // Reached when Write returns normally. Without it the test would pass even if the failure
        // went unreported.
        QFAIL("no error");
    } catch (const KolmaryError& e) {
        // Just the beginning with the full path is compared; what follows it in the message is
        // left open.
        QVERIFY2(e.message().startsWith(QStringLiteral("Súbor \"%1\" nie je možné vytvoriť").arg(file)),
                 qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(file));
}

void TestResultsExport::failedWriteLeavesTheOlderFile_data() {
    // Adds the same three formats to this test's own table, so a new format needs to be entered
    // once.
    fileThatCannotBeCreatedIsAnError_data();
}

void TestResultsExport::failedWriteLeavesTheOlderFile() {
    QFETCH(int, format);
    TestEnv env;
    ResultsFixture::fill(*env.dm);
    // 17 bytes repeated 100 times make 1700 bytes. The file is written before the limit of 300 is
    // set, since the limit would stop this write as well.
    const QByteArray older = QByteArray("an older export\r\n").repeated(100);
    env.writeFile(QStringLiteral("vysllist"), older);
    const QString file = env.path(QStringLiteral("vysllist"));
    // The disk takes no more than 300 bytes of a file (as a full disk would refuse them); even root is
    // held to it, unlike to file permissions.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write beyond the limit fails with an error that the export can
    // report; by default the signal would end the process.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    rlimit small = saved;
    small.rlim_cur = 300;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and checked later, because a failing check returns from the function and
    // would leave the limit in force for the tests that follow.
    QString message;
    try {
        ResultsExport::Write(*env.dm, ResultsExport::Format(format), options(ViewMode::Time), false, file);
    } catch (const KolmaryError& e) {
        message = e.message();
    }
    // The limit holds for the whole process, so it is lifted before anything else is compared.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QVERIFY2(message.startsWith(QStringLiteral("Chyba pri zápise do súboru \"%1\"").arg(file)),
             qPrintable(message));
    // The older export must be complete to the last byte, which rules out writing into the target
    // file directly and failing half way.
    QCOMPARE(fileBytes(file), older);
    // Looks for names containing vysllist, so a partly written file left beside the target under a
    // longer name would show up here.
    QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files).filter(QStringLiteral("vysllist")),
             QStringList{QStringLiteral("vysllist")});
}

void TestResultsExport::badInputExportsWithoutCrash() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("X"), QString(), 0);
    // 16 characters repeated 700 times make 11200, far beyond the width of any column in the
    // listing.
    const QString longText = QStringLiteral("Veľmi dlhý text ").repeated(700);
    // Both strings are named locals because the rows below keep bare pointers from c_str(); the
    // strings have to live until addRow has read them.
    const std::string surname = QStringLiteral("<script>alert('&')</script>").toStdString();
    const std::string club = longText.toStdString();
    const ResultsFixture::Row rows[] = {
        // No time, no category, no placings, no birth date; a category the table lacks; markup and
        // very long texts.
        {"X", nullptr, "M", 1, "", "", 0, "", -1, 0, 0, 0, false},
        {"X", "Q", "F", 2, surname.c_str(), "\"Ňuňo\"", 0, club.c_str(), 100, 0, 1, 1, true},
        {"X", "", "M", 3, club.c_str(), "a\tb\x01", 1980, "", -1, 2, 0, 0, false},
    };
    for (const auto& r : rows)
        ResultsFixture::addRow(dm, r);
    dm.CommitWork();
    // The mode None is included, so the same rows also pass through the view without a chosen
    // grouping or order.
    for (const ViewMode mode : {ViewMode::Category, ViewMode::Time, ViewMode::Overall, ViewMode::None}) {
        const QString txt = env.path(QStringLiteral("x.txt"));
        const QString xml = env.path(QStringLiteral("x.xml"));
        const QString csv = env.path(QStringLiteral("x.csv"));
        ResultsExport::WriteText(dm, options(mode), true, txt);
        ResultsExport::WriteXml(dm, options(mode), xml);
        // Sets up the view for the CSV export, which follows in the same mode as the other two
        // files.
        ResultsExport::ShowInResultsView(dm, options(mode));
        ResultsExport::WriteCsv(dm, csv);
        const QStringList listing = lines(fileBytes(txt));
        // The text ".) " closes the bracketed overall place, so it marks one line per competitor.
        // More than three matches would mean a row was split or repeated.
        QCOMPARE(listing.filter(QStringLiteral(".) ")).size(), 3);
        // A value of 11200 characters has to be cut to its column, otherwise the line would run
        // far past 200.
        for (const QString& line : listing.filter(QStringLiteral(".) ")))
            QVERIFY2(line.size() < 200, qPrintable(line));
        // The character \x01 is not allowed in XML 1.0 even when escaped, so the parser would
        // report an error if it reached the packet. The markup in the surname would likewise break
        // the structure if written raw.
        QXmlStreamReader reader(fileBytes(xml));
        int rowsRead = 0;
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("ROW"))
                ++rowsRead;
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(rowsRead, 3);
        // One line break for the header and one for each of the three rows.
        QCOMPARE(QString::fromUtf8(fileBytes(csv)).count(QStringLiteral("\r\n")), 4);
    }
}

void TestResultsExport::lineBreaksInValuesBecomeBlanks_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("text listing") << int(ResultsExport::Format::Text);
    QTest::newRow("CSV") << int(ResultsExport::Format::Csv);
}

// Names and clubs with line breaks, tabs and other control characters: the listing and the CSV file
// are those of the same values with a blank for each such character, line for line.
void TestResultsExport::lineBreaksInValuesBecomeBlanks() {
    QFETCH(int, format);
    TestEnv env;
    TDM& dm = *env.dm;
    ResultsFixture::fill(dm);
    // Changes number 1 with bound values, so quotes and control characters reach the database
    // unaltered, and commits before the export reads them.
    const auto setNames = [&](const QString& surname, const QString& name, const QString& club) {
        dm.DB.exec(
            QStringLiteral("UPDATE vysllist SET priezvisko = :p, meno = :m, klub = :k WHERE start_cislo = 1"),
            {{QStringLiteral("p"), SqlValue::text(surname)},
             {QStringLiteral("m"), SqlValue::text(name)},
             {QStringLiteral("k"), SqlValue::text(club)}});
        dm.CommitWork();
    };
    const auto write = [&](const QString& name) {
        const QString file = env.path(name);
        // The CSV file is taken from the results view, so the view is shown anew for each file,
        // after the names have changed. The text listing gets its rows by the options and needs no
        // such step.
        if (ResultsExport::Format(format) == ResultsExport::Format::Csv)
            ResultsExport::ShowInResultsView(dm, options(ViewMode::Category));
        ResultsExport::Write(dm, ResultsExport::Format(format), options(ViewMode::Category), false, file);
        return fileBytes(file);
    };
    setNames(QStringLiteral("NO\r\nVÁK"), QStringLiteral("J\u2028n\x01"),
             QStringLiteral("ŠK\tBrezno\n\f\u0085x"));
    const QByteArray broken = write(QStringLiteral("broken"));
    setNames(QStringLiteral("NO  VÁK"), QStringLiteral("J n "), QStringLiteral("ŠK Brezno   x"));
    const QByteArray blanks = write(QStringLiteral("blanks"));
    // Makes sure the name really is in the file, in the code page for the listing or in UTF-8 for
    // the CSV. Two files that both lacked the row would otherwise compare as equal.
    QVERIFY(blanks.contains(Utf8ToAnsi(QStringLiteral("NO  VÁK"))) || blanks.contains("NO  V\xC3\x81K"));
    QCOMPARE(broken, blanks);
}

// The exports work on database and files alone, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestResultsExport)
#include "tst_resultsexport.moc"
