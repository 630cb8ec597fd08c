/*
 * Drives the start list tab inside the main window: the tests type into filter edits, click titles
 * and trigger actions, then look at the grid, the Qstartlist dataset, the recorded prompts or the
 * database. Prompts and file dialogs are answered from lists in env.prompts, filled before the
 * action; the modal entry and import forms are worked by a zero timer, which has to be started
 * before the call that opens them, because that call blocks. The tab and the tests share one
 * Qstartlist, so filter, order and current row carry over from step to step within a test. Where a
 * change must be committed, a second EventDatabase on the same file reads it.
 */
#include "app/ui/Kolmary1.h"
#include "desk/ui/HistoryTab.h"
#include "desk/ui/StartListTab.h"
#include "exchange/ui/KolmaryImport.h"
#include "office/ui/StartListD.h"
#include "racedata/EventSchema.h"
#include "tests/desk/StartListFixture.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"

#include <QBrush>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

class TestStartListTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typingFilters_data();
    void typingFilters();
    void countRefreshedOnlyOnShow();
    void orderingByClicks();
    void titlesShownAndOrderByAClick();
    void filterEditsStandOverTheirColumns();
    void rowColours();
    void startTimeShownAsOffset();
    void dnsOnEmptyList();
    void refusedDnsLeavesTheRowAsItWas();
    void rowShortcutWhileTypingInACell();
    void historyLookUpSwitchesTab();
    void categoryChange_data();
    void categoryChange();
    void wholeListDeletion();
    void exportsFromMenu();
    void f3FocusesSurnameFilter();
    void f11TwiceRestoresWidthAndF12TogglesBoard();
    void importButton();
    void newRowThroughEntryDialog();
    void newRowStaysInSight();
};

namespace {

// Opens the main window on the start list tab for one test. The rows are put in before open(), so
// the tab comes up with them; pass false for an empty list.
struct Window : MainWindowFixture {
    StartListTab* tab = nullptr;
    explicit Window(bool fill = true) {
        if (fill)
            fillStartList(*env.dm);
        tab = open().startListTab();
    }
    // Counts the rows the grid shows, so the filter in force is taken into account.
    int rows() const { return tab->model()->rowCount(); }
};

} // namespace

void TestStartListTab::typingFilters_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("rows");
    // The edit turns "hub" into "HUB", which finds HUBER.
    QTest::newRow("surname upper-cased, ASCII matches") << "fPRIEZVISKO"
                                                        << "hub"
                                                        << "HUB" << 1;
    // The typed text becomes "ŠIM", but the surname is stored as "šimková". SQLite's own case
    // folding covers ASCII letters only, so "Š" and "š" stay different and nothing is found.
    QTest::newRow("accented upper prefix misses lower-case data") << "fPRIEZVISKO"
                                                                  << "šim"
                                                                  << "ŠIM" << 0;
    // The apostrophe has to reach the query as data. Put unescaped into an SQL literal it would
    // end the literal, and the query would fail instead of finding O'BRIEN.
    QTest::newRow("apostrophe") << "fPRIEZVISKO"
                                << "o'b"
                                << "O'B" << 1;
    // Start numbers are matched by their first digits, like text: "1" finds number 12.
    QTest::newRow("start number prefix") << "fSTART_CISLO"
                                         << "1"
                                         << "1" << 1;
    // Unlike the surname and race edits, this one leaves the text as typed.
    QTest::newRow("club keeps its case") << "fKLUB"
                                         << "tj"
                                         << "tj" << 1;
    // Six characters are typed and the edit keeps five. "10KM" alone would match, but "10KMX" is
    // the start of no race code, so the list is empty.
    QTest::newRow("race code at most 5 characters") << "fKOLMARY"
                                                    << "10kmxx"
                                                    << "10KMX" << 0;
}

