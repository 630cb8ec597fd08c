// The start-numbers, start-time, statistics and checks tabs of the race settings window, driven
// through their controls as the operator uses them.

#include "app/ui/Kolmary2.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/timing/StartFixture.h"
#include "widgets/DatasetGrid.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

// Drives the settings form through its own widgets and compares what ends up in the database, the
// edits and the recorded prompts. Each test builds its own TestEnv and a TKolmary2Form on that
// environment's TDM, so no data carries over between tests. Entries mostly come from fillTen,
// click and setText then work the controls, and helpers such as numbers and startTimes read back
// the outcome. Order matters inside a test: rows are written before the page that counts or checks
// them is shown, because those pages compute on being shown. Questions are answered from
// env.prompts, which also keeps the texts that were displayed.
class TestSettingsTabs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls_data();
    void controls();
    void raceTypeShowsStartTimeTab();
    void startNumbersFromControls();
    void startTimesFromControls();
    void refusalsAndConversionErrorsInBoxes();
    void statisticsRunWhenShown();
    void checksRunWhenShown();
};

namespace {

// Sends a real press and release to the button, so a disabled button would ignore it. QVERIFY
// returns from this helper alone: after a failure here the calling test still runs its next line.
void click(const QWidget& form, const char* name) {
    auto* b = control<QAbstractButton>(&form, name);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Replaces the content the way an operator would, key by key, so the maximum length and the
// upper-casing of the edit apply to the text.
void setText(const QWidget& form, const char* name, const QString& text) {
    auto* e = control<QLineEdit>(&form, name);
    QVERIFY(e);
    // Several edits start with a default such as "30" or "00:00"; without clearing, the typed keys
    // would be added to it.
    e->clear();
    typeKeys(e, text);
}

// 10KM: ADAM #1 paid, BELA paid, CYRIL paid, DANO unpaid; 5KM: EMIL paid.
void fillTen(TDM& dm) {
    // The races come first because the entries below refer to them by name.
    addRaces(dm);
    const QString tenK = QStringLiteral("10KM");
    // The last two values are the start number and the amount paid. ADAM is the one entry that
    // already holds a number, {} leaves it empty, and DANO omits both. The order of these calls
    // matters too: startTimesFromControls copies rowid into the start number and expects ADAM=1 to
    // DANO=4, with EMIL after them.
    addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("ADAM"), QStringLiteral("M"), 1990, 1, 20.0});
    addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("BELA"), QStringLiteral("M"), 1990, {}, 20.0});
    addEntry(dm, {tenK, QStringLiteral("M40"), QStringLiteral("CYRIL"), QStringLiteral("M"), 1975, {}, 20.0});
    addEntry(dm, {tenK, QStringLiteral("M20"), QStringLiteral("DANO"), QStringLiteral("M"), 1990});
    addEntry(dm, {QStringLiteral("5KM"),
                  QStringLiteral("M20"),
                  QStringLiteral("EMIL"),
                  QStringLiteral("M"),
                  1990,
                  {},
                  15.0});
}

} // namespace

