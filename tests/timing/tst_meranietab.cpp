/*
 * Drives the timing tab through the main window with Qt Test, using its menu actions, buttons and
 * key events, and checks what ends up in the times grid, the vysllist table, the autosave CSV and
 * the recorded prompts. init() builds a fresh environment and window for a test, and cleanup()
 * stops the stopwatch before taking them down. Time comes from the environment's clock, which the
 * tests move by hand, so expected readings are exact to the millisecond. A typical test calls
 * StartAt(), takes finishes with lap(), enters numbers with type() and then compares cells and
 * files. Tests about keyboard focus call showTimingTab() first and send keys to whichever widget
 * has the focus.
 */
#include "foundation/DateTime.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/timing/TimingFixture.h"
#include "timing/TimesFiles.h"
#include "timing/ui/MeranieTab.h"
#include "timing/ui/TimesGrid.h"
#include "widgets/QtPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Converts seconds to a fraction of a day, the unit StartAt() and the clock values work in:
// sec(60) is 60 / 86400, about 0.000694.
double sec(double s) {
    return s / 86400.0;
}

// The tones asked for, in order.
struct Tones : Beeper {
    // Makes no sound. The pair keeps the frequency first and the duration second, the order in
    // which entryTextsWrittenToTheRow() compares it.
    void beep(int hz, int ms) override { asked.append({hz, ms}); }
    QList<std::pair<int, int>> asked;
};

} // namespace

// Qt Test runs init() and cleanup() around each test function, and again for each row that a
// matching _data function adds, so no test may count on the grid, files or database of an earlier
// one.
class TestMeranieTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startPrompt_data();
    void startPrompt();
    void startPromptRefusesBadTime();
    void twoImpulsesAddTwoRowsAndSave();
    void lapButtonStampedWhenPressed();
    void typingNumberThenChangingIt();
    void lapWhileEditingKeepsTheCell_data();
    void lapWhileEditingKeepsTheCell();
    void lapWhileAQuestionIsOpen();
    void destructiveQuestionsDefaultToNo();
    void typingRowStaysInSight_data();
    void typingRowStaysInSight();
    void timesTitlesAndBoardButtonsReadable();
    void startClickLeavesTheOperatorTypingInTheGrid();
    void queuedBurstGivesEachNumberToItsRow();
    void everyControlOfTheTabLeavesTheKeyboardInTheTypingCell();
    void entryTextsWrittenToTheRow();
    void multiLapShowsDifference();
    void deleteOneTwice();
    void deleteAllLoadsPreset();
    void autosaveContent();
    void onCourseListAndPickedNumber();
    void onCourseListShowsNumbersAndNames();
    void stopButtonNeedsShiftCtrl();
    void crashRecoveryAtFirstShow();
    void closeRefusedWhileRunning();
    void raceTypeAndPortSettings();