void TestStartListTab::typingFilters() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, rows);
    Window win;
    auto* e = win.tab->findChild<QLineEdit*>(edit);
    QVERIFY(e);
    // fillStartList() gives five rows; the counts in this file start from that number.
    QCOMPARE(win.rows(), 5);
    typeKeys(e, typed);
    QCOMPARE(e->text(), shown);
    QCOMPARE(win.rows(), rows);
    // Deleting the text again restores the whole list.
    e->selectAll();
    // The deletion is a real key press because the filter follows the keyboard. Tests that change
    // an edit with setText() call fKeyUp() themselves afterwards.
    QTest::keyClick(e, Qt::Key_Delete);
    QCOMPARE(win.rows(), 5);
    // Filtering reports its errors as prompts, so an empty list of prompts shows that no query
    // failed on the way.
    QVERIFY(win.env.prompts.shown.isEmpty());
}

void TestStartListTab::countRefreshedOnlyOnShow() {
    Window win;
    QCOMPARE(win.tab->lPrihlaseni->text(), QStringLiteral("Prihlásení: 5"));
    typeKeys(win.tab->fKOLMARY, QStringLiteral("10"));
    QCOMPARE(win.rows(), 3);
    // The grid already shows three rows, but the label keeps the count from when the tab was last
    // shown.
    QCOMPARE(win.tab->lPrihlaseni->text(), QStringLiteral("Prihlásení: 5"));
    // Leaving the tab and coming back is what refreshes the label. The new count is that of the
    // filtered list, not of all registrations.
    win.w->pcKolmary->setCurrentWidget(win.w->tsKolmary);
    win.w->pcKolmary->setCurrentWidget(win.w->tsStartList);
    QCOMPARE(win.tab->lPrihlaseni->text(), QStringLiteral("Prihlásení: 3"));
}

void TestStartListTab::orderingByClicks() {
    Window win;
    typeKeys(win.tab->fKOLMARY, QStringLiteral("10"));
    QTest::mouseClick(win.tab->fKATEGORIA, Qt::LeftButton);
    QCOMPARE(win.env.dm->Qstartlist.sqlLine(3), QStringLiteral("ORDER BY KOLMARY, KATEGORIA"));
    QCOMPARE(win.rows(), 3);
    // A click on the title of the surname column.
    Q_EMIT win.tab->DBgSTARTLIST->horizontalHeader()->sectionClicked(3);
    // The signal is emitted by hand with column 3, so this covers only what the tab does with it.
    // The real mouse click is tested in titlesShownAndOrderByAClick().
    QCOMPARE(win.env.dm->Qstartlist.sqlLine(3), QStringLiteral("ORDER BY priezvisko"));
    QCOMPARE(win.tab->model()->index(0, 3).data().toString(), QStringLiteral("HUBER"));
    QCOMPARE(win.rows(), 3);
}

void TestStartListTab::titlesShownAndOrderByAClick() {
    Window win;
    QHeaderView* titles = win.tab->DBgSTARTLIST->horizontalHeader();
    QVERIFY(titles->isVisible());
    // A header can be visible and still too low to read, so its height is checked against the font
    // as well.
    QVERIFY(titles->height() >= titles->fontMetrics().height());
    // This order also explains the column numbers used in the other tests: 0 is the race, 1 the
    // start number, 2 the category, 3 the surname, 5 the town, 6 the club and 7 the start time.
    QCOMPARE(ShownTitles(win.tab->DBgSTARTLIST),
             SplitList("Kolmary|Štart.číslo|Kat.|Priezvisko|Meno|Mesto|Klub|Čas štartu"));
    QVERIFY(titles->sectionsMovable());
    QCOMPARE(titles->sectionResizeMode(3), QHeaderView::Interactive);
    // A real click on the title "Priezvisko" orders by surname.
    const QPoint surname(titles->sectionViewportPosition(3) + titles->sectionSize(3) / 2,
                         titles->height() / 2);
    // The header is a scroll area, so mouse events must go to its viewport. The point lies in the
    // middle of the title, away from the edges, where a press would start resizing the column.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, surname);
    QCOMPARE(win.env.dm->Qstartlist.sqlLine(3), QStringLiteral("ORDER BY priezvisko"));
    QCOMPARE(win.tab->model()->index(0, 3).data().toString(), QStringLiteral("HUBER"));
}

