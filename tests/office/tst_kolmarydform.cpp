/*
 * Drives the race tab of the main window and checks what adding, editing and cancelling do to the
 * grids, the datasets and the database file. The race dialog runs inside the navigator's click(),
 * which returns once the dialog is closed. A test therefore queues a zero-delay timer first, and
 * its lambda works the dialog from within that nested event loop and has to close it. New
 * categories have no dialog: their keys go straight into the grid. Each test builds its own
 * Window, so they can run in any order.
 */
#include "app/ui/Kolmary1.h"
#include "app/ui/RaceTab.h"
#include "foundation/DateTime.h"
#include "office/ui/KolmaryD.h"
#include "racedata/EventSchema.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/DatasetGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestKolmaryDForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void insertThroughDialog();
    void editCancelled();
    void refusedPostStaysOpen();
    void cancelledNewRaceKeepsCategories();
    void newCategoryIsTypedInItsOwnGrid();
};

namespace {

// Starts with one stored race, 10KM. It is added before the tab opens, so the race grid shows one
// row from the start and the row counts in the tests build on that.
struct Window : MainWindowFixture {
    RaceTab* tab = nullptr;
    Window() {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh"),
                DateTime::fromDate(QDate(2024, 6, 2)));
        tab = open(&TKolmary1Form::tsKolmary).raceTab();
    }
    // Reads through a second EventDatabase on the same file, so a check sees what reached the file
    // and not what the window's datasets still hold in memory.
    QString scalar(const QString& sql) const {
        EventDatabase other(env.path(QStringLiteral("Kolmary.sqlite")));
        return other.scalar(sql).toString();
    }
};

} // namespace

void TestKolmaryDForm::insertThroughDialog() {
    Window win;
    QCOMPARE(win.tab->DBgKOLMARY->model()->rowCount(), 1);
    // Noted in the lambda and checked after the click: a QVERIFY that fails inside the lambda
    // leaves it at once, with the dialog still open.
    bool focused = false;
    QTimer::singleShot(0, [&] {
        TKolmaryDForm* d = win.tab->KolmaryDForm();
        // The dialog's own focusWidget() names its focused child even while the window is not
        // active, which QApplication::focusWidget() would not.
        focused = d->focusWidget() == d->DBeKOLMARY;
        // Typed in lower case; the query below finds the race as 15KM, so the name is stored in
        // capitals.
        QTest::keyClicks(d->DBeKOLMARY, QStringLiteral("15km"));
        d->DBeNAZOV->setText(QStringLiteral("Beh na 15 km"));
        d->DBeTERMIN->setText(QStringLiteral("3.6.2024"));
        d->DBcbKATEGORIA->setEditText(QStringLiteral("FIS"));
        d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    win.tab->DBnavKOLMARY->click(DatasetNavigator::Button::Insert);
    QVERIFY(focused);
    QCOMPARE(win.scalar(QStringLiteral("select kolmary || ' ' || nazov || ' ' || category from kolmary where "
                                       "kolmary='15KM'")),
             QStringLiteral("15KM Beh na 15 km FIS"));
    QCOMPARE(win.tab->DBgKOLMARY->model()->rowCount(), 2);
    QVERIFY(win.env.prompts.shown.isEmpty());
}

void TestKolmaryDForm::editCancelled() {
    Window win;
    QTimer::singleShot(0, [&] {
        TKolmaryDForm* d = win.tab->KolmaryDForm();
        QCOMPARE(d->DBeNAZOV->text(), QStringLiteral("Beh"));
        d->DBeNAZOV->setText(QStringLiteral("Iný"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    win.tab->DBnavKOLMARY->click(DatasetNavigator::Button::Edit);
    // Closing the dialog must also end the dataset's edit, or the changed name would wait there
    // for a later post.
    QCOMPARE(win.env.dm->Qkolmary.state(), Dataset::State::Browse);
    QCOMPARE(win.scalar(QStringLiteral("select nazov from kolmary")), QStringLiteral("Beh"));
}

void TestKolmaryDForm::refusedPostStaysOpen() {
    Window win;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        TKolmaryDForm* d = win.tab->KolmaryDForm();
        d->DBeKOLMARY->setText(QStringLiteral("10KM")); // taken
        d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        // Read straight after OK: the refused post has to leave the dialog up with the typed
        // values. The reject() that follows lets the navigator's click return.
        stillOpen = d->isVisible();
        d->reject();
    });
    win.tab->DBnavKOLMARY->click(DatasetNavigator::Button::Insert);
    QVERIFY(stillOpen);
    QCOMPARE(win.env.prompts.texts(QStringLiteral("error")).size(), 1);
    QCOMPARE(win.scalar(QStringLiteral("select count(*) from kolmary")), QStringLiteral("1"));
}

// "+" then Esc: the race grid stands on the race it stood on, its categories show again, and the next
// registration gets its category.
void TestKolmaryDForm::cancelledNewRaceKeepsCategories() {
    Window win;
    TDM& dm = *win.env.dm;
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Päťka"), DateTime::fromDate(QDate(2024, 6, 3)));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M"), QStringLiteral("M"), 0, 120);
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("D"), QStringLiteral("M"), 0, 14);
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("H"), QStringLiteral("M"), 15, 120);
    // The new race was added behind the open grid, which shows it after the refresh.
    dm.Qkolmary.refresh();
    QAbstractItemModel* races = win.tab->DBgKOLMARY->model();
    QAbstractItemModel* categories = win.tab->DBgKATEGORIE->model();
    QCOMPARE(races->rowCount(), 2);
    // The second row is chosen on purpose: a cursor that fell back to the top would stand on 10KM,
    // which has one category, while 5KM has two.
    win.tab->DBgKOLMARY->setCurrentIndex(races->index(1, 0));
    QCOMPARE(dm.Qkolmary.asString(QStringLiteral("kolmary")), QStringLiteral("5KM"));
    QCOMPARE(categories->rowCount(), 2);

    QTimer::singleShot(0, [&] { QTest::keyClick(win.tab->KolmaryDForm(), Qt::Key_Escape); });
    win.tab->DBnavKOLMARY->click(DatasetNavigator::Button::Insert);
    QCOMPARE(dm.Qkolmary.state(), Dataset::State::Browse);
    QCOMPARE(races->rowCount(), 2);
    QCOMPARE(win.tab->DBgKOLMARY->currentIndex().row(), 1);
    QCOMPARE(dm.Qkolmary.asString(QStringLiteral("kolmary")), QStringLiteral("5KM"));
    QCOMPARE(categories->rowCount(), 2);
    QCOMPARE(categories->index(1, 1).data().toString(), QStringLiteral("H"));

    Dataset& sl = dm.Qstartlist;
    sl.open();
    sl.append();
    QCOMPARE(sl.asString(QStringLiteral("kolmary")), QStringLiteral("5KM"));
    // Born in 1990, the runner is 34 at the 2024 race: outside D (0 to 14) and inside H (15 to
    // 120). The post fills in the category from the race's list.
    sl.setText(QStringLiteral("d_narodenia"), QStringLiteral("1990"));
    sl.post();
    QCOMPARE(win.scalar(QStringLiteral("select kolmary || ' ' || kategoria from startlist")),
             QStringLiteral("5KM H"));
    QVERIFY(win.env.prompts.shown.isEmpty());
}

