#pragma once

#include "timing/ResultsBoardPage.h"

#include <QWidget>
#include <limits>

class QLabel;
class QSplitter;
class QTableWidget;
class TDM;

// The results board for the spectators: the race clock in very large digits and below it the
// results, a page of one race (or one category) every 10 seconds, and every fresh finisher at once
// for 20 seconds. It only reads the database, and only when it runs out of lines; the main window's
// stopwatch tick drives it. Times come from the data module's clock.
class TVyslTabForm : public QWidget {
    Q_OBJECT
public:
    explicit TVyslTabForm(TDM& dm, QWidget* parent = nullptr);

    // 0 orders the pages by race, 1 by category (the title of the last column follows).
    void SetOrdering(int ordering);
    int Ordering() const { return m_ordering; }
    // The stopwatch reading, every 100 ms while it runs and once at its stop.
    void Tick(double reading);
    // A finish has just been entered: the finisher shows at once, for 20 seconds.
    void AddFinisher(qint32 startCislo, const QString& name, double time, int poradieCel, int poradieKat,
                     const QString& kolmary, const QString& kategoria);

    // The lines on the board now.
    QList<VyslTab::TPretekar> Lines() const { return m_lines.mid(0, m_count); }
    int Offset() const { return m_offset; }
    bool PageLoaded() const { return m_pageLoaded; }
    // How many result rows the grid shows at its present size.
    int DataRows() const;

    static constexpr qint64 PagePeriodMs = 10000;
    static constexpr qint64 EmptyPeriodMs = 3000;
    static constexpr qint64 FreshMs = 20000;

Q_SIGNALS:
    // The operator closed the window with its close button.
    void closedByOperator();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Redraw();
    void LoadNextPage();
    void lCasResize();
    void sgPretekariResize();
    void FormResize();
    bool ticking() const;

    TDM& m_dm;
    int m_ordering = VyslTab::ByCategory;
    QList<VyslTab::TPretekar> m_lines; // grown as needed, never shrunk
    int m_count = 0;
    int m_offset = 0;
    bool m_pageLoaded = false;
    qint64 m_lastRefresh = std::numeric_limits<qint64>::min() / 2;
    bool m_negative = false;

    // Controls, named by their object names.
    QLabel* lCas = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTableWidget* sgPretekari = nullptr;
};