void TestStartListTab::filterEditsStandOverTheirColumns() {
    Window win;
    DatasetGrid* grid = win.tab->DBgSTARTLIST;
    // Pairs each filter edit with the logical number of its column, which stays the same when the
    // operator moves columns. The first name and the start time have no edit.
    const std::pair<QLineEdit*, int> over[] = {{win.tab->fKOLMARY, 0},   {win.tab->fSTART_CISLO, 1},
                                               {win.tab->fKATEGORIA, 2}, {win.tab->fPRIEZVISKO, 3},
                                               {win.tab->fMESTO, 5},     {win.tab->fKLUB, 6}};
    // FilterEditMisplacement() gives an empty text when the edit stands right and a description
    // otherwise, which becomes the failure message. QVERIFY2 leaves only the lambda when it fails,
    // so the later steps still run, though the test is marked as failed.
    auto check = [&](const char* when) {
        for (const auto& [edit, column] : over)
            QVERIFY2(FilterEditMisplacement(grid, edit, column).isEmpty(),
                     qPrintable(QLatin1String(when) + QStringLiteral(": ") +
                                FilterEditMisplacement(grid, edit, column)));
    };
    check("at start");
    QHeaderView* titles = grid->horizontalHeader();
    titles->resizeSection(2, 70);
    check("after the category column was widened");
    // The surname column moved to the front takes its edit along.
    titles->moveSection(titles->visualIndex(3), 0);
    QCOMPARE(ShownTitles(grid).value(0), QStringLiteral("Priezvisko"));
    check("after the surname column was moved");
    // Filtering reopens the list; the operator's widths and order stay.
    typeKeys(win.tab->fPRIEZVISKO, QStringLiteral("h"));
    QCOMPARE(win.rows(), 1);
    // sectionSize() takes the logical number, so 2 is still the category, although the surname
    // moved to the front has pushed it from position 2 to position 3.
    QCOMPARE(titles->sectionSize(2), 70);
    QCOMPARE(titles->visualIndex(3), 0);
    check("after filtering");
}

void TestStartListTab::rowColours() {
    TestEnv env;
    fillStartList(*env.dm);
    // An unpaid runner with a number is added here, before the window is built, so that the list
    // is loaded with the row in it.
    addStartListRow(*env.dm, QStringLiteral("5KM"), QStringLiteral("M20"), 9, QVariant(),
                    QStringLiteral("RED"), QStringLiteral("Rudo"), QStringLiteral("M"), QDate(1980, 1, 1),
                    QVariant(), QVariant(), QVariant(), QVariant());
    MainWindow w(*env.dm);
    w.show();
    DatasetModel* model = w->startListTab()->model();
    QHash<QString, QString> colour;
    QHash<QString, bool> struck;
    // The results are gathered by surname, so the checks below don't depend on the order of the
    // rows.
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString surname = model->index(r, 3).data().toString();
        const QVariant fg = model->index(r, 0).data(Qt::ForegroundRole);
        // When the model gives no colour the grid uses its own, recorded here as "default". That
        // keeps a plain row apart from one painted in some colour on purpose.
        colour[surname] = fg.isValid() ? fg.value<QBrush>().color().name() : QStringLiteral("default");
        const QVariant font = model->index(r, 5).data(Qt::FontRole);
        struck[surname] = font.isValid() && font.value<QFont>().strikeOut();
    }
    // The mark for not starting decides before payment and number do. HUBER is paid and has no
    // number, yet is grey and struck out until the mark is removed at the end of the test.
    QCOMPARE(colour.value(QStringLiteral("NOVÁ")), QStringLiteral("#c0c0c0"));
    QVERIFY(struck.value(QStringLiteral("NOVÁ")));
    QCOMPARE(colour.value(QStringLiteral("HUBER")), QStringLiteral("#c0c0c0")); // "DNS" in mid-text
    QVERIFY(struck.value(QStringLiteral("HUBER")));
    QCOMPARE(colour.value(QStringLiteral("RED")), QStringLiteral("#cc0000"));     // unpaid, numbered
    QCOMPARE(colour.value(QStringLiteral("ŠŤASTNÝ")), QStringLiteral("default")); // paid, numbered
    QCOMPARE(colour.value(QStringLiteral("šimková")), QStringLiteral("default")); // unpaid, no number
    QVERIFY(!struck.value(QStringLiteral("RED")));
    // Paid without a number: HUBER's mark taken off shows dark green.
    w->startListTab()->fPRIEZVISKO->setText(QStringLiteral("HUBER"));
    // setText() sends no key event, so the filter has to be applied by hand. It leaves HUBER as
    // the only row, which makes it row 0 and the current one for the action.
    w->startListTab()->fKeyUp();
    // The action works as a switch: on a row already marked it takes the mark off.
    w->startListTab()->mnuStartListDNS->trigger();
    QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color().name(),
             QStringLiteral("#006600"));
}

