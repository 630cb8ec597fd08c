#pragma once

#include <QMainWindow>

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;
class TDM;
class TKolmary2Form;

// The main window: the tabs of the race office and the main menu. Closing it ends the run.
class TKolmary1Form : public QMainWindow {
    Q_OBJECT
public:
    explicit TKolmary1Form(TDM& dm, QWidget* parent = nullptr);

    // The race settings window that the menu shows; its entries stay disabled until it is set.
    void setSettingsForm(TKolmary2Form* form);
    TKolmary2Form* settingsForm() const { return m_settingsForm; }

    static constexpr int StartWidth = 620;
    static constexpr int MaxWidth = 720;

    // Controls, named by their object names.
    QTabWidget* pcKolmary = nullptr;
    QWidget* tsKolmary = nullptr;
    QWidget* tsStartList = nullptr;
    QWidget* tsMeranie = nullptr;
    QWidget* tsVyslList = nullptr;
    QWidget* tsHistoria = nullptr;

    QMenuBar* MainMenu = nullptr;
    QMenu* mnuMenuKolmary = nullptr;
    QMenu* mnuStartList = nullptr;
    QAction* mnuStartListTlac = nullptr;
    QMenu* mnuStartListImport = nullptr;
    QAction* mnuStartListImportPrihlasky = nullptr;
    QAction* mnuStartListImportUhrady = nullptr;
    QMenu* mnuStartListExport = nullptr;
    QAction* mnuStartListExportXML = nullptr;
    QAction* mnuStartListExportCSV = nullptr;
    QAction* mnuStartListExportHTML = nullptr;
    QAction* mnuStartListCasStartu = nullptr;
    QAction* mnuStartListZmazCelu = nullptr;
    QMenu* mnuVyslList = nullptr;
    QAction* mnuVyslListTlac = nullptr;
    QAction* mnuVyslListImport = nullptr;
    QAction* mnuVyslListExport = nullptr;
    QAction* mnuVyslListDoHistorie = nullptr;
    QAction* mnuVyslListZmazCelu = nullptr;
    QAction* mnuKolmary = nullptr;
    QMenu* mnuMenuStopky = nullptr;
    QAction* mnuStopkyStart = nullptr;
    QAction* mnuStopkyMedzicas = nullptr;
    QAction* mnuStopkyStop = nullptr;
    QMenu* mnuMenuNastroje = nullptr;
    QAction* mnuNewsletter = nullptr;
    QAction* mnuPrijmovyDoklad = nullptr;
    QAction* mnuListky = nullptr;
    QAction* mnuDiplom = nullptr;
    QAction* mnuSerial = nullptr;
    QAction* mnuKoniec = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createTabs();
    void createMainMenu();
    void placeOnScreen();
    void centreOnScreen();
    void mnuKolmaryClick();
    void mnuDiplomClick();

    TDM& m_dm;
    TKolmary2Form* m_settingsForm = nullptr;
    bool m_centred = false;
};
