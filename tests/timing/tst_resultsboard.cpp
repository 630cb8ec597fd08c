#include "tests/support/MainWindowFixture.h"
#include "tests/timing/BoardFixture.h"
#include "tests/timing/TimingFixture.h"
#include "timing/BoardPlacement.h"
#include "timing/ui/MeranieTab.h"
#include "timing/ui/StartTab.h"
#include "timing/ui/VyslTab.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>

class TestResultsBoard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void emptyListQueriesEveryThreeSecondsAndShowsTheClock();
    void pagesOfOneRaceThenFromTheTop();
    void categoryOrderingEndsAPageAtTheCategory();
    void freshFinishersStayTwentySecondsThenPagingResumes();
    void countDownClock_data();
    void countDownClock();
    void badInputStaysInItsColumns();
    void resizeRules();
    void placementRectangles();
    void togglesPlaceBoardsAndFinishesReachTheBoard();

private:
    // Advances the clock in 100 ms steps to the given number of seconds after the start of the
    // test, ticking the board at each step as the stopwatch does.
    void runTo(double secondsFromStart) {
        const qint64 target = qint64(secondsFromStart * 1000);
        while (m_env->clock.tickMs() < target) {
            m_env->clock.advanceMs(100);
            m_board->Tick(seconds(double(m_env->clock.tickMs()) / 1000));
        }
    }
    // The start numbers on the board, as shown.
    QList<int> shownNumbers() const {
        QList<int> numbers;
        for (int r = 0; r < grid()->rowCount(); ++r)
            if (const QTableWidgetItem* item = grid()->item(r, 1))
                numbers.append(item->text().trimmed().toInt());
        return numbers;
    }
    QTableWidget* grid() const { return m_board->findChild<QTableWidget*>(QStringLiteral("sgPretekari")); }
    QLabel* clock() const { return m_board->findChild<QLabel*>(QStringLiteral("lCas")); }
    static QList<int> range(int from, int to) {
        QList<int> r;
        for (int i = from; i <= to; ++i)
            r.append(i);
        return r;
    }
    // 25 finishers of one race, start numbers in the order of their times.
    void addRaceOf25() {
        for (int n = 1; n <= 25; ++n)
            addResult(*m_env->dm, QStringLiteral("10KM"), QStringLiteral("M20"), n,
                      QStringLiteral("Bežec%1").arg(n), 1800 + n, n, n);
    }
    // Shows the board at the size where its grid holds ten results.
    void showTenRows() {
        m_board->show();
        m_board->resize(1230, 880);
        QCoreApplication::processEvents();
        QCOMPARE(m_board->DataRows(), 10);
    }

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<TVyslTabForm> m_board;
};

void TestResultsBoard::init() {
    m_env = std::make_unique<TestEnv>();
    m_env->clock.setTick(0);
    m_board = std::make_unique<TVyslTabForm>(*m_env->dm);
}

void TestResultsBoard::cleanup() {
    m_board.reset();
    m_env.reset();
}

void TestResultsBoard::emptyListQueriesEveryThreeSecondsAndShowsTheClock() {
    showTenRows();
    QueryCounter queries(m_env->dm->DB);
    m_board->Tick(0);
    QCOMPARE(queries.take(), 1);
    QCOMPARE(clock()->text(), QStringLiteral("00:00:00"));
    QVERIFY(shownNumbers().isEmpty());
    runTo(3.0); // exactly 3 s is not yet over the period
    QCOMPARE(queries.take(), 0);
    runTo(3.1);
    QCOMPARE(queries.take(), 1);
    QCOMPARE(clock()->text(), QStringLiteral("00:00:03"));
    runTo(6.2);
    QCOMPARE(queries.take(), 1);
    QVERIFY(shownNumbers().isEmpty());
    for (int r = 0; r < grid()->rowCount(); ++r)
        for (int c = 0; c < grid()->columnCount(); ++c)
            QVERIFY(!grid()->item(r, c) || grid()->item(r, c)->text().isEmpty());
    // Hidden, the board does nothing.
    m_board->hide();
    runTo(20);
    QCOMPARE(queries.take(), 0);
}

