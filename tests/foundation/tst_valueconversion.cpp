/*
 * Pins down how values move between the types of the program and those of the database. A declared
 * column type is first mapped to a FieldKind, Normalise then brings a value into the one type used
 * for that kind, SameValue compares two values, and ToSql hands a value over for storage. The
 * tests are tables of rows run through pure function calls, so they need no database and no order
 * among them. A new kind or rule is covered by adding a row to the matching _data slot.
 */
#include "foundation/ValueConversion.h"

#include <QDate>
#include <QTest>

// QTest::addColumn and QFETCH carry the values in a type known to the meta-type system, so the
// enum is declared here, at global scope and before its first use.
Q_DECLARE_METATYPE(FieldKind)

class TestValueConversion : public QObject {
    Q_OBJECT
private slots:
    void kindOfDeclType_data();
    void kindOfDeclType();
    void normalise_data();
    void normalise();
    void sameValue_data();
    void sameValue();
    void toSql_data();
    void toSql();
};

void TestValueConversion::kindOfDeclType_data() {
    QTest::addColumn<QString>("declared");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("varchar with a length") << "VARCHAR(30)" << FieldKind::Text << 30;
    QTest::newRow("char is fixed") << "char(2)" << FieldKind::FixedText << 2;
    QTest::newRow("nchar is fixed") << "NCHAR(5)" << FieldKind::FixedText << 5;
    QTest::newRow("integer") << "INTEGER" << FieldKind::Integer << 0;
    QTest::newRow("smallint") << "smallint" << FieldKind::Integer << 0;
    // DATETIME contains both DATE and TIME, and TIMESTAMP begins with TIME. Matching on a part of
    // the name must therefore try the longer types first, or these columns would lose half of
    // their value.
    QTest::newRow("datetime before date") << "DATETIME" << FieldKind::DateTime << 0;
    QTest::newRow("timestamp") << "TIMESTAMP" << FieldKind::DateTime << 0;
    QTest::newRow("date") << "DATE" << FieldKind::Date << 0;
    QTest::newRow("time") << "TIME" << FieldKind::Time << 0;
    // The numbers in brackets are a precision here, not a text length, so the size stays 0.
    QTest::newRow("numeric with precision") << "NUMERIC(8,2)" << FieldKind::Float << 0;
    QTest::newRow("double precision") << "DOUBLE PRECISION" << FieldKind::Float << 0;
    QTest::newRow("no type is text") << "" << FieldKind::Text << 0;
}

void TestValueConversion::kindOfDeclType() {
    QFETCH(QString, declared);
    QFETCH(FieldKind, kind);
    QFETCH(int, size);
    // Starts at a value that no row expects, so the test also proves that the size is written when
    // it is 0 and not just left alone.
    int got = -1;
    QCOMPARE(ValueConversion::KindOfDeclType(declared, &got), kind);
    QCOMPARE(got, size);
}

void TestValueConversion::normalise_data() {
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QVariant>("kept");
    QTest::newRow("null stays null") << FieldKind::Integer << QVariant() << QVariant();
    // 2.5 is the telling case: rounding half to even would give 2, and cutting off the fraction
    // would too.
    QTest::newRow("a real number in a whole-number field is rounded")
        << FieldKind::Integer << QVariant(2.5) << QVariant(qint64(3));
    QTest::newRow("a text in a whole-number field")
        << FieldKind::Integer << QVariant(QStringLiteral("12")) << QVariant(qint64(12));
    QTest::newRow("a whole number in a real field")
        << FieldKind::Float << QVariant(qint64(4)) << QVariant(4.0);
    // 1900-01-01 lies two days after 1899-12-30, hence 2.0.
    QTest::newRow("a date is days since 1899-12-30")
        << FieldKind::Date << QVariant(QDate(1900, 1, 1)) << QVariant(2.0);
    QTest::newRow("a real number in a text field uses the decimal comma")
        << FieldKind::Text << QVariant(12.5) << QVariant(QStringLiteral("12,5"));
    QTest::newRow("a whole number in a text field")
        << FieldKind::Text << QVariant(qint64(7)) << QVariant(QStringLiteral("7"));
}