// One row per control: the object name, the page it must sit on, and its expected text and state.
// The state is a string whose form depends on the widget type, built the same way in controls(),
// so a change to one side needs the other changed too.
void TestSettingsTabs::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");  // caption or default text
    QTest::addColumn<QString>("state"); // checked, unchecked, max length, read-only, hint
    // The control name doubles as the row's tag, so a failure names the control. The texts go
    // through fromUtf8 because the captions contain Slovak letters. The values must be streamed in
    // the order of the columns above.
    auto row = [](const char* name, const char* page, const char* text, const char* state) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(page)
                            << QString::fromUtf8(text) << QString::fromUtf8(state);
    };
    row("gbStartCisla", "tsStartCisla", "Hromadné pridelenie štartovných čísiel", "");
    row("eKOLMARY1", "tsStartCisla", "", "max 5");
    row("eSTC_OD1", "tsStartCisla", "", "max 5");
    row("eSTC_DO1", "tsStartCisla", "", "max 5");
    row("btnPridelStartCisla", "tsStartCisla", "Nastav", "");
    // For an unchecked radio button the tooltip follows the bar; "unchecked|" with nothing after
    // it means the button has no tooltip.
    row("rbPridelPodlaKategorii", "tsStartCisla", "Kategórií",
        "unchecked|Vek, pohlavie (M,F). V rámci kategórie náhodne");
    row("rbPridelPodlaVykonnostiA", "tsStartCisla", "Rankingu A", "unchecked|");
    row("rbPridelPodlaKatVykA", "tsStartCisla", "Kategórií, rankingu A",
        "unchecked|Vek, pohlavie (M,F), ranking od najvýkonnejšieho");
    row("rbPridelPodlaKatVykZ", "tsStartCisla", "Kategórií, rankingu Z",
        "unchecked|Vek, pohlavie (M,F), ranking od najmenej výkonného");
    row("rbPridelPodlaVykonnostiZ", "tsStartCisla", "Rankingu Z", "unchecked|");
    // A check box reports its state without a bar or tooltip, unlike the radio buttons above.
    row("cbUhrada", "tsStartCisla", "Uhradené štartovné", "checked");
    row("mChybajuceSTC", "tsStartCisla", "", "read-only");
    row("gbStartCislaPosun", "tsStartCisla", "Posun štartovných čísiel", "");
    row("eSTC1", "tsStartCisla", "", "max 5");
    row("btnPosunStartCisla", "tsStartCisla", "Posun", "");
    row("gbStartInterval", "tsStartCas", "Intervalový štart", "");
    row("eSTC_OD2", "tsStartCas", "", "max 5");
    row("eSTC_DO2", "tsStartCas", "", "max 5");
    // These defaults matter to startTimesFromControls, which leaves 00:00, the interval 30 and the
    // coefficient 4 untouched for its first calculations.
    row("eCAS1", "tsStartCas", "00:00", "max 5");
    row("eINTERVAL", "tsStartCas", "30", "max 3");
    row("eKOLMARY2", "tsStartCas", "", "max 5");
    row("eKATEGORIA2", "tsStartCas", "", "max 3");
    row("rbCasStartCislo", "tsStartCas", "Štartovného čísla", "checked");
    row("rbCasStartKategoria", "tsStartCas", "Kategórie", "unchecked|");
    row("ePAUZA", "tsStartCas", "150", "max 3");
    row("btnCasStartInterval", "tsStartCas", "Nastav", "");
    row("btnCasStartZrusSL", "tsStartCas", "Nuluj v štartovnej listine", "");
    row("btnCasStartPosun", "tsStartCas", "Posun", "");
    row("gbStartHandicap", "tsStartCas", "Štart s handicapom", "");
    row("eHANDICAPKOEF", "tsStartCas", "4", "max 3");
    row("btnCasStartHandicap", "tsStartCas", "Nastav", "");
    row("btnCasStartZrusVL", "tsStartCas", "Nuluj vo výsledkovej listine", "");
    row("DBgSTAT", "tsStat", "", "read-only");
    row("rgStat", "tsStat", "Aktuálny ročník", "");
    row("rgStatHist", "tsStat", "Minulé ročníky", "");
    row("cgStat", "tsStat", "", "");
    row("mKontroly", "tsKontroly", "", "read-only");
}