void TestStartListTab::startTimeShownAsOffset() {
    TestEnv env;
    fillStartList(*env.dm);
    // The time is written and committed before the window is built, so the list loads it with its
    // first query.
    env.dm->DB.exec(QStringLiteral("UPDATE startlist SET cas_start = :t WHERE priezvisko = 'HUBER'"),
                    {{QStringLiteral("t"), SqlValue::dateTime(DateTime::fromTime(0, 1, 30))}});
    env.dm->CommitWork();
    MainWindow w(*env.dm);
    w.show();
    StartListTab* tab = w->startListTab();
    tab->fPRIEZVISKO->setText(QStringLiteral("HUBER"));
    tab->fKeyUp();
    DatasetModel* model = tab->model();
    const QModelIndex start = model->index(0, 7);
    QCOMPARE(start.data().toString(), QStringLiteral("+ 0:01:30"));
    // The cell is edited as a plain time, and what is typed back is stored.
    QCOMPARE(start.data(Qt::EditRole).toString(), QStringLiteral("0:01:30"));
    // The value goes in without the plus sign, as the cell editor would send it. The display text
    // then has to bring the "+ " back, which shows the sign is added for display and is no part of
    // the value.
    QVERIFY(model->setData(start, QStringLiteral("0:02:15")));
    QCOMPARE(start.data().toString(), QStringLiteral("+ 0:02:15"));
}

void TestStartListTab::dnsOnEmptyList() {
    // With no rows there is no current record. Both actions must then do nothing at all, without
    // even asking for confirmation.
    Window win(false);
    win.tab->mnuStartListDNS->trigger();
    win.tab->mnuStartListZmaz->trigger();
    QCOMPARE(win.rows(), 0);
    QVERIFY(win.env.prompts.shown.isEmpty());
}

