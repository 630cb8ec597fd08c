/*
 * Builds the main window and ties the timing tab, the race settings window and the menu together.
 * The constructor makes the tab pages and menu entries first, because the timing tab is built on
 * one of the pages and takes three of the entries. The settings window comes later through
 * setSettingsForm, which connects it to the timing tab and enables the entries that need it. The
 * first show triggers crash recovery, and closing is refused while the stopwatch runs; otherwise
 * it shuts down the data module and takes a backup.
 */
#include "app/ui/Kolmary1.h"

#include "app/ui/Kolmary2.h"
#include "exchange/ui/KolmaryImport.h"
#include "foundation/KolmaryError.h"
#include "office/ui/StartListD.h"
#include "racedata/TDM.h"
#include "timing/ui/MeranieTab.h"
#include "widgets/KeyboardKeeper.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>

namespace {

// An entry whose command is not available yet stays disabled.
QAction* addEntry(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {},
                  bool enabled = false) {
    // The entry starts disabled unless the caller says otherwise, and a disabled action does not
    // answer its shortcut either.
    QAction* action = named(menu->addAction(caption), name);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    return action;
}

} // namespace

TKolmary1Form::TKolmary1Form(TDM& dm, const FrameServices& services, QWidget* parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_services(services) {
    setObjectName(QStringLiteral("Kolmary1Form"));
    setWindowTitle(QStringLiteral("Kolmary"));
    new KeyboardKeeper(this);
    // Comes before the tabs and the timing tab are made, so that the file can still be exchanged
    // before anything here works with the database.
    offerDatabaseCopy();
    createTabs();
    createMainMenu();
    // Needs tsMeranie and the three stopwatch actions, so createTabs and createMainMenu must have
    // run. It must also exist before the window is first shown, as showEvent uses it unchecked.
    m_meranieTab = new TMeranieTab(m_dm, tsMeranie, {mnuStopkyStart, mnuStopkyLap, mnuStopkyStop},
                                   m_services.beeper, m_services.comPorts, this);
    // Lets the timing tab bring itself to the front. If another tab was current, the change also
    // runs TabShown through the currentChanged connection below.
    m_meranieTab->selectTab = [this] {
        pcKolmary->setCurrentWidget(tsMeranie);
    };
    // A refused start number stays in the status line until the next message.
    connect(m_meranieTab, &TMeranieTab::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    // The timing tab gets its new size when the window system has resized the window, or, when F11
    // was pressed on another tab, as the timing tab is shown: the F11 layout is applied then.
    connect(m_meranieTab, &TMeranieTab::areaResized, this, [this] {
        // 0 means that no F11 layout waits, and an ordinary resize then leaves the divider alone.
        if (m_infoColumn)
            placeInfoColumn();
    });
    connect(pcKolmary, &QTabWidget::currentChanged, this, [this] {
        if (pcKolmary->currentWidget() == tsMeranie)
            m_meranieTab->TabShown();
    });
    createDeskTabs();
    setUpBackups();
    placeOnScreen();

    m_dm.UpdateSeasonYear();
    // The first tab added became current by itself; this makes the start list the one shown at the
    // start.
    pcKolmary->setCurrentWidget(tsStartList);
}

void TKolmary1Form::createTabs() {
    pcKolmary = named(new QTabWidget(this), "pcKolmary");
    // The pages are made without a parent; addTab gives them to the tab widget, which then deletes
    // them.
    tsKolmary = named(new QWidget, "tsKolmary");
    tsStartList = named(new QWidget, "tsStartList");
    tsMeranie = named(new QWidget, "tsMeranie");
    tsVyslList = named(new QWidget, "tsVyslList");
    tsHistoria = named(new QWidget, "tsHistoria");
    pcKolmary->addTab(tsKolmary, QStringLiteral("&Kolmary"));
    pcKolmary->addTab(tsStartList, QStringLiteral("Štartovná listina"));
    pcKolmary->addTab(tsMeranie, QStringLiteral("Meranie času"));
    pcKolmary->addTab(tsVyslList, QStringLiteral("Výsledková listina"));
    pcKolmary->addTab(tsHistoria, QStringLiteral("&História"));
    setCentralWidget(pcKolmary);
}

void TKolmary1Form::createMainMenu() {
    MainMenu = named(new QMenuBar(this), "MainMenu");
    setMenuBar(MainMenu);

    mnuMenuKolmary = named(MainMenu->addMenu(QStringLiteral("&Kolmary")), "mnuMenuKolmary");
    mnuStartList = named(mnuMenuKolmary->addMenu(QStringLiteral("Štartovná listina")), "mnuStartList");
    mnuSLTlac = addEntry(mnuStartList, "mnuSLTlac", QStringLiteral("Tlač"));
    mnuStartListImport = named(mnuStartList->addMenu(QStringLiteral("Import")), "mnuStartListImport");
    mnuImportPrihlasky = addEntry(mnuStartListImport, "mnuImportPrihlasky", QStringLiteral("Prihlášky"));
    mnuImportUhrady = addEntry(mnuStartListImport, "mnuImportUhrady", QStringLiteral("Úhrady"));
    mnuStartListExport = named(mnuStartList->addMenu(QStringLiteral("Export")), "mnuStartListExport");
    mnuSLExportXML = addEntry(mnuStartListExport, "mnuSLExportXML", QStringLiteral("XML"));
    mnuSLExportCSV = addEntry(mnuStartListExport, "mnuSLExportCSV", QStringLiteral("CSV"));
    mnuSLExportHTML = addEntry(mnuStartListExport, "mnuSLExportHTML", QStringLiteral("HTML"));
    mnuStartListCasStartu = addEntry(mnuStartList, "mnuStartListCasStartu", QStringLiteral("Čas štartu"));
    mnuStartList->addSeparator();
    mnuSLZmazAll = addEntry(mnuStartList, "mnuSLZmazAll", QStringLiteral("Zmaž celú"));

    mnuVyslList = named(mnuMenuKolmary->addMenu(QStringLiteral("Výsledková listina")), "mnuVyslList");
    mnuVLTlac = addEntry(mnuVyslList, "mnuVLTlac", QStringLiteral("Tlač"));
    mnuVLImport = addEntry(mnuVyslList, "mnuVLImport", QStringLiteral("Import"));
    mnuVLExport = addEntry(mnuVyslList, "mnuVLExport", QStringLiteral("Export"));
    mnuVyslList->addSeparator();
    mnuVLHist = addEntry(mnuVyslList, "mnuVLHist", QStringLiteral("Do histórie"));
    mnuVLZmazAll = addEntry(mnuVyslList, "mnuVLZmazAll", QStringLiteral("Zmaž celú"));

    mnuMenuKolmary->addSeparator();
    mnuKolmary =
        addEntry(mnuMenuKolmary, "mnuKolmary", QStringLiteral("Kolmary"), QKeySequence(Qt::CTRL | Qt::Key_I));
    mnuMenuKolmary->addSeparator();
    // The one addEntry call that enables its entry at once: restoring a copy does not wait for the
    // settings window.
    mnuObnovaZalohy =
        addEntry(mnuMenuKolmary, "mnuObnovaZalohy", QStringLiteral("Obnova zo zálohy..."), {}, true);
    connect(mnuObnovaZalohy, &QAction::triggered, this, &TKolmary1Form::mnuObnovaZalohyClick);

    mnuMenuStopky = named(MainMenu->addMenu(QStringLiteral("&Stopky")), "mnuMenuStopky");
    // This entry and the next two are handed to the timing tab by the constructor, so they must be
    // made before it.
    mnuStopkyStart = addEntry(mnuMenuStopky, "mnuStopkyStart", QStringLiteral("Štart"),
                              QKeySequence(Qt::SHIFT | Qt::Key_F1));
    mnuStopkyLap =
        addEntry(mnuMenuStopky, "mnuStopkyLap", QStringLiteral("Medzičas"), QKeySequence(Qt::Key_F1));
    mnuStopkyStop = addEntry(mnuMenuStopky, "mnuStopkyStop", QStringLiteral("Stop"));

    mnuMenuNastroje = named(MainMenu->addMenu(QStringLiteral("&Nástroje")), "mnuMenuNastroje");
    mnuNewsletter = addEntry(mnuMenuNastroje, "mnuNewsletter", QStringLiteral("Newsletter"));
    mnuPrijmovyDoklad = addEntry(mnuMenuNastroje, "mnuPrijmovyDoklad", QStringLiteral("&Príjmový doklad"));
    mnuListky = addEntry(mnuMenuNastroje, "mnuListky", QStringLiteral("Lístky"));
    mnuDiplom = addEntry(mnuMenuNastroje, "mnuDiplom", QStringLiteral("&Diplom"));
    mnuSerial = addEntry(mnuMenuNastroje, "mnuSerial", QStringLiteral("Seriál"));

    // An action placed directly in the menu bar, made without addEntry and therefore enabled from
    // the start.
    mnuKoniec = named(MainMenu->addAction(QStringLiteral("&Koniec")), "mnuKoniec");

    connect(mnuKolmary, &QAction::triggered, this, &TKolmary1Form::mnuKolmaryClick);
    connect(mnuStartListCasStartu, &QAction::triggered, this, [this] {
        if (m_settingsForm)
            m_settingsForm->execOnStartTimes();
    });
    connect(mnuDiplom, &QAction::triggered, this, &TKolmary1Form::mnuDiplomClick);
    // Goes through close(), so the check for a running stopwatch in closeEvent holds for the menu
    // as well.
    connect(mnuKoniec, &QAction::triggered, this, &QWidget::close);
}

void TKolmary1Form::placeOnScreen() {
    // Limits how wide the operator can drag the window; StartWidth has to stay within it, as 620
    // does within 720, or resize would be cut.
    setMaximumWidth(MaxWidth);
    resize(StartWidth, 540);
    centreOnScreen();
}

void TKolmary1Form::centreOnScreen() {
    if (const QScreen* s = screen()) {
        // The frame is known only once the window system has the window; until then this is the client area.
        QRect frame = frameGeometry();
        // The available area leaves out task bars and panels. For an area of 1920 x 1080 at the
        // origin and a frame of 620 x 540, the top left corner comes to 650, 270.
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TKolmary1Form::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events also come when a hidden or minimised window returns, but centring and recovery
    // belong to the first one only. The flag is set before the calls, so a show event arriving
    // during CrashRecovery does not start it again.
    if (!m_centred) {
        m_centred = true;
        centreOnScreen();
        m_meranieTab->CrashRecovery();
    }
}

// Accepts null, which takes the settings and the link from the timing tab and disables the three
// entries. Each call with a form adds connections and drops none, so a form is to be set once.
void TKolmary1Form::setSettingsForm(TKolmary2Form* form) {
    m_settingsForm = form;
    m_meranieTab->setRaceSettings(form);
    m_meranieTab->setLink(form ? form->stopkyLink() : nullptr);
    if (form) // a port change is taken once the change has settled, as a posted message
        connect(form, &TKolmary2Form::comPortChanged, m_meranieTab, &TMeranieTab::PortChanged,
                Qt::QueuedConnection);
    if (form)
        form->setRaceClock([this]() -> std::optional<double> {
            TStopky& stopwatch = m_meranieTab->Stopwatch();
            return stopwatch.Running() ? std::optional<double>(stopwatch.Elapsed()) : std::nullopt;
        });
    if (form) // a failure of the results' publishing stays in the status line until the next message
        connect(form, &TKolmary2Form::statusMessage, this,
                [this](const QString& text) { statusBar()->showMessage(text); });
    mnuKolmary->setEnabled(form != nullptr);
    mnuStartListCasStartu->setEnabled(form != nullptr);
    mnuDiplom->setEnabled(form != nullptr);
}

void TKolmary1Form::mnuKolmaryClick() {
    if (m_settingsForm)
        m_settingsForm->exec();
}

void TKolmary1Form::mnuDiplomClick() {
    if (!m_settingsForm)
        return;
    // The page is selected before exec, so that the window opens on it.
    m_settingsForm->selectPage(TKolmary2Form::Page::Diploma);
    m_settingsForm->exec();
}

TStartListDForm* TKolmary1Form::entryForm() {
    // Made with this window as parent, so Qt deletes it with the window and the pointer needs no
    // release.
    if (!m_entryForm)
        m_entryForm = new TStartListDForm(m_dm, this);
    return m_entryForm;
}

TKolmaryImportForm* TKolmary1Form::importForm() {
    if (!m_importForm)
        m_importForm = new TKolmaryImportForm(m_dm, this);
    return m_importForm;
}

void TKolmary1Form::closeEvent(QCloseEvent* event) {
    // Checked before anything is closed: a refused close leaves the connection open for the
    // running stopwatch.
    if (m_meranieTab->Stopwatch().Running()) {
        m_dm.prompts().information(QStringLiteral("Aplikáciu nie je možné ukončiť, pokiaľ bežia stopky!"));
        event->ignore();
        return;
    }
    // The shared transaction is committed and the connection closed with the window. Every post has
    // been committed already, so a failure here is shown and the program still ends.
    ReportErrors(m_dm.prompts(), [this] { m_dm.Shutdown(); });
    // A normal exit leaves a copy of what changed since the last one.
    takeBackupNow(true);
    event->accept();
}
