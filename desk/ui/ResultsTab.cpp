/*
 * Builds the results-list tab and turns its controls into calls on the data module. The filter
 * edits and the "1.-3." box go through fvKeyUp to ResultsDesk::SetFilter, while the radio buttons
 * and clicks on a filter edit set the ordering; the grid shows the Qvysllist dataset through its
 * model. Handlers run their work inside guarded, so that an error ends in a message. Those that
 * mark or penalise a result first finish an open cell edit. Import, copying to history and
 * deletion call BulkChangeAhead before they change data.
 */
#include "desk/ui/ResultsTab.h"

#include "desk/Placings.h"
#include "desk/ResultsDesk.h"
#include "racedata/TDM.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The database-wait cursor for as long as it lives.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair
    // to an object's lifetime keeps them balanced even when an exception leaves the scope.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore a second time and take off a cursor that some other code had set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// Slots wrap their work in this because Qt does not support an exception leaving a slot into the
// event loop.
template <class F> void ResultsTab::guarded(F&& handler) {
    ReportErrors(m_dm.prompts(), std::forward<F>(handler));
}

// The order of construction matters: the model comes before the grid that shows it, and the grid
// before the popup menu and the filter bar that are attached to it. The import form is kept as a
// function, so the dialog is asked for when an import starts and not here.
ResultsTab::ResultsTab(TDM& dm, QWidget* page, std::function<ImportDialog*()> importForm)
    : QWidget(page)
    , m_dm(dm)
    , m_importForm(std::move(importForm)) {
    setObjectName(QStringLiteral("ResultsTab"));
    FillPage(page, this);

    m_filters = new FilterEdits(
        this, [this] { fvKeyUp(); }, [this](QLineEdit* e) { filterEditClick(e); });
    // The order of these four calls is binding: the loop that places the edits uses their position
    // in edits() as the grid column, 0 for the race up to 3 for the surname.
    fvKOLMARY = m_filters->add("fvKOLMARY", true, 5);
    fvSTART_CISLO = m_filters->add("fvSTART_CISLO", true, 5);
    fvKATEGORIA = m_filters->add("fvKATEGORIA", true, 3);
    fvPRIEZVISKO = m_filters->add("fvPRIEZVISKO", true, 0);
    auto radio = [this](const char* name, const QString& caption) {
        auto* r = named(new QRadioButton(caption), name);
        // The signal is clicked and not toggled, because toggled would fire twice per choice, once
        // for the button going off and once for the one going on.
        connect(r, &QRadioButton::clicked, this, &ResultsTab::rbVLClick);
        return r;
    };
    // None of them is selected until the operator picks an ordering.
    rbVLCas = radio("rbVLCas", QStringLiteral("Čas"));
    rbVLCel = radio("rbVLCel", QStringLiteral("Celkové"));
    rbVLKat = radio("rbVLKat", QStringLiteral("Kategórie"));
    cbVL123 = new QCheckBox(QStringLiteral("1.-3."));
    cbVL123->setObjectName(QStringLiteral("cbVL123"));
    connect(cbVL123, &QCheckBox::toggled, this, &ResultsTab::fvKeyUp);

    m_model = new DatasetModel(dm.Qvysllist, this);
    // The first four columns must keep the order of the filter edits, which are placed by index.
    // Time and the two placings are read-only; the other cells can be edited in the grid.
    m_model->setColumns({
        {QStringLiteral("kolmary"), QStringLiteral("Kolmary"), 44},
        {QStringLiteral("start_cislo"), QStringLiteral("Štart.číslo"), 56},
        {QStringLiteral("kategoria"), QStringLiteral("Kat."), 32},
        {QStringLiteral("priezvisko"), QStringLiteral("Priezvisko"), 108},
        {QStringLiteral("meno"), QStringLiteral("Meno"), 72},
        {QStringLiteral("cas_start"), QStringLiteral("Čas štart"), 52},
        {QStringLiteral("cas_ciel"), QStringLiteral("Čas cieľ"), 52},
        {.field = QStringLiteral("cas"),
         .title = QStringLiteral("Čas"),
         .width = 66,
         .readOnly = true,
         .displayFormat = QStringLiteral("h:nn:ss.zzz")},
        {.field = QStringLiteral("poradie_cel"),
         .title = QStringLiteral("Por. Cel."),
         .width = 48,
         .readOnly = true,
         .smallTitle = true},
        {.field = QStringLiteral("poradie_kat"),
         .title = QStringLiteral("Por. Kat."),
         .width = 48,
         .readOnly = true},
    });
    m_model->rowRole = &ResultsTab::rowRole;
    // Captures dm and not the tab, so dm has to outlive the model.
    m_model->onError = [&dm](const QString& message) {
        dm.prompts().error(message);
    };
    DBgVYSLLIST = new DatasetGrid(m_model, dm.prompts());
    DBgVYSLLIST->setObjectName(QStringLiteral("DBgVYSLLIST"));
    DBgVYSLLIST->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                 QAbstractItemView::SelectedClicked);

    btnAktUmiestnenia = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload),
                                        QStringLiteral("Aktualizuj umiestnenia"));
    btnAktUmiestnenia->setObjectName(QStringLiteral("btnAktUmiestnenia"));
    connect(btnAktUmiestnenia, &QPushButton::clicked, this, &ResultsTab::btnAktUmiestneniaClick);
    btnVyslListTlac = new QPushButton(QStringLiteral("&Tlač"));
    btnVyslListTlac->setObjectName(QStringLiteral("btnVyslListTlac"));
    connect(btnVyslListTlac, &QPushButton::clicked, this, &ResultsTab::mnuVLTlacClick);
    lVcieli = new QLabel;
    lVcieli->setObjectName(QStringLiteral("lVcieli"));
    lVcieli->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    popupVyslList = new QMenu(this);
    popupVyslList->setObjectName(QStringLiteral("popupVyslList"));
    mnuVyslListPen =
        NewPopupEntry(popupVyslList, DBgVYSLLIST, "mnuVyslListPen", QStringLiteral("Penalizácia ..."));
    mnuVyslListDSQ =
        NewPopupEntry(popupVyslList, DBgVYSLLIST, "mnuVyslListDSQ", QStringLiteral("Diskvalifikácia (DSQ)"));
    mnuVyslListDNF =
        NewPopupEntry(popupVyslList, DBgVYSLLIST, "mnuVyslListDNF", QStringLiteral("Nedokončil (DNF)"));
    connect(mnuVyslListPen, &QAction::triggered, this, &ResultsTab::mnuVyslListPenClick);
    connect(mnuVyslListDSQ, &QAction::triggered, this, &ResultsTab::mnuVyslListDSQClick);
    connect(mnuVyslListDNF, &QAction::triggered, this, &ResultsTab::mnuVyslListDNFClick);
    AttachPopup(DBgVYSLLIST, popupVyslList);

    // Each filter edit stands over the column it filters: race, number, category, surname.
    auto* filters = new ColumnFilterBar(DBgVYSLLIST);
    filters->setObjectName(QStringLiteral("ResultsFilters"));
    // Edit i goes over column i: four edits take columns 0 to 3, and the columns from Meno on have
    // no filter.
    for (int column = 0; column < m_filters->edits().size(); ++column)
        filters->place(m_filters->edits().at(column), column);
    auto* choices = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{rbVLCas, rbVLCel, rbVLKat, cbVL123})
        choices->addWidget(w);
    choices->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnAktUmiestnenia);
    bottom->addWidget(btnVyslListTlac);
    bottom->addStretch();
    bottom->addWidget(lVcieli);
    auto* filteredGrid = new QVBoxLayout;
    filteredGrid->setSpacing(0);
    filteredGrid->addWidget(filters);
    filteredGrid->addWidget(DBgVYSLLIST);
    // The controls made without a parent are given the tab as theirs once their layouts hang on
    // this one, so the tab deletes them. The common parent is also what makes the three radio
    // buttons exclude each other.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(filteredGrid);
    layout->addLayout(bottom);
}

void ResultsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only when the tab is selected: restoring the minimised window shows it again as well.
    if (!event->spontaneous())
        tsVyslListShow();
}

// An empty QVariant leaves the cell to the view's defaults. A dataset without the field "stav"
// gives a negative index and so no grey rows, instead of an error.
QVariant ResultsTab::rowRole(const Dataset& ds, int row, int role) {
    if (role != Qt::ForegroundRole)
        return {};
    const int status = ds.fieldIndex(QStringLiteral("stav"));
    if (status >= 0 && ResultsDesk::IsGreyRow(ds.valueAt(row, status)))
        return QBrush(QColor(192, 192, 192));
    return {};
}

void ResultsTab::focusSurnameFilter() {
    fvPRIEZVISKO->setFocus();
}

// An open list is not opened again. The count and the focus come last, so neither changes if
// opening or committing throws.
void ResultsTab::tsVyslListShow() {
    guarded([this] {
        if (!m_dm.Qvysllist.active())
            m_dm.Qvysllist.open();
        m_dm.CommitWork();
        lVcieli->setText(ResultsDesk::CountCaption(m_dm));
        fvSTART_CISLO->setFocus();
    });
}

// Passes the state of all the controls each time, so the filter never depends on which one
// changed. The braces fill the struct by position, and two swapped texts would still compile.
void ResultsTab::fvKeyUp() {
    guarded([this] {
        ResultsDesk::SetFilter(m_dm, {fvKOLMARY->text(), fvSTART_CISLO->text(), fvKATEGORIA->text(),
                                      fvPRIEZVISKO->text(), cbVL123->isChecked(), rbVLKat->isChecked()});
    });
}

