/*
 * Checks the text side of the program, from code page conversion and date and number formats up to
 * the CSV export and the delimited import into a database. Tests that need files or tables build
 * their own TestEnv, so no rows or prompts carry over from one test to the next. The import tests
 * share one path: a small file is written into the environment, a DelimitedReader gets its dataset
 * and options, and Import() turns lines into pending records and reports through scripted prompts.
 * Those records reach the database only after a separate apply and commit, so tests that read back
 * with SQL do both first.
 */
#include "exchange/DelimitedReader.h"
#include "foundation/CsvExport.h"
#include "foundation/DateTime.h"
#include "foundation/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QtTest>

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name without the suffix, which then runs once per
// row, so the two must be renamed together.
class TestTextHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codePageConversion_data();
    void codePageConversion();
    void eightBitCodePages_data();
    void eightBitCodePages();
    void codePageSettingOtherThanEightBit_data();
    void codePageSettingOtherThanEightBit();
    void dateToJulianText_data();
    void dateToJulianText();
    void formatsOfTheLocale();
    void exportCsvMatchesExpectedFile();
    void exportCsvUnknownColumnStops();
    void nextFieldIgnoresQuotedDelimiters();
    void readLineFieldsHonoursQuotes();
    void headerWithoutHeaderLine();
    void importMapsHeaderAndSkipsUnknownColumns();
    void importWithOnlyHeaderShowsNothing();
    void importCollectsRowErrors();
    void importOfMissingFileReattachesControls();
    void importKeepsNulOutOfTexts_data();
    void importKeepsNulOutOfTexts();

private:
    // Returns the full path, ready to be assigned to a reader's FileName. The content is a byte
    // array, so a test decides the exact encoding and line ends of its file.
    static QString writeFile(TestEnv& env, const QString& name, const QByteArray& content) {
        env.writeFile(name, content);
        return env.path(name);
    }
};

void TestTextHelpers::codePageConversion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("ansi");
    QTest::newRow("empty") << QString() << QByteArray();
    // The byte literal is cut after \x9D because a hex escape takes in every hex digit that
    // follows: the "a" of "astn" would otherwise become part of the escape.
    QTest::newRow("Slovak letters") << QStringLiteral("Šťastný Ľubo")
                                    << QByteArray("\x8A\x9D"
                                                  "astn\xFD \xBC"
                                                  "ubo");
    QTest::newRow("euro sign") << QStringLiteral("5 €") << QByteArray("5 \x80");
    // A letter that the code page lacks becomes one question mark, so the text keeps its length:
    // three letters in, three bytes out.
    QTest::newRow("no form becomes ?") << QStringLiteral("a漢b") << QByteArray("a?b");
}

void TestTextHelpers::codePageConversion() {
    QFETCH(QString, text);
    QFETCH(QByteArray, ansi);
    QCOMPARE(Utf8ToAnsi(text), ansi);
    // 0x6F22 is the ideograph of the last row. Its "?" cannot be turned back into the letter, so
    // the return trip is checked for the other rows only.
    if (!text.contains(QChar(0x6F22)))
        QCOMPARE(AnsiToUtf8(ansi), text);
}

