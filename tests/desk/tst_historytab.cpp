/*
 * Drives the history tab inside a real main window and checks what an operator would see: rows and
 * their order, filter edits above the columns, a competitor taken into the start list, a row
 * corrected in place, and the series files. Every test builds its own Window, which fills the
 * database before the main window opens, so no rows carry over between tests. The grid follows the
 * dataset Qvyslhist; tests act through keys, clicks or menu actions, then compare the grid, that
 * dataset or the database file read through a second connection. A modal dialog is answered by a
 * timer set before the action that opens it.
 */
#include "app/ui/Kolmary1.h"
#include "desk/ui/HistoryTab.h"
#include "foundation/DateTime.h"
#include "office/ui/StartListD.h"
#include "racedata/TDM.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

class TestHistoryTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeHistoryWhenShownAtStart();
    void titlesShownAndFilterEditsOverTheirColumns();
    void filterThresholds();
    void takeIntoStartList();
    void gridKeepsItsFilterAfterTakingACompetitor();
    void correctionCommittedWhenSwitchedOff();
    void correctionSavedBeforeTheHistoryIsReopened_data();
    void correctionSavedBeforeTheHistoryIsReopened();
    void seriesFromTheMenu();
};

namespace {

// Works through key events rather than setText, so signals that Qt keeps for user edits, such as
// textEdited, are sent as well.
void erase(QLineEdit* e) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
}

// Inserts one history row in which year, race and names vary while sex, birth date, club and time
// are fixed. It does not commit; the caller does that once after its last row. The fixed club is
// what takeIntoStartList later expects in the start list.
void addHistory(TDM& dm, int year, const QString& race, const QString& surname, const QString& name) {
    insertRow(dm.DB, QStringLiteral("vyslhist"),
              {{QStringLiteral("rok"), SqlValue::integer(year)},
               {QStringLiteral("kolmary"), SqlValue::text(race)},
               {QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("meno"), SqlValue::text(name)},
               {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))},
               {QStringLiteral("d_narodenia"), SqlValue::dateTime(DateTime::fromDate(QDate(1980, 5, 6)))},
               {QStringLiteral("klub"), SqlValue::text(QStringLiteral("TJ Štart"))},
               {QStringLiteral("cas"), SqlValue::dateTime(DateTime::fromTime(0, 40, 0))}});
}

// A main window opened on the history tab over four history rows. The tab pointer is borrowed from
// the window and is not deleted here.
struct Window : MainWindowFixture {
    HistoryTab* tab = nullptr;
    Window() {
        TDM& dm = *env.dm;
        addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"),
                DateTime::fromDate(QDate(2024, 6, 2)));
        addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 0, 99);
        // The years go in as 2022, 2024, 2024, 2023, so a list sorted by year cannot be mistaken
        // for insertion order. The two NOVAK rows differ in the year alone, and one row belongs to
        // another race.
        addHistory(dm, 2022, QStringLiteral("10KM"), QStringLiteral("NOVAK"), QStringLiteral("Peter"));
        addHistory(dm, 2024, QStringLiteral("5KM"), QStringLiteral("NOVOTNÝ"), QStringLiteral("Ivan"));
        addHistory(dm, 2024, QStringLiteral("10KM"), QStringLiteral("NOVAK"), QStringLiteral("Peter"));
        addHistory(dm, 2023, QStringLiteral("10KM"), QStringLiteral("HORVÁTH"), QStringLiteral("Ján"));
        // The setup is committed before the window opens, so no work of the fixture is pending
        // when a test begins to check what the tab itself commits.
        dm.CommitWork();
        tab = open(&TKolmary1Form::tsHistoria).historyTab();
    }
    int rows() const { return tab->model()->rowCount(); }
    // "year race surname" of each row shown.
    QStringList shown() const {
        // Reads the model behind the grid, not the database, so it reflects the filter and order
        // in force. Columns 0, 1 and 4 give for example "2023 10KM HORVÁTH".
        QStringList out;
        for (int r = 0; r < rows(); ++r)
            out << QStringLiteral("%1 %2 %3")
                       .arg(tab->model()->index(r, 0).data().toString(),
                            tab->model()->index(r, 1).data().toString(),
                            tab->model()->index(r, 4).data().toString());
        return out;
    }
};

} // namespace

