#include "app/DateTime.h"
#include "app/ui/DatasetGrid.h"
#include "app/ui/Kolmary1.h"
#include "app/ui/RaceTab.h"
#include "office/ui/KolmaryD.h"
#include "tests/support/TestSupport.h"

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
};

namespace {

struct Window {
    TestEnv env;
    std::unique_ptr<TKolmary1Form> w;
    RaceTab* tab = nullptr;
    Window() {
        addRace(*env.dm, QStringLiteral("10KM"), QStringLiteral("Beh"),
                DateTime::fromDate(QDate(2024, 6, 2)));
        w = std::make_unique<TKolmary1Form>(*env.dm);
        w->show();
        w->pcKolmary->setCurrentWidget(w->tsKolmary);
        tab = w->raceTab();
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

QTEST_MAIN(TestKolmaryDForm)
#include "tst_kolmarydform.moc"
