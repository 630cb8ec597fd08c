/*
 * Checks which starters the board lists, how it counts them down and beeps, and when it lets
 * itself be closed. No stopwatch runs here: a test writes starters into a fresh database, shows
 * the board, which loads them, and then feeds it readings through run. Results are read back from
 * the grid cells, the clock label and the tones kept by the recording beeper. Rows have to be
 * written before showBoard, because ticks do not query the database.
 */
#include "tests/timing/BoardFixture.h"
#include "tests/timing/TimingFixture.h"
#include "timing/ui/StartTab.h"

#include <QLabel>
#include <QTableWidget>
#include <QtTest>
#include <functional>

class TestStartBoard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstShowingListsStartersInStartOrder();
    void massStartCountsDownAndBeeps();
    void intervalStartsEveryThirtySeconds();
    void emptyRowsBelowTheLastStarter();
    void closeRefusedWhileStartersWait();
    void clockHiddenInALowWindow_data();
    void clockHiddenInALowWindow();

private:
    // Ticks the board every 100 ms from one reading to another (in seconds), as the stopwatch does;
    // after each redraw calls seen with the reading.
    void run(double from, double to, const std::function<void(double)>& seen = {}) {
        // The loop counts in whole milliseconds, so many steps gather no rounding error and the
        // last reading is included. Dividing by 1000 gives the same double as a literal such as
        // -4.9, which lets intervalStartsEveryThirtySeconds look readings up by key.
        for (qint64 ms = qint64(std::llround(from * 1000)); ms <= qint64(std::llround(to * 1000));
             ms += 100) {
            const double before = m_board->ShownTime();
            m_board->Tick(seconds(double(ms) / 1000));
            // Ten ticks fall in a second, but seen is called just for one that changes the shown
            // time; a first tick that leaves it as it was is not reported.
            if (seen && m_board->ShownTime() != before)
                seen(double(ms) / 1000);
        }
    }
    // A cell without an item and a cell with empty text give the same empty string, so the checks
    // for empty rows accept both.
    QString text(int row, int column) const {
        const QTableWidgetItem* item = grid()->item(row, column);
        return item ? item->text() : QString();
    }
    QTableWidget* grid() const { return m_board->findChild<QTableWidget*>(QStringLiteral("sgPretekari")); }
    QLabel* clock() const { return m_board->findChild<QLabel*>(QStringLiteral("lCas")); }
    // Competitors with start times (seconds) written into the start list; none for no start time.
    void addStarters(const QList<std::pair<int, std::optional<double>>>& starters) {
        TDM& dm = *m_env->dm;
        for (const auto& [number, start] : starters)
            insertRow(dm.DB, QStringLiteral("startlist"),
                      {{QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                       {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M20"))},
                       {QStringLiteral("start_cislo"), SqlValue::integer(number)},
                       {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("Bežec%1").arg(number))},
                       {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
                       {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))},
                       {QStringLiteral("cas_start"),
                        start ? SqlValue::dateTime(seconds(*start)) : SqlValue::null()}});
        dm.CommitWork();
    }
    void showBoard(int height = 700) {
        m_board->resize(1000, height);
        m_board->show();
        QCoreApplication::processEvents();
    }

    // The board is built on the environment's data module and a pointer to the beeper, so it is
    // declared last and destroyed first; cleanup keeps the same order.
    std::unique_ptr<TestEnv> m_env;
    RecordingBeeper m_beeper;
    std::unique_ptr<TStartTabForm> m_board;
};

void TestStartBoard::init() {
    m_env = std::make_unique<TestEnv>();
    // The beeper lives as long as the test object, so the tones of the previous test must go
    // before a new board is built.
    m_beeper.tones.clear();
    m_board = std::make_unique<TStartTabForm>(*m_env->dm, &m_beeper);
}

void TestStartBoard::cleanup() {
    m_board.reset();
    m_env.reset();
}

