#include "desk/StartListDesk.h"
#include "desk/StartListExport.h"
#include "tests/desk/StartListFixture.h"

#include <QFile>
#include <QTest>

class TestStartListExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filesMatchExpected_data();
    void filesMatchExpected();
    void escapesMarkup_data();
    void escapesMarkup();
    void csvFollowsFilterAndOrder();
    void emptyListHtml();
};

namespace {

QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing " + name.toUtf8() + ">");
}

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
    QCOMPARE(written, env.path(expectedFile));
    QCOMPARE(readAll(written), expected(expectedFile.toUtf8().constData()));
    // A second export replaces the file.
    StartListExport::WriteXml(*env.dm);
    StartListExport::WriteHtml(*env.dm);
    QCOMPARE(readAll(written), expected(expectedFile.toUtf8().constData()));
}

void TestStartListExport::escapesMarkup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << QStringLiteral("Ján Šťastný") << QStringLiteral("Ján Šťastný");
    QTest::newRow("ampersand first") << QStringLiteral("&lt;") << QStringLiteral("&amp;lt;");
    QTest::newRow("all four") << QStringLiteral("<b a=\"x\">&</b>")
                              << QStringLiteral("&lt;b a=&quot;x&quot;&gt;&amp;&lt;/b&gt;");
    QTest::newRow("apostrophe stays") << QStringLiteral("O'Brien") << QStringLiteral("O'Brien");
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
    StartListExport::WriteCsv(*env.dm, out, false);
    QCOMPARE(readAll(out), expected("startlist_short.csv"));

    StartListExport::WriteCsv(*env.dm, out, true);
    const QList<QByteArray> lines = readAll(out).split('\n');
    QCOMPARE(lines.size(), 5); // header, three rows, the empty rest after the last CR LF
    QVERIFY(lines.first().startsWith("\"rok\";\"kolmary\";\"kategoria\";\"start_cislo\";\"osobne_cislo\""));
    QVERIFY(lines.first().endsWith("\"cas_start\"\r"));
}

void TestStartListExport::emptyListHtml() {
    TestEnv env;
    StartListExport::WriteHtml(*env.dm);
    QCOMPARE(readAll(env.path(QStringLiteral("prihlaska_zoznam.htm"))),
             QByteArray("</table>\r\n<p style=\"font-size:smaller\">Aktualizované: 1.6.2024</p>\r\n"));
}

QTEST_GUILESS_MAIN(TestStartListExport)
#include "tst_startlistexport.moc"
