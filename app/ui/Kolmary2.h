#pragma once

#include "app/ui/FrameServices.h"
#include "office/Diploma.h"
#include "timing/RaceSettings.h"

#include <QDialog>
#include <functional>
#include <optional>

class LinkRoleBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class StopkyLink;
class TDM;
class StatisticsTab;

// The race settings window: statistics, timing, start numbers and start times, diplomas, checks
// and the program's version. Its creation loads the settings file into the controls. Other windows
// read its state through the getters and the signal below, never through its controls.
class TKolmary2Form : public QDialog, public RaceSettings {
    Q_OBJECT
public:
    // The services give the port box its list of serial ports and the live results page its server.
    explicit TKolmary2Form(TDM& dm, const FrameServices& services = {}, QWidget* parent = nullptr);

    // The pages, in the order of their tabs.
    enum class Page { Statistics, Timing, StartNumbers, StartTimes, Diploma, Checks, About };
    // Shows the page when the window opens next.
    void selectPage(Page page);
    // Shows the window modally on the start-time tab, which is made visible for it.
    void execOnStartTimes();
    // The stopwatch's reading while it runs (nullopt otherwise), for the statistics.
    void setRaceClock(std::function<std::optional<double>()> reading);

    // The race settings of the timing page.
    bool intervalStart() const override;
    bool multiLap() const override;
    QString comPort() const override;
    bool resultsBoardByCategory() const override;
    // The stopwatch link between PCs, whose role is chosen in the "Stopky" group.
    StopkyLink* stopkyLink() const;

Q_SIGNALS:
    // The port of the timing device was typed or picked.
    void comPortChanged(const QString& port);
    // A message for the main window's status line (the results' publishing on the web server).
    void statusMessage(const QString& text);

private:
    // Controls, named by their object names.
    QTabWidget* pcKolmary = nullptr;
    QWidget* tsStat = nullptr;
    QWidget* tsMeranieCasu = nullptr;
    QWidget* tsStartCisla = nullptr;
    QWidget* tsStartCas = nullptr;
    QWidget* tsDiplom = nullptr;
    QWidget* tsKontroly = nullptr;
    QWidget* tsOProgram = nullptr;

    QGroupBox* gbTypPretekov = nullptr;
    QRadioButton* rbHromadnyStart = nullptr;
    QRadioButton* rbIntervalovyStart = nullptr;
    QCheckBox* cbViacKolove = nullptr;
    QGroupBox* gbStopky = nullptr;
    QComboBox* cbCOMPort = nullptr;
    LinkRoleBox* m_linkRoles = nullptr;
    QGroupBox* gbVyslTab = nullptr;
    QRadioButton* rbVyslTabKolmary = nullptr;
    QRadioButton* rbVyslTabKategorie = nullptr;

    QGroupBox* gbDiplomUmiestnenie = nullptr;
    QLineEdit* eRocnikX = nullptr;
    QLineEdit* eRocnikY = nullptr;
    QLineEdit* eMenoX = nullptr;
    QLineEdit* eMenoY = nullptr;
    QLineEdit* eMenoSize = nullptr;
    QCheckBox* cbCas = nullptr;
    QLineEdit* eCasX = nullptr;
    QLineEdit* eCasY = nullptr;
    QCheckBox* cbUm = nullptr;
    QLineEdit* eUmX = nullptr;
    QLineEdit* eUmY = nullptr;
    QLineEdit* eUmSize = nullptr;
    QCheckBox* cbKat = nullptr;
    QLineEdit* eKatX = nullptr;
    QLineEdit* eKatY = nullptr;
    QCheckBox* cbDatum = nullptr;
    QLineEdit* eDatumX = nullptr;
    QLineEdit* eDatumY = nullptr;
    QLabel* lFont = nullptr;
    QGroupBox* gbDiplomTlac = nullptr;
    QLineEdit* eROCNIK = nullptr;
    QGroupBox* rgOrientation = nullptr;
    QRadioButton* rbNaVysku = nullptr;
    QRadioButton* rbNaSirku = nullptr;
    QLabel* lRok = nullptr;
    QLabel* lMeno = nullptr;
    QLabel* lCas = nullptr;
    QLabel* lUmKat = nullptr;
    QLabel* lUmCel = nullptr;
    QLabel* lKat = nullptr;
    QPushButton* btnPrior = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnTlac = nullptr;

public:
    // Moves the results list by step rows (-1, 0, +1) and shows its current competitor; "<<" and
    // ">>" are enabled unless the list stands at its beginning or past its end.
    void ShowDiplomaRow(int step);
    void btnPriorClick();
    void btnNextClick();
    // Prints the diploma of the current competitor and steps to the next one.
    void btnTlacClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The positions, check boxes, font and orientation of the diploma tab.
    Diploma::Layout diplomaLayout() const;
    void createDiplomaPrintGroup(QFormLayout* print);

    QLabel* lProgram = nullptr;
    QLabel* lVerzia = nullptr;

    void createTimingTab();
    void createDiplomaTab();
    void createAboutTab();
    void LoadSettings();
    void loadPosition(const QString& key, QLineEdit* x, QLineEdit* y, QLineEdit* size = nullptr);

    TDM& m_dm;
    FrameServices m_services;
    StatisticsTab* m_statistics = nullptr;
};