void TestStartBoard::firstShowingListsStartersInStartOrder() {
    addStarters({{3, 60}, {1, 0}, {2, 30}, {4, std::nullopt}, {0, 10}});
    showBoard();
    // Before any tick: a red 00:00:00, and every competitor with a start time at that time.
    QCOMPARE(clock()->text(), QStringLiteral("00:00:00"));
    QVERIFY(clock()->styleSheet().contains(QStringLiteral("red")));
    // Of the five rows three are loaded, and the order of insertion 3, 1, 2 becomes 1, 2, 3 by
    // start time.
    QCOMPARE(m_board->LoadedCount(), 3);
    QCOMPARE(text(0, 0), QStringLiteral("0:00:00"));
    // The number is padded with blanks on the left to six characters; the other checks trim it.
    QCOMPARE(text(0, 1), QStringLiteral("     1"));
    QCOMPARE(text(0, 2), QStringLiteral("Bežec1 Ján  (M20)"));
    QCOMPARE(text(1, 0), QStringLiteral("0:00:30"));
    QCOMPARE(text(2, 0), QStringLiteral("0:01:00"));
    QCOMPARE(text(2, 1).trimmed(), QStringLiteral("3"));
    QVERIFY(text(3, 1).isEmpty()); // neither the one without a start time nor number 0
    QVERIFY(m_beeper.tones.isEmpty());
}

void TestStartBoard::massStartCountsDownAndBeeps() {
    addTimedRace(*m_env->dm); // 12 and 13, no start times
    showBoard();
    // Nobody in this race has a start time, so both competitors count as starting at reading zero.
    QCOMPARE(m_board->LoadedCount(), 2);
    QStringList shown;
    QList<std::pair<double, int>> beeps; // reading, tone
    run(-9.9, 2.0, [&](double reading) {
        shown.append(clock()->text() + QLatin1Char(' ') + text(0, 0));
        // Tones beyond those already in beeps have sounded since the last call, so they are filed
        // under the present reading.
        for (qsizetype i = beeps.size(); i < m_beeper.tones.size(); ++i)
            beeps.append({reading, m_beeper.tones.at(i).first});
    });
    // The first entry shows 10 and the figure falls by one from entry to entry, so entry 7 shows 3
    // and entry 10 is the start.
    QCOMPARE(shown.first(), QStringLiteral("00:00:10 0:00:10"));
    QCOMPARE(shown.mid(7, 4),
             QStringList({QStringLiteral("00:00:03 0:00:03"), QStringLiteral("00:00:02 0:00:02"),
                          QStringLiteral("00:00:01 0:00:01"), QStringLiteral("00:00:00 Štart!")}));
    // Three short beeps, then the long one with "Štart!".
    QCOMPARE(m_beeper.tones,
             (QList<std::pair<int, int>>{{3000, 100}, {3000, 100}, {3000, 100}, {4000, 300}}));
    // The first short tone falls on the first tick past -3 s, the long one exactly on zero.
    QCOMPARE(beeps.first().first, -2.9);
    QCOMPARE(beeps.last().first, 0.0);
    QVERIFY(!clock()->styleSheet().contains(QStringLiteral("red")));
    // Both started at once; a second later the list is empty.
    QVERIFY(m_board->Starters().isEmpty());
    // The blank at the end is the separator added above; the cell after it is empty.
    QCOMPARE(shown.last(), QStringLiteral("00:00:02 "));
    QVERIFY(text(1, 1).isEmpty());
}

