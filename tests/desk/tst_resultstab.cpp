/*
 * Drives the results tab of the main window as an operator would, on seven rows written straight
 * to the database, and checks both what the grid shows and what the tables hold. Each test builds
 * its own Window, which fills in the rows before the tab opens. Placings, statuses and times are
 * read back with SQL, while the visible rows and their order come from the grid's model.
 * Questions, inputs and file names are answered from queues in env.prompts, so these are set
 * before the action that asks. The modal import dialog is handled by a zero timer started
 * beforehand.
 */
#include "app/ui/Kolmary1.h"
#include "desk/ui/ResultsTab.h"
#include "desk/ui/StartListTab.h"
#include "exchange/ui/KolmaryImport.h"
#include "foundation/DateTime.h"
#include "racedata/TDM.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

class TestResultsTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typingFiltersAndClickingOrders_data();
    void typingFiltersAndClickingOrders();
    void topThreeFollowsTheRadioOnlyOnRefilter();
    void titlesShownAndFilterEditsOverTheirColumns();
    void recomputeShowsAllRows();
    void f5RecomputesOnlyOnTheTimingTab();
    void dsqRowIsGreyAndUsesUpNoPlace();
    void penalty_data();
    void penalty();
    void importTargetByExactName_data();
    void importTargetByExactName();
    void failedImportLeavesOnlyWhatIsStored();
    void copyToHistoryWithRaceFilter();
    void deleteWholeListKeepsWhatTheFilterHides();
};

namespace {

// Surnames separated by blanks.
QStringList names(const char* text) {
    // The literals are UTF-8 because of names such as DUŠAN. A surname with a blank in it would
    // come out as two entries.
    return QString::fromUtf8(text).split(QLatin1Char(' '));
}

// A key pressed wherever the focus is, as the operator would.
void pressKey(QWidget* window, Qt::Key key) {
    // With no focused widget the key goes to the window itself, so a window shortcut such as F5
    // can still be tried.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, key);
}

// A results row started at 10:00:00 and finished after the given minutes; no time for a status
// other than 0.
void addResult(TDM& dm, const QString& race, const QString& category, const QString& sex, int number,
               const QString& surname, int minutes, int status = 0) {
    // Times are fractions of a day, so minutes are divided by 1440: 30 minutes are about 0.0208.
    // The divisor is a double, as a whole-number division would give 0 for each of these rows.
    const double start = DateTime::fromTime(10, 0, 0);
    const bool timed = status == 0;
    insertRow(dm.DB, QStringLiteral("vysllist"),
              {{QStringLiteral("rok"), SqlValue::integer(2024)},
               {QStringLiteral("kolmary"), SqlValue::text(race)},
               {QStringLiteral("kategoria"), SqlValue::text(category)},
               {QStringLiteral("pohlavie"), SqlValue::text(sex)},
               {QStringLiteral("start_cislo"), SqlValue::integer(number)},
               {QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Meno"))},
               {QStringLiteral("cas_start"), SqlValue::dateTime(start)},
               {QStringLiteral("cas_ciel"), SqlValue::dateTime(start + minutes / 1440.0)},
               {QStringLiteral("cas"), timed ? SqlValue::dateTime(minutes / 1440.0) : SqlValue::null()},
               {QStringLiteral("stav"), SqlValue::integer(status)}});
}

// Seven rows: four men and a woman in 10KM (the men in two categories), a disqualified man without
// a time, and one man in 5KM.
void fillResults(TDM& dm) {
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"));
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Beh na 5 km"));
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 1,
              QStringLiteral("ADAM"), 30);
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 2,
              QStringLiteral("BENO"), 31);
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 3,
              QStringLiteral("CYRIL"), 32);
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M40"), QStringLiteral("M"), 4,
              QStringLiteral("DUŠAN"), 33);
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 5,
              QStringLiteral("O'HARA"), 35);
    // His 29 minutes would be the best finish of the race, but status 1 leaves the time null. A
    // computation that ranked him would push ADAM from first place, which the placings checks
    // would show.
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 6,
              QStringLiteral("EMIL"), 29, 1);
    // The only row of a second race: it has to get its own first place, and a filter on 5 leaves
    // exactly this one.
    addResult(dm, QStringLiteral("5KM"), QStringLiteral("M20"), QStringLiteral("M"), 7,
              QStringLiteral("FERO"), 20);
    dm.CommitWork();
}

