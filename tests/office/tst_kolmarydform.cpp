#include "app/DateTime.h"
#include "app/ui/Kolmary1.h"
#include "app/ui/RaceTab.h"
#include "office/ui/KolmaryD.h"
#include "tests/support/MainWindowFixture.h"
#include "widgets/DatasetGrid.h"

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
};

namespace {

struct Window : MainWindowFixture {
    RaceTab* tab = nullptr;
    Window() {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh"),
                DateTime::fromDate(QDate(2024, 6, 2)));
        tab = open(&TKolmary1Form::tsKolmary).raceTab();
    }
    QString scalar(const QString& sql) const {
        Database other(env.path(QStringLiteral("Kolmary.sqlite")));
        return other.scalar(sql).toString();
    }
};

} // namespace

void TestKolmaryDForm::insertThroughDialog() {
    Window win;
    QCOMPARE(win.tab->DBgKOLMARY->model()->rowCount(), 1);
    bool focused = false;
    QTimer::singleShot(0, [&] {
        TKolmaryDForm* d = win.tab->KolmaryDForm();
        focused = d->focusWidget() == d->DBeKOLMARY;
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
    dm.Qkolmary.refresh();
    QAbstractItemModel* races = win.tab->DBgKOLMARY->model();
    QAbstractItemModel* categories = win.tab->DBgKATEGORIE->model();
    QCOMPARE(races->rowCount(), 2);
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
    sl.setText(QStringLiteral("d_narodenia"), QStringLiteral("1990"));
    sl.post();
    QCOMPARE(win.scalar(QStringLiteral("select kolmary || ' ' || kategoria from startlist")),
             QStringLiteral("5KM H"));
    QVERIFY(win.env.prompts.shown.isEmpty());
}

QTEST_MAIN(TestKolmaryDForm)
#include "tst_kolmarydform.moc"