void TestStartBoard::intervalStartsEveryThirtySeconds() {
    addStarters({{1, 0}, {2, 30}, {3, 60}});
    showBoard();
    QueryCounter queries(m_env->dm->DB);
    QMap<double, QString> firstRow;
    run(-5, 61, [&](double reading) {
        firstRow.insert(reading, text(0, 0) + QLatin1Char('|') + text(0, 1).trimmed());
    });
    // The starters were loaded at the showing; the ticks query nothing.
    QCOMPARE(queries.take(), 0);
    QCOMPARE(firstRow.value(-4.9), QStringLiteral("0:00:05|1"));
    QCOMPARE(firstRow.value(0), QStringLiteral("Štart!|1"));
    // Number 1 keeps the first row for the second of its start. At reading 1 the row passes to
    // number 2, with 30 - 1 = 29 seconds left.
    QCOMPARE(firstRow.value(1), QStringLiteral("0:00:29|2"));
    QCOMPARE(firstRow.value(29), QStringLiteral("0:00:01|2"));
    QCOMPARE(firstRow.value(30), QStringLiteral("Štart!|2"));
    QCOMPARE(firstRow.value(31), QStringLiteral("0:00:29|3"));
    QCOMPARE(firstRow.value(60), QStringLiteral("Štart!|3"));
    QCOMPARE(firstRow.value(61), QStringLiteral("|"));
    QCOMPARE(m_beeper.tones.size(), 12); // three short and one long for each
    QCOMPARE(m_beeper.tones.count(std::pair{4000, 300}), 3);
}

void TestStartBoard::emptyRowsBelowTheLastStarter() {
    addStarters({{1, 0}, {2, 30}});
    showBoard(900);
    QVERIFY(m_board->DataRows() > 2);
    // Equal ends make a single tick, at -2 s, when both are still waiting.
    run(-2, -2);
    QCOMPARE(text(1, 1).trimmed(), QStringLiteral("2"));
    for (int r = 2; r < m_board->DataRows(); ++r)
        for (int c = 0; c < 3; ++c)
            QVERIFY(text(r, c).isEmpty());
}

void TestStartBoard::closeRefusedWhileStartersWait() {
    addStarters({{1, 0}});
    showBoard();
    // No tick has come yet, so number 1 is still waiting and the close is refused.
    QVERIFY(!m_board->close());
    QVERIFY(m_board->isVisible());
    run(-1, 0);
    // At reading 0 the only starter is already off the waiting list, so the next close goes
    // through.
    QVERIFY(m_board->Starters().isEmpty());
    // The spy is set up after the refused close, so the one signal counted belongs to the close
    // that succeeds.
    QSignalSpy closed(m_board.get(), &TStartTabForm::closedByOperator);
    QVERIFY(m_board->close());
    QVERIFY(!m_board->isVisible());
    QCOMPARE(closed.count(), 1);
    // Shown again, it loads the starters again and lists them at once.
    m_board->show();
    QCOMPARE(m_board->LoadedCount(), 1);
    QCOMPARE(text(0, 1).trimmed(), QStringLiteral("1"));
}

void TestStartBoard::clockHiddenInALowWindow_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("clockShown");
    // The limit lies between 400 and 401 px: at 400 the grid takes the whole height, at 401 it
    // begins at 250 and keeps 151.
    QTest::newRow("400 px: rows only") << 400 << false;
    QTest::newRow("401 px: clock and rows") << 401 << true;
    QTest::newRow("700 px") << 700 << true;
}

void TestStartBoard::clockHiddenInALowWindow() {
    QFETCH(int, height);
    QFETCH(bool, clockShown);
    showBoard(height);
    QCOMPARE(clock()->isVisible(), clockShown);
    QCOMPARE(grid()->y(), clockShown ? 250 : 0);
    QCOMPARE(grid()->height(), height - grid()->y());
    QCOMPARE(grid()->width(), m_board->width());
    // Integer division drops a partly visible row, and one more row height is taken off the count.
    QCOMPARE(m_board->DataRows(), grid()->height() / TStartTabForm::RowHeight - 1);
    // The third column takes what is left of the width: 1000 - 342 = 658 at the width showBoard
    // sets.
    QCOMPARE(grid()->columnWidth(2), grid()->width() - 342);
}

QTEST_MAIN(TestStartBoard)
#include "tst_startboard.moc"
