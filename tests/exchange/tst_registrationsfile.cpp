// The registrations file prihlasky.txt read by byte positions: fields, trimming, short lines, UTF-8
// names in byte fields, lines that cannot be read, and the capitalisation of first names.

#include "exchange/RegistrationsFile.h"
#include "foundation/DateTime.h"

#include <QTest>

// Checks that registration lines of 279 bytes are written and read by byte offsets, so a two-byte
// letter takes two positions. The parsing tests build a line with RegistrationLine, in some cases
// damage bytes at known offsets, and compare the rows, problems and notices from
// ParseRegistrations. A problem costs the line its row, while a notice comes with a row that was
// read. Slots ending in _data fill a table, and Qt Test runs the slot of the matching name once
// per table row.
class TestRegistrationsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsByBytePosition();
    void lineEndsBlankLinesAndShortLines();
    void linesThatCannotBeRead_data();
    void linesThatCannotBeRead();
    void writtenLineCutsWholeCharacters();
    void characterCutByTheServerIsDroppedAndTheLineKept_data();
    void characterCutByTheServerIsDroppedAndTheLineKept();
    void capitalisation_data();
    void capitalisation();
};

namespace {

// The 14 fields stand in line order, and tests overwrite them by index: 3 is the birth date, 12
// the registration day, 13 the amount. The default amount is written as blanks and reads back as
// no payment.
QStringList sample(const QString& surname = QStringLiteral("Šťastná"),
                   const QString& firstName = QStringLiteral("ľudmila"), const QString& amount = {}) {
    return {surname,
            firstName,
            QStringLiteral("Z"),
            QStringLiteral("1985-06-15"),
            QStringLiteral("Hlavná 12"),
            QStringLiteral("Banská Bystrica"),
            QStringLiteral("974 01"),
            QStringLiteral("SVK"),
            QStringLiteral("+421 905 111 222"),
            QStringLiteral("ludmila@example.com"),
            QStringLiteral("ŠK Žiar"),
            QStringLiteral("10KM"),
            QStringLiteral("2024-05-20"),
            amount};
}

} // namespace

void TestRegistrationsFile::fieldsByBytePosition() {
    // Every field filled to its last byte with multi-byte characters, and one with control bytes.
    QByteArray line = RegistrationLine(
        sample(QStringLiteral("Šťastná-Žilková"), QStringLiteral("ľudmila"), QStringLiteral("20")));
    // The length stays 279 despite the two-byte letters because fields are padded by bytes.
    // Padding by characters would lengthen the line and push later fields off their offsets.
    QCOMPARE(line.size(), 279);
    // Surname: "Šťastná-Žilková" is 15 characters in all 20 bytes; the first name starts at byte 21.
    QCOMPARE(line.mid(20, 8), QByteArray("ľudmila"));
    // The three new bytes replace exactly the three bytes "Hla", so the later fields keep their
    // offsets and the street reads back as "vná 12".
    line.replace(51, 3, "\t\x01 ");       // street begins with a tab and a control byte
    // Four bytes replace "Bans", leaving "ká Bystrica": the mark is trimmed at the start of a
    // field too, not just at the start of the file.
    line.replace(91, 4, "\xEF\xBB\xBF "); // town begins with a byte-order mark and a blank
    const RegistrationsParse parse = ParseRegistrations(line);
    QVERIFY2(parse.problems.isEmpty(), qPrintable(parse.problems.join(QLatin1Char('\n'))));
    QCOMPARE(parse.rows.size(), 1);
    const Registration& r = parse.rows.first();
    QCOMPARE(r.line, 1);
    QCOMPARE(
        r.fields(),
        (QStringList{QStringLiteral("Šťastná-Žilková"), QStringLiteral("ľudmila"), QStringLiteral("Z"),
                     QStringLiteral("1985-06-15"), QStringLiteral("vná 12"), QStringLiteral("ká Bystrica"),
                     QStringLiteral("974 01"), QStringLiteral("SVK"), QStringLiteral("+421 905 111 222"),
                     QStringLiteral("ludmila@example.com"), QStringLiteral("ŠK Žiar"), QStringLiteral("10KM"),
                     QStringLiteral("2024-05-20"), QStringLiteral("20")}));
    QCOMPARE(r.birthDateValue, DateTime::fromDate(QDate(1985, 6, 15)));
    QCOMPARE(r.registeredValue, DateTime::fromDate(QDate(2024, 5, 20)));
    QCOMPARE(r.amountCents, std::optional<qint64>(2000));
}