void TestResultsBoard::pagesOfOneRaceThenFromTheTop() {
    addRaceOf25();
    showTenRows();
    m_board->SetOrdering(VyslTab::ByRace);
    QCOMPARE(grid()->horizontalHeaderItem(4)->text(), QStringLiteral("Kolmary"));
    QueryCounter queries(m_env->dm->DB);
    m_board->Tick(0);
    QCOMPARE(shownNumbers(), range(1, 10));
    QCOMPARE(grid()->item(0, 0)->text(), QStringLiteral("1. (1.)"));
    QCOMPARE(grid()->item(0, 1)->text(), QStringLiteral("    1"));
    QCOMPARE(grid()->item(0, 2)->text(), QStringLiteral("Bežec1 Ján"));
    QCOMPARE(grid()->item(0, 3)->text(), QStringLiteral(" 0:30:01"));
    QCOMPARE(grid()->item(0, 4)->text(), QStringLiteral("10KM"));
    QCOMPARE(queries.take(), 1);
    runTo(10.0); // a page stays its 10 seconds; the ticks meanwhile query nothing
    QCOMPARE(queries.take(), 0);
    QCOMPARE(shownNumbers(), range(1, 10));
    runTo(10.1);
    QCOMPARE(shownNumbers(), range(11, 20));
    runTo(20.2);
    QCOMPARE(shownNumbers(), range(21, 25));
    QCOMPARE(queries.take(), 2);
    // Past the end one empty query, and 3 seconds later the first page again.
    runTo(30.3);
    QVERIFY(shownNumbers().isEmpty());
    QCOMPARE(m_board->Offset(), 0);
    runTo(33.4);
    QCOMPARE(shownNumbers(), range(1, 10));
    QCOMPARE(queries.take(), 2);
}

void TestResultsBoard::categoryOrderingEndsAPageAtTheCategory() {
    TDM& dm = *m_env->dm;
    for (int n = 1; n <= 3; ++n)
        addResult(dm, QStringLiteral("10KM"), QStringLiteral("M20"), n, QStringLiteral("Mladý%1").arg(n),
                  1900 + n);
    for (int n = 4; n <= 7; ++n)
        addResult(dm, QStringLiteral("10KM"), QStringLiteral("M40"), n, QStringLiteral("Starší%1").arg(n),
                  1800 + n);
    // Women after men within a category.
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M40"), 8, QStringLiteral("Žena"), 1700, 1, 1,
              QStringLiteral("F"));
    showTenRows();
    QCOMPARE(m_board->Ordering(), int(VyslTab::ByCategory)); // the ordering of a new board
    QCOMPARE(grid()->horizontalHeaderItem(4)->text(), QStringLiteral("Kategória"));
    m_board->Tick(0);
    QCOMPARE(shownNumbers(), QList<int>({1, 2, 3}));
    QCOMPARE(grid()->item(0, 4)->text(), QStringLiteral("M20"));
    runTo(10.1);
    QCOMPARE(shownNumbers(), QList<int>({4, 5, 6, 7, 8}));
    // By race, the same results make one page.
    m_board->SetOrdering(VyslTab::ByRace);
    runTo(20.2);
    QVERIFY(shownNumbers().isEmpty());
    runTo(23.3);
    QCOMPARE(shownNumbers().size(), 8);
}