// Runs once per row with a new form, so the typing done for one edit cannot affect the next row.
void TestSettingsTabs::controls() {
    QFETCH(QString, name);
    QFETCH(QString, page);
    QFETCH(QString, text);
    QFETCH(QString, state);
    TestEnv env;
    TKolmary2Form form(*env.dm);
    // Looked up as a plain QWidget, since the rows mix widget types; the casts below pick what to
    // read.
    QWidget* w = form.findChild<QWidget*>(name);
    QVERIFY(w);
    QVERIFY(form.findChild<QWidget*>(page)->isAncestorOf(w));
    // Both stay empty unless a branch fills them, so a row for a group box expects an empty state
    // and one for a grid or memo an empty text.
    QString shownText, shownState;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Read before the typing check below, which overwrites the default text.
        shownText = e->text();
        shownState = QStringLiteral("max %1").arg(e->maxLength());
        // Race and category prefixes turn upper case as they are typed.
        if (name.startsWith(QLatin1String("eKOLMARY")) || name.startsWith(QLatin1String("eKATEGORIA"))) {
            e->clear();
            // The second letter has a diacritic, so the conversion is tested beyond plain ASCII.
            typeKeys(e, QStringLiteral("mž"));
            QCOMPARE(e->text(), QStringLiteral("MŽ"));
        }
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
        shownText = r->text();
        // The tooltip is compared for unchecked buttons; for a checked one the row just says
        // "checked".
        shownState = r->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked|") + r->toolTip();
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        shownText = c->text();
        shownState = c->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        // Enter typed into an edit must not start an operation.
        shownText = b->text();
        // Qt turns autoDefault on for push buttons inside a dialog, so the form has to switch it
        // off. The rows for buttons expect an empty state and fail if it is on.
        shownState = b->autoDefault() ? QStringLiteral("runs on Enter") : QString();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        shownText = g->title();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        shownState = m->isReadOnly() ? QStringLiteral("read-only") : QString();
    } else if (auto* grid = qobject_cast<DatasetGrid*>(w)) {
        shownState = grid->editTriggers() == QAbstractItemView::NoEditTriggers ? QStringLiteral("read-only")
                                                                               : QString();
    }
    QCOMPARE(shownText, text);
    QCOMPARE(shownState, state);
}

// The start-times page is visible for an interval start and hidden for a mass start. The form is
// not shown here: click() on a radio button works without a window.
void TestSettingsTabs::raceTypeShowsStartTimeTab() {
    TestEnv env;
    TKolmary2Form form(*env.dm);
    auto* pages = control<QTabWidget>(&form, "pcKolmary");
    const int index = pages->indexOf(control<QWidget>(&form, "tsStartCas"));
    // With a new environment the page starts hidden, before either start type is clicked.
    QVERIFY(!pages->isTabVisible(index));
    control<QRadioButton>(&form, "rbIntervalovyStart")->click();
    QVERIFY(pages->isTabVisible(index));
    control<QRadioButton>(&form, "rbHromadnyStart")->click();
    QVERIFY(!pages->isTabVisible(index));
}

void TestSettingsTabs::startNumbersFromControls() {
    // The settings text lists 3 as a missing start number, which the allocation below has to skip.
    TestEnv env(QStringLiteral("[Nastavenia]\nChybajuceStartovneCisla=3\n"));
    TDM& dm = *env.dm;
    fillTen(dm);
    TKolmary2Form form(dm);
    form.show();
    form.selectPage(TKolmary2Form::Page::StartNumbers);
    // Typed in lower case and cut short: it becomes the prefix "10K", which matches 10KM but not
    // 5KM. That is why EMIL, though paid, stays without a number.
    setText(form, "eKOLMARY1", QStringLiteral("10k"));
    setText(form, "eSTC_OD1", QStringLiteral("2"));
    click(form, "btnPridelStartCisla");
    // 2 as typed, 3 is missing: the next one gets 4. The unpaid one gets nothing.
    QCOMPARE(numbers(env), SplitList("ADAM=1|BELA=2|CYRIL=4|DANO=|EMIL="));
    // Unpaid ones too, when the box is cleared.
    control<QCheckBox>(&form, "cbUhrada")->click();
    // DANO is the one 10KM entry still without a number, so the run from 10 gives him 10 and the
    // others keep theirs.
    setText(form, "eSTC_OD1", QStringLiteral("10"));
    click(form, "btnPridelStartCisla");
    QCOMPARE(numbers(env), SplitList("ADAM=1|BELA=2|CYRIL=4|DANO=10|EMIL="));
    // A gap at 1: the run 1, 2 moves up, 4 stays.
    setText(form, "eSTC1", QStringLiteral("1"));
    // ADAM goes from 1 to 2 and BELA from 2 to 3, where the free place ends the run, so CYRIL
    // keeps 4. The shift does use 3, although the allocation skipped it as missing.
    click(form, "btnPosunStartCisla");
    QCOMPARE(numbers(env), SplitList("ADAM=2|BELA=3|CYRIL=4|DANO=10|EMIL="));
    // None of the three operations may ask or report anything.
    QVERIFY(env.prompts.shown.isEmpty());
}