void TestRegistrationsFile::lineEndsBlankLinesAndShortLines() {
    QByteArray file = "\xEF\xBB\xBF"; // a byte-order mark does not shift the first line
    file += RegistrationLine(sample(QStringLiteral("A"))) + "\r";
    file += RegistrationLine(sample(QStringLiteral("B"))) + "\n";
    file += " \t \r\n";
    file += RegistrationLine(sample(QStringLiteral("C"), QStringLiteral("x"), QStringLiteral("0"))) + "\r\n";
    // A short line: it ends after the registration day, so it has no amount.
    file += RegistrationLine(sample(QStringLiteral("D"))).left(276);
    const RegistrationsParse parse = ParseRegistrations(file);
    QVERIFY2(parse.problems.isEmpty(), qPrintable(parse.problems.join(QLatin1Char('\n'))));
    QStringList surnames;
    QList<int> lines;
    for (const Registration& r : parse.rows) {
        surnames.append(r.surname);
        lines.append(r.line);
        QVERIFY(!r.amountCents); // "0", blanks and a missing field are no payment
    }
    QCOMPARE(surnames, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                    QStringLiteral("D")}));
    QCOMPARE(lines, (QList<int>{1, 2, 4, 5}));
    // The amount keeps its text even when it counts as no payment, so a filled amount does not
    // imply that amountCents has a value.
    QCOMPARE(parse.rows.at(2).amount, QStringLiteral("0"));
    QVERIFY(ParseRegistrations(QByteArray()).rows.isEmpty());
}

void TestRegistrationsFile::linesThatCannotBeRead_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("problem");
    QByteArray good = RegistrationLine(sample());
    QByteArray invalidUtf8 = good;
    // Offsets 20 and 21 hold the two bytes of ľ, so 22 is the u of "ľudmila". The damage lies
    // inside the field; a character broken at a field's edge counts as cut instead, and such a
    // line is kept.
    invalidUtf8[22] = char(0xC3); // a lead byte followed by an ASCII letter
    QTest::newRow("invalid UTF-8") << invalidUtf8 << QStringLiteral("riadok 2: text nie je v kódovaní UTF-8");
    QByteArray lone = good;
    // The town starts at 91 and its á takes two bytes, so offset 100 is the y of "Bystrica". FF
    // never occurs in UTF-8.
    lone[100] = char(0xFF);
    QTest::newRow("byte FF") << lone << QStringLiteral("riadok 2: text nie je v kódovaní UTF-8");
    QStringList fields = sample();
    fields[3] = QStringLiteral("2024-02-31");
    QTest::newRow("31 February") << RegistrationLine(fields)
                                 << QStringLiteral("riadok 2: dátum narodenia \"2024-02-31\" nie je platný "
                                                   "dátum v tvare rrrr-mm-dd");
    fields = sample();
    fields[3] = QString();
    QTest::newRow("no birth date") << RegistrationLine(fields)
                                   << QStringLiteral("riadok 2: dátum narodenia \"\" nie je platný dátum v "
                                                     "tvare rrrr-mm-dd");
    fields = sample();
    // This is ten characters long like a proper date, so it is refused for its form and not for
    // its length.
    fields[3] = QStringLiteral("15.06.1985");
    QTest::newRow("day first") << RegistrationLine(fields)
                               << QStringLiteral("riadok 2: dátum narodenia \"15.06.1985\" nie je platný "
                                                 "dátum v tvare rrrr-mm-dd");
    fields = sample();
    fields[12] = QStringLiteral("2024-13-01");
    QTest::newRow("month 13") << RegistrationLine(fields)
                              << QStringLiteral("riadok 2: dátum prihlásenia \"2024-13-01\" nie je platný "
                                                "dátum v tvare rrrr-mm-dd");
    // A line may end before the amount but not before the registration day: the missing day reads
    // as empty and costs the line its row.
    QTest::newRow("truncated before the registration day")
        << good.left(250)
        << QStringLiteral("riadok 2: dátum prihlásenia \"\" nie je platný dátum v tvare "
                          "rrrr-mm-dd");
    fields = sample();
    fields[13] = QStringLiteral("1x");
    QTest::newRow("amount") << RegistrationLine(fields)
                            << QStringLiteral("riadok 2: úhrada \"1x\" nie je číslo");
}

void TestRegistrationsFile::linesThatCannotBeRead() {
    QFETCH(QByteArray, line);
    QFETCH(QString, problem);
    // The good lines around a bad one are read; the bad one is reported by its number.
    const QByteArray good = RegistrationLine(sample());
    // The two good lines are identical and both come back as rows: the reader does not look for
    // people entered twice, the import does.
    const RegistrationsParse parse = ParseRegistrations(good + "\n" + line + "\n" + good);
    QCOMPARE(parse.problems, QStringList{problem});
    QCOMPARE(parse.rows.size(), 2);
    QCOMPARE(parse.rows.at(1).line, 3);
}

void TestRegistrationsFile::writtenLineCutsWholeCharacters() {
    // 19 letters and a two-byte letter at bytes 20-21: the letter does not fit and is left out whole.
    const QString surname = QString(19, QLatin1Char('A')) + QStringLiteral("Ž");
    // The surname needs 21 bytes and the field has 20, so the writer stops after 19 letters and
    // pads with a blank. Writing Ž whole would shift the first name.
    const QByteArray line = RegistrationLine(sample(surname));
    QCOMPARE(line.size(), 279);
    const RegistrationsParse parse = ParseRegistrations(line);
    QCOMPARE(parse.problems, QStringList());
    QCOMPARE(parse.rows.first().surname, QString(19, QLatin1Char('A')));
    QCOMPARE(parse.rows.first().firstName, QStringLiteral("ľudmila"));
}

