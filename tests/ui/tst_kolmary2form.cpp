/*
 * Tests the settings window, TKolmary2Form, on its own, without the main window. Each test builds
 * its own TestEnv and then a form on that environment's data module, so no state passes from one
 * test to the next. The controls are looked up by object name, which makes those names part of
 * what is tested. The largest part is a table of settings texts, each paired with the controls it
 * should change; the other tests cover the layout, the settings file staying as it was, and the
 * values handed to the timing tab.
 */
#include "app/ui/Kolmary2.h"
#include "tests/support/MainWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

namespace {

// The text a control shows, by its object name.
QString shownText(const QWidget& form, const QString& name) {
    // A missing control gives a null pointer, which fails each cast below and ends at the last
    // return, so the failed comparison names the control instead of crashing.
    QWidget* w = form.findChild<QWidget*>(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    // toPlainText() joins the lines with a newline, which is why the expected memo text is written
    // as "5\n17\n230".
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->toPlainText();
    return QStringLiteral("<no control %1>").arg(name);
}

} // namespace

class TestKolmary2Form : public QObject {
    Q_OBJECT
private slots:
    void tabs();
    void controls();
    // QTest pairs this with settingsLoad() by the _data suffix and runs that test once for each
    // row, so renaming one means renaming the other.
    void settingsLoad_data();
    void settingsLoad();
    void settingsFileUnchanged();
    void aboutTab();
    void raceSettingsForTheTimingTab();
};

void TestKolmary2Form::tabs() {
    TestEnv env;
    TKolmary2Form form(*env.dm);
    QCOMPARE(form.windowTitle(), QStringLiteral("Kolmary"));
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("pcKolmary"));
    QVERIFY(pages);
    QStringList tabs;
    // A hidden tab still counts and keeps its index. It is therefore listed here with the suffix
    // "|hidden", and its place in the order is checked too.
    for (int i = 0; i < pages->count(); ++i)
        tabs << pages->widget(i)->objectName() + QLatin1Char('|') + pages->tabText(i) +
                    (pages->isTabVisible(i) ? QString() : QStringLiteral("|hidden"));
    const QStringList expected{
        QStringLiteral("tsStat|Štatistika"),
        QStringLiteral("tsMeranieCasu|&Meranie času"),
        QStringLiteral("tsStartCisla|Štartovné čísla"),
        QStringLiteral("tsStartCas|Štartovný čas|hidden"),
        QStringLiteral("tsDiplom|&Diplom"),
        QStringLiteral("tsKontroly|Kontroly"),
        QStringLiteral("tsOProgram|O programe"),
    };
    QCOMPARE(tabs, expected);
    QCOMPARE(pages->currentIndex(), 0);
}

void TestKolmary2Form::controls() {
    TestEnv env;
    TKolmary2Form form(*env.dm);
    auto* port = form.findChild<QComboBox*>(QStringLiteral("cbCOMPort"));
    QVERIFY(port && port->isEditable());
    QVERIFY(port->parentWidget()->objectName() == QStringLiteral("gbStopky"));
    QVERIFY(control<QWidget>(&form, "tsMeranieCasu")->isAncestorOf(port));
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("mChybajuceSTC"));
    QVERIFY(memo && memo->isReadOnly());
    QVERIFY(control<QWidget>(&form, "tsStartCisla")->isAncestorOf(memo));
    // isAncestorOf() returns false for a null pointer, so a control that is missing fails here
    // just like one on the wrong tab, with its name as the message.
    for (const char* name : {"eROCNIK", "eRocnikX", "eMenoSize", "eUmSize", "eDatumY", "lFont"})
        QVERIFY2(
            control<QWidget>(&form, "tsDiplom")->isAncestorOf(form.findChild<QWidget*>(QLatin1String(name))),
            name);
    QStringList checks;
    // Caption and initial state go into one string, "+" for checked and "-" for unchecked, so one
    // comparison covers both.
    for (const char* name : {"cbCas", "cbUm", "cbKat", "cbDatum"}) {
        auto* box = form.findChild<QCheckBox*>(QLatin1String(name));
        QVERIFY2(box, name);
        checks << box->text() + (box->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
    }
    QCOMPARE(checks, (QStringList{QStringLiteral("Čas-"), QStringLiteral("Umiestnenie+"),
                                  QStringLiteral("Kategória+"), QStringLiteral("Dátum-")}));
    // The field starts out filled, so it is emptied before typing. Of the five typed digits the
    // last must be refused. This limit concerns typing: a row of settingsLoad_data() expects a
    // loaded value of ten digits in the same field.
    control<QLineEdit>(&form, "eROCNIK")->clear();
    QTest::keyClicks(control<QLineEdit>(&form, "eROCNIK"), QStringLiteral("12345"));
    QCOMPARE(control<QLineEdit>(&form, "eROCNIK")->text(), QStringLiteral("1234"));
    QStringList labels;
    for (const QLabel* l : control<QWidget>(&form, "tsDiplom")->findChildren<QLabel*>())
        labels << l->text();
    for (const QString& caption :
         {QStringLiteral("X [mm]"), QStringLiteral("Y [mm]"), QStringLiteral("Veľkosť")})
        QVERIFY2(labels.contains(caption), qPrintable(caption));
}

