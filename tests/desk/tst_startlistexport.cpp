/*
 * Runs the start list exporters and compares what they write, byte for byte, with reference files
 * or literal text. Most tests build a TestEnv, put rows into its database, call a StartListExport
 * writer and read the file back through readAll(), which opens it without text translation, so CR
 * LF line ends count in the comparison. The filter and order set through StartListDesk live in the
 * shared data module: the CSV export follows them, while the XML and HTML exports must ignore the
 * filter. Escaping is also tested directly, without a database.
 */
#include "desk/StartListDesk.h"
#include "desk/StartListExport.h"
#include "tests/desk/StartListFixture.h"

#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

class TestStartListExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name once for
    // each row, so both names must change together.
    void filesMatchExpected_data();
    void filesMatchExpected();
    void escapesMarkup_data();
    void escapesMarkup();
    void csvFollowsFilterAndOrder();
    void emptyListHtml();
    void missingBirthDateStaysEmpty_data();
    void missingBirthDateStaysEmpty();
    void xmlStaysWellFormedWhateverTheText();
};

namespace {

// An unreadable file gives a marker with its name instead of an empty array. A missing export
// therefore can't pass for an empty one, and the failure message shows which path was tried.
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing " + name.toUtf8() + ">");
}

// The reference folder comes from the environment. With KOLMARY_TEST_DATA unset the path starts at
// the root, and the comparison fails with the missing-file marker.
QByteArray expected(const char* name) {
    return readAll(qEnvironmentVariable("KOLMARY_TEST_DATA") + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

void TestStartListExport::filesMatchExpected_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expectedFile");
    QTest::newRow("xml: whole list, DNS rows included")
        << QStringLiteral("xml") << QStringLiteral("prihlasky.xml");
    QTest::newRow("html: DNS at the start left out, by race and category")
        << QStringLiteral("html") << QStringLiteral("prihlaska_zoznam.htm");
}

void TestStartListExport::filesMatchExpected() {
    QFETCH(QString, format);
    QFETCH(QString, expectedFile);
    TestEnv env;
    fillStartList(*env.dm);
    // A filter on the tab does not narrow these files.
    StartListDesk::SetFilter(*env.dm, filterOn(&StartListDesk::FilterTexts::kolmary, QStringLiteral("5")));
    const QString written = format == QLatin1String("xml") ? StartListExport::WriteXml(*env.dm)
                                                           : StartListExport::WriteHtml(*env.dm);
    // The writers choose the file name themselves and return the full path. The same name is then
    // used to pick the reference file.
    QCOMPARE(written, env.path(expectedFile));
    QCOMPARE(readAll(written), expected(expectedFile.toUtf8().constData()));
    // A second export replaces the file.
    StartListExport::WriteXml(*env.dm);
    // Both formats are written again whichever one the row tests. Appending instead of replacing
    // would double the content, and one export writing into the other's file would show here too.
    StartListExport::WriteHtml(*env.dm);
    QCOMPARE(readAll(written), expected(expectedFile.toUtf8().constData()));
}

void TestStartListExport::escapesMarkup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QStringLiteral("Ján Šťastný") << QStringLiteral("Ján Šťastný");
    // Text that already looks like an entity is escaped again, so a reader gets back the same four
    // characters and not a "<".
    QTest::newRow("ampersand first") << QStringLiteral("&lt;") << QStringLiteral("&amp;lt;");
    QTest::newRow("all four") << QStringLiteral("<b a=\"x\">&</b>")
                              << QStringLiteral("&lt;b a=&quot;x&quot;&gt;&amp;&lt;/b&gt;");
    QTest::newRow("apostrophe stays") << QStringLiteral("O'Brien") << QStringLiteral("O'Brien");
    QTest::newRow("control characters left out")
        << QStringLiteral("A\u0001B\u001FC\u0008D") << QStringLiteral("ABCD");
    // The zero character stands in the middle: text cut at it would come out as "NO".
    QTest::newRow("NUL left out") << QString(QStringLiteral("NO")) + QChar(0) + QStringLiteral("VÁK")
                                  << QStringLiteral("NOVÁK");
    QTest::newRow("tab, line feed and carriage return stay")
        << QStringLiteral("A\tB\nC\rD") << QStringLiteral("A\tB\nC\rD");
    // U+FFFE and U+FFFF lie outside the characters XML 1.0 allows, even when written correctly in
    // UTF-8.
    QTest::newRow("non-characters left out") << QStringLiteral("A\uFFFEB\uFFFF") << QStringLiteral("AB");
    // The B between the two halves keeps them from forming a pair. Side by side, D83D and DE00
    // would be one valid character and would have to stay.
    QTest::newRow("half a surrogate pair left out")
        << QString(QStringLiteral("A")) + QChar(0xD83D) + QStringLiteral("B") + QChar(0xDE00)
        << QStringLiteral("AB");
    // This character takes two UTF-16 units, so a filter looking at single units would wrongly
    // drop both.
    QTest::newRow("whole surrogate pair stays")
        << QStringLiteral("Beh \U0001F3C3") << QStringLiteral("Beh \U0001F3C3");
}

void TestStartListExport::escapesMarkup() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(StartListExport::EscapeXml(text), escaped);
    QCOMPARE(StartListExport::EscapeHtml(text), escaped);
}