void TestResultsBoard::freshFinishersStayTwentySecondsThenPagingResumes() {
    addRaceOf25();
    showTenRows();
    m_board->SetOrdering(VyslTab::ByRace);
    m_board->Tick(0);
    QCOMPARE(m_board->Offset(), 10);
    QueryCounter queries(m_env->dm->DB);
    runTo(2);
    m_board->AddFinisher(101, QStringLiteral("Prvý Peter"), seconds(1500), 1, 1, QStringLiteral("10KM"),
                         QStringLiteral("M20"));
    QCOMPARE(shownNumbers(), QList<int>({101}));
    QVERIFY(!m_board->PageLoaded());
    runTo(7);
    m_board->AddFinisher(102, QStringLiteral("Druhý Pavol"), seconds(1510), 2, 2, QStringLiteral("10KM"),
                         QStringLiteral("M20"));
    runTo(12);
    m_board->AddFinisher(103, QStringLiteral("Tretí Ivan"), seconds(1520), 3, 1, QStringLiteral("10KM"),
                         QStringLiteral("M40"));
    QCOMPARE(shownNumbers(), QList<int>({101, 102, 103}));
    QCOMPARE(grid()->item(2, 4)->text(), QStringLiteral("M40")); // a finisher shows his category
    // Each leaves at the first redraw after its 20 seconds: the first at 22.1 s, the others at 32.2 s.
    runTo(22.0);
    QCOMPARE(shownNumbers(), QList<int>({101, 102, 103}));
    runTo(22.1);
    QCOMPARE(shownNumbers(), QList<int>({102, 103}));
    runTo(32.1);
    QCOMPARE(shownNumbers(), QList<int>({102, 103}));
    QCOMPARE(queries.take(), 0); // finishers come without a query
    runTo(32.2);
    // The paging goes on where it stopped.
    QCOMPARE(shownNumbers(), range(11, 20));
    QVERIFY(m_board->PageLoaded());
    QCOMPARE(queries.take(), 1);
}

void TestResultsBoard::countDownClock_data() {
    QTest::addColumn<double>("reading");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");
    QTest::newRow("-4.3 s shows the 5 s still to go") << -4.3 << "00:00:05" << true;
    QTest::newRow("-0.1 s") << -0.1 << "00:00:01" << true;
    QTest::newRow("0") << 0.0 << "00:00:00" << false;
    QTest::newRow("1:02:03.9") << 3723.9 << "01:02:03" << false;
}

void TestResultsBoard::countDownClock() {
    QFETCH(double, reading);
    QFETCH(QString, text);
    QFETCH(bool, red);
    showTenRows();
    m_board->Tick(seconds(-30)); // from red
    m_board->Tick(seconds(reading));
    QCOMPARE(clock()->text(), text);
    QCOMPARE(clock()->styleSheet().contains(QStringLiteral("red")), red);
    // Hidden, the board's clock stands still.
    m_board->hide();
    m_board->Tick(seconds(reading + 60));
    QCOMPARE(clock()->text(), text);
}

void TestResultsBoard::badInputStaysInItsColumns() {
    TDM& dm = *m_env->dm;
    const QString longName =
        QStringLiteral("Dlhopriezviskovýbežec-Preďalekomenovaný-Nekonečnotiahnutý Maximilián");
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M20"), 1, longName, 1800, 1, 1);
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M20"), 2, QStringLiteral("Záporný"), -5, 2, 2);
    addResult(dm, QStringLiteral("10KM"), QStringLiteral("M20"), 3, QStringLiteral("Bezčasu"), std::nullopt);
    showTenRows();
    m_board->SetOrdering(VyslTab::ByRace);
    m_board->Tick(0);
    // The row without a time is not on the board; a negative time shows as zero.
    QCOMPARE(shownNumbers(), QList<int>({2, 1}));
    QCOMPARE(grid()->item(0, 3)->text(), QStringLiteral(" 0:00:00"));
    // The long name is cut at the edge of its own column.
    const QTableWidgetItem* name = grid()->item(1, 2);
    QCOMPARE(name->text(), longName + QStringLiteral(" Ján"));
    const QRect cell = grid()->visualItemRect(name);
    QVERIFY(QFontMetrics(grid()->font()).horizontalAdvance(name->text()) > cell.width());
    QCOMPARE(grid()->textElideMode(), Qt::ElideRight);
    QVERIFY(!grid()->wordWrap());
    QCOMPARE(cell.right() + 1, grid()->visualItemRect(grid()->item(1, 3)).left());
    // A finisher with a negative time shows zero too.
    m_board->AddFinisher(9, QStringLiteral("Skorý"), seconds(-4), 1, 1, QStringLiteral("10KM"),
                         QStringLiteral("M20"));
    QCOMPARE(grid()->item(0, 3)->text(), QStringLiteral(" 0:00:00"));
    QCOMPARE(m_board->Lines().first().Cas, 0.0);
}