// Follows one set of start times through interval, shift, handicap and both resets; each step
// starts from the times left by the one before, so the steps cannot be reordered.
void TestSettingsTabs::startTimesFromControls() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillTen(dm);
    // Gives the numbers 1 to 5 in the order fillTen added the entries, with EMIL getting 5.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET start_cislo=rowid"));
    dm.CommitWork();
    TKolmary2Form form(dm);
    // Choosing the interval start makes the start-times page visible, so it has to come before the
    // page is selected.
    control<QRadioButton>(&form, "rbIntervalovyStart")->click();
    form.show();
    form.selectPage(TKolmary2Form::Page::StartTimes);
    setText(form, "eSTC_OD2", QStringLiteral("1"));
    // The range ends at 4, which keeps EMIL, number 5, without a time in all the comparisons
    // below.
    setText(form, "eSTC_DO2", QStringLiteral("4"));
    // Replaces the default pause of 150, leaving the plain interval of 30 seconds: 0, 30, 60 and
    // 90 seconds for numbers 1 to 4.
    setText(form, "ePAUZA", QStringLiteral("0"));
    click(form, "btnCasStartInterval");
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|BELA=0:00:30|CYRIL=0:01:00|DANO=0:01:30|EMIL="));

    // The shift asks first; No changes nothing. From the current row of the start list (BELA).
    QVERIFY(dm.Qstartlist.locate(QStringLiteral("priezvisko"), QStringLiteral("BELA")));
    setText(form, "eINTERVAL", QStringLiteral("15"));
    // The answer must be queued before the click, because the question comes up while the click is
    // being handled.
    env.prompts.answers = {false};
    click(form, "btnCasStartPosun");
    QCOMPARE(env.prompts.texts(QStringLiteral("question")),
             QStringList{QStringLiteral("Posunúť čas štartu od aktuálneho pretekára o 15 sekúnd?")});
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|BELA=0:00:30|CYRIL=0:01:00|DANO=0:01:30|EMIL="));
    env.prompts.answers = {true};
    click(form, "btnCasStartPosun");
    // BELA and those after her move by 15 seconds, for example DANO from 0:01:30 to 0:01:45; ADAM
    // stands before the current row and stays at 0:00:00.
    QCOMPARE(startTimes(env), SplitList("ADAM=0:00:00|BELA=0:00:45|CYRIL=0:01:15|DANO=0:01:45|EMIL="));

    // Handicap from the results, then the results' start times back to 0.
    TStartVyslInfo info;
    // Numbers 1 and 2 finish at 0:30:00 and 0:31:00. BELA started at 0:00:45, so her own time is
    // 0:30:15, 15 seconds behind ADAM; with the coefficient 4 this fits the expected handicap of
    // 0:01:00.
    QVERIFY(dm.FinishEntry(1, false, DateTime::fromTime(0, 30, 0), info));
    QVERIFY(dm.FinishEntry(2, false, DateTime::fromTime(0, 31, 0), info));
    click(form, "btnCasStartHandicap");
    // Just the first two are compared, as CYRIL and DANO have no result to derive a handicap from.
    QCOMPARE(startTimes(env).mid(0, 2), SplitList("ADAM=0:00:00|BELA=0:01:00"));
    click(form, "btnCasStartZrusVL");
    // With the start time at 0 the result time is the full finish time again, 0:31:00 for BELA.
    QCOMPARE(committed(env, QStringLiteral(
                                "SELECT start_cislo, cas_start, cas FROM vysllist ORDER BY start_cislo")),
             SplitList("1=0:00:00=0:30:00|2=0:00:00=0:31:00"));

    // "Nuluj v štartovnej listine" puts 00:00 and 0 into the edits and clears the range.
    click(form, "btnCasStartZrusSL");
    QCOMPARE(control<QLineEdit>(&form, "eCAS1")->text(), QStringLiteral("00:00"));
    // The 15 typed earlier is replaced by 0.
    QCOMPARE(control<QLineEdit>(&form, "eINTERVAL")->text(), QStringLiteral("0"));
    QCOMPARE(startTimes(env), SplitList("ADAM=|BELA=|CYRIL=|DANO=|EMIL="));
    // Filters by errors, since the two shift questions were expected.
    QCOMPARE(env.prompts.texts(QStringLiteral("error")), QStringList{});
}