void TestStartListExport::csvFollowsFilterAndOrder() {
    TestEnv env;
    fillStartList(*env.dm);
    StartListDesk::SetFilter(*env.dm, filterOn(&StartListDesk::FilterTexts::kolmary, QStringLiteral("10")));
    StartListDesk::SetOrderLine(*env.dm, QStringLiteral("priezvisko"));
    const QString out = env.path(QStringLiteral("startlist.csv"));
    // The last argument chooses the columns: false gives the short file, true the full one, whose
    // header starts with "rok". Both calls write to the same path.
    StartListExport::WriteCsv(*env.dm, out, false);
    QCOMPARE(readAll(out), expected("startlist_short.csv"));

    StartListExport::WriteCsv(*env.dm, out, true);
    const QList<QByteArray> lines = readAll(out).split('\n');
    QCOMPARE(lines.size(), 5); // header, three rows, the empty rest after the last CR LF
    QVERIFY(lines.first().startsWith("\"rok\";\"kolmary\";\"kategoria\";\"start_cislo\";\"osobne_cislo\""));
    // The split is at the line feed, so the carriage return stays at the end of every line.
    QVERIFY(lines.first().endsWith("\"cas_start\"\r"));
}

// With no race and no row only the table end and the date line are written. The date is compared
// literally, so the export must take its day from the test environment and not from the machine's
// clock.
void TestStartListExport::emptyListHtml() {
    TestEnv env;
    StartListExport::WriteHtml(*env.dm);
    QCOMPARE(readAll(env.path(QStringLiteral("prihlaska_zoznam.htm"))),
             QByteArray("</table>\r\n<p style=\"font-size:smaller\">Aktualizované: 1.6.2024</p>\r\n"));
}

void TestStartListExport::missingBirthDateStaysEmpty_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("xml: both birth elements empty")
        << QStringLiteral("xml")
        << QByteArray(
               "  <Gender>M</Gender>\r\n  <Yearofbirth></Yearofbirth>\r\n  <Dateofbirth></Dateofbirth>\r\n");
    QTest::newRow("html: an empty year cell")
        << QStringLiteral("html") << QByteArray("<tr><td>BEZDÁTUMU</td><td>Jozef</td><td></td><td>Klub</td>");
}

void TestStartListExport::missingBirthDateStaysEmpty() {
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);
    TestEnv env;
    addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"));
    addCategory(*env.dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    // The insert names no birth date column, so the date is missing in the row itself, not merely
    // blank in a form.
    env.dm->DB.exec(
        QStringLiteral("INSERT INTO startlist (rok, kolmary, kategoria, priezvisko, meno, pohlavie, "
                       "klub) VALUES (2024, '10KM', 'M20', 'BEZDÁTUMU', 'Jozef', 'M', 'Klub')"));
    env.dm->CommitWork();
    const QString written = format == QLatin1String("xml") ? StartListExport::WriteXml(*env.dm)
                                                           : StartListExport::WriteHtml(*env.dm);
    const QByteArray text = readAll(written);
    QVERIFY2(text.contains(expected), text.constData());
    // The fragment above covers one place only; this makes sure no default year stands in for the
    // missing date elsewhere in the file.
    QVERIFY(!text.contains("1899"));
}

// Names brought in by an old import may hold any character; the registrations file is still read by
// an XML parser, with the characters XML cannot carry left out.
void TestStartListExport::xmlStaysWellFormedWhateverTheText() {
    TestEnv env;
    fillStartList(*env.dm);
    // In UTF-8 this is 9 bytes: seven characters of one byte and "Á" with two, the zero character
    // included. The length is checked on a BLOB because SQLite's length() of a text stops at the
    // first zero character.
    const QString surname = QString(QStringLiteral("NO")) + QChar(0) + QStringLiteral("V\u0001ÁK\u001F");
    env.dm->DB.exec(QStringLiteral("UPDATE startlist SET priezvisko=:p, klub=:k WHERE start_cislo=12"),
                    {{QStringLiteral("p"), SqlValue::text(surname)},
                     {QStringLiteral("k"), SqlValue::text(QStringLiteral("TJ\u000B\u000C<Sokol>"))}});
    env.dm->CommitWork();
    // The stored text really holds the characters.
    QCOMPARE(env.dm->DB
                 .scalar(QStringLiteral("SELECT length(CAST(priezvisko AS BLOB)) FROM startlist WHERE "
                                        "start_cislo=12"))
                 .toInt(),
             surname.toUtf8().size());

    QXmlStreamReader xml(readAll(StartListExport::WriteXml(*env.dm)));
    QStringList lastNames, clubs;
    // atEnd() also turns true on a parse error, so the loop ends on broken XML as well. Only
    // hasError() below tells the two cases apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Lastname"))
            lastNames.append(xml.readElementText());
        else if (xml.isStartElement() && xml.name() == QLatin1String("Clubname"))
            clubs.append(xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(lastNames.size(), 5);
    // The row with number 12 comes first in the file, so the first surname and club are the ones
    // changed above.
    QCOMPARE(lastNames.first(), QStringLiteral("NOVÁK"));
    QCOMPARE(clubs.first(), QStringLiteral("TJ<Sokol>"));
}

// No widgets are used, so a QCoreApplication is enough and the tests need no display.
QTEST_GUILESS_MAIN(TestStartListExport)
#include "tst_startlistexport.moc"