void TestRegistrationsFile::characterCutByTheServerIsDroppedAndTheLineKept_data() {
    QTest::addColumn<QByteArray>("surname"); // the 20 bytes the server wrote
    QTest::addColumn<QByteArray>("firstName");
    QTest::addColumn<QString>("readSurname");
    QTest::addColumn<QString>("readFirstName");
    QTest::addColumn<QString>("notice");
    // "KOVÁČIKOVÁ-ŠŤASTNÁ" is 23 bytes; the server kept the first 20, cutting Š (C5 A0) after C5.
    QTest::newRow("a letter cut at the end of the surname")
        << QByteArray("KOV\xC3\x81\xC4\x8CIKOV\xC3\x81-\xC5") << QByteArray("Jana")
        << QStringLiteral("KOVÁČIKOVÁ-") << QStringLiteral("Jana")
        << QStringLiteral("riadok 1: pole Priezvisko bolo orezané uprostred znaku; neúplný znak sa vynechal, "
                          "prihláška sa načítala");
    // Three bytes of a four-byte character (an emoji) at the end, and the rest at the start of the next.
    QTest::newRow("the rest of a letter at the start of the next field, a cut emoji")
        << QByteArray("NOV\xC3\x81K\xF0\x9F\x98") << QByteArray("\x8APeter") << QStringLiteral("NOVÁK")
        << QStringLiteral("Peter")
        << QStringLiteral("riadok 1: polia Priezvisko, Meno boli orezané uprostred znaku; neúplný znak sa "
                          "vynechal, prihláška sa načítala");
    QTest::newRow("whole letters: no notice") << QByteArray("\xC5\xA0T\xC3\x8DR") << QByteArray("Ida")
                                              << QStringLiteral("ŠTÍR") << QStringLiteral("Ida") << QString();
}

void TestRegistrationsFile::characterCutByTheServerIsDroppedAndTheLineKept() {
    QFETCH(QByteArray, surname);
    QFETCH(QByteArray, firstName);
    QFETCH(QString, readSurname);
    QFETCH(QString, readFirstName);
    QFETCH(QString, notice);
    // The other fields whole, so that only the cut differs.
    QByteArray line = RegistrationLine(
        {QString(), QString(), QStringLiteral("F"), QStringLiteral("1990-02-03"), QStringLiteral("Hlavná 1"),
         QStringLiteral("Kremnica"), QStringLiteral("96701"), QStringLiteral("SVK"), QString(),
         QStringLiteral("jana@example.com"), QStringLiteral("Klub"), QStringLiteral("10KM"),
         QStringLiteral("2024-05-01"), QStringLiteral("15")});
    // Raw bytes are laid over the blank names because RegistrationLine cuts at whole characters
    // and cannot produce half of one. The emoji case fills 9 bytes of the surname and leaves 11
    // blanks, so the first name still starts at offset 20.
    line.replace(0, surname.size(), surname);
    line.replace(20, firstName.size(), firstName);
    const RegistrationsParse parse = ParseRegistrations(line + "\r\n");
    QCOMPARE(parse.problems, QStringList());
    QCOMPARE(parse.rows.size(), 1);
    QCOMPARE(parse.rows.first().surname, readSurname);
    QCOMPARE(parse.rows.first().firstName, readFirstName);
    QCOMPARE(parse.rows.first().town, QStringLiteral("Kremnica"));
    QCOMPARE(parse.rows.first().amountCents, std::optional<qint64>(1500));
    QCOMPARE(parse.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
}

// A word begins after a blank but not after a hyphen, so "anna-MÁRIA" gives "Anna-mária". Letters
// after the first are lowered, and repeated blanks are kept.
void TestRegistrationsFile::capitalisation_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("capitalised");
    QTest::newRow("two names") << QStringLiteral("jÁN mARIA") << QStringLiteral("Ján Maria");
    QTest::newRow("hyphen") << QStringLiteral("anna-MÁRIA") << QStringLiteral("Anna-mária");
    QTest::newRow("accented first letter") << QStringLiteral("ľUBOŠ") << QStringLiteral("Ľuboš");
    QTest::newRow("two blanks") << QStringLiteral("eva  ida") << QStringLiteral("Eva  Ida");
    // Each of these letters takes two UTF-16 units, so changing the case of a single QChar would
    // see half a letter and leave it as it was.
    QTest::newRow("outside the basic plane") << QStringLiteral("𐐨𐐨 𐐨") << QStringLiteral("𐐀𐐨 𐐀");
    QTest::newRow("empty") << QString() << QString();
}

void TestRegistrationsFile::capitalisation() {
    QFETCH(QString, typed);
    QFETCH(QString, capitalised);
    QCOMPARE(CapitaliseWords(typed), capitalised);
}

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRegistrationsFile)
#include "tst_registrationsfile.moc"
