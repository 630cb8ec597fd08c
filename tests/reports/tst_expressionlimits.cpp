// Expressions of report templates that are very long or very deep are refused with a message, never
// evaluated into a crash: a chain of operators makes a tree as deep as the chain is long, and
// evaluating and freeing the tree go down it one call per node.

#include "reports/Expression.h"

#include <QtTest>

namespace {

class NoNames : public Report::Expression::Names {
public:
    int column(const QString&) const override { return -1; }
    int variable(const QString&) const override { return -1; }
    int countOf(const QString&) override { return -1; }
    int sumOf(const Report::Expression&) override { return -1; }
};

class Nothing : public Report::Scope {
public:
    Report::Value field(int) const override { return {}; }
    Report::Value variable(int) const override { return {}; }
    Report::Value special(Report::Special) const override { return {}; }
    Report::Value aggregate(int) const override { return {}; }
    const FormatSettings& formats() const override { return m_formats; }

private:
    FormatSettings m_formats = FormatSettings::slovak();
};

// A chain of `terms` ones joined by the operator.
QString chain(const QString& op, int terms) {
    QString text = QStringLiteral("1");
    for (int i = 1; i < terms; ++i)
        text += op + QStringLiteral("1");
    return text;
}

} // namespace

class TestExpressionLimits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void longAndDeep_data();
    void longAndDeep();
};

void TestExpressionLimits::longAndDeep_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::addColumn<double>("value");
    QTest::newRow("a sum of 200 terms") << chain(QStringLiteral("+"), 200) << QString() << 200.0;
    QTest::newRow("a product of 250 terms") << chain(QStringLiteral("*"), 250) << QString() << 1.0;
    QTest::newRow("a sum of 200000 terms")
        << chain(QStringLiteral("+"), 200000) << QStringLiteral("príliš dlhý") << 0.0;
    QTest::newRow("200000 terms joined by and")
        << chain(QStringLiteral(" and "), 200000) << QStringLiteral("príliš dlhý") << 0.0;
    QTest::newRow("a sum of long sums in brackets")
        << QStringLiteral("(%1)+").arg(chain(QStringLiteral("+"), 200)).repeated(200) + QStringLiteral("1")
        << QStringLiteral("príliš dlhý") << 0.0;
    QTest::newRow("100000 nested brackets")
        << QStringLiteral("(").repeated(100000) + QStringLiteral("1") + QStringLiteral(")").repeated(100000)
        << QStringLiteral("príliš vnorený") << 0.0;
    QTest::newRow("100000 minus signs") << QStringLiteral("-").repeated(100000) + QStringLiteral("1")
                                        << QStringLiteral("príliš vnorený") << 0.0;
}

void TestExpressionLimits::longAndDeep() {
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QFETCH(double, value);
    try {
        Report::Expression expression = Report::Expression::parse(text);
        QVERIFY2(refusal.isEmpty(), "a refused expression was taken");
        NoNames names;
        expression.bind(names);
        QCOMPARE(expression.evaluate(Nothing()).toNumber(), value);
    } catch (const Report::ExpressionError& e) {
        QVERIFY2(!refusal.isEmpty() && e.message.contains(refusal), qPrintable(e.message.left(300)));
    }
}

QTEST_GUILESS_MAIN(TestExpressionLimits)
#include "tst_expressionlimits.moc"
