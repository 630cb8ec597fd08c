#pragma once

#include "office/StartListPrint.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TDM;

// The print dialog of the start list ("Tlač štartovnej listiny"): range, "Prezentovaní", ordering and
// a page per group. Made on first use and kept, so its choices stay for the run.
class TStartListTlacForm : public QDialog {
    Q_OBJECT
public:
    explicit TStartListTlacForm(TDM& dm, QWidget* parent = nullptr);

    // The choices as the controls show them.
    StartListPrint::Options options() const;
    // Shows the dialog; on "Tlač" the report in its preview, which prints; afterwards the report
    // query is closed and the work committed.
    void PrintStartList();

    QGroupBox* gbFilter = nullptr;
    QRadioButton* rbFilterSelected = nullptr;
    QRadioButton* rbFilterToday = nullptr;
    QRadioButton* rbFilterAll = nullptr;
    QCheckBox* cbFilterPrezentovani = nullptr;
    QGroupBox* rgTriedenie = nullptr;
    QList<QRadioButton*> rgTriedenieItems;
    QGroupBox* gbTlac = nullptr;
    QCheckBox* cbGroupNewPage = nullptr;
    QPushButton* btnTlac = nullptr;
    QPushButton* btnNo = nullptr;

private:
    TDM& m_dm;
};
