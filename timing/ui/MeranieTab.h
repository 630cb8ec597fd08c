#pragma once

#include "timing/ComPort.h"
#include "timing/FinishDesk.h"
#include "timing/Starters.h"
#include "timing/Stopky.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class Beeper;
class ClockLabel;
class ModifierButton;
class QAction;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QWidget;
class RaceSettings;
class StopkyLink;
class TDM;
class TimesGrid;
class TStartTabForm;
class TVyslTabForm;

// The timing tab: the race clock, the times grid where finishes are paired with start numbers, and
// the lists of who is waiting to start and who is on the course. The rules of a grid row are
// FinishDesk's; the tab reads the row's texts, hands them over and shows what comes back. Its controls
// are its own: the main window and the race settings window talk to it through the members below.
class TMeranieTab : public QObject {
    Q_OBJECT
public:
    struct MenuEntries {
        QAction* start = nullptr;
        QAction* lap = nullptr;
        QAction* stop = nullptr;
    };
    // Builds the controls into the page; the menu entries are enabled and disabled with the clock. The
    // beeper (may be none) and the port factory of the timing device come from the program's start-up.
    TMeranieTab(TDM& dm, QWidget* page, MenuEntries menu, Beeper* beeper, ComPortFactory portFactory,
                QObject* parent = nullptr);
    ~TMeranieTab() override;

    // The race type, the multi-lap choice and the port of the timing device are read from these
    // settings when they are needed; without them the race is a mass start of one lap, no device.
    void setRaceSettings(const RaceSettings* settings) { m_settings = settings; }
    TStopky& Stopwatch() { return *m_stopwatch; }
    // The stopwatch link between PCs: a server sends its start, laps and stops through it, a client
    // follows the starts and laps that come through it.
    void setLink(StopkyLink* link);
    // Asked for the tab to be selected (start with prompt, crash recovery).
    std::function<void()> selectTab;

    // The operations of the tab.
    void StartWithPrompt();
    void StartAt(double initialReading);
    void StopStopwatch();
    // The lap key, pressed while a box blocked the window it came to: a lap when the stopwatch runs.
    void LapKeyOfBlockedWindow();
    void AddFinishRow(double reading);
    void ShowReading(double reading);
    void RefreshLists(bool reload, double reading);
    // Runs when an edit of a grid cell is committed.
    void ValidateEntry(int column, int row, const QString& oldText, const QString& newText);
    void DuplicateTime();
    void DeleteOneTime();
    void DeleteAllTimes();
    void CopyToClipboard();
    // A start number picked from the on-course list goes into the current row.
    void NumberPicked(qint64 number);
    // Resumes a stopwatch that was running when the program ended unexpectedly.
    void CrashRecovery();
    void TabShown();
    // The port of the timing device changed in the race settings.
    void PortChanged();

    // The grid as rows of texts, the title row first.
    QList<QStringList> GridRows() const;
    const QString& CsvName() const { return m_csvName; }
    const TPretekari& Starters() const { return m_starters; }
    // The folder of the autosave and preset files.
    QString folder() const;

    // The information column beside the clock and the grid, for the main window's F11: its width,
    // -1 while the tab is not shown; and the width of the clock side, the column taking the rest.
    int infoColumnWidth() const;
    bool isShown() const;
    void setClockSideWidth(int width);
    // The results-board button, for the main window's F12.
    void toggleResultsBoard();
    // Shows, hides and places the start board and the results board as their buttons say: on the
    // second screen when there is one, else beside the main window, which moves to the screen's left
    // edge (and back when both are hidden); the keyboard stays in the times grid.
    void PlaceBoards();
    // The boards, once their buttons first showed them; none before.
    TStartTabForm* startBoard() const { return m_startBoard.get(); }
    TVyslTabForm* resultsBoard() const { return m_resultsBoard.get(); }

Q_SIGNALS:
    // The area of the tab got a new size (before its two sides are laid out again).
    void areaResized();
    // A message for the main window's status line: a refused start number.
    void statusMessage(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls(QWidget* page);
    // A key of the lap or of the start-number typing, taken whatever control has it; true when taken.
    bool keyOfTheTab(QWidget* receiver, QKeyEvent* key);
    // The keyboard back in the times grid's start-number cell, after any action on the tab.
    void focusTypingCell();
    void buildGrid();
    void buildInfoColumn();
    // A button of the tab that a mouse click presses without taking the keyboard from the times grid.
    static QPushButton* tabButton(QPushButton* button, const char* name);
    void setRunningControls(bool running);
    void saveGrid();
    void onLap(double reading);
    void onTimer();
    void btnStopClick();
    void mnuStopkyStopClick();
    bool multiLap() const;
    QString portText() const;
    bool guarded(const std::function<void()>& work);
    QString sendToClients(const QString& word, double value);
    void showLinkError(const QString& error);
    // The boards, in MeranieTabBoards.cpp: the reading for both, a finish entered for the results board.
    void TickBoards(double reading);
    void hideBoards();
    void ShowOnBoard(const FinishDesk::EnteredFinish& finish);

    TDM& m_dm;
    MenuEntries m_menu;
    const RaceSettings* m_settings = nullptr;
    StopkyLink* m_link = nullptr;
    bool m_showingLinkError = false;
    Beeper* m_beeper = nullptr;
    std::unique_ptr<StopkyLog> m_log;
    std::unique_ptr<TStopky> m_stopwatch;
    QString m_csvName;
    TPretekari m_starters;
    bool m_validating = false;
    // The row of a finish that came while the entry validation was asking; 0 when none.
    int m_pendingTypingRow = 0;
    qint64 m_lapPressedTick = -1;
    std::unique_ptr<TStartTabForm> m_startBoard;
    std::unique_ptr<TVyslTabForm> m_resultsBoard;
    // Where the main window was before the boards took the screen beside it, and where it was put.
    std::optional<QRect> m_mainBeforeBoards;
    QPoint m_mainPlacedAt;

    // Controls, named by their object names.
    QSplitter* splitter = nullptr;
    QWidget* psSide1 = nullptr;
    QWidget* psSide2 = nullptr;
    QGroupBox* gbCas = nullptr;
    ClockLabel* lCas = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnLap = nullptr;
    ModifierButton* btnStop = nullptr;
    QLabel* lComPort = nullptr;
    QGroupBox* gbVysledky = nullptr;
    TimesGrid* sgVysledky = nullptr;
    QMenu* popupVysledky = nullptr;
    QAction* mnuDupCas = nullptr;
    QAction* mnuZmazCas1 = nullptr;
    QAction* mnuZmazCasy = nullptr;
    QAction* mnuTlacDiplom = nullptr;
    QAction* mnuCasyToClipboard = nullptr;
    QPushButton* btnStartTabula = nullptr;
    QPushButton* btnVyslTabula = nullptr;
    QTreeWidget* lvStartList = nullptr;
    QTreeWidget* lvNaTrati = nullptr;
    QLabel* lNaTrati = nullptr;
};