private:
    // Takes a finish by calling the stopwatch directly, past the button and the F1 key. The clock
    // moves first, so afterMs is the gap since the last clock change; lap(0) takes a finish at the
    // present reading, even one equal to the finish before it.
    void lap(qint64 afterMs) {
        m_env->clock.advanceMs(afterMs);
        tab().Stopwatch().DoLap();
    }
    // Types into a cell through its editor and commits with Enter, as the operator does.
    void type(int row, int column, const QString& text);
    // A cell without an item reads as an empty string, so a comparison with QString() also passes
    // for a row that does not exist. Check rowCount() as well where that difference matters.
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = timesGrid()->item(row, column);
        return item ? item->text() : QString();
    }
    // Counts result rows in the database. The condition goes into the SQL text as it is, and the
    // default 1=1 counts the whole table.
    int results(const QString& where = QStringLiteral("1=1")) {
        return m_env->dm->DB.scalar(QStringLiteral("SELECT count(*) FROM vysllist WHERE ") + where).toInt();
    }
    // Reads the file under the name the tab uses at this moment. A file that cannot be opened
    // gives an empty array, so compare with expected content and not merely with another reading.
    QByteArray autosave() const {
        QFile f(m_env->path(tab().CsvName()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // This and the helpers built on it go through m_window, so they may not be called between
    // m_window.reset() and the making of the next window.
    TKolmary1Form& form() const { return m_window->form(); }
    TMeranieTab& tab() const { return *form().meranieTab(); }
    // The timing tab's controls, by their object names.
    template <class T> T* ctl(const char* name) const { return control<T>(&form(), name); }
    QTableWidget* timesGrid() const { return ctl<QTableWidget>("sgVysledky"); }
    // Shows the window, active, on the timing tab, as the operator has it on race day.
    void showTimingTab() {
        form().show();
        form().pcKolmary->setCurrentWidget(form().tsMeranie);
        form().activateWindow();
        // A failing QVERIFY leaves only this helper, not the test that called it. That is why
        // callers look at QTest::currentTestFailed() straight afterwards and return.
        QVERIFY(QTest::qWaitForWindowActive(&form()));
    }
    // Real key presses, each to the widget that has the keyboard focus at that moment.
    static void typeAtFocus(const QString& text) {
        // The focus is looked up again for each character, because a key can move it: the first
        // character typed into a time cell opens an editor, and the rest must go there. Characters
        // outside Latin-1 cannot be typed this way.
        for (const QChar ch : text)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    // The current cell lies wholly inside the grid's viewport.
    bool currentCellInSight() const {
        // An empty rectangle counts as out of sight, and so does a row that is partly cut off at
        // the viewport's edge.
        const QTableWidget* grid = timesGrid();
        const QRect rect = grid->visualItemRect(grid->currentItem());
        return !rect.isEmpty() && grid->viewport()->rect().contains(rect);
    }

    // Members are destroyed in reverse order, so the window goes before the tones and the data
    // module it was given. Keep m_window last.
    std::unique_ptr<TestEnv> m_env;
    Tones m_tones;
    std::unique_ptr<MainWindow> m_window;
};

// Builds environment, race and window in that order, since the window takes a reference to the
// data module. Later expectations lean on the race having 12 (Novák Ján) and 13 (Kováč Ján) on its
// start list.
void TestMeranieTab::init() {
    m_env = std::make_unique<TestEnv>();
    // Set before the window exists, so whatever looks up TEMP finds this test's own directory. The
    // variable belongs to the whole process and is therefore set anew for each test.
    qputenv("TEMP", QFile::encodeName(m_env->dir.path()));
    TDM& dm = *m_env->dm;
    addTimedRace(dm);
    // The tones live as long as the test object, unlike the environment and the window, so those
    // of the previous test have to be dropped here.
    m_tones.asked.clear();
    // Made with Settings::With because tests such as multiLapShowsDifference() reach for controls
    // in m_window->settings().
    m_window = std::make_unique<MainWindow>(dm, MainWindow::Settings::With, &m_tones);
}

void TestMeranieTab::cleanup() {
    // A test may already have destroyed its window, as lapWhileAQuestionIsOpen() does through its
    // scope guard, and tab() needs one.
    if (m_window)
        tab().StopStopwatch();
    // The window goes before the environment because it refers to the environment's data module.
    m_window.reset();
    m_env.reset();
}

// Enters a start number by sending keys to the grid itself, so the form need not be shown or
// active. If the cell already holds a number, Enter brings up a question, and its answer must be
// in prompts.answers beforehand. An empty text sends just Delete and Enter, which asks to remove
// the number.
void TestMeranieTab::type(int row, int column, const QString& text) {
    QTableWidget* grid = timesGrid();
    grid->setCurrentCell(row, column);
    if (column == TimesGrid::NumberColumn) {
        // A start number is typed straight into its cell: Delete empties it, the keys and Enter follow.
        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::keyClicks(grid, text);
        QTest::keyClick(grid, Qt::Key_Return);
        return;
    }
    grid->editItem(grid->item(row, column));
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!grid->viewport()->findChild<QLineEdit*>()); // the commit is a posted call
}

void TestMeranieTab::startPrompt_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("readingMs");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<bool>("red");
    // readingMs is the signed stopwatch reading right after the start: a plus offset means the
    // race is already running, so +0:10:00 gives 10 * 60 * 1000 = 600000. A minus offset means the
    // start is still to come and gives a negative reading.
    QTest::newRow("+0:10:00 started ten minutes ago")
        << "+0:10:00" << qint64(600000) << "00:10:00.000" << false;
    QTest::newRow("-0:00:30 starts in thirty seconds")
        << "-0:00:30" << qint64(-30000) << "00:00:30.000" << true;
    // Without a sign the answer is a time of day. The test sets the clock to 10:35:00, so a start
    // at 10:30:00 gives 5 * 60 * 1000 = 300000 ms.
    QTest::newRow("10:30:00 typed at 10:35:00") << "10:30:00" << qint64(300000) << "00:05:00.000" << false;
    // All zeros mean now and not midnight; taken as a time of day it would give a reading of 10
    // hours 35 minutes.
    QTest::newRow("0:00:00 starts now") << "0:00:00" << qint64(0) << "00:00:00.000" << false;
}

// Follows one start from the prompt to the stop: the reading, the enabled actions, the label, the
// recovery file, and then a refused and an accepted stop.
void TestMeranieTab::startPrompt() {
    QFETCH(QString, answer);
    QFETCH(qint64, readingMs);
    QFETCH(QString, clock);
    QFETCH(bool, red);
    m_env->clock.setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 35)));
    // The answer has to be queued before the action is triggered, because the prompt takes it
    // during trigger().
    m_env->prompts.inputs = {answer};
    form().mnuStopkyStart->trigger();
    QCOMPARE(m_env->prompts.shown.first().caption, QStringLiteral("Čas štartu"));
    QCOMPARE(m_env->prompts.shown.first().text, QStringLiteral("Čas (alebo posun +-h:m:s) "));
    QCOMPARE(form().pcKolmary->currentWidget(), form().tsMeranie);
    QVERIFY(tab().Stopwatch().Running());
    // Compared in whole milliseconds, since the reading is a fraction of a day held in a double
    // and would not match exactly.
    QCOMPARE(DateTime::toMs(tab().Stopwatch().Elapsed()), readingMs);
    QVERIFY(!form().mnuStopkyStart->isEnabled());
    QVERIFY(form().mnuStopkyLap->isEnabled());
    QVERIFY(ctl<QPushButton>("btnLap")->isEnabled());
    // The label is drawn by an explicit call so it can be compared at once. A reading below zero
    // is shown without a minus sign: -30000 ms becomes 00:00:30.000, and only the red colour tells
    // it from thirty seconds after the start.
    tab().ShowReading(tab().Stopwatch().Elapsed());
    QCOMPARE(ctl<QLabel>("lCas")->text(), clock);
    QCOMPARE(ctl<QLabel>("lCas")->styleSheet().contains(QStringLiteral("red")), red);
    // The recovery file holds the moment of reading zero.
    const std::optional<double> zero =
        TimesFiles::ReadRecoveryFile(m_env->path(QStringLiteral("stopky.tmp")));
    QVERIFY(zero);
    // For the 10:30:00 row the file holds 10:30:00 and the difference is 300000 ms. For a start
    // still to come the stored moment lies ahead of the clock, so the difference is negative, like
    // the reading.
    QCOMPARE(DateTime::toMs(m_env->clock.nowValue() - *zero), readingMs);

    // A No must leave the stopwatch running; the Yes further down then stops it.
    m_env->prompts.answers = {false};
    form().mnuStopkyStop->trigger();
    QVERIFY(tab().Stopwatch().Running());
    QCOMPARE(m_env->prompts.shown.last().text, QStringLiteral("Naozaj zastaviť stopky?"));
    m_env->prompts.answers = {true};
    form().mnuStopkyStop->trigger();
    QVERIFY(!tab().Stopwatch().Running());
    // An ordinary stop has to remove the recovery file, because a window that finds one when first
    // shown resumes the stopwatch, as crashRecoveryAtFirstShow() checks.
    QVERIFY(!QFile::exists(m_env->path(QStringLiteral("stopky.tmp"))));
    QVERIFY(form().mnuStopkyStart->isEnabled());
    // Stop stays enabled on a stopped stopwatch, whereas Start is disabled while it runs.
    QVERIFY(form().mnuStopkyStop->isEnabled());
}

// Neither an unreadable time nor a cancelled prompt may start the stopwatch, and the unreadable
// one is reported with exactly one error.
void TestMeranieTab::startPromptRefusesBadTime() {
    m_env->prompts.inputs = {QStringLiteral("x:y")};
    form().mnuStopkyStart->trigger();
    QVERIFY(!tab().Stopwatch().Running());
    QCOMPARE(m_env->prompts.texts(QStringLiteral("error")).size(), 1);
    // An input of nullopt stands for a prompt closed without an answer.
    m_env->prompts.inputs = {std::nullopt};
    form().mnuStopkyStart->trigger();
    QVERIFY(!tab().Stopwatch().Running());
}

// The finish time is the moment the button goes down. The 400 ms until the release must not enter
// the first row, which stays at 60.0 s.
void TestMeranieTab::lapButtonStampedWhenPressed() {
    tab().StartAt(sec(60));
    QTest::mousePress(ctl<QPushButton>("btnLap"), Qt::LeftButton);
    m_env->clock.advanceMs(400);
    QTest::mouseRelease(ctl<QPushButton>("btnLap"), Qt::LeftButton);
    QCOMPARE(cell(1, 1), QStringLiteral("00:01:00,0"));
    m_env->clock.advanceMs(1000);
    form().mnuStopkyLap->trigger();
    // The clock did move on during the press, so the second finish is at 60 + 0.4 + 1 = 61.4 s.
    // The texts also show the format: one zero for a whole second, three digits otherwise.
    QCOMPARE(cell(2, 1), QStringLiteral("00:01:01,400"));
}