void TestKolmary2Form::settingsLoad_data() {
    QTest::addColumn<QString>("ini");         // null: no settings file at all
    QTest::addColumn<QStringList>("changed"); // controls that differ from the state without settings
    QTest::newRow("no settings file") << QString() << QStringList{};
    QTest::newRow("empty settings file") << QStringLiteral("") << QStringList{};
    // Only X and Y are listed as changed, so settingsLoad() still expects the size 28 that the
    // form shows without settings.
    QTest::newRow("Meno with two numbers keeps the size")
        << QStringLiteral("[Diplom]\nMeno=15,40\n")
        << QStringList{QStringLiteral("eMenoX=15"), QStringLiteral("eMenoY=40")};
    QTest::newRow("Meno with one number changes nothing")
        << QStringLiteral("[Diplom]\nMeno=15\n") << QStringList{};
    QTest::newRow("Meno and Umiestnenie with sizes")
        << QStringLiteral("[Diplom]\nMeno=15,40,30\nUmiestnenie=100,120,20\n")
        << QStringList{QStringLiteral("eMenoX=15"),    QStringLiteral("eMenoY=40"),
                       QStringLiteral("eMenoSize=30"), QStringLiteral("eUmX=100"),
                       QStringLiteral("eUmY=120"),     QStringLiteral("eUmSize=20")};
    QTest::newRow("Kategoria with three numbers sets only X and Y")
        << QStringLiteral("[Diplom]\nKategoria=1,2,3\n")
        << QStringList{QStringLiteral("eKatX=1"), QStringLiteral("eKatY=2")};
    // A leading zero does not mean octal (010 gives 10), blanks around a number and a plus sign
    // disappear, and a minus sign stays.
    QTest::newRow("Rocnik, Cas and Datum as plain numbers")
        << QStringLiteral("[Diplom]\nRocnik=010,20\nCas= 7, 8\nDatum=-1,+2\n")
        << QStringList{QStringLiteral("eRocnikX=10"), QStringLiteral("eRocnikY=20"),
                       QStringLiteral("eCasX=7"),     QStringLiteral("eCasY=8"),
                       QStringLiteral("eDatumX=-1"),  QStringLiteral("eDatumY=2")};
    // The edition counts the first year as 1: 2024 - 1985 + 1 = 40.
    QTest::newRow("first edition 1985 in season 2024")
        << QStringLiteral("[Diplom]\n1.rocnik=1985\n") << QStringList{QStringLiteral("eROCNIK=40")};
    QTest::newRow("first edition not a number")
        << QStringLiteral("[Diplom]\n1.rocnik=abc\n") << QStringList{};
    // 2024 + 2147483648 + 1 = 2147485673, which is more than a signed 32-bit integer holds, so the
    // edition has to be computed in a wider type.
    QTest::newRow("first edition far out of range") << QStringLiteral("[Diplom]\n1.rocnik=-2147483648\n")
                                                    << QStringList{QStringLiteral("eROCNIK=2147485673")};
    QTest::newRow("missing start numbers")
        << QStringLiteral("[Nastavenia]\nChybajuceStartovneCisla=5,17,230\n")
        << QStringList{QStringLiteral("mChybajuceSTC=5\n17\n230")};
    QTest::newRow("port and font") << QStringLiteral("[Stopky]\nPort=COM3\n[Diplom]\nFont=Times New Roman\n")
                                   << QStringList{QStringLiteral("cbCOMPort=COM3"),
                                                  QStringLiteral("lFont=Times New Roman")};
    // The keys are valid ones placed under another section; every control must keep its value from
    // the state without settings.
    QTest::newRow("keys in the wrong section are not read")
        << QStringLiteral("[Nastavenia]\nMeno=15,40\nPort=COM3\n1.rocnik=1985\n") << QStringList{};
}

