#pragma once

#include <QWidget>

class DatasetGrid;
class DatasetModel;
class DatasetNavigator;
class QGroupBox;
class TDM;
class TKolmaryDForm;

// The race tab: the races with their navigator and the categories of the current race with
// theirs. A race is inserted and edited in the race dialog.
class RaceTab : public QWidget {
    Q_OBJECT
public:
    // Fills the page it is given.
    RaceTab(TDM& dm, QWidget* page);

    QGroupBox* gbKolmary = nullptr;
    DatasetGrid* DBgKOLMARY = nullptr;
    DatasetNavigator* DBnavKOLMARY = nullptr;
    QGroupBox* gbKategorie = nullptr;
    DatasetGrid* DBgKATEGORIE = nullptr;
    DatasetNavigator* DBnavKATEGORIE = nullptr;
    TKolmaryDForm* KolmaryDForm() const { return m_raceDialog; }

    // Opens the races and the categories of the current race and commits.
    void tsKolmaryShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    TKolmaryDForm* m_raceDialog = nullptr;
};