// Checks which impulses make rows, where the cursor lands and what is saved before a number is
// known.
void TestMeranieTab::twoImpulsesAddTwoRowsAndSave() {
    tab().StartAt(0);
    lap(19900); // under 20 s: refused
    QCOMPARE(cell(1, 1), QString());
    // The refused impulse leaves no row, yet its time has passed: 19.9 + 0.6 = 20.5 s, and then
    // 21.0 s. The limit concerns the reading and not the gap between finishes, which is half a
    // second here.
    lap(600);
    lap(500);
    QCOMPARE(cell(1, 0), QStringLiteral("1"));
    QCOMPARE(cell(1, 1), QStringLiteral("00:00:20,500"));
    QCOMPARE(cell(2, 0), QStringLiteral("2"));
    QCOMPARE(cell(2, 1), QStringLiteral("00:00:21,0"));
    QCOMPARE(timesGrid()->currentRow(), 2);
    QCOMPARE(timesGrid()->currentColumn(), 2);
    // The title row, two finishes and the empty row kept below them.
    QCOMPARE(timesGrid()->rowCount(), 4);
    // Saved at once, before anybody typed a number.
    QCOMPARE(tab().CsvName(), QStringLiteral("stopky_20240601_1000.csv"));
    // The time is quoted because its decimal comma would otherwise split the field. Number and
    // name are still empty.
    QVERIFY(autosave().contains("2,\"00:00:21,0\",,\r\n"));
}

// Replacing an entered number is a delete and an insert behind one question, so the test looks at
// the grid and the database after both answers.
void TestMeranieTab::typingNumberThenChangingIt() {
    tab().StartAt(sec(60));
    lap(0);
    type(1, 2, QStringLiteral("12"));
    QCOMPARE(cell(1, 3), QStringLiteral("Novák Ján (1./1.)"));
    QCOMPARE(results(QStringLiteral("start_cislo=12")), 1);
    QCOMPARE(timesGrid()->currentRow(), 2); // Enter moved the cursor down

    m_env->prompts.answers = {false};
    type(1, 2, QStringLiteral("13"));
    QCOMPARE(m_env->prompts.shown.last().caption, QStringLiteral("Zmena"));
    QCOMPARE(m_env->prompts.shown.last().text,
             QStringLiteral("Naozaj zmeniť štartovné číslo 12 na 13 ?\nZmazať staré a vložiť nové?"));
    // After a No the typed 13 is dropped and the old number comes back to the cell, with its
    // result row untouched.
    QCOMPARE(cell(1, 2), QStringLiteral("12"));
    QCOMPARE(results(QStringLiteral("start_cislo=13")), 0);

    m_env->prompts.answers = {true};
    type(1, 2, QStringLiteral("13"));
    QCOMPARE(cell(1, 2), QStringLiteral("13"));
    QCOMPARE(cell(1, 3), QStringLiteral("Kováč Ján (1./1.)"));
    // After a Yes the result moves over whole: none left for 12, one for 13. Both runners show
    // place 1./1. because there is never more than one finisher.
    QCOMPARE(results(QStringLiteral("start_cislo=12")), 0);
    QCOMPARE(results(QStringLiteral("start_cislo=13")), 1);
}

// Row 1 is a finish already entered and row 2 the one waiting for its number. Column 1 holds the
// time, 2 the start number and 3 the name.
void TestMeranieTab::lapWhileEditingKeepsTheCell_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::newRow("time of an entered finish") << 1 << 1 << QStringLiteral("00:0");
    QTest::newRow("number of an entered finish") << 1 << 2 << QStringLiteral("1");
    QTest::newRow("name of an entered finish") << 1 << 3 << QStringLiteral("x");
    // Here the typed text is a complete, valid number, but without Enter it must be dropped like
    // the half-typed ones.
    QTest::newRow("number of the row waiting for it") << 2 << 2 << QStringLiteral("13");
}