struct Window : MainWindowFixture {
    ResultsTab* tab = nullptr;
    Window() {
        fillResults(*env.dm);
        tab = open(&TKolmary1Form::tsVyslList).resultsTab();
    }
    int rows() const { return tab->model()->rowCount(); }
    Dataset& results() const { return env.dm->Qvysllist; }
    // Asks the database rather than the grid, so it sees only what was really stored. The start
    // number alone finds the row because the seven rows use 1 to 7 once each. The column name is
    // pasted into the SQL unchanged and must be a real column.
    QVariant stored(int number, const char* column) const {
        return env.dm->DB.scalar(QStringLiteral("SELECT %1 FROM vysllist WHERE start_cislo=%2")
                                     .arg(QLatin1String(column))
                                     .arg(number));
    }
    // "category/overall" of a start number.
    QString placings(int number) const {
        // A null place turns into an empty string, so a row without places reads "/" and not
        // "0/0".
        return stored(number, "poradie_kat").toString() + QLatin1Char('/') +
               stored(number, "poradie_cel").toString();
    }
    // Makes the row current in the dataset. The penalty, DSQ and DNF actions work on the current
    // row, and recNo() then gives its row in the model.
    void select(int number) const { QVERIFY(results().locate(QStringLiteral("start_cislo"), number)); }
    QStringList shownSurnames() const {
        QStringList out;
        // Column 3 holds the surname. This is the model's column, which stays the same when the
        // operator moves the header sections.
        for (int r = 0; r < rows(); ++r)
            out << tab->model()->index(r, 3).data().toString();
        return out;
    }
};

} // namespace

void TestResultsTab::titlesShownAndFilterEditsOverTheirColumns() {
    Window win;
    DatasetGrid* grid = win.tab->DBgVYSLLIST;
    QHeaderView* titles = grid->horizontalHeader();
    QVERIFY(titles->isVisible());
    // A header lower than its font would cut the titles even though it counts as visible.
    QVERIFY(titles->height() >= titles->fontMetrics().height());
    QCOMPARE(ShownTitles(grid), SplitList("Kolmary|Štart.číslo|Kat.|Priezvisko|Meno|Čas štart|Čas cieľ|Čas|"
                                          "Por. Cel.|Por. Kat."));
    QVERIFY(titles->sectionsMovable());
    QCOMPARE(titles->sectionResizeMode(8), QHeaderView::Interactive);
    const std::pair<QLineEdit*, int> over[] = {{win.tab->fvKOLMARY, 0},
                                               {win.tab->fvSTART_CISLO, 1},
                                               {win.tab->fvKATEGORIA, 2},
                                               {win.tab->fvPRIEZVISKO, 3}};
    // FilterEditMisplacement gives an empty text when the edit stands over its column and a
    // description otherwise, which becomes the failure message. The word passed in tells which of
    // the four situations failed.
    auto check = [&](const char* when) {
        for (const auto& [edit, column] : over)
            QVERIFY2(FilterEditMisplacement(grid, edit, column).isEmpty(),
                     qPrintable(QLatin1String(when) + QStringLiteral(": ") +
                                FilterEditMisplacement(grid, edit, column)));
    };
    check("at start");
    titles->resizeSection(0, 30);
    // moveSection takes visual positions, so logical column 1 is converted first. The order 0 1 2
    // 3 becomes 0 2 3 1, and the edits have to follow their logical columns.
    titles->moveSection(titles->visualIndex(1), 3);
    check("after a resize and a move");
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    check("scrolled to the right");
    // Filtering fills the grid again; the width of 30 set above must survive that, and the edits
    // must still fit.
    typeKeys(win.tab->fvKOLMARY, QStringLiteral("10"));
    QCOMPARE(titles->sectionSize(0), 30);
    check("after filtering");
}

void TestResultsTab::typingFiltersAndClickingOrders_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // EMIL has no time and comes first, then the men with 30, 31, 32 and 33 minutes. O'HARA is
    // last with 35, and FERO is filtered out with 5KM.
    QTest::newRow("race code prefix, clicked: men first, by time")
        << "fvKOLMARY"
        << "10k" << names("EMIL ADAM BENO CYRIL DUŠAN O'HARA");
    // An apostrophe ends a text literal in SQL, so this row checks that a typed one reaches the
    // filter as an ordinary character.
    QTest::newRow("apostrophe in a surname") << "fvPRIEZVISKO"
                                             << "o'h" << names("O'HARA");
    QTest::newRow("start number, clicked: by number") << "fvSTART_CISLO"
                                                      << "7" << names("FERO");
    // Only Z20 drops out. The race sorts first and as text, "10KM" before "5KM", so FERO is last
    // in spite of his 20 minutes; DUŠAN follows CYRIL because M40 comes after M20.
    QTest::newRow("category, clicked: race, category, time")
        << "fvKATEGORIA"
        << "m" << names("EMIL ADAM BENO CYRIL DUŠAN FERO");
}