void TestKolmaryDForm::newCategoryIsTypedInItsOwnGrid() {
    // The race grid has the keyboard when the operator clicks "+" under the categories and types: the
    // new category gets the text, the race keeps its name.
    Window win;
    TDM& dm = *win.env.dm;
    win.w->activateWindow();
    // QApplication::focusWidget() reports a widget only while one of the program's windows is
    // active, and the key clicks below depend on it.
    QVERIFY(QTest::qWaitForWindowActive(win.w));
    DatasetGrid* races = win.tab->DBgKOLMARY;
    DatasetGrid* categories = win.tab->DBgKATEGORIE;
    races->setFocus();
    races->setCurrentIndex(races->model()->index(0, 1));
    QCOMPARE(QApplication::focusWidget(), races);
    // A real mouse click on the button, not the navigator's click() as in the other tests, so that
    // the focus changes a mouse press brings are tested too.
    QTest::mouseClick(win.tab->DBnavKATEGORIE->button(DatasetNavigator::Button::Insert), Qt::LeftButton);
    QCOMPARE(dm.Qkategorie.state(), Dataset::State::Insert);
    QCOMPARE(QApplication::focusWidget(), categories);
    // The cursor waits in the new row at its first empty column: the race is already filled in.
    QCOMPARE(categories->currentIndex().row(), dm.Qkategorie.recNo());
    QCOMPARE(categories->model()->headerData(categories->currentIndex().column(), Qt::Horizontal).toString(),
             categories->model()->headerData(1, Qt::Horizontal).toString());
    // Each key to the control that has the keyboard at that moment, as the operator's keys go.
    for (const QChar ch : QStringLiteral("M20"))
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    // Tab ends the entry of M20 and moves on to the next column to fill, the sex; Return then ends
    // that entry without posting the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), 'M');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(dm.Qkategorie.asString(QStringLiteral("kategoria")), QStringLiteral("M20"));
    // The post comes at once after the keys: every edit is in the row by then.
    QTest::mouseClick(win.tab->DBnavKATEGORIE->button(DatasetNavigator::Button::Post), Qt::LeftButton);
    // value(0) gives an empty prompt when the list is empty, where at(0) would assert while the
    // message is built.
    QVERIFY2(win.env.prompts.shown.isEmpty(), qPrintable(win.env.prompts.shown.value(0).text));
    QCOMPARE(win.scalar(QStringLiteral("select nazov from kolmary where kolmary='10KM'")),
             QStringLiteral("Beh"));
    QCOMPARE(
        win.scalar(QStringLiteral("select kolmary || ' ' || kategoria || ' ' || pohlavie from kategorie")),
        QStringLiteral("10KM M20 M"));
    QVERIFY2(win.env.prompts.shown.isEmpty(), qPrintable(win.env.prompts.shown.value(0).text));
}

QTEST_MAIN(TestKolmaryDForm)
#include "tst_kolmarydform.moc"