void TestTextHelpers::eightBitCodePages_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<bool>("eightBit");
    // Upper or lower case and blanks around the name make no difference to the answer.
    for (const char* name : {"windows-1250", "WINDOWS-1252", "ISO-8859-2", "CP852", "KOI8-R", " cp1250 "})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Refused are the Unicode and multi-byte encodings, unknown and empty names, and a known name
    // with a path tacked on. EBCDIC-US is refused too although it uses one byte per character, so
    // that width alone is not enough to be accepted.
    for (const char* name : {"UTF-8", "UTF-16", "UTF-16LE", "UTF-32", "UTF-7", "ISO-2022-JP", "SHIFT_JIS",
                             "GB18030", "EBCDIC-US", "no-such-code-page", "", "windows-1250/../x"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void TestTextHelpers::eightBitCodePages() {
    QFETCH(QString, codePage);
    QFETCH(bool, eightBit);
    QCOMPARE(IsEightBitCodePage(codePage), eightBit);
    // A code page that is no 8-bit one converts as the default does: one byte per letter.
    if (!eightBit)
        QCOMPARE(Utf8ToAnsi(QStringLiteral("Šťastný"), codePage), Utf8ToAnsi(QStringLiteral("Šťastný")));
}

void TestTextHelpers::codePageSettingOtherThanEightBit_data() {
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("used");
    QTest::newRow("UTF-16") << "UTF-16"
                            << "windows-1250";
    QTest::newRow("UTF-8") << "UTF-8"
                           << "windows-1250";
    QTest::newRow("unknown") << "cp9999"
                             << "windows-1250";
    // The counterpart of the rows above: an accepted name is kept as it was written and brings no
    // notice.
    QTest::newRow("an 8-bit one is taken") << "ISO-8859-2"
                                           << "ISO-8859-2";
}

// KodovaStranka that names no 8-bit code page: the default takes its place with a notice, and a
// delimited import of an ANSI file stores its rows, not a row of garbage.
void TestTextHelpers::codePageSettingOtherThanEightBit() {
    QFETCH(QString, codePage);
    QFETCH(QString, used);
    // The setting is handed over as the text of the settings, so the check of the code page has
    // already run when the environment is ready. The notice is therefore looked for straight away,
    // before any import.
    TestEnv env(QStringLiteral("[Nastavenia]\nKodovaStranka=%1\n").arg(codePage));
    QCOMPARE(env.dm->codePage(), used);
    const QStringList notices = env.prompts.texts(QStringLiteral("information"));
    if (used == codePage) {
        QCOMPARE(notices, QStringList());
    } else {
        QCOMPARE(notices.size(), 1);
        // The notice has to name the refused value, so that the user can find it in the settings.
        QVERIFY2(notices.first().contains(QStringLiteral("nie je 8-bitová")) &&
                     notices.first().contains(codePage),
                 qPrintable(notices.first()));
    }
    addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    // The byte E1 is "á" in both windows-1250 and ISO-8859-2, so one file and one expected result
    // serve all the rows of the table.
    const QString file =
        writeFile(env, QStringLiteral("in.csv"),
                  QByteArray("kolmary;priezvisko;meno\r\n10KM;Sl\xE1vik;J\xE1n\r\n10KM;Nov\xE1k;Eva\r\n"));
    // The reader gets the code page that the data module settled on, not the one from the settings
    // text. With UTF-16 taken literally, pairs of these bytes would be read as single characters
    // and the line ends would be lost.
    DelimitedReader reader(env.prompts, env.dm->codePage());
    reader.Dataset = &env.dm->Qstartlist;
    reader.FileName = file;
    env.dm->Qstartlist.open();
    reader.Import();
    QCOMPARE(reader.Imported, 2);
    QCOMPARE(reader.Errors, 0);
    // Import() leaves its rows pending in the dataset. Without this step the query below would
    // find nothing in the table.
    env.dm->ApplyOrRollBack(env.dm->Qstartlist);
    QCOMPARE(env.dm->DB
                 .scalar(QStringLiteral("SELECT group_concat(priezvisko || ' ' || meno, '|') FROM startlist"))
                 .toString(),
             QStringLiteral("Slávik Ján|Novák Eva"));
}

void TestTextHelpers::dateToJulianText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Day zero is midnight of 1899-12-30, which is Julian day 2415018.5. The half is there because
    // Julian days begin at noon.
    QTest::newRow("zero") << 0.0 << "2415018.5";
    // 2024-06-01 is day 45444 of the program's count, and 2415018.5 + 45444 = 2460462.5.
    QTest::newRow("midnight date") << DateTime::fromDate(QDate(2024, 6, 1)) << "2460462.5";
    // Half a day more gives a whole number, which is written without a decimal point or trailing
    // zero.
    QTest::newRow("noon") << DateTime::fromDate(QDate(2024, 6, 1)) + 0.5 << "2460463";
}

void TestTextHelpers::dateToJulianText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(DateToJulianText(value), text);
    QCOMPARE(YearOf(value), DateTime::toDate(value).year());
}

void TestTextHelpers::formatsOfTheLocale() {
    const FormatSettings fs = FormatSettings::slovak();
    const double reading = DateTime::fromTime(0, 12, 34, 300);
    // In this pattern "nn" stands for the minutes. The pattern pads the hour to two digits, while
    // formatTime in the next check leaves it at one.
    QCOMPARE(fs.formatDateTime(QStringLiteral("hh:nn:ss.zzz"), reading), QStringLiteral("00:12:34.300"));
    QCOMPARE(fs.formatTime(DateTime::fromTime(1, 2, 3)), QStringLiteral("1:02:03"));
    QCOMPARE(fs.formatDate(DateTime::fromDate(QDate(1985, 6, 15))), QStringLiteral("15.6.1985"));
    QCOMPARE(fs.formatDateAndTime(DateTime::fromDate(QDate(2025, 1, 18)) + DateTime::fromTime(10, 0, 0)),
             QStringLiteral("18.1.2025 10:00:00"));
    QCOMPARE(fs.formatFloat(12.5), QStringLiteral("12,5"));
    // The sum is slightly more than 0.3 in binary floating point, and the text must not show that
    // remainder.
    QCOMPARE(fs.formatFloat(0.1 + 0.2), QStringLiteral("0,3"));
    QCOMPARE(fs.formatFloat(20), QStringLiteral("20"));
    // What follows the decimal comma is a fraction of a second: ",5" means 500 milliseconds, not
    // 5.
    QCOMPARE(*fs.parseTime(QStringLiteral("0:45:10,5")), DateTime::fromTime(0, 45, 10, 500));
}