void TestResultsTab::typingFiltersAndClickingOrders() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    Window win;
    // The count is of rows, so the disqualified EMIL is among the seven although he has no time.
    QCOMPARE(win.tab->lVcieli->text(), QStringLiteral("V cieli: 7"));
    auto* e = win.tab->findChild<QLineEdit*>(edit);
    QVERIFY(e);
    typeKeys(e, typed);
    // The expected rows are found from lower-case input because the edit turns it into capitals as
    // it is typed.
    QCOMPARE(e->text(), typed.toUpper());
    QTest::mouseClick(e, Qt::LeftButton);
    // The DSQ row has no time and sorts first where only the time orders.
    QCOMPARE(win.shownSurnames(), shown);
    QVERIFY(win.env.prompts.shown.isEmpty());
    // The label counts the view when the tab is shown again.
    win.w->pcKolmary->setCurrentWidget(win.w->tsHistoria);
    win.w->pcKolmary->setCurrentWidget(win.w->tsVyslList);
    QCOMPARE(win.tab->lVcieli->text(), QStringLiteral("V cieli: %1").arg(shown.size()));
}

void TestResultsTab::topThreeFollowsTheRadioOnlyOnRefilter() {
    Window win;
    QVERIFY(!win.tab->rbVLCas->isChecked() && !win.tab->rbVLCel->isChecked() &&
            !win.tab->rbVLKat->isChecked());
    // The rows are inserted without places, and the top-three filter reads the stored ones, so
    // they have to be computed first. DUŠAN is 1/4: first in M40, but behind three faster men of
    // the race.
    win.tab->btnAktUmiestnenia->click();
    QCOMPARE(win.placings(4), QStringLiteral("1/4"));
    win.tab->rbVLCel->click();
    win.tab->cbVL123->click();
    // Overall places 1 to 3: DUŠAN (fourth man) and the DSQ row are out.
    QCOMPARE(win.rows(), 5);
    QCOMPARE(win.shownSurnames(), names("ADAM BENO CYRIL O'HARA FERO"));
    // Changing the ordering sorts again but keeps the condition on overall places, so there are
    // still five rows.
    win.tab->rbVLKat->click();
    QCOMPARE(win.rows(), 5);
    QCOMPARE(win.results().sqlLine(3), QStringLiteral("ORDER BY kolmary, kategoria, stav, cas"));
    // Off and on again: the second click builds the condition anew, this time from the category
    // radio.
    win.tab->cbVL123->click();
    win.tab->cbVL123->click();
    // Now category places: DUŠAN is first of his category.
    QCOMPARE(win.rows(), 6);
    QVERIFY(win.shownSurnames().contains(QStringLiteral("DUŠAN")));
    // A click into a filter edit orders by its column.
    QTest::mouseClick(win.tab->fvPRIEZVISKO, Qt::LeftButton);
    QCOMPARE(win.results().sqlLine(3), QStringLiteral("ORDER BY priezvisko,meno"));
    QTest::mouseClick(win.tab->fvSTART_CISLO, Qt::LeftButton);
    QCOMPARE(win.results().sqlLine(3), QStringLiteral("ORDER BY start_cislo"));
}

