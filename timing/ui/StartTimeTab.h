#pragma once

#include <QWidget>

class FilterEdits;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDM;

// The start-time page of the race settings window (shown for an interval start): interval start
// times for a range of start numbers, clearing and shifting them, and handicap start times for a
// pursuit from the results. The handlers read the controls and call StartAllocation; a refusal is
// shown in an error box, a normal end shows nothing. Its controls are its own.
class StartTimeTab : public QWidget {
    Q_OBJECT
public:
    // Fills the page it is given.
    StartTimeTab(TDM& dm, QWidget* page);

private:
    // Controls, named by their object names.
    QGroupBox* gbStartInterval = nullptr;
    QLineEdit* eSTC_OD2 = nullptr;
    QLineEdit* eSTC_DO2 = nullptr;
    QLineEdit* eCAS1 = nullptr;
    QLineEdit* eINTERVAL = nullptr;
    QLineEdit* eKOLMARY2 = nullptr;
    QLineEdit* eKATEGORIA2 = nullptr;
    QRadioButton* rbCasStartCislo = nullptr;
    QRadioButton* rbCasStartKategoria = nullptr;
    QLineEdit* ePAUZA = nullptr;
    QPushButton* btnCasStartInterval = nullptr;
    QPushButton* btnCasStartZrusSL = nullptr;
    QPushButton* btnCasStartPosun = nullptr;
    QGroupBox* gbStartHandicap = nullptr;
    QLineEdit* eHANDICAPKOEF = nullptr;
    QPushButton* btnCasStartHandicap = nullptr;
    QPushButton* btnCasStartZrusVL = nullptr;

    // Handlers.
    void btnCasStartIntervalClick();
    void btnCasStartZrusSLClick();
    void btnCasStartPosunClick();
    void btnCasStartHandicapClick();
    void btnCasStartZrusVLClick();

    QPushButton* button(const char* name, const QString& caption, void (StartTimeTab::*handler)());

    TDM& m_dm;
    FilterEdits* m_edits = nullptr;
};
