#pragma once

#include "timing/Stopky.h"
#include "timing/TimesFiles.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class QTableWidget;
class QTreeWidget;
class TDM;
class TKolmary2Form;
class Tone;

// A push button that remembers the keyboard modifiers of the click that pressed it.
class ModifierButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    Qt::KeyboardModifiers clickModifiers() const { return m_modifiers; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Qt::KeyboardModifiers m_modifiers;
};

// The port choice: its list is refilled with the system's serial ports whenever it drops down.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

// The timing tab: the race clock, the times grid where finishes are paired with start numbers, and
// the lists of who is waiting to start and who is on the course.
class TMeranieTab : public QObject {
    Q_OBJECT
public:
    struct MenuEntries {
        QAction* start = nullptr;
        QAction* lap = nullptr;
        QAction* stop = nullptr;
    };
    // Builds the controls into the page; the menu entries are enabled and disabled with the clock.
    TMeranieTab(TDM& dm, QWidget* page, MenuEntries menu, QObject* parent = nullptr);
    ~TMeranieTab() override;

    void setSettingsForm(TKolmary2Form* form) { m_settings = form; }
    TStopky& Stopwatch() { return *m_stopwatch; }
    // Asked for the tab to be selected (start with prompt, crash recovery).
    std::function<void()> selectTab;

    // Controls, named by their object names.
    QSplitter* splitter = nullptr;
    QWidget* psSide1 = nullptr;
    QWidget* psSide2 = nullptr;
    QGroupBox* gbCas = nullptr;
    QLabel* lCas = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnLap = nullptr;
    ModifierButton* btnStop = nullptr;
    QLabel* lComPort = nullptr;
    QGroupBox* gbVysledky = nullptr;
    QTableWidget* sgVysledky = nullptr;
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

    // The operations of the tab.
    void StartWithPrompt();
    void StartAt(double initialReading);
    void StopStopwatch();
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

    // The grid as rows of texts, the title row first.
    QList<QStringList> GridRows() const;
    const QString& CsvName() const { return m_csvName; }
    const TPretekari& Starters() const { return m_starters; }
    // The folder of the autosave and preset files.
    QString folder() const;

private:
    void buildControls(QWidget* page);
    void setRunningControls(bool running);
    void clearGrid();
    // Shows the texts of the title row (row 0) in the grid's header and hides the row from view.
    void showTitles();
    void fitColumns();
    void loadGrid(const QList<QStringList>& rows);
    void ensureRows(int count);
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    void saveGrid();
    // Puts the cursor into the start-number cell of the row and scrolls it into sight.
    void moveToTypingRow(int row);
    void onLap(double reading);
    void onTimer();
    void btnStopClick();
    void mnuStopkyStopClick();
    bool multiLap() const;
    QString portText() const;
    bool guarded(const std::function<void()>& work);

    TDM& m_dm;
    MenuEntries m_menu;
    TKolmary2Form* m_settings = nullptr;
    std::unique_ptr<StopkyLog> m_log;
    std::unique_ptr<Tone> m_tone;
    std::unique_ptr<TStopky> m_stopwatch;
    QString m_csvName;
    TPretekari m_starters;
    bool m_validating = false;
    // The row of a finish that came while the entry validation was asking; 0 when none.
    int m_pendingTypingRow = 0;
    qint64 m_lapPressedTick = -1;
};
