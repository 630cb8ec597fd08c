#pragma once

#include "app/ui/FrameServices.h"
#include "foundation/Backup.h"

#include <QMainWindow>
#include <memory>

class Beeper;
class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTimer;
class StopkyLog;
class TDM;
class TKolmary2Form;
class TMeranieTab;
class RaceTab;
class StartListTab;
class ResultsTab;
class HistoryTab;
class TKolmaryImportForm;
class TStartListDForm;
class TStartListTlacForm;

// The main window: the tabs of the race office and the main menu. Closing it ends the run. It puts
// the windows of the subsystems together: it makes the dialogs they share and hands the windows the
// platform's services that the program's start gives it (the beeper, the serial ports, the web
// download, the mail sender).
class TKolmary1Form : public QMainWindow {
    Q_OBJECT
public:
    TKolmary1Form(TDM& dm, const FrameServices& services, QWidget* parent = nullptr);
    ~TKolmary1Form() override;

    // The race settings window that the menu shows; its entries stay disabled until it is set.
    void setSettingsForm(TKolmary2Form* form);
    TKolmary2Form* settingsForm() const { return m_settingsForm; }
    // The timing tab, which owns the stopwatch.
    TMeranieTab* meranieTab() const { return m_meranieTab; }
    // The dialogs the tabs share, made on first use and kept for the run: the start-list entry
    // dialog and the delimited-text import (whose choices carry over from one import to the next).
    TStartListDForm* entryForm();
    TKolmaryImportForm* importForm();
    // The start-list print dialog, made on first use and kept, so its choices stay for the run.
    TStartListTlacForm* printForm();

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
    QAction* mnuSLTlac = nullptr;
    QMenu* mnuStartListImport = nullptr;
    QAction* mnuImportPrihlasky = nullptr;
    QAction* mnuImportUhrady = nullptr;
    QMenu* mnuStartListExport = nullptr;
    QAction* mnuSLExportXML = nullptr;
    QAction* mnuSLExportCSV = nullptr;
    QAction* mnuSLExportHTML = nullptr;
    QAction* mnuStartListCasStartu = nullptr;
    QAction* mnuSLZmazAll = nullptr;
    QMenu* mnuVyslList = nullptr;
    QAction* mnuVLTlac = nullptr;
    QAction* mnuVLImport = nullptr;
    QAction* mnuVLExport = nullptr;
    QAction* mnuVLHist = nullptr;
    QAction* mnuVLZmazAll = nullptr;
    QAction* mnuKolmary = nullptr;
    QAction* mnuObnovaZalohy = nullptr;
    QMenu* mnuMenuStopky = nullptr;
    QAction* mnuStopkyStart = nullptr;
    QAction* mnuStopkyLap = nullptr;
    QAction* mnuStopkyStop = nullptr;
    QMenu* mnuMenuNastroje = nullptr;
    QAction* mnuNewsletter = nullptr;
    QAction* mnuPrijmovyDoklad = nullptr;
    QAction* mnuListky = nullptr;
    QAction* mnuDiplom = nullptr;
    QAction* mnuSerial = nullptr;
    QAction* mnuKoniec = nullptr;

    // Copies of the database: the timed copy (taken in a thread of its own when something changed;
    // finished with backupFinished), the copy before a bulk change, and the restore of a copy.
    void TakeTimedBackup();
    void mnuObnovaZalohyClick();
    // Tells that the database is damaged and offers to restore the newest sound copy.
    void OfferRestoreOfDamaged();
    Backup::Worker* backupWorker() const { return m_backups.get(); }

signals:
    // A timed copy ended: the file taken (empty when nothing had changed) or the error.
    void backupFinished(const QString& file, const QString& error);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createTabs();
    void createMainMenu();
    void placeOnScreen();
    void centreOnScreen();
    void mnuKolmaryClick();
    void mnuDiplomClick();
    void createDeskTabs();
    // Offers the newer database of a removable disk, before the database is opened.
    void offerDatabaseCopy();
    // The window keys, seen before the focused control, which still gets them afterwards.
    void windowKey(int key);
    void toggleInfoColumn();
    // Puts the divider of the timing tab where the last F11 asked for it.
    void placeInfoColumn();

    TDM& m_dm;
    FrameServices m_services;
    TKolmary2Form* m_settingsForm = nullptr;
    bool m_centred = false;
    TMeranieTab* m_meranieTab = nullptr;
    // The F11 layout still to be applied: the window width, and the distance of the divider from the
    // right edge of the client area (0 when nothing waits).
    int m_infoWindowWidth = 0;
    int m_infoColumn = 0;

public:
    RaceTab* raceTab() const { return m_raceTab; }
    StartListTab* startListTab() const { return m_startListTab; }
    ResultsTab* resultsTab() const { return m_resultsTab; }
    HistoryTab* historyTab() const { return m_historyTab; }

private:
    // Writes the series standings into the current folder.
    void mnuSerialClick();

    // The printed documents of the menu "Nástroje" and the start-list print.
    void connectPrinting();
    void mnuPrijmovyDokladClick();
    void mnuListkyClick();
    TStartListTlacForm* m_printForm = nullptr;

    RaceTab* m_raceTab = nullptr;
    StartListTab* m_startListTab = nullptr;
    ResultsTab* m_resultsTab = nullptr;
    HistoryTab* m_historyTab = nullptr;
    TStartListDForm* m_entryForm = nullptr;

    void setUpBackups();
    // A copy taken now in the interface thread; failures are logged and shown in the status bar.
    void takeBackupNow(bool onlyWhenChanged);
    void backupDone(const QString& file, const QString& error);
    void restoreFrom(const QString& copy);
    QString databaseFile() const;
    Backup::Settings m_backupSettings;
    std::unique_ptr<Backup::Worker> m_backups;
    std::unique_ptr<StopkyLog> m_backupLog;
    QTimer* m_backupTimer = nullptr;
    TKolmaryImportForm* m_importForm = nullptr;
};
