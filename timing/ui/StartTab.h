#pragma once

#include "timing/Starters.h"

#include <QWidget>

class Beeper;
class QLabel;
class QTableWidget;
class TDM;

// The start board for the starter and the spectators of an interval start: the race clock and the
// next competitors to start, each with the time left to the start; the next one gets three short
// beeps and, with "Štart!", a long one. It only reads the database: the starters at the first
// display after each showing, then the stopwatch tick drives it.
class TStartTabForm : public QWidget {
    Q_OBJECT
public:
    // The beeper (may be none) sounds the count-down.
    TStartTabForm(TDM& dm, Beeper* beeper, QWidget* parent = nullptr);

    // The stopwatch reading, every 100 ms while it runs and once at its stop; the board redraws at
    // each new second of the reading.
    void Tick(double reading);

    double ShownTime() const { return m_shownTime; }
    int LoadedCount() const { return m_loadedCount; }
    const TPretekari& Starters() const { return m_starters; }
    // How many starters the grid shows at its present size.
    int DataRows() const;

    static constexpr int RowHeight = 52;

Q_SIGNALS:
    // The operator closed the window with its close button.
    void closedByOperator();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The rows for the value: the count-down beeps, and the starters whose start has come dropped.
    void ShowRows(double value);
    // Only the texts of the rows, from the starters loaded.
    void FillRows(double value);
    void FormResize();

    TDM& m_dm;
    Beeper* m_beeper = nullptr;
    double m_shownTime = 0;
    int m_loadedCount = 0;
    bool m_negative = false;
    TPretekari m_starters;

    // Controls, named by their object names.
    QLabel* lCas = nullptr;
    QTableWidget* sgPretekari = nullptr;
};