void TestValueConversion::normalise() {
    QFETCH(FieldKind, kind);
    QFETCH(QVariant, given);
    QFETCH(QVariant, kept);
    const QVariant got = ValueConversion::Normalise(kind, given, FormatSettings::slovak());
    // For a null only the nullness is compared, because a null QVariant may still carry a type.
    QCOMPARE(got.isNull(), kept.isNull());
    if (!kept.isNull()) {
        // The type is checked separately, since QVariant treats numbers of different types as
        // equal: a whole 4 left in a real field would pass the comparison below.
        QCOMPARE(got.typeId(), ValueConversion::NormalType(kind));
        QCOMPARE(got, kept);
    }
}

void TestValueConversion::sameValue_data() {
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("nulls") << QVariant() << QVariant() << true;
    // A missing value differs from zero, so a change from NULL to 0 counts as a change.
    QTest::newRow("null and zero") << QVariant() << QVariant(qint64(0)) << false;
    QTest::newRow("whole and real of one value") << QVariant(qint64(3)) << QVariant(3.0) << true;
    QTest::newRow("a text is never a number")
        << QVariant(QStringLiteral("3")) << QVariant(qint64(3)) << false;
    QTest::newRow("texts by their letters")
        << QVariant(QStringLiteral("Ábel")) << QVariant(QStringLiteral("Abel")) << false;
    // The first number is 2^53 + 1, which a double cannot hold. Compared as doubles both would be
    // 2^53 and look the same, so two whole numbers have to be compared as integers.
    QTest::newRow("large whole numbers exactly")
        << QVariant(qint64(9007199254740993)) << QVariant(qint64(9007199254740992)) << false;
}

void TestValueConversion::sameValue() {
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, same);
    QCOMPARE(ValueConversion::SameValue(a, b), same);
    // The order of the arguments must not matter, so each row is also run the other way round.
    QCOMPARE(ValueConversion::SameValue(b, a), same);
}

void TestValueConversion::toSql_data() {
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QString>("sql");
    QTest::newRow("null") << FieldKind::Text << QVariant() << "NULL";
    QTest::newRow("whole number") << FieldKind::Integer << QVariant(qint64(12)) << "12";
    // The value stays in days of the program's own count: 2.5 goes in and 2.5 comes out, with no
    // shift to a Julian day at this step.
    QTest::newRow("date-time as days") << FieldKind::DateTime << QVariant(2.5) << "2.5";
    // The apostrophe is not doubled, because the result is the bare value and not a piece of an
    // SQL statement. It must not be pasted into one as it is.
    QTest::newRow("text") << FieldKind::Text << QVariant(QStringLiteral("O'Neil")) << "O'Neil";
}

void TestValueConversion::toSql() {
    QFETCH(FieldKind, kind);
    QFETCH(QVariant, given);
    QFETCH(QString, sql);
    const SqlValue value = ValueConversion::ToSql(kind, given);
    QString text;
    // The result is brought down to text so that one column of the table can hold every
    // expectation. Float and DateTime print alike, so this test does not tell those two kinds
    // apart.
    switch (value.kind) {
    case SqlValue::Kind::Null:
        text = QStringLiteral("NULL");
        break;
    case SqlValue::Kind::Integer:
        text = QString::number(value.i);
        break;
    case SqlValue::Kind::Float:
    case SqlValue::Kind::DateTime:
        text = QString::number(value.d);
        break;
    case SqlValue::Kind::Text:
        text = value.s;
        break;
    }
    QCOMPARE(text, sql);
}

QTEST_MAIN(TestValueConversion)
#include "tst_valueconversion.moc"
