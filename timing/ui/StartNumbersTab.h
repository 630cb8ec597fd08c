#pragma once

#include "timing/StartAllocation.h"

#include <QWidget>

class FilterEdits;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TDM;

// The start-numbers page of the race settings window: start numbers in bulk for the registrations
// of a race, and a gap opened in the numbers. The handlers read the controls and call
// StartAllocation; a refusal is shown in an error box, a normal end shows nothing. Its controls are
// its own.
class StartNumbersTab : public QWidget {
    Q_OBJECT
public:
    // Fills the page it is given; the missing numbers come from the settings file.
    StartNumbersTab(TDM& dm, QWidget* page);

private:
    // Controls, named by their object names.
    QGroupBox* gbStartCisla = nullptr;
    QLineEdit* eKOLMARY1 = nullptr;
    QLineEdit* eSTC_OD1 = nullptr;
    QLineEdit* eSTC_DO1 = nullptr;
    QPushButton* btnPridelStartCisla = nullptr;
    QRadioButton* rbPridelPodlaKategorii = nullptr;
    QRadioButton* rbPridelPodlaVykonnostiA = nullptr;
    QRadioButton* rbPridelPodlaKatVykA = nullptr;
    QRadioButton* rbPridelPodlaKatVykZ = nullptr;
    QRadioButton* rbPridelPodlaVykonnostiZ = nullptr;
    QCheckBox* cbUhrada = nullptr;
    QPlainTextEdit* mChybajuceSTC = nullptr;
    QGroupBox* gbStartCislaPosun = nullptr;
    QLineEdit* eSTC1 = nullptr;
    QPushButton* btnPosunStartCisla = nullptr;

    // Handlers.
    void btnPridelStartCislaClick();
    void btnPosunStartCislaClick();

    // The ordering of the checked radio button ("Prideliť podľa"); None while none is checked.
    StartAllocation::Ordering ordering() const;
    QRadioButton* orderingButton(const char* name, const QString& caption, const QString& hint);

    TDM& m_dm;
    FilterEdits* m_edits = nullptr;
    QButtonGroup* m_orderings = nullptr;
};