void TestHistoryTab::wholeHistoryWhenShownAtStart() {
    Window win;
    // The whole history, latest year first.
    QStringList years;
    // Just the year is compared, because the order line sorts by year alone and the two rows of
    // 2024 may come in either order. "2024 5KM NOVOTNÝ" is cut at its first blank to "2024".
    for (const QString& row : win.shown())
        years << row.section(QLatin1Char(' '), 0, 0);
    QCOMPARE(years, SplitList("2024|2024|2023|2022"));
    QCOMPARE(win.env.dm->Qvyslhist.sqlLine(2), QString());
    QCOMPARE(win.env.dm->Qvyslhist.sqlLine(3), QStringLiteral("order by rok desc"));
    // Leaving the tab and coming back keeps the view as it was left.
    typeKeys(win.tab->fhPRIEZVISKO, QStringLiteral("HO"));
    win.w->pcKolmary->setCurrentWidget(win.w->tsStartList);
    win.w->pcKolmary->setCurrentWidget(win.w->tsHistoria);
    // HO fits one of the four surnames. Four rows here would mean that coming back had reopened
    // the whole history.
    QCOMPARE(win.shown(), QStringList{QStringLiteral("2023 10KM HORVÁTH")});
    QVERIFY(win.env.prompts.shown.isEmpty());
}

void TestHistoryTab::titlesShownAndFilterEditsOverTheirColumns() {
    Window win;
    DatasetGrid* grid = win.tab->DBgVyslHist;
    QHeaderView* titles = grid->horizontalHeader();
    QVERIFY(titles->isVisible());
    // A title row lower than its font would pass isVisible and still cut off the text.
    QVERIFY(titles->height() >= titles->fontMetrics().height());
    // Counted from 0, this list explains the column numbers used in the other tests: 0 year, 1
    // race, 4 surname, 7 club.
    QCOMPARE(ShownTitles(grid),
             SplitList("Rok|Kolmary|Štart.číslo|Kat.|Priezvisko|Meno|Mesto|Klub|Čas|#Cel.|#Kat."));
    QVERIFY(titles->sectionsMovable());
    QCOMPARE(titles->sectionResizeMode(4), QHeaderView::Interactive);
    // The numbers are logical columns, which stay with their field when the operator drags a title
    // elsewhere.
    const std::pair<QLineEdit*, int> over[] = {
        {win.tab->fhROK, 0}, {win.tab->fhKOLMARY, 1}, {win.tab->fhPRIEZVISKO, 4}};
    // An empty text from FilterEditMisplacement means the edit sits over its column; otherwise the
    // text becomes the failure message. QVERIFY2 returns from the lambda alone, so after a failure
    // the test function still runs on, already marked as failed.
    auto check = [&](const char* when) {
        for (const auto& [edit, column] : over)
            QVERIFY2(FilterEditMisplacement(grid, edit, column).isEmpty(),
                     qPrintable(QLatin1String(when) + QStringLiteral(": ") +
                                FilterEditMisplacement(grid, edit, column)));
    };
    check("at start");
    titles->resizeSection(0, 60);
    // moveSection takes visual positions, hence the conversion of logical column 4. The surname
    // becomes the second title and the race moves to third place, so at least two edits have to
    // follow their columns.
    titles->moveSection(titles->visualIndex(4), 1);
    check("after a resize and a move");
}

