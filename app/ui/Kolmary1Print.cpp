// The printed documents of the main menu: the start-list print ("Štartovná listina" › "Tlač"), the
// receipt of "Nástroje" › "Príjmový doklad" and the ticket sheets of "Nástroje" › "Lístky".

#include "app/ui/Kolmary1.h"
#include "desk/ui/StartListTab.h"
#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "foundation/PagePrinter.h"
#include "foundation/Prompts.h"
#include "office/Documents.h"
#include "office/ui/StartListD.h"
#include "office/ui/StartListTlac.h"
#include "racedata/TDM.h"
#include "widgets/TabSupport.h"

#include <QAction>

// Created at the first use and then kept, so later prints work with the same form. The main window
// is its parent.
TStartListTlacForm* TKolmary1Form::printForm() {
    if (!m_printForm)
        m_printForm = new TStartListTlacForm(m_dm, this);
    return m_printForm;
}

// Needs m_startListTab to exist, because it sets that tab's printStartList; createDeskTabs
// therefore calls it after creating the tabs. The tab and the menu entry share one lambda and so
// print the same way.
void TKolmary1Form::connectPrinting() {
    const auto printStartList = [this] {
        printForm()->PrintStartList();
    };
    m_startListTab->printStartList = printStartList;
    for (QAction* action : {mnuSLTlac, mnuPrijmovyDoklad, mnuListky})
        action->setEnabled(true);
    connect(mnuSLTlac, &QAction::triggered, this, printStartList);
    connect(mnuPrijmovyDoklad, &QAction::triggered, this, &TKolmary1Form::mnuPrijmovyDokladClick);
    connect(mnuListky, &QAction::triggered, this, &TKolmary1Form::mnuListkyClick);
}

// Asks three questions in turn, and cancelling one of them ends the method with nothing printed. A
// cancelled question gives nullopt, which differs from an empty answer: that one is passed on.
void TKolmary1Form::mnuPrijmovyDokladClick() {
    Prompts& prompts = m_dm.prompts();
    const QString caption = QStringLiteral("PD");
    const std::optional<QString> payer = prompts.input(caption, QStringLiteral("Prijaté od:"));
    if (!payer)
        return;
    const std::optional<QString> purpose =
        prompts.input(caption, QStringLiteral("Účel:"), QStringLiteral("štartovné"));
    if (!purpose)
        return;
    const std::optional<QString> amount = prompts.input(caption, QStringLiteral("Úhrada:"));
    if (!amount)
        return;
    ReportErrors(prompts, [&] {
        Documents::Receipt receipt;
        receipt.payer = *payer;
        receipt.purpose = *purpose;
        // The amount is parsed only after all the questions and inside ReportErrors, so an error
        // thrown here comes before PrintReceipt and nothing is printed.
        receipt.amount = Documents::ParseAmount(*amount, m_dm.formats());
        receipt.dateText = m_dm.formats().formatDate(DateTime::fromDate(m_dm.clock().now().date()));
        Documents::PrintReceipt(m_dm, PagePrinter::shared(), entryForm()->ReceiptSignatories, receipt);
    });
}

// Opens the start list only if it is not open yet, so an open one keeps its state; the dataset
// stays open afterwards.
void TKolmary1Form::mnuListkyClick() {
    ReportErrors(m_dm.prompts(), [this] {
        // The start list as its tab shows it: filter and order.
        if (!m_dm.Qstartlist.active())
            m_dm.Qstartlist.open();
        Documents::PrintTickets(PagePrinter::shared(), Documents::TicketsOf(m_dm.Qstartlist));
    });
}
