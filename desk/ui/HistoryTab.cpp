#include "desk/ui/HistoryTab.h"

#include "desk/ResultsDesk.h"
#include "racedata/TDM.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/TabSupport.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

template <class F> void HistoryTab::guarded(F&& handler) {
    ReportErrors(m_dm.prompts(), std::forward<F>(handler));
}

HistoryTab::HistoryTab(TDM& dm, QWidget* page, std::function<EntryDialog*()> entryForm)
    : QWidget(page)
    , m_dm(dm)
    , m_entryForm(std::move(entryForm)) {
    setObjectName(QStringLiteral("HistoryTab"));
    FillPage(page, this);

    auto* filters = new FilterEdits(this, [this] { fhKeyUp(); });
    fhROK = filters->add("fhROK", true, 4);
    fhKOLMARY = filters->add("fhKOLMARY", true, 5);
    fhPRIEZVISKO = filters->add("fhPRIEZVISKO", true, 0);

    m_model = new DatasetModel(dm.Qvyslhist, this);
    m_model->setColumns({
        {QStringLiteral("rok"), QStringLiteral("Rok"), 40},
        {QStringLiteral("kolmary"), QStringLiteral("Kolmary"), 44},
        {QStringLiteral("start_cislo"), QStringLiteral("Štart.číslo"), 56},
        {QStringLiteral("kategoria"), QStringLiteral("Kat."), 32},
        {QStringLiteral("priezvisko"), QStringLiteral("Priezvisko"), 108},
        {QStringLiteral("meno"), QStringLiteral("Meno"), 72},
        {QStringLiteral("mesto"), QStringLiteral("Mesto"), 80},
        {QStringLiteral("klub"), QStringLiteral("Klub"), 80},
        {QStringLiteral("cas"), QStringLiteral("Čas"), 56},
        {QStringLiteral("poradie_cel"), QStringLiteral("#Cel."), 32},
        {QStringLiteral("poradie_kat"), QStringLiteral("#Kat."), 32},
    });
    m_model->setReadOnly(true);
    m_model->onError = [&dm](const QString& message) {
        dm.prompts().error(message);
    };
    DBgVyslHist = new DatasetGrid(m_model, dm.prompts());
    DBgVyslHist->setObjectName(QStringLiteral("DBgVyslHist"));
    DBgVyslHist->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                 QAbstractItemView::SelectedClicked);
    connect(DBgVyslHist, &QAbstractItemView::doubleClicked, this, &HistoryTab::mnuHistStartCopyClick);

    btnNewsletter = new QPushButton(QStringLiteral("Newsletter"));
    btnNewsletter->setObjectName(QStringLiteral("btnNewsletter"));
    btnNewsletter->setEnabled(false); // the frame enables it with the newsletter window it opens

    popupHist = new QMenu(this);
    popupHist->setObjectName(QStringLiteral("popupHist"));
    mnuHistStartCopy =
        NewPopupEntry(popupHist, DBgVyslHist, "mnuHistStartCopy", QStringLiteral("Do štartovnej listiny"));
    popupHist->addSeparator();
    mnuHistOprav = NewPopupEntry(popupHist, DBgVyslHist, "mnuHistOprav", QStringLiteral("Oprav"));
    mnuHistOprav->setCheckable(true);
    connect(mnuHistStartCopy, &QAction::triggered, this, &HistoryTab::mnuHistStartCopyClick);
    connect(mnuHistOprav, &QAction::triggered, this, &HistoryTab::mnuHistOpravClick);
    AttachPopup(DBgVyslHist, popupHist);

    // Each filter edit stands over the column it filters: year, race, surname.
    auto* bar = new ColumnFilterBar(DBgVyslHist);
    bar->setObjectName(QStringLiteral("HistoryFilters"));
    bar->place(fhROK, 0);
    bar->place(fhKOLMARY, 1);
    bar->place(fhPRIEZVISKO, 4);
    auto* filteredGrid = new QVBoxLayout;
    filteredGrid->setSpacing(0);
    filteredGrid->addWidget(bar);
    filteredGrid->addWidget(DBgVyslHist);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnNewsletter);
    bottom->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filteredGrid);
    layout->addLayout(bottom);
}

void HistoryTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only when the tab is selected: restoring the minimised window shows it again as well.
    if (!event->spontaneous())
        tsHistoriaShow();
}

void HistoryTab::focusSurnameFilter() {
    fhPRIEZVISKO->setFocus();
}

void HistoryTab::tsHistoriaShow() {
    // The history opens with what its view holds: at start the whole history, latest year first;
    // after a look-up or a filter the view stays as it was left.
    guarded([this] {
        if (!m_dm.Qvyslhist.active())
            m_dm.Qvyslhist.open();
        m_dm.CommitWork();
    });
}

void HistoryTab::fhKeyUp() {
    if (!saveCorrections())
        return;
    guarded([this] {
        ResultsDesk::SetHistoryFilter(m_dm, {fhROK->text(), fhKOLMARY->text(), fhPRIEZVISKO->text()});
    });
}

void HistoryTab::mnuHistStartCopyClick() {
    if (!saveCorrections())
        return;
    guarded([this] {
        const Dataset& hist = m_dm.Qvyslhist;
        if (!hist.active() || hist.isEmpty())
            return;
        // The entry dialog searches the history with the same dataset: the tab's view (its query
        // and the row taken) is put back afterwards, so that the grid shows what its filter says.
        const QStringList view = hist.sql();
        const auto values = hist.params();
        const int row = hist.recNo();
        const auto restoreView = qScopeGuard([this, view, values, row] {
            Dataset& history = m_dm.Qvyslhist;
            guarded([&] {
                history.close();
                history.setSql(view);
                history.setParams(values);
                history.open();
                if (row >= 0 && row < history.recordCount())
                    history.moveTo(row);
                m_dm.CommitWork();
            });
        });
        Dataset& sl = m_dm.Qstartlist;
        if (!sl.active())
            sl.open();
        sl.checkBrowseMode();
        sl.append();
        EntryDialog* form = m_entryForm();
        form->FillFromHistory();
        form->EditRecord();
    });
}

void HistoryTab::mnuHistOpravClick() {
    // The action has already flipped its check mark.
    if (!mnuHistOprav->isChecked()) {
        // The mode ends only once the corrections are stored.
        if (!saveCorrections()) {
            mnuHistOprav->setChecked(true);
            return;
        }
        m_model->setReadOnly(true);
        return;
    }
    m_model->setReadOnly(false);
    guarded([this] {
        Dataset& hist = m_dm.Qvyslhist;
        if (hist.active() && !hist.isEmpty() && !hist.editing())
            hist.edit();
    });
}

bool HistoryTab::saveCorrections() {
    // The grid is editable only while the mode is on.
    if (m_model->readOnly())
        return true;
    bool saved = false;
    guarded([&] {
        Dataset& hist = m_dm.Qvyslhist;
        if (hist.active()) {
            hist.checkBrowseMode();
            hist.applyUpdates();
        }
        // Committed at once: a correction must not wait for some later commit and be lost with the
        // program.
        m_dm.CommitWork();
        saved = true;
    });
    return saved;
}

void HistoryTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    saveCorrections();
}