void TestKolmary2Form::settingsLoad() {
    QFETCH(QString, ini);
    QFETCH(QStringList, changed);
    TestEnv env(ini);
    // The expected edition numbers in the rows are worked out for this season, so a different year
    // would make them wrong.
    QCOMPARE(env.dm->SeasonYear, 2024);
    TKolmary2Form form(*env.dm);

    // Starts from what the form shows without settings; the row's entries then replace single
    // values.
    QMap<QString, QString> expected;
    for (const char* name : {"eRocnikX", "eRocnikY", "eMenoX", "eMenoY", "eCasX", "eCasY", "eUmX", "eUmY",
                             "eKatX", "eKatY", "eDatumX", "eDatumY", "cbCOMPort", "mChybajuceSTC"})
        expected.insert(QLatin1String(name), QString());
    expected.insert(QStringLiteral("eMenoSize"), QStringLiteral("28"));
    expected.insert(QStringLiteral("eUmSize"), QStringLiteral("24"));
    expected.insert(QStringLiteral("eROCNIK"), QStringLiteral("2024"));
    expected.insert(QStringLiteral("lFont"), QApplication::font().family());
    for (const QString& c : changed) {
        // Splits at the first "=", so a value may itself contain one.
        const qsizetype eq = c.indexOf(QLatin1Char('='));
        // An entry must name a control of the base list, so a misspelt name in a row stops the
        // test here.
        QVERIFY(expected.contains(c.left(eq)));
        expected.insert(c.left(eq), c.mid(eq + 1));
    }
    // Compares every control, not just the changed ones, so a setting that spills into another
    // field is caught. The name is put on both sides so that a failure shows which control
    // differs.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(it.key() + QLatin1Char('=') + shownText(form, it.key()),
                 it.key() + QLatin1Char('=') + it.value());
}

void TestKolmary2Form::settingsFileUnchanged() {
    // The comment line, the CRLF line ends, the quotes and the blank after a comma are details
    // that writing the settings out again could easily lose.
    const QByteArray ini("; ručne upravené\r\n[Diplom]\r\nMeno=15,40,30\r\n1.rocnik=1985\r\nFont=Arial\r\n"
                         "[Nastavenia]\r\nChybajuceStartovneCisla=\"5\", 17\r\n[Stopky]\r\nPort=COM3\r\n");
    TestEnv env;
    env.writeFile(QStringLiteral("kolmary.ini"), ini);
    const QDateTime modified = QFileInfo(env.path(QStringLiteral("kolmary.ini"))).lastModified();
    {
        // The file was written after the environment was set up, so the data module is opened
        // again to read it.
        TDM& dm = env.reopen();
        TKolmary2Form form(dm);
        // Shows that the file was really read; without this, an ignored file would pass as
        // unchanged.
        QCOMPARE(control<QLineEdit>(&form, "eMenoSize")->text(), QStringLiteral("30"));
        form.show();
        form.close();
    }
    // The form is already gone at the end of the block above. The data module is destroyed before
    // the file is compared, so a write made while closing would be noticed too.
    env.dm.reset();
    QFile f(env.path(QStringLiteral("kolmary.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), ini);
    // The time also reveals a rewrite that happened to produce the same bytes.
    QCOMPARE(QFileInfo(f).lastModified(), modified);
}

void TestKolmary2Form::aboutTab() {
    TestEnv env;
    TKolmary2Form form(*env.dm);
    QStringList texts;
    for (const QLabel* l : control<QWidget>(&form, "tsOProgram")->findChildren<QLabel*>())
        texts << l->text();
    // The whole list is compared, so an added label or a new version number needs a change here.
    QCOMPARE(texts, (QStringList{QStringLiteral("Program \"Kolmary\""), QStringLiteral("verzia: 1.0.6")}));
}

// The timing tab reads the race type, the multi-lap choice and the port through the window's
// getters; a typed or picked port is signalled.
void TestKolmary2Form::raceSettingsForTheTimingTab() {
    TestEnv env(QStringLiteral("[Stopky]\nPort=/dev/ttyS0\n"));
    TKolmary2Form form(*env.dm);
    // The same form seen through the interface; the getters must follow the controls at once, with
    // no saving in between.
    const RaceSettings& settings = form;
    QVERIFY(!settings.intervalStart());
    QVERIFY(!settings.multiLap());
    QCOMPARE(settings.comPort(), QStringLiteral("/dev/ttyS0"));
    control<QRadioButton>(&form, "rbIntervalovyStart")->setChecked(true);
    control<QCheckBox>(&form, "cbViacKolove")->setChecked(true);
    QVERIFY(settings.intervalStart());
    QVERIFY(settings.multiLap());
    // Created just before the edit, so that only signals caused by it are counted.
    QSignalSpy ports(&form, &TKolmary2Form::comPortChanged);
    control<QComboBox>(&form, "cbCOMPort")->setEditText(QStringLiteral("/dev/ttyUSB1"));
    QCOMPARE(settings.comPort(), QStringLiteral("/dev/ttyUSB1"));
    // Replacing the whole text must give a single signal that carries the final text.
    QCOMPARE(ports.size(), 1);
    QCOMPARE(ports.first().first().toString(), QStringLiteral("/dev/ttyUSB1"));
    // Choosing the other start type must switch interval start off again.
    control<QRadioButton>(&form, "rbHromadnyStart")->setChecked(true);
    QVERIFY(!settings.intervalStart());
}

// Creates the QApplication that the widgets and QApplication::font() need. The moc file is
// included below because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestKolmary2Form)
#include "tst_kolmary2form.moc"