void TestStartListTab::refusedDnsLeavesTheRowAsItWas() {
    Window win;
    // A second holder of number 12, written past the rules: its post is refused.
    addStartListRow(*win.env.dm, QStringLiteral("10KM"), QStringLiteral("M20"), 12, QVariant(),
                    QStringLiteral("DVOJNÍK"), QStringLiteral("Ján"), QStringLiteral("M"), QDate(1980, 1, 1),
                    QStringLiteral("SVK"), QVariant(), QVariant(), 10.0);
    // The row was written straight to the table while the window was open, so the list must be
    // read again before it can be found.
    StartListDesk::Refresh(*win.env.dm);
    // locate() makes the row current, and the action works on the current row.
    QVERIFY(win.env.dm->Qstartlist.locate(QStringLiteral("priezvisko"), QStringLiteral("DVOJNÍK")));
    win.tab->mnuStartListDNS->trigger();
    QCOMPARE(win.env.prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Duplicitné štartovné číslo 12!")});
    // After the refusal the dataset must be out of edit mode, or the next move or action would
    // meet the same unposted change. The mark goes into poznamka, so that field must be empty
    // again.
    QVERIFY(!win.env.dm->Qstartlist.editing());
    QVERIFY(win.env.dm->Qstartlist.isNull(QStringLiteral("poznamka")));
}

// A row shortcut pressed while a cell is being typed into stores the cell first; the entry dialog
// then works on its own new row.
void TestStartListTab::rowShortcutWhileTypingInACell() {
    Window win;
    // Keyboard focus exists only in an active window; without this focusWidget() could return null
    // on a platform without a window manager.
    QApplication::setActiveWindow(win.w);
    QVERIFY(win.env.dm->Qstartlist.locate(QStringLiteral("priezvisko"), QStringLiteral("HUBER")));
    // The row number in the model equals recNo() of the dataset, so the record found above can be
    // turned into a cell directly.
    const QModelIndex club = win.tab->model()->index(win.env.dm->Qstartlist.recNo(), 6);
    win.tab->DBgSTARTLIST->setFocus();
    win.tab->DBgSTARTLIST->setCurrentIndex(club);
    win.tab->DBgSTARTLIST->edit(club);
    QWidget* editor = QApplication::focusWidget();
    // The focus must have moved from the grid to the cell editor; otherwise the typing below would
    // not go into the cell.
    QVERIFY(editor && editor != win.tab->DBgSTARTLIST);
    typeKeys(editor, QStringLiteral("SK Viedeň")); // the editor opens with its text selected
    // Starts as Browse, so the check for Insert further down also fails when the dialog never
    // opened.
    Dataset::State stateInDialog = Dataset::State::Browse;
    // Fires inside the dialog's own event loop, while trigger() below is still waiting. The state
    // is only stored here and compared later: a failed check would leave the lambda before Cancel
    // is clicked, and the dialog would stay open for good.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<TStartListDForm*>(QApplication::activeModalWidget())) {
            // The dialog takes the focus from the main window, as on a desktop.
            QApplication::setActiveWindow(d);
            stateInDialog = win.env.dm->Qstartlist.state();
            d->btnCancel->click();
        }
    });
    win.tab->mnuStartListNovy->trigger();
    QCOMPARE(stateInDialog, Dataset::State::Insert);
    // Cancel drops the new row, so the count is back at five.
    QCOMPARE(win.rows(), 5);
    // A second connection sees only committed data. The club typed into the cell must therefore
    // have been committed on its own, although the dialog was cancelled.
    EventDatabase other(win.env.path(QStringLiteral("Kolmary.sqlite")));
    QCOMPARE(other.scalar(QStringLiteral("SELECT klub FROM startlist WHERE priezvisko='HUBER'")).toString(),
             QStringLiteral("SK Viedeň"));
}

void TestStartListTab::historyLookUpSwitchesTab() {
    Window win;
    // The history gets one row with the name of a runner in the start list. The doubled apostrophe
    // is SQL for a single one, so the stored surname is O'BRIEN.
    win.env.dm->DB.exec(
        QStringLiteral("insert into vyslhist (rok, priezvisko, meno) values (2023, 'O''BRIEN', 'Pat')"));
    win.env.dm->CommitWork();
    typeKeys(win.tab->fPRIEZVISKO, QStringLiteral("O'"));
    // The look-up starts from the current row, which the filter has narrowed to O'BRIEN. His
    // apostrophe must not break the query on the history either.
    win.tab->mnuStartListHist->trigger();
    QCOMPARE(win.w->pcKolmary->currentWidget(), win.w->tsHistoria);
    QCOMPARE(win.w->historyTab()->DBgVyslHist->model()->rowCount(), 1);
    QVERIFY(win.env.prompts.shown.isEmpty());
}

void TestStartListTab::categoryChange_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed: committed at once") << true;
    QTest::newRow("cancelled: nothing changes") << false;
}

