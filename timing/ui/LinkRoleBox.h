#pragma once

#include "timing/StopkyLink.h"

#include <QWidget>

class QCheckBox;
class QRadioButton;
class TDM;

// The role of this PC in the stopwatch link, in the "Stopky" group of the race settings window:
// standalone, server (with "+Čas": the clients' clocks are set too) or client. The role is not
// stored; every run begins standalone. The link itself is GUI-free (timing/StopkyLink); the timing
// tab sends through it and follows its client's starts and laps.
class LinkRoleBox : public QWidget {
    Q_OBJECT
public:
    explicit LinkRoleBox(TDM& dm, QWidget* parent = nullptr);

    StopkyLink& link() { return m_link; }

private:
    void roleChosen();

    StopkyLink m_link;
    bool m_clientWasChosen = false;

    // Controls, named by their object names.
    QRadioButton* rbStopkySam = nullptr;
    QRadioButton* rbStopkyServer = nullptr;
    QRadioButton* rbStopkyKlient = nullptr;
    QCheckBox* cbSystemTime = nullptr;
};