// Translates the clicked widget into a pointer to a FilterTexts member, so that ResultsDesk can
// choose the ordering without knowing the widgets. A click in fvKATEGORIA, for example, asks for
// the ordering of FilterTexts::kategoria. An edit that is not in the table changes nothing.
void ResultsTab::filterEditClick(QLineEdit* edit) {
    using ResultsDesk::FilterTexts;
    const std::pair<QLineEdit*, QString FilterTexts::*> filters[] = {
        {fvKOLMARY, &FilterTexts::kolmary},
        {fvSTART_CISLO, &FilterTexts::startCislo},
        {fvKATEGORIA, &FilterTexts::kategoria},
        {fvPRIEZVISKO, &FilterTexts::priezvisko}};
    for (const auto& [filterEdit, filter] : filters)
        if (filterEdit == edit) {
            const QString ordering = ResultsDesk::OrderingOfFilter(filter);
            guarded([&] { ResultsDesk::SetOrderLine(m_dm, ordering); });
        }
}

// Reads the buttons instead of asking which one sent the signal; with rbVLCel checked the result
// is Ordering::Overall.
void ResultsTab::rbVLClick() {
    using ResultsDesk::Ordering;
    const Ordering selected = rbVLCas->isChecked()   ? Ordering::Time
                              : rbVLCel->isChecked() ? Ordering::Overall
                              : rbVLKat->isChecked() ? Ordering::Category
                                                     : Ordering::None;
    guarded([&] { ResultsDesk::SetOrderLine(m_dm, ResultsDesk::OrderingOfRadio(selected)); });
}

// The cursor object needs a name: an unnamed temporary would be destroyed at the end of its own
// statement, before Recompute starts.
void ResultsTab::btnAktUmiestneniaClick() {
    guarded([this] {
        // The cursor is back before a failure is shown.
        WaitCursor wait;
        Placings::Recompute(m_dm);
    });
}

void ResultsTab::mnuVyslListPenClick() {
    guarded([this] {
        DBgVYSLLIST->finishCellEditing();
        const Dataset& ds = m_dm.Qvysllist;
        if (!ds.active() || ds.isEmpty())
            return;
        // The answer is passed on as typed, sign included, and Penalty has to interpret it. A
        // cancelled prompt gives no value and leaves the result as it was.
        const auto answer = m_dm.prompts().input(QStringLiteral("Penalizácia"), QStringLiteral("+/- sekúnd:"),
                                                 QStringLiteral("5"));
        if (!answer)
            return;
        if (!ResultsDesk::Penalty(m_dm, *answer))
            m_dm.prompts().information(QStringLiteral("Pretekár nemá čas v cieli."));
    });
}

void ResultsTab::mnuVyslListDSQClick() {
    guarded([this] {
        DBgVYSLLIST->finishCellEditing();
        // No row is passed on: SetStatus gets just the data module, so the open cell edit has to
        // be finished before it works there.
        ResultsDesk::SetStatus(m_dm, ResultsDesk::Disqualified);
    });
}

void ResultsTab::mnuVyslListDNFClick() {
    guarded([this] {
        DBgVYSLLIST->finishCellEditing();
        ResultsDesk::SetStatus(m_dm, ResultsDesk::DidNotFinish);
    });
}

// The chosen file decides the target: one that IsHistoryFile recognises goes into Qvyslhist, any
// other into Qvysllist. A cancelled choice returns before BulkChangeAhead.
void ResultsTab::mnuVLImportClick() {
    guarded([this] {
        const QString file = m_dm.prompts().openFileName(QStringLiteral("Súbor s výsledkovou listinou:"),
                                                         QStringLiteral("Textový súbor (*.csv)"));
        if (file.isEmpty())
            return;
        m_dm.BulkChangeAhead();
        m_importForm()->run(ResultsDesk::IsHistoryFile(file) ? m_dm.Qvyslhist : m_dm.Qvysllist, file);
    });
}

void ResultsTab::mnuVLHistClick() {
    guarded([this] {
        // The question comes up only if the history already holds rows. With 0 rows replace is
        // false without asking; with 12 rows and the answer No it is false too, and the copy still
        // goes ahead beside the old rows. No therefore does not cancel the command.
        const bool replace =
            Placings::OpenHistoryOfResults(m_dm) > 0 &&
            m_dm.prompts().question(
                QStringLiteral("Kopírovanie výsledkovej listiny do histórie"),
                QStringLiteral("Výsledková listina (alebo jej časť) už existuje v histórií!\r\n"
                               "Zmazať históriu pred kopírovaním?"),
                Prompts::Icon::Warning, Prompts::Default::No);
        m_dm.BulkChangeAhead();
        Placings::CopyToHistory(m_dm, replace);
        // Reached only if the copy did not throw, so a failed copy never leads to the deletion. It
        // asks its own question; after a No the results stay in the list as well as in the
        // history.
        deleteAllResults();
    });
}

void ResultsTab::mnuVLZmazAllClick() {
    guarded([this] { deleteAllResults(); });
}

// Has no guarded of its own, so callers must provide it, as both handlers above do. The count is
// refreshed after a No as well.
void ResultsTab::deleteAllResults() {
    if (m_dm.prompts().question(QStringLiteral("Zmazanie výsledkovej listiny"),
                                QStringLiteral("Zmazať celú výsledkovú listinu?"), Prompts::Icon::Warning,
                                Prompts::Default::No)) {
        m_dm.BulkChangeAhead();
        m_dm.DeleteAllResults();
    }
    lVcieli->setText(ResultsDesk::CountCaption(m_dm));
}