void TestResultsTab::recomputeShowsAllRows() {
    Window win;
    win.tab->rbVLCas->click();
    typeKeys(win.tab->fvKOLMARY, QStringLiteral("5"));
    QCOMPARE(win.rows(), 1);
    // With seven rows no computed place can be 9, so a 9 found later means that the row was not
    // touched.
    win.env.dm->DB.exec(QStringLiteral("UPDATE vysllist SET poradie_kat=9, poradie_cel=9"));
    win.env.dm->CommitWork();
    win.tab->btnAktUmiestnenia->click();
    // Recomputing drops the filter from the view while the text "5" stays in the edit. The time
    // ordering is kept, as the ORDER BY line below shows.
    QCOMPARE(win.rows(), 7);
    QCOMPARE(win.tab->fvKOLMARY->text(), QStringLiteral("5"));
    QCOMPARE(win.results().sqlLine(3), QStringLiteral("ORDER BY kolmary, stav, cas"));
    QCOMPARE(win.placings(1), QStringLiteral("1/1"));
    QCOMPARE(win.placings(4), QStringLiteral("1/4"));
    // O'HARA is slower than four men of the same race and is still first overall, because overall
    // places are counted separately for men and women.
    QCOMPARE(win.placings(5), QStringLiteral("1/1"));
    QCOMPARE(win.placings(6), QStringLiteral("9/9")); // no time: keeps what it had
    QCOMPARE(win.placings(7), QStringLiteral("1/1"));
    // A wait cursor left behind would stay over the whole application.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(win.env.prompts.shown.isEmpty());
}

void TestResultsTab::f5RecomputesOnlyOnTheTimingTab() {
    Window win;
    win.env.dm->DB.exec(QStringLiteral("UPDATE vysllist SET poradie_kat=9, poradie_cel=9"));
    win.env.dm->CommitWork();
    // The results tab is open here, so the key must leave the 9s alone. The same key on the timing
    // tab then replaces them.
    pressKey(win.w, Qt::Key_F5);
    QCOMPARE(win.placings(1), QStringLiteral("9/9"));
    win.w->pcKolmary->setCurrentWidget(win.w->tsMeranie);
    pressKey(win.w, Qt::Key_F5);
    QCOMPARE(win.placings(1), QStringLiteral("1/1"));
}

void TestResultsTab::dsqRowIsGreyAndUsesUpNoPlace() {
    Window win;
    // CYRIL needs places before he is disqualified; otherwise the empty "/" below would prove
    // nothing.
    win.tab->btnAktUmiestnenia->click();
    win.select(3);
    win.tab->mnuVyslListDSQ->trigger();
    QCOMPARE(win.stored(3, "stav").toInt(), 1);
    QVERIFY(win.stored(3, "cas").isNull());
    QCOMPARE(win.placings(3), QStringLiteral("/"));
    const int row = win.results().recNo();
    const QBrush grey = win.tab->model()->index(row, 3).data(Qt::ForegroundRole).value<QBrush>();
    QCOMPARE(grey.color(), QColor(192, 192, 192));
    win.select(1);
    // An ordinary row returns no colour at all, so the grid's default applies.
    QVERIFY(win.tab->model()->index(win.results().recNo(), 3).data(Qt::ForegroundRole).isNull());
    win.tab->btnAktUmiestnenia->click();
    // DUŠAN was 1/4; with CYRIL out, only ADAM and BENO are ahead of him.
    QCOMPARE(win.placings(4), QStringLiteral("1/3"));
    // DNF likewise.
    win.select(7);
    win.tab->mnuVyslListDNF->trigger();
    QCOMPARE(win.stored(7, "stav").toInt(), 2);
    QVERIFY(win.stored(7, "cas").isNull());
    QVERIFY(win.env.prompts.texts(QStringLiteral("error")).isEmpty());
}

// ADAM finishes after 30 minutes, that is 1800 seconds: -5 gives 1795 and 30 gives 1830. Letters,
// a cancel and a refused value leave 1800. An optional without a value stands for Cancel, which
// differs from an empty answer.
void TestResultsTab::penalty_data() {
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<int>("finishSeconds"); // after 10:00:00
    QTest::addColumn<QString>("error");
    QTest::newRow("minus five seconds") << std::optional<QString>(QStringLiteral("-5")) << 1795 << QString();
    QTest::newRow("thirty seconds") << std::optional<QString>(QStringLiteral("30")) << 1830 << QString();
    QTest::newRow("letters") << std::optional<QString>(QStringLiteral("päť")) << 1800
                             << QStringLiteral("\"päť\" is an invalid integer");
    QTest::newRow("cancelled") << std::optional<QString>() << 1800 << QString();
    // 1800 - 99999 = -98199 seconds would put the finish before the start. The stored times must
    // then be the old ones.
    QTest::newRow("a bonus beyond the start is refused and taken back")
        << std::optional<QString>(QStringLiteral("-99999")) << 1800
        << QStringLiteral("1: Štartovný čas > cieľový čas!");
}