void TestTextHelpers::exportCsvMatchesExpectedFile() {
    TestEnv env;
    TDM& dm = *env.dm;
    // The dates are stored as Julian days: 2446231.5 is 1985-06-15, and 2415018.500347222 is day
    // zero plus 30 seconds, since 0.000347222 * 86400 is about 30. The note holds double quotes,
    // so that their escaping in the export is covered as well.
    dm.DB.exec(QStringLiteral("INSERT INTO startlist (rok, kolmary, kategoria, start_cislo, priezvisko, "
                              "meno, pohlavie, d_narodenia, stat, "
                              "poznamka, uhrada, d_zapisu, cas_start) VALUES (2025, '10KM', 'M20', 12, "
                              "'ŠŤASTNÝ', 'Ján', 'M', 2446231.5, "
                              "'SVK', 'volá sa \"Janko\"', 12.5, 2460462.5, 2415018.500347222)"));
    // Most columns of this row are NULL and the first name is an empty text, so the expected file
    // also fixes how missing values are written.
    dm.DB.exec(QStringLiteral("INSERT INTO startlist (rok, priezvisko, meno) VALUES (2025, 'NOVÁ', '')"));
    dm.CommitWork();
    Dataset& ds = dm.Qstartlist;
    // The comparison is byte for byte, so the order of the rows must be fixed. The clause is set
    // before open() so that the query runs with it.
    ds.setSqlLine(3, QStringLiteral("ORDER BY rowid"));
    ds.open();
    const QString out = env.path(QStringLiteral("out.csv"));
    // "ROK" in capitals still finds the column rok. The columns kategoria and d_zapisu are filled
    // in the first row but not asked for, so they must stay out of the file.
    ExportCsv(ds,
              {QStringLiteral("ROK"), QStringLiteral("kolmary"), QStringLiteral("start_cislo"),
               QStringLiteral("priezvisko"), QStringLiteral("meno"), QStringLiteral("pohlavie"),
               QStringLiteral("d_narodenia"), QStringLiteral("stat"), QStringLiteral("poznamka"),
               QStringLiteral("uhrada"), QStringLiteral("cas_start")},
              out);
    // The export walks the dataset itself and leaves it behind the last record. A caller that goes
    // on using the dataset has to move it back.
    QVERIFY(ds.eof());
    QFile got(out);
    QVERIFY(got.open(QIODevice::ReadOnly));
    // The folder of the expected files comes from the environment variable, so the test fails at
    // the open below when it is run without it.
    QFile expected(qEnvironmentVariable("KOLMARY_TEST_DATA") + QStringLiteral("/startlist_export.csv"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), expected.readAll());

    // No names: every column of the dataset, in its order.
    ExportCsv(ds, {}, out);
    QFile all(out);
    QVERIFY(all.open(QIODevice::ReadOnly));
    QVERIFY(all.readLine().startsWith("\"rok\";\"kolmary\";\"kategoria\";\"start_cislo\""));
}

void TestTextHelpers::exportCsvUnknownColumnStops() {
    TestEnv env;
    env.dm->Qstartlist.open();
    QVERIFY_THROWS_EXCEPTION(KolmaryError, ExportCsv(env.dm->Qstartlist, {QStringLiteral("nope")},
                                                     env.path(QStringLiteral("x.csv"))));
}

void TestTextHelpers::nextFieldIgnoresQuotedDelimiters() {
    ScriptedPrompts prompts;
    DelimitedReader r(prompts);
    // NextField cuts at every delimiter, even between quotes: "B;C" falls apart into two fields,
    // and each keeps its single quote. Each call also removes the field from Line, which is what
    // ends the loop.
    r.Line = QStringLiteral("A;\"B;C\";D");
    QStringList fields;
    while (!r.Line.isEmpty())
        fields.append(r.NextField());
    QCOMPARE(fields, (QStringList{QStringLiteral("A"), QStringLiteral("\"B"), QStringLiteral("C\""),
                                  QStringLiteral("D")}));
    // Quotes are taken off only when they enclose the field on both sides. A lone quote, as in the
    // last case, is one character that cannot be both the opening and the closing one, so it
    // stays.
    r.Line = QStringLiteral("\"x\"");
    QCOMPARE(r.NextField(), QStringLiteral("x"));
    r.Line = QStringLiteral("\"");
    QCOMPARE(r.NextField(), QStringLiteral("\""));
}