// Three operations fail one after another, and each must report its reason in an error box without
// changing a start number.
void TestSettingsTabs::refusalsAndConversionErrorsInBoxes() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillTen(dm);
    // Number 2 is held in the other race.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET start_cislo=2 WHERE priezvisko='EMIL'"));
    dm.CommitWork();
    TKolmary2Form form(dm);
    control<QRadioButton>(&form, "rbIntervalovyStart")->click();
    form.show();
    setText(form, "eKOLMARY1", QStringLiteral("10KM"));
    // BELA would be the first to get 2, but EMIL holds it in the 5KM race: numbers must be unique
    // across races, not just within one. The allocation stops there, so CYRIL gets nothing either.
    setText(form, "eSTC_OD1", QStringLiteral("2"));
    click(form, "btnPridelStartCisla");
    setText(form, "eSTC_OD2", QStringLiteral("x"));
    click(form, "btnCasStartInterval");
    // Puts a valid number back in place of "x", so that the coefficient is the one unreadable
    // value at the next click.
    setText(form, "eSTC_OD2", QStringLiteral("1"));
    setText(form, "eSTC_DO2", QStringLiteral("5"));
    setText(form, "eHANDICAPKOEF", QStringLiteral("k"));
    click(form, "btnCasStartHandicap");
    // The messages are compared in the order of the clicks: duplicate number, bad integer, bad
    // float.
    QCOMPARE(env.prompts.texts(QStringLiteral("error")),
             (QStringList{QStringLiteral("Duplicitné štartovné číslo 2!\nZastavené pri štartovnom čísle 2; "
                                         "predchádzajúce zmeny sú uložené."),
                          QStringLiteral("\"x\" is an invalid integer"),
                          QStringLiteral("\"k\" is an invalid float")}));
    QCOMPARE(numbers(env), SplitList("ADAM=1|BELA=|CYRIL=|DANO=|EMIL=2"));
}