void TestResultsTab::penalty() {
    QFETCH(std::optional<QString>, answer);
    QFETCH(int, finishSeconds);
    QFETCH(QString, error);
    Window win;
    win.select(1);
    win.env.prompts.inputs = {answer};
    win.tab->mnuVyslListPen->trigger();
    const auto& asked = win.env.prompts.shown.first();
    QCOMPARE(asked.caption, QStringLiteral("Penalizácia"));
    QCOMPARE(asked.text, QStringLiteral("+/- sekúnd:"));
    QCOMPARE(asked.initial, QStringLiteral("5"));
    QCOMPARE(win.env.prompts.texts(QStringLiteral("error")),
             error.isEmpty() ? QStringList() : QStringList{error});
    const double start = DateTime::fromTime(10, 0, 0);
    // Converts a stored number to whole milliseconds, so the comparisons do not depend on the last
    // digits of a day fraction.
    const auto ms = [&](const char* column) {
        return DateTime::toMs(DateTime::fromStoredNumber(win.stored(1, column).toDouble()));
    };
    // The penalty moves the finish, and the result time has to follow: for -5, both are 1795000 ms
    // after the start or in length.
    QCOMPARE(ms("cas_ciel") - DateTime::toMs(start), qint64(finishSeconds) * 1000);
    QCOMPARE(ms("cas"), qint64(finishSeconds) * 1000);
    // A refused value must not leave the row in edit mode, where a later action could still post
    // it.
    QVERIFY(!win.results().editing());
    // The time column shows milliseconds and cannot be typed into.
    const QModelIndex time = win.tab->model()->index(win.results().recNo(), 7);
    // 1795 seconds are 29 minutes and 55 seconds, shown as 0:29:55.000; the seconds are padded to
    // two digits.
    QCOMPARE(time.data().toString(), QStringLiteral("0:%1:%2.000")
                                         .arg(finishSeconds / 60)
                                         .arg(finishSeconds % 60, 2, 10, QLatin1Char('0')));
    QVERIFY(!(time.flags() & Qt::ItemIsEditable));
}

void TestResultsTab::importTargetByExactName_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("results");
    QTest::addColumn<int>("history");
    // One row is imported onto the seven present: it makes either one history row or an eighth
    // result, so the two counts tell where it went.
    QTest::newRow("vyslhist.csv goes into the history") << "vyslhist.csv" << 7 << 1;
    QTest::newRow("another letter case goes into the results") << "VYSLHIST.csv" << 8 << 0;
}

void TestResultsTab::importTargetByExactName() {
    QFETCH(QString, file);
    QFETCH(int, results);
    QFETCH(int, history);
    Window win;
    // A results row must belong to a registered start number.
    win.env.dm->DB.exec(
        QStringLiteral("INSERT INTO startlist (rok, kolmary, start_cislo, priezvisko, meno, pohlavie) "
                       "VALUES (2024, '5KM', 88, 'NOVY', 'Jan', 'M')"));
    win.env.dm->CommitWork();
    win.env.writeFile(file, "rok;kolmary;start_cislo;priezvisko;meno;pohlavie\r\n2024;5KM;88;NOVY;Jan;M\r\n");
    win.env.prompts.files = {win.env.path(file)};
    // The start list's import dialog is the same one: the operator's separator, encoding and header
    // choices are still there.
    win.w->importForm()->encodingButtons.at(1)->setChecked(true);
    bool seen = false;
    bool utf8 = false;
    // The import dialog is modal and keeps trigger() from returning, so the timer has to be set
    // first. If no such dialog opens, seen stays false and the test fails.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<TKolmaryImportForm*>(QApplication::activeModalWidget())) {
            seen = true;
            utf8 = d->encodingButtons.at(1)->isChecked();
            d->btnImport->click();
        }
    });
    win.w->mnuVLImport->trigger();
    QVERIFY(seen);
    QVERIFY(utf8);
    QCOMPARE(win.env.prompts.shown.first().caption, QStringLiteral("Súbor s výsledkovou listinou:"));
    QCOMPARE(win.env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toInt(), results);
    QCOMPARE(win.env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist")).toInt(), history);
}