void TestStartListTab::categoryChange() {
    QFETCH(bool, confirm);
    Window win;
    typeKeys(win.tab->fPRIEZVISKO, QStringLiteral("O'B"));
    // Answers for the input box are taken from this list; nullopt stands for Cancel, as distinct
    // from an empty text.
    win.env.prompts.inputs = {confirm ? std::optional<QString>(QStringLiteral("M40")) : std::nullopt};
    win.tab->mnuStartListKategoria->trigger();
    QCOMPARE(win.env.prompts.shown.first().caption, QStringLiteral("Zmena kategórie"));
    QCOMPARE(win.env.prompts.shown.first().text, QStringLiteral("Kategória:"));
    // The separate connection shows whether the change was committed, not just whether the grid
    // shows it. Pat is the runner filtered above, with M20 as the category before the change.
    EventDatabase other(win.env.path(QStringLiteral("Kolmary.sqlite")));
    QCOMPARE(other.scalar(QStringLiteral("select kategoria from startlist where meno='Pat'")).toString(),
             confirm ? QStringLiteral("M40") : QStringLiteral("M20"));
    QCOMPARE(win.tab->model()->index(0, 2).data().toString(),
             confirm ? QStringLiteral("M40") : QStringLiteral("M20"));
}

void TestStartListTab::wholeListDeletion() {
    Window win;
    win.env.prompts.answers = {true};
    win.w->mnuSLZmazAll->trigger();
    // The message tells that part of the list can't be deleted yet; it doesn't mean that nothing
    // was done. Of the five rows three are gone and two remain.
    QCOMPARE(win.env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Štartovnú listinu je možné zmazať až po termíne pretekov!")});
    QCOMPARE(win.rows(), 2);
    // Answered No: nothing happens.
    win.env.prompts.clear();
    // No answer is waiting in the list this time, and the question counts as refused.
    win.w->mnuSLZmazAll->trigger();
    QCOMPARE(win.env.prompts.shown.size(), 1);
    QCOMPARE(win.env.prompts.shown.first().caption, QStringLiteral("Zmazať celú štartovnú listinu?"));
    // No is the default button, so pressing Enter by habit does not wipe the list.
    QCOMPARE(win.env.prompts.shown.first().defaultButton, Prompts::Default::No);
    QCOMPARE(win.rows(), 2);
}

void TestStartListTab::exportsFromMenu() {
    Window win;
    win.w->mnuSLExportXML->trigger();
    win.w->mnuSLExportHTML->trigger();
    QCOMPARE(win.env.prompts.texts(QStringLiteral("information")),
             (QStringList{QStringLiteral("Súbor na odoslanie do Internetu bol úspešne vytvorený!"),
                          QStringLiteral("Súbory na odoslanie do Internetu boli úspešne vytvorené!")}));
    QCOMPARE(win.env.prompts.shown.at(0).caption, QStringLiteral("Export"));
    QCOMPARE(win.env.prompts.shown.at(1).caption, QStringLiteral("Export"));
    // Only the existence of the files is checked here; their content is compared in
    // tst_startlistexport.cpp.
    QVERIFY(QFile::exists(win.env.path(QStringLiteral("prihlasky.xml"))));
    QVERIFY(QFile::exists(win.env.path(QStringLiteral("prihlaska_zoznam.htm"))));
    // The name is given without an extension, and the export has to add ".csv" itself.
    win.env.prompts.files = {win.env.path(QStringLiteral("kratky"))};
    win.w->mnuSLExportCSV->trigger();
    QFile csv(win.env.path(QStringLiteral("kratky.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The menu writes the short form, whose header starts with "kolmary"; the full form would
    // start with "rok".
    QVERIFY(csv.readLine().startsWith("\"kolmary\";\"kategoria\";\"start_cislo\";\"osobne_cislo\""));
    // A cancelled save dialog writes nothing.
    win.tab->btnSaveStartList->click();
    // The only file name was used up by the export before, so this save dialog counts as
    // cancelled. That must end quietly and not as a failure to write.
    QCOMPARE(win.env.prompts.texts(QStringLiteral("error")), QStringList());
}

void TestStartListTab::f3FocusesSurnameFilter() {
    Window win;
    QApplication::setActiveWindow(win.w);
    // The focus is first put on another edit, so the check can't pass merely because the surname
    // edit had it from the start.
    win.tab->fKLUB->setFocus();
    QTest::keyClick(win.tab->fKLUB, Qt::Key_F3);
    QCOMPARE(QApplication::focusWidget(), win.tab->fPRIEZVISKO);
}

void TestStartListTab::f11TwiceRestoresWidthAndF12TogglesBoard() {
    Window win;
    QApplication::setActiveWindow(win.w);
    win.tab->fKLUB->setFocus();
    // The width is remembered before the first F11, since the second press must return to this
    // very width and not to some fixed one.
    const int before = win.w->width();
    QTest::keyClick(win.tab->fKLUB, Qt::Key_F11);
    QCOMPARE(win.w->width(), TKolmary1Form::MaxWidth);
    QTest::keyClick(win.tab->fKLUB, Qt::Key_F11);
    QCOMPARE(win.w->width(), before);
    // F12 toggles the results-board button of the timing tab from any tab, and the key still
    // reaches the focused edit.
    auto* board = win.w->findChild<QAbstractButton*>(QStringLiteral("btnVyslTabula"));
    QVERIFY(board);
    // The state is read first and not assumed, so the test holds whether the board starts shown or
    // hidden.
    const bool shown = board->isChecked();
    QTest::keyClick(win.tab->fKLUB, Qt::Key_F12);
    QCOMPARE(board->isChecked(), !shown);
    QTest::keyClick(win.tab->fKLUB, Qt::Key_F12);
    QCOMPARE(board->isChecked(), shown);
}

void TestStartListTab::importButton() {
    Window win;
    // A cancelled file dialog imports nothing.
    win.tab->btnOpenStartList->click();
    // The file dialog itself is recorded as a prompt. One entry therefore means that it was
    // offered and nothing followed it, neither an error nor a report.
    QCOMPARE(win.env.prompts.shown.size(), 1);
    QCOMPARE(win.env.prompts.shown.first().caption, QStringLiteral("Súbor so štartovou listinou:"));
    // The first line names the columns and the second is the one runner to import.
    win.env.writeFile(QStringLiteral("in.csv"), "kolmary;priezvisko;meno\r\n5KM;NOVY;Jan\r\n");
    win.env.prompts.files = {win.env.path(QStringLiteral("in.csv"))};
    QString shownFile;
    // The import form is modal, so it is worked from a timer started before the click that opens
    // it. If another window or none is active, shownFile stays empty and the comparison below
    // fails.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TKolmaryImportForm*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shownFile = d->lFileName->text();
        d->btnImport->click();
    });
    win.tab->btnOpenStartList->click();
    QCOMPARE(shownFile, win.env.path(QStringLiteral("in.csv")));
    QCOMPARE(win.env.prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("1 naimportovaných.")});
    // Five rows from the fixture and the imported one: the tab must have read the list again after
    // the import.
    QCOMPARE(win.rows(), 6);
}

void TestStartListTab::newRowThroughEntryDialog() {
    Window win;
    // The checks inside the timer are skipped when no entry dialog is active. This flag makes the
    // test fail then with a clear reason.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TStartListDForm*>(QApplication::activeModalWidget());
        if (!d)
            return;
        seen = true;
        d->DBlcbKOLMARY->setEditText(QStringLiteral("10KM"));
        // Setting a text in code doesn't move the focus, so the work done on leaving a field has
        // to be started by hand. The fields are left one by one, as an operator would go through
        // them.
        d->controlLeft(d->DBlcbKOLMARY);
        d->DBePRIEZVISKO->setText(QStringLiteral("NOVÁKOVÁ"));
        d->controlLeft(d->DBePRIEZVISKO);
        d->DBeMENO->setText(QStringLiteral("jana"));
        d->controlLeft(d->DBeMENO);
        d->DBeD_NARODENIA->setText(QStringLiteral("01. 02. 1990"));
        d->controlLeft(d->DBeD_NARODENIA);
        d->btnOK->click();
    });
    win.tab->btnStartListNovy->click();
    QVERIFY(seen);
    // The prompts go into the failure message, so a refused registration shows its reason.
    QVERIFY2(win.env.prompts.texts(QStringLiteral("error")).isEmpty(),
             qPrintable(win.env.prompts.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
    // The new row is read through a second connection, so OK must have committed it. "jana" comes
    // back as "Jana", and the sex "F" is there although the test entered none: both are the
    // program's work.
    EventDatabase other(win.env.path(QStringLiteral("Kolmary.sqlite")));
    QCOMPARE(other
                 .scalar(QStringLiteral("select meno || pohlavie || kolmary from startlist where "
                                        "priezvisko='NOVÁKOVÁ'"))
                 .toString(),
             QStringLiteral("JanaF10KM"));
}

void TestStartListTab::newRowStaysInSight() {
    // A start list longer than the grid shows: the new registration, put at the end, is shown after OK.
    MainWindowFixture f;
    fillStartList(*f.env.dm);
    // Adds RAD000 to RAD299, with the number padded to three digits, far more rows than fit into
    // the grid at once.
    for (int i = 0; i < 300; ++i)
        insertRow(f.env.dm->DB, QStringLiteral("startlist"),
                  {{QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("priezvisko"),
                    SqlValue::text(QStringLiteral("RAD%1").arg(i, 3, 10, QLatin1Char('0')))},
                   {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))}});
    f.env.dm->CommitWork();
    StartListTab* tab = f.open(&TKolmary1Form::tsStartList).startListTab();
    DatasetGrid* grid = control<DatasetGrid>(tab, "DBgSTARTLIST");
    // Until the window is exposed the grid has no final size, and the check of the visible area at
    // the end would mean nothing.
    QVERIFY(QTest::qWaitForWindowExposed(f.w));
    // Puts the end of the list out of sight, so the new row can be visible only if the tab scrolls
    // to it.
    grid->scrollToTop();
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TStartListDForm*>(QApplication::activeModalWidget());
        if (!d)
            return;
        d->DBlcbKOLMARY->setEditText(QStringLiteral("10KM"));
        d->controlLeft(d->DBlcbKOLMARY);
        d->DBePRIEZVISKO->setText(QStringLiteral("NAKONIEC"));
        d->controlLeft(d->DBePRIEZVISKO);
        d->DBeMENO->setText(QStringLiteral("Ida"));
        d->controlLeft(d->DBeMENO);
        d->btnOK->click();
    });
    tab->btnStartListNovy->click();
    // Lets layout and scrolling that were put off until the event loop runs take place before
    // positions are measured.
    QCoreApplication::processEvents();
    const Dataset& sl = f.env.dm->Qstartlist;
    QCOMPARE(sl.asString(QStringLiteral("priezvisko")), QStringLiteral("NAKONIEC"));
    const QModelIndex current = grid->currentIndex();
    // The dataset and the grid keep their own current row, and the two must agree after the dialog
    // closes.
    QCOMPARE(current.row(), sl.recNo());
    // The list holds 305 rows before the entry, so a new one at the end stands far below 200. A
    // row near the top would be in sight without scrolling and prove nothing.
    QVERIFY(current.row() > 200);
    // The whole cell must lie within the viewport; a row cut off at the lower edge counts as a
    // failure.
    QVERIFY2(
        grid->viewport()->rect().contains(grid->visualRect(current)),
        qPrintable(QStringLiteral("row %1 at %2").arg(current.row()).arg(grid->visualRect(current).top())));
}

// Widgets need a QApplication, which this macro creates, unlike the one without a GUI used for the
// export tests.
QTEST_MAIN(TestStartListTab)
#include "tst_startlisttab.moc"
