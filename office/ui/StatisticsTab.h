#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class DatasetGrid;
class DatasetModel;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QRadioButton;
class QShowEvent;
class TDM;

// The statistics page of the race settings window: the counts of the current season (registered,
// paid, present, payments, on the course) and of past seasons in a read-only grid over the print
// dataset, whose hint gives the number of rows. The current-season count runs again whenever the
// page is shown. The queries are Statistics'.
class StatisticsTab : public QWidget {
    Q_OBJECT
public:
    // Fills the page it is given.
    StatisticsTab(TDM& dm, QWidget* page);

    // The stopwatch's reading while it runs (nullopt otherwise): "Na trati" lists who has started by
    // then; without it, everybody with a number and no result.
    void setRaceClock(std::function<std::optional<double>()> reading) { m_raceClock = std::move(reading); }

protected:
    // The page becoming the current one, or the window being shown on it.
    void showEvent(QShowEvent* event) override;

private:
    // Controls, named by their object names.
    DatasetGrid* DBgSTAT = nullptr;
    QGroupBox* rgStat = nullptr;
    QGroupBox* rgStatHist = nullptr;
    QGroupBox* cgStat = nullptr;
    QCheckBox* cgStatKolmary = nullptr;
    QCheckBox* cgStatKategorie = nullptr;

    // Handlers.
    void rgStatClick();
    void rgStatHistClick();

    QRadioButton* item(QGroupBox* group, QButtonGroup* buttons, int id, const QString& caption);
    template <class F> void runStatistic(F&& query);

    TDM& m_dm;
    std::function<std::optional<double>()> m_raceClock;
    DatasetModel* m_model = nullptr;
    QButtonGroup* m_current = nullptr;
    QButtonGroup* m_past = nullptr;
};