void TestResultsBoard::resizeRules() {
    m_board->show();
    m_board->resize(1230, 880);
    QCoreApplication::processEvents();
    QCOMPARE(clock()->height(), 250);
    QCOMPARE(clock()->font().pixelSize(), 179); // 250 / 1.4
    QCOMPARE(grid()->font().pixelSize(), 40);
    QCOMPARE(grid()->verticalHeader()->defaultSectionSize(), 56);
    QCOMPARE(grid()->horizontalHeader()->height(), 32);
    QCOMPARE(grid()->columnWidth(2), grid()->width() - 740);
    QCOMPARE(grid()->columnWidth(0) + grid()->columnWidth(1) + grid()->columnWidth(3) +
                 grid()->columnWidth(4),
             740);
    // A low window: a smaller clock, smaller rows.
    m_board->resize(1000, 480);
    QCoreApplication::processEvents();
    QCOMPARE(clock()->height(), 150);
    QCOMPARE(clock()->font().pixelSize(), 107);
    QCOMPARE(grid()->font().pixelSize(), 34);
    QCOMPARE(grid()->verticalHeader()->defaultSectionSize(), 48);
    QCOMPARE(grid()->columnWidth(2), grid()->width() - 740);
    // The rows the grid shows lie wholly inside it.
    m_board->Tick(0);
    QVERIFY(m_board->DataRows() > 0);
    QVERIFY(32 + m_board->DataRows() * 48 <= grid()->height());
    // A board narrower than its columns (beside the main window on one screen) scales its font and
    // columns so that every column and the clock's digits stay whole inside it.
    m_board->resize(640, 760);
    QCoreApplication::processEvents();
    QVERIFY(grid()->font().pixelSize() < 40);
    int columns = 0;
    for (int c = 0; c < 5; ++c) {
        QVERIFY(grid()->columnWidth(c) > 0);
        columns += grid()->columnWidth(c);
    }
    QCOMPARE(columns, grid()->width());
    QVERIFY(grid()->columnWidth(2) >= 60);
    QVERIFY(clock()->fontMetrics().horizontalAdvance(clock()->text()) <= clock()->width());
    QVERIFY(m_board->DataRows() > 0);
}

void TestResultsBoard::placementRectangles() {
    // One screen: the main window goes to the left edge, its width kept and the screen's whole height
    // taken, and the boards take the screen to its right, 24 px short of the bottom; the window typed
    // into stays in sight.
    const QRect screen(0, 0, 1400, 900);
    const BoardPlacement::Layout side = BoardPlacement::Arrange({screen}, QRect(390, 180, 620, 540));
    QCOMPARE(side.mainWindow, QRect(0, 0, 620, 900));
    QCOMPARE(side.boards, QRect(QPoint(620, 0), QPoint(1399, 875)));
    QVERIFY(!side.boards.intersects(side.mainWindow));
    const BoardPlacement::Rects both = BoardPlacement::Place(side.boards, true, true);
    QCOMPARE(both.start, QRect(620, 0, 780, 208));
    QCOMPARE(both.results.top(), 233);
    QCOMPARE(both.results.bottom() + 1, 900 - 24);
    const BoardPlacement::Rects one = BoardPlacement::Place(side.boards, false, true);
    QCOMPARE(one.results, side.boards);
    QCOMPARE(one.start, side.boards);
    // A screen whose work area begins lower (a panel at the top) keeps the panel free.
    QCOMPARE(BoardPlacement::Arrange({QRect(0, 30, 1400, 670)}, QRect(0, 0, 620, 900)).mainWindow,
             QRect(0, 30, 620, 670));
    // A screen too narrow for both side by side: the boards begin 100 px down, under the main window's
    // menu and tabs, and the main window stays.
    const BoardPlacement::Layout narrow =
        BoardPlacement::Arrange({QRect(0, 0, 800, 600)}, QRect(90, 30, 620, 540));
    QVERIFY(narrow.mainWindow.isEmpty());
    QCOMPARE(narrow.boards, QRect(QPoint(0, 100), QPoint(799, 575)));
    // A second screen takes the boards, whole but its bottom 24 px; the main window stays.
    const QRect second(1400, 0, 1920, 1080);
    const BoardPlacement::Layout two = BoardPlacement::Arrange({screen, second}, QRect(390, 180, 620, 540));
    QCOMPARE(two.boards, QRect(1400, 0, 1920, 1056));
    QVERIFY(two.mainWindow.isEmpty());
}

