/*
 * Checks how Slovak texts are compared, sorted and reduced to ASCII. The equality cases and the
 * sort order go through SQL on a fresh test database, so they cover the collations as registered
 * with SQLite, while the last two tests call TextCollations directly and need no database. The
 * three collations differ in strictness: utf8_ci_ai ignores case and accents, utf8_ci ignores case
 * alone, and utf8 ignores neither.
 */
#include "foundation/Collations.h"
#include "foundation/Dataset.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

class TestCollations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest pairs the two by name: compare runs once for each row that compare_data adds.
    void compare_data();
    void compare();
    void orderFollowsSlovakAlphabet();
    void asciiFoldedResultIsByteDifference();
    void charactersWithoutAsciiFormBecomeQuestionMarks();
};

void TestCollations::compare_data() {
    QTest::addColumn<QString>("collation");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    const QString cierny = QStringLiteral("Čierny");
    QTest::newRow("ci_ai Čierny = cierny") << "utf8_ci_ai" << cierny << QStringLiteral("cierny") << true;
    QTest::newRow("ci_ai Čierny = CIERNY") << "utf8_ci_ai" << cierny << QStringLiteral("CIERNY") << true;
    QTest::newRow("ci_ai Šťastný = Stastny")
        << "utf8_ci_ai" << QStringLiteral("Šťastný") << QStringLiteral("Stastny") << true;
    QTest::newRow("ci_ai Ďurica = durica")
        << "utf8_ci_ai" << QStringLiteral("Ďurica") << QStringLiteral("durica") << true;
    // A text that merely begins with the other is not equal to it.
    QTest::newRow("ci_ai Novák <> Nováková")
        << "utf8_ci_ai" << QStringLiteral("Novák") << QStringLiteral("Nováková") << false;
    QTest::newRow("ci Čierny = čIERNY") << "utf8_ci" << cierny << QStringLiteral("čIERNY") << true;
    QTest::newRow("ci Čierny <> Cierny") << "utf8_ci" << cierny << QStringLiteral("Cierny") << false;
    QTest::newRow("utf8 Čierny <> čierny") << "utf8" << cierny << QStringLiteral("čierny") << false;
    QTest::newRow("utf8 Čierny <> Cierny") << "utf8" << cierny << QStringLiteral("Cierny") << false;
    QTest::newRow("utf8 Čierny <> CIERNY") << "utf8" << cierny << QStringLiteral("CIERNY") << false;
    QTest::newRow("utf8 same text") << "utf8" << cierny << cierny << true;
}

void TestCollations::compare() {
    QFETCH(QString, collation);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    TestEnv env;
    // Through the database, as the queries use them.
    const QVariant r = env.dm->DB.scalar(
        QStringLiteral("SELECT :a = :b COLLATE %1").arg(collation),
        {{QStringLiteral("a"), SqlValue::text(a)}, {QStringLiteral("b"), SqlValue::text(b)}});
    // The explicit COLLATE on the right operand governs the whole comparison, which SQLite answers
    // with 1 or 0.
    QCOMPARE(r.toInt() == 1, equal);
}

void TestCollations::orderFollowsSlovakAlphabet() {
    TestEnv env;
    TDM& dm = *env.dm;
    // Entered out of order, so insertion order cannot pass for sorting. By code points Č and Š
    // would follow Z; with accents ignored ČERNÝ would precede CIBUĽA, since E comes before I.
    const QStringList names = {QStringLiteral("DUDA"),   QStringLiteral("CHOVAN"), QStringLiteral("ČERNÝ"),
                               QStringLiteral("CIBUĽA"), QStringLiteral("HRAŠKO"), QStringLiteral("ŠIMKO"),
                               QStringLiteral("SEDLÁK"), QStringLiteral("ADAM"),   QStringLiteral("ZÁBOJ")};
    for (const QString& n : names)
        insertRow(dm.DB, QStringLiteral("startlist"), {{QStringLiteral("priezvisko"), SqlValue::text(n)}});
    dm.CommitWork();
    dm.Qstartlist.setSqlLine(3, QStringLiteral("ORDER BY priezvisko collate utf8"));
    dm.Qstartlist.open();
    QStringList got;
    for (dm.Qstartlist.first(); !dm.Qstartlist.eof(); dm.Qstartlist.next())
        got.append(dm.Qstartlist.asString(QStringLiteral("priezvisko")));
    // Č after C, CH after H, Š after S.
    const QStringList expected = {
        QStringLiteral("ADAM"),   QStringLiteral("CIBUĽA"), QStringLiteral("ČERNÝ"),
        QStringLiteral("DUDA"),   QStringLiteral("HRAŠKO"), QStringLiteral("CHOVAN"),
        QStringLiteral("SEDLÁK"), QStringLiteral("ŠIMKO"),  QStringLiteral("ZÁBOJ")};
    QCOMPARE(got, expected);
}

void TestCollations::asciiFoldedResultIsByteDifference() {
    TextCollations c;
    // The first two letters match without regard to case, so the third decides: 67 - 68 = -1.
    QCOMPARE(c.compareAsciiFolded(QStringLiteral("abc"), QStringLiteral("ABD")), 'C' - 'D');
    // Where one text runs out first, the result is 1 or -1 and not the code of the extra letter:
    // the first three letters of Žaba match zab, and one is left over.
    QCOMPARE(c.compareAsciiFolded(QStringLiteral("Žaba"), QStringLiteral("zab")), 1);
    QCOMPARE(c.compareAsciiFolded(QString(), QStringLiteral("a")), -1);
}

void TestCollations::charactersWithoutAsciiFormBecomeQuestionMarks() {
    TextCollations c;
    QCOMPARE(c.toAscii(QStringLiteral("Šťastný Ďurica Žilka")), QByteArray("Stastny Durica Zilka"));
    QCOMPARE(c.toAscii(QStringLiteral("a€b")), QByteArray("a?b"));
    // These four UTF-8 bytes are one character, held in a QString as two surrogate units; it must
    // give one question mark, not two.
    QCOMPARE(c.toAscii(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    QCOMPARE(stripAccents(QStringLiteral("Ľubomír")), QStringLiteral("Lubomir"));
}

QTEST_GUILESS_MAIN(TestCollations)
#include "tst_collations.moc"
