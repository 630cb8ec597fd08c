// The desk tabs of the main window (races, start list, results, history), their menu entries and
// the window keys.

#include "app/ui/Kolmary1.h"
#include "app/ui/Kolmary2.h"
#include "app/ui/RaceTab.h"
#include "desk/Series.h"
#include "desk/ui/HistoryTab.h"
#include "desk/ui/ResultsTab.h"
#include "desk/ui/StartListTab.h"
#include "exchange/MailSender.h"
#include "exchange/ui/KolmaryEmail.h"
#include "exchange/ui/KolmaryImport.h"
#include "exchange/ui/StartListImport.h"
#include "exchange/ui/UhradyImport.h"
#include "foundation/DatabaseCopy.h"
#include "office/ui/StartListD.h"
#include "racedata/TDM.h"
#include "timing/ui/MeranieTab.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/SharedDialogs.h"
#include "widgets/TabSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

void TKolmary1Form::offerDatabaseCopy() {
    // Copying over an open database would break it; the program offers the copy before connecting.
    if (!m_dm.DB.connected())
        OfferDatabaseCopies(CurrentRemovableMedia(),
                            m_dm.dataFile(QString::fromLatin1(TDM::DatabaseFileName)), m_dm.prompts());
}

void TKolmary1Form::createDeskTabs() {
    const SharedDialogs dialogs{[this]() -> EntryDialog* { return entryForm(); },
                                [this]() -> ImportDialog* {
                                    return importForm();
                                }};
    m_raceTab = new RaceTab(m_dm, tsKolmary);
    m_startListTab = new StartListTab(m_dm, tsStartList, dialogs);
    m_resultsTab = new ResultsTab(m_dm, tsVyslList, dialogs.import);
    m_historyTab = new HistoryTab(m_dm, tsHistoria, dialogs.entry);
    m_startListTab->showHistory = [this] {
        pcKolmary->setCurrentWidget(tsHistoria);
    };
    connectPrinting();

    const std::pair<QAction*, void (StartListTab::*)()> entries[] = {
        {mnuSLExportXML, &StartListTab::mnuSLExportXMLClick},
        {mnuSLExportCSV, &StartListTab::mnuSLExportCSVClick},
        {mnuSLExportHTML, &StartListTab::mnuSLExportHTMLClick},
        {mnuSLZmazAll, &StartListTab::mnuSLZmazAllClick},
    };
    for (const auto& [action, handler] : entries) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, m_startListTab, handler);
    }
    // The copy reopens the history: corrections in progress are saved first.
    connect(mnuVLHist, &QAction::triggered, m_historyTab, &HistoryTab::saveCorrections);
    const std::pair<QAction*, void (ResultsTab::*)()> resultsEntries[] = {
        {mnuVLImport, &ResultsTab::mnuVLImportClick},   {mnuVLHist, &ResultsTab::mnuVLHistClick},
        {mnuVLZmazAll, &ResultsTab::mnuVLZmazAllClick}, {mnuVLTlac, &ResultsTab::mnuVLTlacClick},
        {mnuVLExport, &ResultsTab::mnuVLExportClick},
    };
    for (const auto& [action, handler] : resultsEntries) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, m_resultsTab, handler);
    }
    m_resultsTab->intervalStart = [this] {
        return m_settingsForm && m_settingsForm->intervalStart();
    };
    // Web registrations and bank payments; afterwards the start list shows its own filter again.
    auto hookImport = [this](QAction* action, std::function<void()> show) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, [this, show] {
            show();
            m_startListTab->fKeyUp();
            m_startListTab->tsStartListShow();
        });
    };
    hookImport(mnuImportPrihlasky, [this] {
        if (m_services.downloader)
            TStartListImportForm::ShowModal(m_dm, *m_services.downloader, this);
        else
            m_dm.prompts().error(QStringLiteral("Sťahovať prihlášky z webu tento program nevie."));
    });
    hookImport(mnuImportUhrady, [this] { TUhradyImportForm::ShowModal(m_dm, this); });
    // The newsletter, from the history tab's button and from the menu (which shows the history first);
    // its mail goes out through the platform's SMTP sender.
    auto newsletter = [this] {
        if (!m_services.mailSender) {
            m_dm.prompts().error(QStringLiteral("Posielať e-maily tento program nevie."));
            return;
        }
        TEmailForm::ShowModal(m_dm, m_services.mailSender, this);
    };
    mnuNewsletter->setEnabled(true);
    connect(mnuNewsletter, &QAction::triggered, this, [this, newsletter] {
        pcKolmary->setCurrentWidget(tsHistoria);
        newsletter();
    });
    m_historyTab->btnNewsletter->setEnabled(true);
    connect(m_historyTab->btnNewsletter, &QPushButton::clicked, this, newsletter);
    mnuSerial->setEnabled(true);
    connect(mnuSerial, &QAction::triggered, this, &TKolmary1Form::mnuSerialClick);
    qApp->installEventFilter(this);
}

bool TKolmary1Form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The key is seen once, when it reaches its first receiver (the focused control) in this
        // window, and then goes on to that control.
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (widget && widget->window() == this && (widget == focus || (!focus && widget == this)))
            windowKey(static_cast<QKeyEvent*>(event)->key());
    }
    return QMainWindow::eventFilter(watched, event);
}

void TKolmary1Form::windowKey(int key) {
    if (key == Qt::Key_F3) {
        QWidget* current = pcKolmary->currentWidget();
        if (current == tsStartList)
            m_startListTab->focusSurnameFilter();
        else if (current == tsVyslList)
            m_resultsTab->focusSurnameFilter();
        else if (current == tsHistoria)
            m_historyTab->focusSurnameFilter();
    } else if (key == Qt::Key_F5) {
        if (pcKolmary->currentWidget() == tsMeranie)
            m_resultsTab->btnAktUmiestneniaClick();
    } else if (key == Qt::Key_F11) {
        toggleInfoColumn();
    } else if (key == Qt::Key_F12) {
        // The results-board button of the timing tab, from any tab.
        m_meranieTab->toggleResultsBoard();
    }
}

void TKolmary1Form::mnuSerialClick() {
    ReportErrors(m_dm.prompts(), [this] { Series::Run(m_dm, QDir::currentPath()); });
}

void TKolmary1Form::toggleInfoColumn() {
    const int info = m_meranieTab->infoColumnWidth();
    // A hidden timing tab has no valid geometry; the window's own width tells the state then.
    const bool widen = info >= 0 ? info < 200 : width() < MaxWidth;
    m_infoWindowWidth = widen ? MaxWidth : StartWidth;
    m_infoColumn = widen ? 240 : 80;
    resize(m_infoWindowWidth, height());
    if (m_meranieTab->isShown())
        placeInfoColumn();
}

void TKolmary1Form::placeInfoColumn() {
    if (!m_infoColumn)
        return;
    // The clock side ends that far before the right edge of the client area; the information column
    // takes the rest, at least what its buttons need.
    m_meranieTab->setClockSideWidth(centralWidget()->width() - m_infoColumn);
    if (width() == m_infoWindowWidth)
        m_infoColumn = 0;
}