void TestHistoryTab::filterThresholds() {
    Window win;
    QCOMPARE(win.rows(), 4);
    QVERIFY(win.tab->btnNewsletter->isEnabled()); // the frame opens the newsletter from it
    // One letter of a surname is not yet a filter; the second one is.
    typeKeys(win.tab->fhPRIEZVISKO, QStringLiteral("n"));
    QCOMPARE(win.rows(), 4);
    typeKeys(win.tab->fhPRIEZVISKO, QStringLiteral("o"));
    // The letters were typed in lower case and read back as capitals, so the comparisons with
    // stored surnames in capitals work.
    QCOMPARE(win.tab->fhPRIEZVISKO->text(), QStringLiteral("NO"));
    QCOMPARE(win.shown(), (QStringList{QStringLiteral("2024 10KM NOVAK"), QStringLiteral("2024 5KM NOVOTNÝ"),
                                       QStringLiteral("2022 10KM NOVAK")}));
    // A year counts once it has four characters.
    typeKeys(win.tab->fhROK, QStringLiteral("202"));
    // "202" has three characters, so the surname filter still decides alone and its three rows
    // remain.
    QCOMPARE(win.rows(), 3);
    typeKeys(win.tab->fhROK, QStringLiteral("4"));
    // With the fourth character the year 2024 joins the filter NO and the row of 2022 drops out.
    QCOMPARE(win.rows(), 2);
    typeKeys(win.tab->fhKOLMARY, QStringLiteral("10"));
    QCOMPARE(win.shown(), QStringList{QStringLiteral("2024 10KM NOVAK")});
    QCOMPARE(win.env.dm->Qvyslhist.sqlLine(3), QStringLiteral("order by rok desc,kolmary,priezvisko"));
    // Emptying the edits one by one filters by what is left; once all are empty the last view stays.
    for (QLineEdit* e : {win.tab->fhROK, win.tab->fhKOLMARY})
        erase(e);
    // The surname NO is what is left after year and race are erased, which brings back both NOVAK
    // rows and NOVOTNÝ.
    QCOMPARE(win.rows(), 3);
    erase(win.tab->fhPRIEZVISKO);
    QCOMPARE(win.rows(), 3);
    QVERIFY(win.env.prompts.shown.isEmpty());
}