void TestTextHelpers::readLineFieldsHonoursQuotes() {
    TestEnv env;
    DelimitedReader r(env.prompts);
    // Unlike NextField, ReadLineFields keeps a quoted delimiter inside its field and turns a
    // doubled quote into one. The file mixes CRLF and LF, and both must end a line without leaving
    // a stray character in the last field.
    r.FileName = writeFile(env, QStringLiteral("a.txt"), "first\r\nA;\"B;C\";D\r\n\"say \"\"hi\"\"\";;x\n");
    QStringList list;
    // Lines are counted from 1, so 2 skips "first".
    r.ReadLineFields(2, list);
    QCOMPARE(list, (QStringList{QStringLiteral("A"), QStringLiteral("B;C"), QStringLiteral("D")}));
    // The same list is passed again on purpose: the new fields replace the old ones and are not
    // added to them. The empty field between the two delimiters keeps its place.
    r.ReadLineFields(3, list);
    QCOMPARE(list, (QStringList{QStringLiteral("say \"hi\""), QString(), QStringLiteral("x")}));
}

void TestTextHelpers::headerWithoutHeaderLine() {
    TestEnv env;
    DelimitedReader r(env.prompts);
    r.FileName = writeFile(env, QStringLiteral("a.txt"), "NOVÁK,Ján,1985\n");
    // Encoding 1 reads the file as UTF-8, while 0 takes it as 8-bit text.
    r.Encoding = 1;
    r.Delimiter = QLatin1Char(',');
    r.HasHeader = false;
    QStringList list;
    // Without a header the first line is data, so only the number of its fields is used and the
    // names are made up as Stlpec1, Stlpec2 and so on.
    r.ReadHeader(list);
    QCOMPARE(list,
             (QStringList{QStringLiteral("Stlpec1"), QStringLiteral("Stlpec2"), QStringLiteral("Stlpec3")}));
}

void TestTextHelpers::importMapsHeaderAndSkipsUnknownColumns() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    dm.Qstartlist.open();
    DelimitedReader r(env.prompts);
    r.Dataset = &dm.Qstartlist;
    // An 8-bit file in the code page of the settings.
    r.FileName = writeFile(env, QStringLiteral("p.csv"),
                           "priezvisko;neznamy;meno;start_cislo;kolmary\r\n\"\x8A\x8D"
                           "ASTN\xDD\";zz;J\xE1n;7;10KM\r\nKR\xC1\xBC;q;;;10KM\r\n");
    // Columns are matched by the names in the header, not by position. The column neznamy is not
    // in the dataset, so "zz" and "q" are dropped without making their rows errors.
    r.Import();
    QCOMPARE(r.Imported, 2);
    QCOMPARE(env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("2 naimportovaných.")});
    // The column map lives only as long as one import. It must be empty afterwards, so that the
    // next file is not read with the columns of this one.
    QVERIFY(r.ColumnMap.isEmpty());
    QVERIFY(!dm.Qstartlist.controlsDisabled());
    // The caller applies and commits the imported rows.
    QCOMPARE(dm.Qstartlist.pendingUpdateCount(), 2);
    dm.Qstartlist.applyUpdates();
    dm.CommitWork();
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT meno FROM startlist WHERE priezvisko='ŠŤASTNÝ'")).toString(),
             QStringLiteral("Ján"));
    // An empty field is stored as NULL, not as an empty text, which is why the query asks with IS
    // NULL.
    QCOMPARE(
        dm.DB
            .scalar(QStringLiteral("SELECT count(*) FROM startlist WHERE priezvisko='KRÁĽ' AND meno IS NULL"))
            .toInt(),
        1);
}

void TestTextHelpers::importWithOnlyHeaderShowsNothing() {
    TestEnv env;
    env.dm->Qstartlist.open();
    DelimitedReader r(env.prompts);
    r.Dataset = &env.dm->Qstartlist;
    r.FileName = writeFile(env, QStringLiteral("h.csv"), "priezvisko;meno\r\n");
    r.Import();
    QCOMPARE(r.Imported, 0);
    // With no row imported and no error there is no message at all, not even one that says 0.
    QVERIFY(env.prompts.shown.isEmpty());
}