void TestResultsBoard::togglesPlaceBoardsAndFinishesReachTheBoard() {
    m_board.reset();
    qputenv("TEMP", QFile::encodeName(m_env->dir.path()));
    TDM& dm = *m_env->dm;
    addTimedRace(dm);
    MainWindow window(dm, MainWindow::Settings::With);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window.form()));
    TMeranieTab& tab = *window->meranieTab();
    auto* startButton = window->findChild<QPushButton*>(QStringLiteral("btnStartTabula"));
    auto* resultsButton = window->findChild<QPushButton*>(QStringLiteral("btnVyslTabula"));
    QVERIFY(startButton && resultsButton);
    QVERIFY(!tab.resultsBoard() && !tab.startBoard()); // made at their first showing
    control<QRadioButton>(window.settings(), "rbVyslTabKategorie")->setChecked(true);

    // The offscreen screen (800 px wide) has no room beside the main window: the boards begin under
    // its menu and tabs.
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().width() - window->frameGeometry().width() <
            BoardPlacement::MinBoardWidth);
    startButton->setChecked(true);
    resultsButton->setChecked(true);
    TVyslTabForm* results = tab.resultsBoard();
    QVERIFY(results && tab.startBoard());
    QVERIFY(results->isVisible() && tab.startBoard()->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(tab.startBoard()->frameGeometry(), QRect(area.left(), 100, area.width(), 208));
    QCOMPARE(results->frameGeometry().top(), 333);
    QCOMPARE(results->frameGeometry().bottom(), area.bottom() - 24);
    QCOMPARE(results->Ordering(), int(VyslTab::ByCategory));
    QTRY_COMPARE(QApplication::activeWindow(),
                 static_cast<QWidget*>(&window.form())); // the operator types on

    // Alone, the results board takes the whole area; F12's toggle hides it and shows it again.
    startButton->setChecked(false);
    QVERIFY(!tab.startBoard()->isVisible());
    QCOMPARE(results->frameGeometry().top(), 100);
    tab.toggleResultsBoard();
    QVERIFY(!results->isVisible());
    control<QRadioButton>(window.settings(), "rbVyslTabKolmary")->setChecked(true);
    tab.toggleResultsBoard();
    QCOMPARE(tab.resultsBoard(), results); // the same window, shown again
    QVERIFY(results->isVisible());
    QCOMPARE(results->Ordering(), int(VyslTab::ByRace));

    // A finish entered in the times grid is on the board at once, and the stopwatch drives its clock.
    tab.StartAt(0);
    m_env->clock.advanceMs(25000);
    tab.Stopwatch().DoLap();
    tab.NumberPicked(12);
    QCOMPARE(results->Lines().size(), 1);
    QCOMPARE(results->Lines().first().StartCislo, 12);
    QCOMPARE(results->Lines().first().Meno, QStringLiteral("Novák Ján"));
    QCOMPARE(results->Lines().first().Skupina, QStringLiteral("M20"));
    QCOMPARE(results->Lines().first().PoradieCel, 1);
    tab.ShowReading(seconds(26));
    QCOMPARE(results->findChild<QLabel*>(QStringLiteral("lCas"))->text(), QStringLiteral("00:00:26"));
    // Its close button puts the toggle up.
    results->close();
    QVERIFY(!resultsButton->isChecked());
    tab.StopStopwatch();
}

QTEST_MAIN(TestResultsBoard)
#include "tst_resultsboard.moc"