// Double-clicks a history row, completes the dialog that opens and checks the start list row that
// results from it.
void TestHistoryTab::takeIntoStartList() {
    Window win;
    // Moves the dataset to HORVÁTH so that recNo() can tell which grid row to click. Behind the
    // two rows of 2024 it is row 2, counted from 0.
    QVERIFY(win.env.dm->Qvyslhist.locate(QStringLiteral("priezvisko"), QStringLiteral("HORVÁTH")));
    QString shownSurname;
    // The double click does not return while the modal dialog is open. The timer is therefore set
    // first and fires inside the dialog's own event loop; code placed after the click would come
    // too late to press OK.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TStartListDForm*>(QApplication::activeModalWidget());
        // Without the expected dialog nothing is recorded, shownSurname stays empty and the
        // comparison after the clicks fails.
        if (!d)
            return;
        shownSurname = d->DBePRIEZVISKO->text();
        d->DBlcbKOLMARY->setEditText(QStringLiteral("10KM"));
        d->controlLeft(d->DBlcbKOLMARY);
        d->btnOK->click();
    });
    // visualRect answers in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the grid.
    const QRect cell =
        win.tab->DBgVyslHist->visualRect(win.tab->model()->index(win.env.dm->Qvyslhist.recNo(), 4));
    // The click that a double click begins with, then the double click.
    QTest::mouseClick(win.tab->DBgVyslHist->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(win.tab->DBgVyslHist->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(shownSurname, QStringLiteral("HORVÁTH"));
    QVERIFY2(win.env.prompts.texts(QStringLiteral("error")).isEmpty(),
             qPrintable(win.env.prompts.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
    // A second connection sees committed data alone, so finding the row here proves that taking
    // the competitor was committed and not just shown.
    EventDatabase other(win.env.path(QStringLiteral("Kolmary.sqlite")));
    // First name and club were not entered in the dialog; they come from the history row that
    // addHistory wrote.
    QCOMPARE(other.scalar(QStringLiteral("SELECT meno || ' ' || klub || ' ' || kolmary FROM startlist"))
                 .toString(),
             QStringLiteral("Ján TJ Štart 10KM"));
}

void TestHistoryTab::gridKeepsItsFilterAfterTakingACompetitor() {
    Window win;
    typeKeys(win.tab->fhPRIEZVISKO, QStringLiteral("NO"));
    const QStringList filtered = win.shown();
    QCOMPARE(filtered.size(), 3);
    QVERIFY(win.env.dm->Qvyslhist.locate(QStringLiteral("priezvisko"), QStringLiteral("NOVOTNÝ")));
    // Remembers the position within the filtered rows: NOVOTNÝ is row 1, after the NOVAK row of
    // the same year.
    const int taken = win.env.dm->Qvyslhist.recNo();
    // Shows that the dialog really came up. Without it the later comparisons would also hold if
    // the menu action did nothing to the view.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TStartListDForm*>(QApplication::activeModalWidget());
        if (!d)
            return;
        seen = true;
        // The dialog searches the history on its own (leaving the surname) before OK.
        d->DBlcbKOLMARY->setEditText(QStringLiteral("10KM"));
        d->controlLeft(d->DBlcbKOLMARY);
        d->controlLeft(d->DBePRIEZVISKO);
        d->btnOK->click();
    });
    win.tab->mnuHistStartCopy->trigger();
    QVERIFY(seen);
    QVERIFY2(win.env.prompts.texts(QStringLiteral("error")).isEmpty(),
             qPrintable(win.env.prompts.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
    // The grid shows what its filter edit says, on the row that was taken.
    QCOMPARE(win.tab->fhPRIEZVISKO->text(), QStringLiteral("NO"));
    QCOMPARE(win.shown(), filtered);
    // Dataset and grid keep a current row of their own, so both are compared; restoring one
    // without the other would leave the operator on a different competitor than the one a menu
    // action takes.
    QCOMPARE(win.env.dm->Qvyslhist.recNo(), taken);
    QCOMPARE(win.tab->DBgVyslHist->currentIndex().row(), taken);
    // A history look-up of the start list (Shift+F3) is a view of its own: it comes back the same way.
    QCOMPARE(win.env.dm->DB.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toInt(), 1);
}

void TestHistoryTab::correctionCommittedWhenSwitchedOff() {
    Window win;
    DatasetModel* model = win.tab->model();
    // Row 0 is one of the two rows of 2024, and which one is open. The later check therefore
    // counts by the new club and not by a name.
    const QModelIndex club = model->index(0, 7);
    QVERIFY(!(model->flags(club) & Qt::ItemIsEditable));
    win.tab->mnuHistOprav->trigger();
    QVERIFY(win.tab->mnuHistOprav->isChecked());
    QVERIFY(win.env.dm->Qvyslhist.editing());
    QVERIFY(model->flags(club) & Qt::ItemIsEditable);
    QVERIFY(model->setData(club, QStringLiteral("ŠK Opravený")));
    // The same menu action ends the mode. The value set above must be posted and committed by this
    // step, as the test calls neither itself.
    win.tab->mnuHistOprav->trigger();
    QVERIFY(!win.tab->mnuHistOprav->isChecked());
    QVERIFY(!(model->flags(club) & Qt::ItemIsEditable));
    QVERIFY(!win.env.dm->Qvyslhist.editing());
    // Durable at once: another connection sees it.
    EventDatabase other(win.env.path(QStringLiteral("Kolmary.sqlite")));
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM vyslhist WHERE klub='ŠK Opravený'")).toInt(),
             1);
    QVERIFY(win.env.prompts.shown.isEmpty());
}

void TestHistoryTab::correctionSavedBeforeTheHistoryIsReopened_data() {
    // The values filter, take and copy are matched by name in the test, and anything else falls
    // into the branch that leaves the tab. A further row here needs a branch of its own there.
    QTest::addColumn<QString>("then");
    QTest::newRow("typing a filter") << "filter";
    QTest::newRow("taking the row into the start list") << "take";
    QTest::newRow("copying results into the history") << "copy";
    QTest::newRow("leaving the tab") << "leave";
}

// Every way of reopening the history saves a correction in progress first; the mode goes on.
void TestHistoryTab::correctionSavedBeforeTheHistoryIsReopened() {
    QFETCH(QString, then);
    Window win;
    DatasetModel* model = win.tab->model();
    win.tab->mnuHistOprav->trigger();
    // The club of the first row is typed in but not yet posted.
    QVERIFY(win.env.dm->Qvyslhist.editing());
    // Set on the dataset directly, which leaves the change unposted as if the operator were still
    // in the cell.
    win.env.dm->Qvyslhist.setValue(QStringLiteral("klub"), QStringLiteral("ŠK Opravený"));
    // The correction must be found saved even though the default answer to questions is set to no.
    win.env.prompts.defaultAnswer = false;
    // Closes the start list dialog in the "take" case, with Cancel, so the saving cannot be
    // credited to its OK button. Where no such dialog is active the cast gives null and nothing
    // happens.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<TStartListDForm*>(QApplication::activeModalWidget()))
            d->btnCancel->click();
    });
    // HO filters the corrected row of 2024 out of the grid, so its fate is read from the database
    // and not from the view.
    if (then == QLatin1String("filter"))
        typeKeys(win.tab->fhPRIEZVISKO, QStringLiteral("HO"));
    else if (then == QLatin1String("take"))
        win.tab->mnuHistStartCopy->trigger();
    else if (then == QLatin1String("copy"))
        win.w->mnuVLHist->trigger();
    else
        win.w->pcKolmary->setCurrentWidget(win.w->tsVyslList);
    EventDatabase other(win.env.path(QStringLiteral("Kolmary.sqlite")));
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM vyslhist WHERE klub='ŠK Opravený'")).toInt(),
             1);
    // The mode stays on over the reopened history: back on the tab, the operator finds a row and
    // corrects it too.
    QVERIFY(win.tab->mnuHistOprav->isChecked());
    win.w->pcKolmary->setCurrentWidget(win.w->tsHistoria);
    // In each of the four cases the year 2023 leaves HORVÁTH as first row; a filter HO typed
    // earlier fits him too. Typing the year reopens the history once more while the mode is on.
    typeKeys(win.tab->fhROK, QStringLiteral("2023"));
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("HORVÁTH"));
    QVERIFY(model->setData(model->index(0, 7), QStringLiteral("ŠK Druhý")));
    win.tab->mnuHistOprav->trigger();
    QVERIFY(!(model->flags(model->index(0, 7)) & Qt::ItemIsEditable));
    // The connection opened earlier is asked again and must see this second commit as well.
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM vyslhist WHERE klub='ŠK Druhý'")).toInt(), 1);
    QVERIFY2(win.env.prompts.texts(QStringLiteral("error")).isEmpty(),
             qPrintable(win.env.prompts.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
}

void TestHistoryTab::seriesFromTheMenu() {
    Window win;
    const QString before = QDir::currentPath();
    // The series files are looked for under the test's own folder, so that folder is made current
    // while the menu action runs.
    QDir::setCurrent(win.env.path(QString()));
    win.env.prompts.inputs = {QStringLiteral("2024"), QStringLiteral("1")};
    win.w->mnuSerial->trigger();
    // Set back before the first check, because a failing QCOMPARE leaves the function at once and
    // later tests would run in the wrong folder.
    QDir::setCurrent(before);
    QCOMPARE(win.env.prompts.shown.at(0).caption, QStringLiteral("Serial"));
    QCOMPARE(win.env.prompts.shown.at(0).text, QStringLiteral("Rok"));
    QCOMPARE(win.env.prompts.shown.at(1).text, QStringLiteral("Kolo"));
    // Both answers end up in the file name: year 2024 and round 1 give vysllist_serial_2024_1 with
    // each ending.
    for (const char* suffix : {".txt", ".csv"})
        QVERIFY(
            QFile::exists(win.env.path(QStringLiteral("vysllist_serial_2024_1") + QLatin1String(suffix))));
}

// The tests need widgets and a GUI event loop, which this main provides. The class is declared in
// a source file, so its moc output has to be included below it.
QTEST_MAIN(TestHistoryTab)
#include "tst_historytab.moc"