// The second row repeats a start number already in the results: nothing of the file is stored,
// and the grid shows no row that is not in the database.
void TestResultsTab::failedImportLeavesOnlyWhatIsStored() {
    Window win;
    // Both start numbers are registered, so the only reason left for a refusal is that number 1
    // already has a result.
    win.env.dm->DB.exec(QStringLiteral(
        "INSERT INTO startlist (rok, kolmary, start_cislo, priezvisko, meno, pohlavie) "
        "VALUES (2024, '5KM', 88, 'NOVY', 'Jan', 'M'), (2024, '10KM', 1, 'ADAM', 'Meno', 'M')"));
    win.env.dm->CommitWork();
    win.env.writeFile(QStringLiteral("vysledky.csv"),
                      "rok;kolmary;start_cislo;priezvisko;meno;pohlavie\r\n"
                      "2024;5KM;88;NOVY;Jan;M\r\n2024;10KM;1;ADAM;Meno;M\r\n");
    win.env.prompts.files = {win.env.path(QStringLiteral("vysledky.csv"))};
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<TKolmaryImportForm*>(QApplication::activeModalWidget()))
            d->btnImport->click();
    });
    win.w->mnuVLImport->trigger();
    QCOMPARE(win.env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Pretekár so štartovným číslom 1 už je vo výsledkovej listine!")});
    // The row for 88 was valid and came first in the file, yet it is not kept either: the count is
    // still seven.
    QCOMPARE(win.env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toInt(), 7);
    QCOMPARE(win.rows(), 7);
    // An update left waiting in the dataset could be written with a later change, although the
    // import had failed.
    QVERIFY(!win.env.dm->Qvysllist.hasPendingUpdates());
}

void TestResultsTab::copyToHistoryWithRaceFilter() {
    Window win;
    TDM& dm = *win.env.dm;
    typeKeys(win.tab->fvKOLMARY, QStringLiteral("10"));
    // No history yet: no first question; then "Zmaž celú" answered No.
    win.env.prompts.answers = {false};
    win.w->mnuVLHist->trigger();
    QCOMPARE(win.env.prompts.texts(QStringLiteral("question")),
             QStringList{QStringLiteral("Zmazať celú výsledkovú listinu?")});
    // Only the timed rows of the filtered race.
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist")).toInt(), 5);
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist WHERE kolmary='5KM'")).toInt(), 0);
    QCOMPARE(win.rows(), 6);

    // Again, answering No to the history question: the copy adds a second set.
    win.env.prompts.clear();
    win.env.prompts.answers = {false, false};
    win.w->mnuVLHist->trigger();
    QCOMPARE(win.env.prompts.shown.first().caption,
             QStringLiteral("Kopírovanie výsledkovej listiny do histórie"));
    QCOMPARE(win.env.prompts.shown.first().defaultButton, Prompts::Default::No); // Enter keeps the history
    QCOMPARE(
        win.env.prompts.shown.first().text,
        QStringLiteral("Výsledková listina (alebo jej časť) už existuje v histórií!\r\nZmazať históriu pred "
                       "kopírovaním?"));
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist")).toInt(), 10);

    // Yes replaces them; Yes to the deletion empties the filtered results.
    win.env.prompts.answers = {true, true};
    win.w->mnuVLHist->trigger();
    // The ten history rows go and five are copied again. The deletion then takes the six rows of
    // 10KM, EMIL included, and leaves FERO, whom the filter hides, so the label counts 0.
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM vyslhist")).toInt(), 5);
    QCOMPARE(dm.DB.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toInt(), 1);
    QCOMPARE(win.tab->lVcieli->text(), QStringLiteral("V cieli: 0"));
}

void TestResultsTab::deleteWholeListKeepsWhatTheFilterHides() {
    Window win;
    win.env.prompts.answers = {false};
    win.w->mnuVLZmazAll->trigger();
    // The reference points into the list of prompts, so it is checked before the second trigger
    // adds another one.
    const auto& asked = win.env.prompts.shown.first();
    QCOMPARE(asked.caption, QStringLiteral("Zmazanie výsledkovej listiny"));
    QCOMPARE(asked.icon, Prompts::Icon::Warning);
    QCOMPARE(asked.defaultButton, Prompts::Default::No); // a hasty Enter keeps the results
    QCOMPARE(win.rows(), 7);
    typeKeys(win.tab->fvKOLMARY, QStringLiteral("5"));
    win.env.prompts.answers = {true};
    win.w->mnuVLZmazAll->trigger();
    // The filter on 5 shows only FERO. He is deleted and the view is empty, while the six rows of
    // 10KM stay in the table.
    QCOMPARE(win.rows(), 0);
    QCOMPARE(win.env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toInt(), 6);
}

QTEST_MAIN(TestResultsTab)
#include "tst_resultstab.moc"