// The statistics query runs when its page is shown and again whenever a choice on it changes; the
// grid's titles and row-count tooltip must follow.
void TestSettingsTabs::statisticsRunWhenShown() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillTen(dm);
    TKolmary2Form form(dm);
    auto* grid = control<DatasetGrid>(&form, "DBgSTAT");
    // Building the form alone must not run the query.
    QVERIFY(!dm.QTlac.active());
    // Shown on the statistics page: registrations per race date.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // All five entries fall under one race date, hence a single row.
    QCOMPARE(dm.QTlac.recordCount(), 1);
    QCOMPARE(grid->toolTip(), QStringLiteral("Počet riadkov: 1"));
    QCOMPARE(ShownTitles(grid), SplitList("termin|Pocet|Uhrady"));
    // Ticking "Kolmary" splits by race at once.
    QList<QCheckBox*> boxes = control<QWidget>(&form, "tsStat")->findChildren<QCheckBox*>();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0)->text(), QStringLiteral("Kolmary"));
    QCOMPARE(boxes.at(1)->text(), QStringLiteral("Kategórie"));
    boxes.at(0)->click();
    QCOMPARE(dm.QTlac.recordCount(), 2);
    QCOMPARE(grid->toolTip(), QStringLiteral("Počet riadkov: 2"));

    // Another page, a new registration, back: counted again.
    form.selectPage(TKolmary2Form::Page::Timing);
    addEntry(dm, {QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("FILA"), QStringLiteral("F"),
                  1990});
    form.selectPage(TKolmary2Form::Page::Statistics);
    // The counts of both rows are added up, which makes the check independent of row order: five
    // entries from fillTen plus FILA give 6.
    QCOMPARE(dm.QTlac.valueAt(0, dm.QTlac.fieldIndex(QStringLiteral("Pocet"))).toInt() +
                 dm.QTlac.valueAt(1, dm.QTlac.fieldIndex(QStringLiteral("Pocet"))).toInt(),
             6);

    // The items of the radio groups.
    for (QRadioButton* r :
         form.findChild<QGroupBox*>(QStringLiteral("rgStat"))->findChildren<QRadioButton*>())
        if (r->text() == QStringLiteral("Úhrady"))
            r->click();
    // The changed columns show that the click replaced the query, not just the selection.
    QCOMPARE(dm.QTlac.fieldNames(), SplitList("d_uhrady|uhrady"));
    QList<QRadioButton*> past =
        form.findChild<QGroupBox*>(QStringLiteral("rgStatHist"))->findChildren<QRadioButton*>();
    QCOMPARE(past.size(), 2);
    // Nothing is selected for past years until the operator picks an item, even after a choice in
    // the other group.
    QVERIFY(!past.at(0)->isChecked() && !past.at(1)->isChecked());
    past.at(1)->click();
    QCOMPARE(dm.QTlac.fieldNames(), SplitList("rok|kolmary|kategoria|Pocet"));
    QCOMPARE(env.prompts.shown.size(), 0);
}

void TestSettingsTabs::checksRunWhenShown() {
    TestEnv env;
    TDM& dm = *env.dm;
    fillTen(dm);
    // Entered with sex M but a Z category, so the row breaks two checks at once. The second
    // message goes by the recorded sex and therefore asks for M20, while the first asks for F.
    addEntry(dm, {QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("MALÁ"), QStringLiteral("M"),
                  1990});
    TKolmary2Form form(dm);
    form.show();
    auto* memo = control<QPlainTextEdit>(&form, "mKontroly");
    // The form opens on another page, so no check has run yet.
    QVERIFY(memo->toPlainText().isEmpty());
    form.selectPage(TKolmary2Form::Page::Checks);
    QCOMPARE(memo->toPlainText(),
             QStringLiteral(" MenoM MALÁ má pohlavie M, ale správne by mal mať F!\n"
                            " MenoM MALÁ má kategóriu Z20, ale správne by mal mať M20!"));
    // Corrected, the page shown again says Ok.
    dm.DB.exec(QStringLiteral("UPDATE startlist SET pohlavie='F' WHERE priezvisko='MALÁ'"));
    dm.CommitWork();
    // The checks run on a change to their page, so the test has to leave it and come back.
    // Correcting the sex to F clears both messages, because Z20 then fits.
    form.selectPage(TKolmary2Form::Page::Statistics);
    form.selectPage(TKolmary2Form::Page::Checks);
    QCOMPARE(memo->toPlainText(), QStringLiteral("Ok"));
}

// Supplies main() with the application object that widgets need. The include below is required
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsTabs)
#include "tst_settingstabs.moc"
