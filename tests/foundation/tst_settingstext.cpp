/*
 * Checks the three functions that take apart the text of a setting: one scans up to three whole
 * numbers, one puts such numbers into the texts of a position, one splits a list at commas and
 * blanks. Each test is a table: its _data slot fills the rows, and Qt Test runs the slot of the
 * same name once for each row. The rows mostly pin down what happens to odd input, where the
 * functions return what they have read so far or keep the defaults rather than report an error.
 */
#include "foundation/SettingsText.h"

#include <QTest>

class TestSettingsText : public QObject {
    Q_OBJECT
private slots:
    void scanPositionNumbers_data();
    void scanPositionNumbers();
    void applyPositionSetting_data();
    void applyPositionSetting();
    void splitCommaText_data();
    void splitCommaText();
};

void TestSettingsText::scanPositionNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("empty") << QString() << QList<int>{};
    QTest::newRow("one number") << QStringLiteral("15") << QList<int>{15};
    QTest::newRow("two numbers") << QStringLiteral("15,40") << QList<int>{15, 40};
    QTest::newRow("three numbers") << QStringLiteral("1,2,3") << QList<int>{1, 2, 3};
    QTest::newRow("at most three") << QStringLiteral("1,2,3,4") << QList<int>{1, 2, 3};
    QTest::newRow("blanks before numbers") << QStringLiteral(" 15, 40") << QList<int>{15, 40};
    // Blanks are skipped before a number but not after it: the scan finds a blank where a comma
    // must stand and ends, so 40 is lost.
    QTest::newRow("blank before comma stops") << QStringLiteral("15 ,40") << QList<int>{15};
    QTest::newRow("signs") << QStringLiteral("-5,+7") << QList<int>{-5, 7};
    QTest::newRow("leading zeros") << QStringLiteral("08,009") << QList<int>{8, 9};
    // The digits read before the stray text still count: 12 is kept, and the 3 is not reached.
    QTest::newRow("text after a number stops") << QStringLiteral("12mm,3") << QList<int>{12};
    QTest::newRow("not a number second") << QStringLiteral("15,x") << QList<int>{15};
    QTest::newRow("not a number first") << QStringLiteral("x,1,2") << QList<int>{};
    // A failure ends the scan instead of skipping the item, so the valid 1 behind it is not taken.
    QTest::newRow("sign without digits") << QStringLiteral("-,1") << QList<int>{};
    QTest::newRow("too large stops") << QStringLiteral("1,2,99999999999") << QList<int>{1, 2};
    // The literal 2147483648 does not fit an int, so the lowest int is made by a subtraction.
    QTest::newRow("int bounds") << QStringLiteral("2147483647,-2147483648")
                                << QList<int>{2147483647, -2147483647 - 1};
}

void TestSettingsText::scanPositionNumbers() {
    QFETCH(QString, text);
    QFETCH(QList<int>, numbers);
    // The leading colons reach the free function; without them the name would mean this slot.
    QCOMPARE(::scanPositionNumbers(text), numbers);
}

void TestSettingsText::applyPositionSetting_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("hasSize");
    QTest::addColumn<QStringList>("expected"); // x, y, size after the rule; they start as "", "", "28"
    QTest::newRow("missing value keeps defaults")
        << QString() << true << QStringList{{}, {}, QStringLiteral("28")};
    // A position needs both numbers: with 15 alone not even x is set.
    QTest::newRow("one number keeps defaults")
        << QStringLiteral("15") << true << QStringList{{}, {}, QStringLiteral("28")};
    QTest::newRow("two numbers keep the size")
        << QStringLiteral("15,40") << true
        << QStringList{QStringLiteral("15"), QStringLiteral("40"), QStringLiteral("28")};
    QTest::newRow("three numbers set the size")
        << QStringLiteral("15,40,30") << true
        << QStringList{QStringLiteral("15"), QStringLiteral("40"), QStringLiteral("30")};
    // Here the test passes a null pointer for the size, so the 3 has nowhere to go and the local
    // text stays 28.
    QTest::newRow("third number without a size edit")
        << QStringLiteral("1,2,3") << false
        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("28")};
    // The texts are made from the scanned numbers, not copied from the setting: the blank, the
    // plus sign and the leading zeros are gone.
    QTest::newRow("plain decimal text")
        << QStringLiteral(" 08,+09,010") << true
        << QStringList{QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10")};
}

void TestSettingsText::applyPositionSetting() {
    QFETCH(QString, value);
    QFETCH(bool, hasSize);
    QFETCH(QStringList, expected);
    QString x;
    QString y;
    QString size = QStringLiteral("28");
    ::applyPositionSetting(value, x, y, hasSize ? &size : nullptr);
    QCOMPARE((QStringList{x, y, size}), expected);
}

void TestSettingsText::splitCommaText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList{};
    QTest::newRow("commas") << QStringLiteral("5,17,230")
                            << QStringList{QStringLiteral("5"), QStringLiteral("17"), QStringLiteral("230")};
    QTest::newRow("blank separates") << QStringLiteral("5 17")
                                     << QStringList{QStringLiteral("5"), QStringLiteral("17")};
    // Blanks beside a comma belong to that one separator and add no empty items.
    QTest::newRow("blanks around commas")
        << QStringLiteral("  5 , 17 ") << QStringList{QStringLiteral("5"), QStringLiteral("17")};
    QTest::newRow("empty item between commas")
        << QStringLiteral("5,,7") << QStringList{QStringLiteral("5"), QString(), QStringLiteral("7")};
    // A comma promises one more item, so a closing comma gives an empty one, while an empty text
    // gives no items.
    QTest::newRow("last comma") << QStringLiteral("5,") << QStringList{QStringLiteral("5"), QString()};
    QTest::newRow("quoted blank") << QStringLiteral("\"1 2\",3")
                                  << QStringList{QStringLiteral("1 2"), QStringLiteral("3")};
    // Inside quotes a comma is plain text and two quotes stand for one, giving a,"b" as the first
    // item; the blank after the closing quote then separates c.
    QTest::newRow("quoted comma and doubled quote")
        << QStringLiteral("\"a,\"\"b\"\"\" c") << QStringList{QStringLiteral("a,\"b\""), QStringLiteral("c")};
    // With no closing quote the item runs to the end of the text, its comma and blank included.
    QTest::newRow("unclosed quote") << QStringLiteral("\"4, 5") << QStringList{QStringLiteral("4, 5")};
}

void TestSettingsText::splitCommaText() {
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(::splitCommaText(text), items);
}

QTEST_GUILESS_MAIN(TestSettingsText)
#include "tst_settingstext.moc"