// A lap adds a row while a cell is being typed into. The unfinished text must neither be committed
// nor slip into another row, and typing has to go on in the new row.
void TestMeranieTab::lapWhileEditingKeepsTheCell() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, typed);
    showTimingTab();
    if (QTest::currentTestFailed())
        return;
    tab().StartAt(sec(60));
    lap(0);
    type(1, 2, QStringLiteral("12"));
    lap(1000);
    QTableWidget* grid = timesGrid();
    const QList<QStringList> before = tab().GridRows();
    // Titles, the finish of 12, the finish without a number and the empty row.
    QCOMPARE(before.size(), 4);
    // Drops what the preparation recorded, so that the zero count below speaks of the lap alone.
    m_env->prompts.clear();

    // The operator is typing into a cell when the next finisher crosses the line (F1): a start number
    // straight into its cell, another column in the cell's editor.
    grid->setCurrentCell(row, column);
    grid->setFocus();
    typeAtFocus(typed);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    auto* times = static_cast<TimesGrid*>(grid);
    // A start number is typed without an editor, so the grid itself reports the row and the text
    // typed so far. The other columns open a QLineEdit, which then has the focus.
    if (column == TimesGrid::NumberColumn) {
        QVERIFY(!editor);
        QCOMPARE(times->typingRow(), row);
        QCOMPARE(times->typedText(), typed);
    } else {
        QVERIFY(editor);
        QCOMPARE(editor->text(), typed);
    }
    // The pointer turns null by itself once the editor is deleted, which may happen only later in
    // the event loop. For the number column it is null from the start and the wait below ends at
    // once.
    const QPointer<QLineEdit> closed = editor;
    m_env->clock.advanceMs(1000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCoreApplication::processEvents();

    // The half-typed text is gone, the edited cell keeps what it held, nothing was asked, and only
    // the new row (with the empty row below it) was added, in the grid and in the autosave file.
    QVERIFY(!grid->indexWidget(grid->model()->index(row, column)));
    QTRY_VERIFY(closed.isNull());
    // Row 0 holds the titles and takes no typing, so 0 here means that no number is being typed.
    QCOMPARE(times->typingRow(), 0);
    QCOMPARE(m_env->prompts.shown.size(), 0);
    const QList<QStringList> after = tab().GridRows();
    QCOMPARE(after.size(), 5);
    // Rows 0 to 2 must be the same as before. The former empty row 3 now holds the finish at 60 +
    // 1 + 1 = 62 s, and a new empty row 4 follows it.
    QCOMPARE(after.mid(0, 3), before.mid(0, 3));
    QCOMPARE(after.at(3), (QStringList{QStringLiteral("3"), QStringLiteral("00:01:02,0"), {}, {}}));
    QCOMPARE(after.at(4), QStringList(4, QString()));
    QCOMPARE(results(QStringLiteral("start_cislo=12")), 1);
    QCOMPARE(autosave(), TimesFiles::GridToCsv(after));

    // The cursor waits in the new row and the typing goes on there.
    QCOMPARE(grid->currentRow(), 3);
    QCOMPARE(grid->currentColumn(), 2);
    QCOMPARE(QApplication::focusWidget(), grid);
    typeAtFocus(QStringLiteral("13"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Second in both places, because 12 came in first. The waiting row 2 still has no number and
    // does not count.
    QTRY_COMPARE(cell(3, 3), QStringLiteral("Kováč Ján (2./2.)"));
    QCOMPARE(cell(1, 2), QStringLiteral("12"));
    QCOMPARE(results(), 2);
}

// Uses real message boxes where the other tests use scripted prompts, so it replaces the data
// module and window that init() made. A timer plays the operator inside the box's event loop,
// because the key press that opens the box does not return until it is answered.
void TestMeranieTab::lapWhileAQuestionIsOpen() {
    // The real question box, which runs its own event loop while it waits: a finish from the timing
    // device arrives then.
    m_window.reset();
    // The window refers to this data module and had to go first. The new one opens the same
    // directory once the old one is gone.
    m_env->dm.reset();
    QtPrompts boxes;
    TDM dm(m_env->dir.path(), boxes, m_env->clock, FormatSettings::slovak());
    m_window = std::make_unique<MainWindow>(dm);
    // The local data module and boxes end with this function, before cleanup() runs, so the window
    // using them has to go earlier. Being declared after them, the guard runs before they are
    // destroyed, also when a failed check returns early.
    const auto closeWindow = qScopeGuard([this] {
        tab().StopStopwatch();
        m_window.reset();
    });
    boxes.setParentWidget(&form());
    showTimingTab();
    if (QTest::currentTestFailed())
        return;
    tab().StartAt(sec(60));
    lap(0);
    QTableWidget* grid = timesGrid();
    typeAtFocus(QStringLiteral("12"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(cell(1, 3), QStringLiteral("Novák Ján (1./1.)"));
    lap(1000);

    // The operator changes 12 to 13; while the question is open a finish comes, then the answer is No.
    QString asked;
    int lapsWhileAsked = 0;
    bool boxStillOpen = false;
    // Owned by the form, so it goes with the window if the test returns before a box appears.
    auto* watch = new QTimer(&form());
    connect(watch, &QTimer::timeout, this, [&, watch] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box is open yet; the next tick, 5 ms later, looks again.
        if (!box)
            return;
        // Stopped before anything else, so the remaining steps run once and not again on each tick
        // while the box is open.
        watch->stop();
        asked = box->text();
        // The lap key pressed while the box is in front takes the lap; the box stays open.
        m_env->clock.advanceMs(1000);
        QTest::keyClick(box, Qt::Key_F1);
        // The title row is taken off: 5 rows less 1 gives 4.
        lapsWhileAsked = tab().GridRows().size() - 1;
        boxStillOpen = box->isVisible();
        // The No is clicked from a later event, after this handler has returned and boxStillOpen
        // has been read. With the box as context, the call is dropped if the box is gone by then.
        QTimer::singleShot(0, box, [box] { box->button(QMessageBox::No)->click(); });
    });
    watch->start(5);
    grid->setCurrentCell(1, 2);
    grid->setFocus();
    typeAtFocus(QStringLiteral("13"));
    // Returns only after the question has been answered, with the lap from the timer already in
    // the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(grid->currentRow(), 3);
    QCOMPARE(asked, QStringLiteral("Naozaj zmeniť štartovné číslo 12 na 13 ?\nZmazať staré a vložiť nové?"));
    QCOMPARE(lapsWhileAsked, 4); // rows 1 to 3 with times, the empty row below
    QVERIFY(boxStillOpen);
    // The window is active again, as the window manager makes it when the box closes.
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(grid->currentRow(), 3);
    QCOMPARE(grid->currentColumn(), 2);
    const QList<QStringList> rows = tab().GridRows();
    QCOMPARE(rows.size(), 5);
    // The No keeps 12 in row 1 although a row was added while the question waited. The cursor
    // belongs to the new finish in row 3, not to the edited cell.
    QCOMPARE(rows.at(1), (QStringList{QStringLiteral("1"), QStringLiteral("00:01:00,0"), QStringLiteral("12"),
                                      QStringLiteral("Novák Ján (1./1.)")}));
    QCOMPARE(rows.at(2), (QStringList{QStringLiteral("2"), QStringLiteral("00:01:01,0"), {}, {}}));
    QCOMPARE(rows.at(3), (QStringList{QStringLiteral("3"), QStringLiteral("00:01:02,0"), {}, {}}));
    QCOMPARE(autosave(), TimesFiles::GridToCsv(rows));
    // Typing goes on in the newest row.
    typeAtFocus(QStringLiteral("13"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(cell(3, 3), QStringLiteral("Kováč Ján (2./2.)"));
}

// Walks through five questions that would lose data and checks both their default button and that
// a No changes nothing.
void TestMeranieTab::destructiveQuestionsDefaultToNo() {
    tab().StartAt(sec(60));
    lap(0);
    type(1, 2, QStringLiteral("12"));
    // Forgets the prompts of the preparation, so the list compared below starts with the first
    // destructive question.
    m_env->prompts.clear();
    // Every question is answered No; a hasty Enter must give the same.
    type(1, 2, QString());
    type(1, 2, QStringLiteral("13"));
    timesGrid()->setCurrentCell(1, 1);
    ctl<QAction>("mnuZmazCas1")->trigger();
    ctl<QAction>("mnuZmazCasy")->trigger();
    form().mnuStopkyStop->trigger();
    QCOMPARE(
        m_env->prompts.texts(QStringLiteral("question")),
        (QStringList{QStringLiteral("Naozaj zmazať štartovné číslo 12?"),
                     QStringLiteral("Naozaj zmeniť štartovné číslo 12 na 13 ?\nZmazať staré a vložiť nové?"),
                     QStringLiteral("Naozaj zmazať čas?"), QStringLiteral("Naozaj zmazať všetky časy?"),
                     QStringLiteral("Naozaj zastaviť stopky?")}));
    // Goes through every prompt recorded since the clear, whatever its kind, and names the failing
    // one by its text.
    for (const ScriptedPrompts::Shown& asked : std::as_const(m_env->prompts.shown))
        QVERIFY2(asked.defaultButton == Prompts::Default::No, qPrintable(asked.text));
    QCOMPARE(cell(1, 2), QStringLiteral("12"));
    QCOMPARE(cell(1, 1), QStringLiteral("00:01:00,0"));
    QCOMPARE(results(QStringLiteral("start_cislo=12")), 1);
    QVERIFY(tab().Stopwatch().Running());
}

void TestMeranieTab::typingRowStaysInSight_data() {
    QTest::addColumn<int>("height");
    // Zero is no real height: the test raises it to the form's minimum size hint.
    QTest::newRow("smallest window") << 0;
    QTest::newRow("start height") << 540;
    QTest::newRow("tall window") << 860;
}

// Forty finishes are more than the grid can show at these heights, so each lap has to scroll the
// waiting row into view.
void TestMeranieTab::typingRowStaysInSight() {
    QFETCH(int, height);
    showTimingTab();
    if (QTest::currentTestFailed())
        return;
    form().resize(form().width(), std::max(height, form().minimumSizeHint().height()));
    QCoreApplication::processEvents();
    tab().StartAt(sec(60));
    QTableWidget* grid = timesGrid();
    for (int i = 1; i <= 40; ++i) {
        lap(700);
        // Lets pending layout and scrolling happen before the position is read.
        QCoreApplication::processEvents();
        QCOMPARE(grid->currentRow(), i);
        QVERIFY2(currentCellInSight(), qPrintable(QStringLiteral("after lap %1").arg(i)));
    }
    // Proves that the rows really overflowed; otherwise the checks in the loop would pass without
    // any scrolling.
    QVERIFY(grid->verticalScrollBar()->value() > 0);

    // The titles stay above the scrolled rows, while row 0 of the grid still holds them (the
    // autosave file and the row numbers count it).
    const QHeaderView* titles = grid->horizontalHeader();
    QVERIFY(titles->isVisible());
    QVERIFY(titles->height() > 0);
    QVERIFY(titles->geometry().bottom() < grid->viewport()->geometry().top());
    QStringList shownTitles;
    for (int c = 0; c < 4; ++c)
        shownTitles << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(shownTitles,
             (QStringList{{}, QStringLiteral("Čas"), QStringLiteral("Štart.číslo"), QStringLiteral("Meno")}));
    QCOMPARE(tab().GridRows().first(), shownTitles);
    QVERIFY(grid->isRowHidden(0));
    // Finish 40 sits in grid row 40 because the hidden title row takes index 0. Moving the titles
    // out of the grid would shift all these row numbers.
    QCOMPARE(cell(40, 0), QStringLiteral("40"));
    // The first column has no title, hence the leading comma.
    QVERIFY(autosave().startsWith(",Čas,Štart.číslo,Meno\r\n1,"));

    // A window made lower keeps the row in sight too.
    form().resize(form().width(), form().minimumSizeHint().height());
    QCoreApplication::processEvents();
    QVERIFY(currentCellInSight());
}

// Measures texts with the fonts in use instead of fixed pixel widths, so the checks hold for
// whatever style and font the test runs under.
void TestMeranieTab::timesTitlesAndBoardButtonsReadable() {
    showTimingTab();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(form().width(), TKolmary1Form::StartWidth);
    tab().StartAt(sec(60));
    lap(0);
    QTableWidget* grid = timesGrid();
    // A cell's text is drawn inside margins on both sides.
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    // 86399.9 s is a tenth of a second before a full day, so next to the short 00:01:00,0 a text
    // with a three-digit fraction is measured too.
    for (const QString& time : {cell(1, 1), TimesFiles::FinishTimeText(sec(86399.9), m_env->dm->formats())})
        QVERIFY2(grid->fontMetrics().horizontalAdvance(time) + margins <= grid->columnWidth(1),
                 qPrintable(time));
    const QHeaderView* titles = grid->horizontalHeader();
    // Starts at 1 because the first column has no title to measure.
    for (int c = 1; c < 4; ++c) {
        const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
        QVERIFY2(titles->fontMetrics().horizontalAdvance(title) <= titles->sectionSize(c), qPrintable(title));
    }
    QVERIFY(!grid->horizontalScrollBar()->isVisible()); // names need no sideways scrolling
    // The information column holds its buttons whole at the start width, and the clock shows all its
    // digits beside it.
    for (const QPushButton* button : {ctl<QPushButton>("btnStartTabula"), ctl<QPushButton>("btnVyslTabula")})
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    const QLabel* clock = ctl<QLabel>("lCas");
    QVERIFY(clock->fontMetrics().horizontalAdvance(clock->text()) <= clock->contentsRect().width());
}

// A mouse click on Start must hand the keyboard to the grid, so that laps and numbers can follow
// without touching the mouse again.
void TestMeranieTab::startClickLeavesTheOperatorTypingInTheGrid() {
    showTimingTab();
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(ctl<QPushButton>("btnStart"), Qt::LeftButton);
    QVERIFY(tab().Stopwatch().Running());
    QCOMPARE(QApplication::focusWidget(), timesGrid());
    // From there F1 and the start number need no mouse.
    m_env->clock.advanceMs(20000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(cell(1, 1), QStringLiteral("00:00:20,0"));
    typeAtFocus(QStringLiteral("12"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(cell(1, 3), QStringLiteral("Novák Ján (1./1.)"));
}

// Puts 30 laps and their numbers into the event queue before any of it is handled, then compares
// each row with the number and time that belong together.
void TestMeranieTab::queuedBurstGivesEachNumberToItsRow() {
    // A PC that stalls for a moment delivers the keys queued meanwhile all at once: laps, digits and
    // Enter, as fast as the event queue gives them. Every number goes to the row it was typed into.
    TDM& dm = *m_env->dm;
    for (int number = 101; number <= 130; ++number)
        insertRow(dm.DB, QStringLiteral("startlist"),
                  {{QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M20"))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(number)},
                   {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("Bežec%1").arg(number))},
                   {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))}});
    dm.CommitWork();
    showTimingTab();
    if (QTest::currentTestFailed())
        return;
    tab().StartAt(sec(60));
    QTableWidget* grid = timesGrid();
    const auto postKey = [grid](Qt::Key key, const QString& text) {
        // Posted and not sent, so the keys wait in the queue in this order. Qt takes over a posted
        // event and deletes it, so the new has no matching delete here.
        QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    };
    for (int number = 101; number <= 130; ++number) {
        // The lap is queued as well, between the keys of the numbers before and after it. The
        // clock has to move inside the queued call; moved out here, all 30 laps would see the
        // final time.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_env->clock.advanceMs(300);
                form().mnuStopkyLap->trigger();
            },
            Qt::QueuedConnection);
        // 101 becomes the keys 1, 0 and 1, each posted with its press and release.
        for (const QChar digit : QString::number(number))
            postKey(Qt::Key(Qt::Key_0 + digit.digitValue()), QString(digit));
        postKey(Qt::Key_Return, QStringLiteral("\r"));
    }
    QCoreApplication::processEvents();
    for (int row = 1; row <= 30; ++row) {
        const int number = 100 + row;
        QCOMPARE(cell(row, 2), QString::number(number));
        // The space after the number ends it, so a longer number with the same beginning would not
        // match.
        QVERIFY2(cell(row, 3).startsWith(QStringLiteral("Bežec%1 ").arg(number)), qPrintable(cell(row, 3)));
        // With the offset taken off, cas_ciel is in days, and times 86400 gives seconds. Row 10,
        // number 110, must be at 60 + 0.3 * 10 = 63.0 s. The tolerance of 0.01 s is far below the
        // 0.3 s between laps, so a neighbour's time cannot pass.
        QCOMPARE(m_env->dm->DB
                     .scalar(QStringLiteral("SELECT count(*) FROM vysllist WHERE start_cislo=%1 AND "
                                            "abs((cas_ciel-2415018.5)*86400-%2)<0.01")
                                 .arg(number)
                                 .arg(60 + 0.3 * row))
                     .toInt(),
                 1);
    }
    QCOMPARE(results(), 30);
    QCOMPARE(autosave(), TimesFiles::GridToCsv(tab().GridRows()));
}

// Checks focus from two sides: buttons clicked with the mouse leave it in the grid, and a button
// given the focus by code passes the typing on.
void TestMeranieTab::everyControlOfTheTabLeavesTheKeyboardInTheTypingCell() {
    showTimingTab();
    if (QTest::currentTestFailed())
        return;
    auto* times = static_cast<TimesGrid*>(timesGrid());
    QTest::mouseClick(ctl<QPushButton>("btnStart"), Qt::LeftButton);
    m_env->clock.advanceMs(60000);
    // Each button clicked with the mouse: the lap, the stop without its keys, a board on and off.
    for (const char* name : {"btnLap", "btnStop", "btnVyslTabula", "btnVyslTabula"}) {
        QTest::mouseClick(ctl<QPushButton>(name), Qt::LeftButton);
        QVERIFY2(QApplication::focusWidget() == times, name);
        QCOMPARE(times->currentColumn(), int(TimesGrid::NumberColumn));
    }
    QCOMPARE(cell(1, 1), QStringLiteral("00:01:00,0"));
    QVERIFY(!ctl<QPushButton>("btnVyslTabula")->isChecked());
    // A control of the tab that got the keyboard all the same hands the typing to the grid: the digits
    // and Enter go to the row waiting for them, a space toggles nothing.
    QPushButton* board = ctl<QPushButton>("btnVyslTabula");
    board->setFocus();
    QCOMPARE(QApplication::focusWidget(), board);
    QTest::keyClick(board, Qt::Key_Space);
    QVERIFY(!board->isChecked());
    QCOMPARE(QApplication::focusWidget(), times);
    board->setFocus();
    // The first digit reaches the board button and the second the grid, since the focus moves in
    // between. Both must arrive: a lost first key would leave 2 instead of 12.
    typeAtFocus(QStringLiteral("12"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), times);
    QCOMPARE(cell(1, 2), QStringLiteral("12"));
    QCOMPARE(cell(1, 3), QStringLiteral("Novák Ján (1./1.)"));
    // After a click into another column the next lap's number is typed into its own cell again.
    times->setCurrentCell(1, 1);
    m_env->clock.advanceMs(1000);
    QTest::mouseClick(ctl<QPushButton>("btnLap"), Qt::LeftButton);
    typeAtFocus(QStringLiteral("13"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(cell(2, 3), QStringLiteral("Kováč Ján (2./2.)"));
}

// The entry's rules have their own table test; here the tab writes back what the entry made of a
// typed row: the marked number of a start time, the refusal of an unknown number with its number
// cell emptied, and an error of the rules in a box, the row left as typed.
void TestMeranieTab::entryTextsWrittenToTheRow() {
    tab().StartAt(sec(60));
    lap(500);
    type(1, 2, QStringLiteral("s12"));
    QCOMPARE(cell(1, 2), QStringLiteral("s12"));
    // The zeros show that a start time takes no place; no result row is written for it either.
    QCOMPARE(cell(1, 3), QStringLiteral("Novák Ján (0./0.)"));
    // The same reading as the first lap, 60.5 s, which is the time expected to survive the refusal
    // below.
    lap(0);
    // Leaves just the tones of the coming refusal to compare.
    m_tones.asked.clear();
    type(2, 2, QStringLiteral("999"));
    QCOMPARE(cell(2, 2), QString());
    QCOMPARE(cell(2, 3),
             QStringLiteral("999! (Štartovné číslo 999 neexistuje v štartovnej listine!) (0./0.)"));
    QCOMPARE(results(), 0);
    // The refusal is seen and heard: the row turns red with the whole message in its tooltip and in the
    // status line, and the refusal tone sounds; the time stays.
    const QString refusal = QStringLiteral("Štartovné číslo 999 neexistuje v štartovnej listine!");
    for (const int column : {2, 3}) {
        QCOMPARE(timesGrid()->item(2, column)->background().color(), QColor(255, 196, 196));
        QCOMPARE(timesGrid()->item(2, column)->toolTip(), refusal);
    }
    QCOMPARE(form().statusBar()->currentMessage(), refusal);
    QCOMPARE(m_tones.asked, (QList<std::pair<int, int>>{{Beeper::RefusalHz, Beeper::RefusalMs}}));
    QCOMPARE(cell(2, 1), QStringLiteral("00:01:00,500"));
    // Kept to show that an error reported in a box leaves the autosave file exactly as it was.
    const QByteArray saved = autosave();
    type(2, 2, QStringLiteral("-999"));
    QCOMPARE(m_env->prompts.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Štartovné číslo 999 neexistuje v štartovnej listine!")});
    QCOMPARE(cell(2, 2), QStringLiteral("-999"));
    QCOMPARE(cell(2, 3),
             QStringLiteral("999! (Štartovné číslo 999 neexistuje v štartovnej listine!) (0./0.)"));
    QCOMPARE(autosave(), saved);
    // The right number clears the mark.
    m_env->prompts.answers = {true};
    type(2, 2, QStringLiteral("13"));
    // First place although this is grid row 2: row 1 holds a start time and is no finish.
    QCOMPARE(cell(2, 3), QStringLiteral("Kováč Ján (1./1.)"));
    QCOMPARE(timesGrid()->item(2, 3)->toolTip(), QString());
    // A default brush means that the cell has no background of its own any more, so the red is
    // really gone.
    QCOMPARE(timesGrid()->item(2, 3)->background(), QBrush());
}

// With the multi-lap setting on, the same number may come again. Its second passage shows the time
// since the first: 125 s less 60 s is 65 s, written +0:01:05.
void TestMeranieTab::multiLapShowsDifference() {
    control<QCheckBox>(m_window->settings(), "cbViacKolove")->setChecked(true);
    tab().StartAt(sec(60));
    lap(0);
    type(1, 2, QStringLiteral("12"));
    lap(65000);
    type(2, 2, QStringLiteral("12"));
    QCOMPARE(cell(2, 3), QStringLiteral("Novák Ján (+0:01:05) (0./0.)"));
}

// Deleting works in two steps on the same row: the first takes the number, the name and the result
// but keeps the time, the second takes the time.
void TestMeranieTab::deleteOneTwice() {
    tab().StartAt(sec(60));
    lap(0);
    type(1, 2, QStringLiteral("12"));
    const QByteArray before = autosave();
    timesGrid()->setCurrentCell(1, 1);
    m_env->prompts.answers = {true};
    ctl<QAction>("mnuZmazCas1")->trigger();
    QCOMPARE(m_env->prompts.shown.last().text, QStringLiteral("Naozaj zmazať čas?"));
    QCOMPARE(cell(1, 1), QStringLiteral("00:01:00,0"));
    QCOMPARE(cell(1, 2), QString());
    QCOMPARE(cell(1, 3), QString());
    QCOMPARE(results(), 0);
    QVERIFY(autosave() != before); // deletions are saved too
    m_env->prompts.answers = {true};
    ctl<QAction>("mnuZmazCas1")->trigger();
    QCOMPARE(cell(1, 1), QString());
    m_env->prompts.answers = {false};
    timesGrid()->setCurrentCell(1, 1);
    ctl<QAction>("mnuZmazCas1")->trigger();
    // The emptied row is not removed. It keeps its number 1, so the finishes after it would keep
    // theirs.
    QVERIFY(autosave().contains("\r\n1,,,\r\n"));
}

// Deleting all times puts the finishes from stopky.csv into the grid, if the operator agrees to
// the question.
void TestMeranieTab::deleteAllLoadsPreset() {
    tab().StartAt(sec(60));
    lap(0);
    lap(1000);
    m_env->writeFile(QStringLiteral("stopky.csv"), ",Čas,Štart.číslo,Meno\r\n1,\"00:05:00,0\",,\r\n\r\n");
    m_env->prompts.answers = {false};
    ctl<QAction>("mnuZmazCasy")->trigger();
    QCOMPARE(cell(2, 1), QStringLiteral("00:01:01,0"));
    m_env->prompts.answers = {true};
    // The same command from the keyboard. The modifiers matter, since plain Delete only empties a
    // number cell.
    QTest::keyClick(timesGrid(), Qt::Key_Delete, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(m_env->prompts.shown.last().text, QStringLiteral("Naozaj zmazať všetky časy?"));
    // Titles, the one preset finish and the empty row.
    QCOMPARE(timesGrid()->rowCount(), 3);
    QCOMPARE(cell(1, 1), QStringLiteral("00:05:00,0"));
    QCOMPARE(cell(2, 1), QString());
    // With the name dropped, the next lap picks a new one from the clock, and the file with the
    // deleted times is not written over.
    QCOMPARE(tab().CsvName(), QString());
    // Two minutes later the minute in the file name differs, _1002 instead of _1000. The finish
    // gets number 2 because the preset row already holds 1.
    m_env->clock.setNow(m_env->clock.now().addSecs(120));
    lap(0);
    QCOMPARE(cell(2, 0), QStringLiteral("2"));
    QCOMPARE(tab().CsvName(), QStringLiteral("stopky_20240601_1002.csv"));
}

// Compares the whole file, byte for byte, after one entered finish and one duplicated time.
void TestMeranieTab::autosaveContent() {
    tab().StartAt(sec(60));
    lap(300);
    type(1, 2, QStringLiteral("12"));
    timesGrid()->setCurrentCell(1, 1);
    // The copy comes a tenth of a second after its source, 60.3 + 0.1 = 60.4 s, and carries no row
    // number, start number or name.
    ctl<QAction>("mnuDupCas")->trigger();
    QCOMPARE(autosave(), QByteArray(",Čas,Štart.číslo,Meno\r\n"
                                    "1,\"00:01:00,300\",12,\"Novák Ján (1./1.)\"\r\n"
                                    ",\"00:01:00,400\",,\r\n"
                                    ",,,\r\n"));
}

// A double click in the list of those on the course enters that runner in the waiting row, and the
// count then drops from 2 to 1.
void TestMeranieTab::onCourseListAndPickedNumber() {
    tab().StartAt(sec(60));
    // The count label is brought up to date by this call, so it is repeated after the finish
    // before the label is read again.
    tab().ShowReading(tab().Stopwatch().Elapsed());
    QCOMPARE(ctl<QLabel>("lNaTrati")->text(), QStringLiteral("2"));
    lap(0);
    QTreeWidgetItem* item = ctl<QTreeWidget>("lvNaTrati")->topLevelItem(1);
    QCOMPARE(item->text(0), QStringLiteral("13"));
    // Emits the signal itself, so the test needs neither a visible window nor the item's position
    // for a mouse click.
    emit ctl<QTreeWidget>("lvNaTrati")->itemDoubleClicked(item, 0);
    QTRY_COMPARE(cell(1, 2), QStringLiteral("13"));
    QCOMPARE(cell(1, 3), QStringLiteral("Kováč Ján (1./1.)"));
    tab().ShowReading(tab().Stopwatch().Elapsed());
    QCOMPARE(ctl<QLabel>("lNaTrati")->text(), QStringLiteral("1"));
}

void TestMeranieTab::onCourseListShowsNumbersAndNames() {
    // 130 on the course: the list takes most of the information column's height, one row for each
    // that fits, with the number and the name of each, under whole titles.
    TDM& dm = *m_env->dm;
    // 101 to 228 are 128 runners; with the two of the race that makes 130.
    for (int number = 101; number <= 228; ++number)
        insertRow(dm.DB, QStringLiteral("startlist"),
                  {{QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M20"))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(number)},
                   {QStringLiteral("priezvisko"), SqlValue::text(QStringLiteral("NOVÁK"))},
                   {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
                   {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))}});
    dm.CommitWork();
    showTimingTab();
    if (QTest::currentTestFailed())
        return;
    tab().StartAt(sec(60));
    tab().ShowReading(tab().Stopwatch().Elapsed());
    auto* onCourse = ctl<QTreeWidget>("lvNaTrati");
    QCOMPARE(ctl<QLabel>("lNaTrati")->text(), QStringLiteral("130"));
    const int rowHeight = onCourse->visualItemRect(onCourse->topLevelItem(0)).height();
    QVERIFY(rowHeight > 0);
    // Whole division counts only rows that fit completely.
    const int rows = onCourse->viewport()->height() / rowHeight;
    QVERIFY2(rows >= 10, qPrintable(QString::number(rows)));
    QVERIFY(onCourse->height() > ctl<QTreeWidget>("lvStartList")->height());
    // The number whole, the name beside it readable, no sideways scrolling.
    const QFontMetrics cells(onCourse->font());
    QVERIFY(onCourse->columnWidth(0) >= cells.horizontalAdvance(QStringLiteral("228")));
    QVERIFY(!onCourse->isColumnHidden(1));
    QVERIFY2(onCourse->columnWidth(1) >= cells.horizontalAdvance(QStringLiteral("NOVÁK Ján")),
             qPrintable(QString::number(onCourse->columnWidth(1))));
    QVERIFY(!onCourse->horizontalScrollBar()->isVisible());
    for (const QTreeWidget* list : {onCourse, ctl<QTreeWidget>("lvStartList")}) {
        const QHeaderView* titles = list->header();
        QVERIFY(titles->fontMetrics().horizontalAdvance(list->headerItem()->text(0)) <=
                titles->sectionSize(0));
    }
}

// Stopping with the mouse needs exactly Shift and Ctrl: neither a plain click nor one with Alt
// added may stop a running race.
void TestMeranieTab::stopButtonNeedsShiftCtrl() {
    ctl<QPushButton>("btnStart")->click();
    QVERIFY(tab().Stopwatch().Running());
    QTest::mouseClick(ctl<QPushButton>("btnStop"), Qt::LeftButton);
    QVERIFY(tab().Stopwatch().Running());
    QTest::mouseClick(ctl<QPushButton>("btnStop"), Qt::LeftButton,
                      Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(tab().Stopwatch().Running());
    QTest::mouseClick(ctl<QPushButton>("btnStop"), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    QVERIFY(!tab().Stopwatch().Running());
    QVERIFY(ctl<QPushButton>("btnStart")->isEnabled());
    QVERIFY(!ctl<QPushButton>("btnLap")->isEnabled());
    // The label gets a text by hand, so that the next click, on an already stopped stopwatch, can
    // be seen to set it back to zero.
    ctl<QLabel>("lCas")->setText(QStringLiteral("00:01:02.300"));
    QTest::mouseClick(ctl<QPushButton>("btnStop"), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(ctl<QLabel>("lCas")->text(), QStringLiteral("00:00:00.000"));
}

// Lays out the files a crash would leave and checks that the first show of a new window picks up
// the stopwatch and the saved times.
void TestMeranieTab::crashRecoveryAtFirstShow() {
    // The window from init() must go first, since recovery is tested on a window that has not been
    // shown yet.
    m_window.reset();
    const double now = m_env->clock.nowValue();
    // Zero lies 90 s back, so the resumed reading must be 90000 ms.
    QVERIFY(TimesFiles::WriteRecoveryFile(m_env->path(QStringLiteral("stopky.tmp")), now - sec(90)));
    m_env->writeFile(QStringLiteral("stopky_20240601_0958.csv"),
                     ",Čas,Štart.číslo,Meno\r\n1,\"00:01:00,300\",12,\"Novák Ján (1./1.)\"\r\n");
    // One Yes, for the question about loading the saved times. The notice about the recovery needs
    // no answer.
    m_env->prompts.answers = {true};
    m_window = std::make_unique<MainWindow>(*m_env->dm);
    form().show();
    QVERIFY(tab().Stopwatch().Running());
    QCOMPARE(DateTime::toMs(tab().Stopwatch().Elapsed()), qint64(90000));
    QCOMPARE(m_env->prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Stopky obnovené po neočakávanom ukončení ...")});
    QCOMPARE(m_env->prompts.texts(QStringLiteral("question")),
             QStringList{QStringLiteral("Načítať časy z posledného automatického uloženia?")});
    QCOMPARE(form().pcKolmary->currentWidget(), form().tsMeranie);
    QCOMPARE(cell(1, 2), QStringLiteral("12"));
    // The cursor waits in the row for the next number, in sight.
    QCOMPARE(timesGrid()->currentRow(), 2);
    QCOMPARE(timesGrid()->currentColumn(), 2);
    QVERIFY(currentCellInSight());
    // Timing goes on from the recovered reading: 90 + 0.5 = 90.5 s. The finish is added to the
    // recovered CSV file, not to a new one.
    lap(500);
    QCOMPARE(cell(2, 1), QStringLiteral("00:01:30,500"));
    QCOMPARE(tab().CsvName(), QStringLiteral("stopky_20240601_0958.csv"));
}

// close() returns false when the window refuses. Once the stopwatch is stopped the same call
// succeeds.
void TestMeranieTab::closeRefusedWhileRunning() {
    form().show();
    tab().StartAt(0);
    QVERIFY(!form().close());
    QCOMPARE(m_env->prompts.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("Aplikáciu nie je možné ukončiť, pokiaľ bežia stopky!")});
    QVERIFY(form().isVisible());
    tab().StopStopwatch();
    QVERIFY(form().close());
}

// Checks the race type's effect on the start board button, then that a changed port setting
// reaches the stopwatch and a failed opening is logged.
void TestMeranieTab::raceTypeAndPortSettings() {
    QVERIFY(control<QRadioButton>(m_window->settings(), "rbHromadnyStart")->isChecked());
    QVERIFY(!control<QRadioButton>(m_window->settings(), "rbIntervalovyStart")->isChecked());
    QVERIFY(!control<QCheckBox>(m_window->settings(), "cbViacKolove")->isChecked());
    form().pcKolmary->setCurrentWidget(form().tsMeranie);
    QVERIFY(!ctl<QPushButton>("btnStartTabula")->isEnabled());
    control<QRadioButton>(m_window->settings(), "rbIntervalovyStart")->setChecked(true);
    // Leaving the tab and coming back makes it take over the changed race type, which enables the
    // button.
    form().pcKolmary->setCurrentWidget(form().tsKolmary);
    form().pcKolmary->setCurrentWidget(form().tsMeranie);
    QVERIFY(ctl<QPushButton>("btnStartTabula")->isEnabled());
    // A device path of any length is taken as typed; the change reaches the stopwatch as a posted call.
    const QString device = m_env->path(QStringLiteral("ttyUSB-timing-device"));
    control<QComboBox>(m_window->settings(), "cbCOMPort")->setEditText(device);
    QCOMPARE(control<QComboBox>(m_window->settings(), "cbCOMPort")->currentText(), device);
    QTRY_VERIFY(tab().Stopwatch().HasWorker());
    tab().StartAt(sec(60));
    const QByteArray attempt = (QLatin1Char('*') + device + QLatin1Char('*')).toUtf8();
    // Reads the log afresh at each call, because QTRY_VERIFY repeats its expression until the
    // entry turns up. A log that does not exist yet counts as empty.
    const auto logged = [this] {
        QFile log(m_env->path(QStringLiteral("kolmary.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    QTRY_VERIFY(logged().contains("-Chyba pri otvoreni portu (CreateFile)!"));
    QVERIFY(logged().contains(attempt));
}

QTEST_MAIN(TestMeranieTab)
#include "tst_meranietab.moc"