void TestTextHelpers::importCollectsRowErrors() {
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    dm.Qstartlist.open();
    DelimitedReader r(env.prompts);
    r.Dataset = &dm.Qstartlist;
    r.Encoding = 1;
    // A and D are good. B and E fail on the whole-number column with "x" and "4,5", and C fails on
    // the amount "zz". The empty amounts of B and E are no errors.
    r.FileName =
        writeFile(env, QStringLiteral("e.csv"),
                  "priezvisko;start_cislo;uhrada;kolmary\nA;1;10;10KM\nB;x;;10KM\nC;2;zz;10KM\nD;3;5;10KM\n"
                  "E;4,5;;10KM\n");
    r.Import();
    // D comes after two bad rows and is still imported, so an error ends only its own row.
    QCOMPARE(r.Imported, 2);
    QCOMPARE(r.Errors, 3);
    const QStringList errors = env.prompts.texts(QStringLiteral("error"));
    // The errors are gathered and shown in one message after the import, the count first and then
    // one line per bad row in the order of the file.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first(),
             QStringLiteral("3 chyb(y) pri importe!\r\n\"x\" nie je platné celé číslo\r\n\"zz\" nie je "
                            "platné číslo\r\n\"4,5\" nie je platné celé číslo"));
    QCOMPARE(env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("2 naimportovaných.")});
    // A rejected row must leave no half-filled record behind in the dataset.
    QCOMPARE(dm.Qstartlist.recordCount(), 2);
}

void TestTextHelpers::importOfMissingFileReattachesControls() {
    TestEnv env;
    env.dm->Qstartlist.open();
    DelimitedReader r(env.prompts);
    r.Dataset = &env.dm->Qstartlist;
    r.FileName = env.path(QStringLiteral("missing.csv"));
    // The import detaches the controls from the dataset while it works. They must be attached
    // again when it ends with an exception too, or the screens would stay frozen.
    QVERIFY_THROWS_EXCEPTION(KolmaryError, r.Import());
    QVERIFY(!env.dm->Qstartlist.controlsDisabled());
    QStringList list;
    QVERIFY_THROWS_EXCEPTION(KolmaryError, r.ReadLineFields(1, list));
}

void TestTextHelpers::importKeepsNulOutOfTexts_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("encoding");
    for (const char* table : {"startlist", "vysllist", "vyslhist"}) {
        QTest::addRow("%s, 8-bit file", table) << QString::fromLatin1(table) << 0;
        QTest::addRow("%s, UTF-8 file", table) << QString::fromLatin1(table) << 1;
    }
}

// A NUL byte in an imported file (a damaged export, a binary file taken by mistake) never reaches a
// stored text, in any of the three imports.
void TestTextHelpers::importKeepsNulOutOfTexts() {
    QFETCH(QString, table);
    QFETCH(int, encoding);
    TestEnv env;
    TDM& dm = *env.dm;
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    Dataset& target = table == QLatin1String("startlist")  ? dm.Qstartlist
                      : table == QLatin1String("vysllist") ? dm.Qvysllist
                                                           : dm.Qvyslhist;
    target.open();
    // The lengths are given because a QByteArray made from a plain literal ends at the first NUL.
    // The 8 of the UTF-8 form also takes in the NUL that ends the literal, so that surname has one
    // inside and one at its end.
    const QByteArray surname = encoding == 1 ? QByteArray("NO\0V\xC3\x81K", 8) : QByteArray("NO\0V\xC1K", 6);
    const QByteArray name = QByteArray("J\0\0an", 5);
    DelimitedReader r(env.prompts);
    r.Dataset = &target;
    r.Encoding = encoding;
    r.FileName = writeFile(env, QStringLiteral("n.csv"),
                           "kolmary;priezvisko;meno\r\n10KM;" + surname + ';' + name + "\r\n");
    r.Import();
    QCOMPARE(r.Imported, 1);
    target.applyUpdates();
    dm.CommitWork();
    // The length is taken of the BLOB because SQLite's length() of a text stops at the first NUL
    // and would hide what follows. NOVÁK without NULs is 6 bytes in UTF-8, as "Á" takes two.
    const QString sql =
        QStringLiteral("SELECT priezvisko || '/' || meno || '/' || length(CAST(priezvisko AS BLOB)) "
                       "FROM %1")
            .arg(table);
    QCOMPARE(dm.DB.scalar(sql).toString(), QStringLiteral("NOVÁK/Jan/6"));
}

// Runs with a QCoreApplication, so no display is needed. The moc include below has to stay because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
