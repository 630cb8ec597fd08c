/*
 * Fills a page with two grids, the races above and their categories below, each with its own model
 * and navigator over a dataset of the data module. Showing the tab opens the datasets that are
 * still closed and commits. Insert and Edit on a race lead from the navigator into the race
 * dialog, while categories are edited through their grid. Errors from the models and from opening
 * go to the prompts of the data module, which must outlive the tab.
 */
#include "app/ui/RaceTab.h"

#include "office/ui/KolmaryD.h"
#include "racedata/TDM.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/TabSupport.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QShowEvent>
#include <QVBoxLayout>

RaceTab::RaceTab(TDM& dm, QWidget* page)
    : QWidget(page)
    , m_dm(dm) {
    setObjectName(QStringLiteral("RaceTab"));
    FillPage(page, this);

    auto* races = new DatasetModel(dm.Qkolmary, this);
    races->setColumns({{QStringLiteral("kolmary"), QStringLiteral("Kolmary"), 0},
                       {QStringLiteral("nazov"), QStringLiteral("Názov"), 0},
                       {QStringLiteral("dlzka_trate"), QStringLiteral("Dĺžka trate"), 60},
                       {QStringLiteral("termin"), QStringLiteral("Termín"), 100}});
    // Holds dm by reference and is shared with the categories model below, so errors of both grids
    // end in the same box.
    races->onError = [&dm](const QString& message) {
        dm.prompts().error(message);
    };
    auto* categories = new DatasetModel(dm.Qkategorie, this);
    categories->setColumns({{QStringLiteral("kolmary"), QStringLiteral("Kolmary"), 44},
                            {QStringLiteral("kategoria"), QStringLiteral("Kategória"), 56},
                            {QStringLiteral("pohlavie"), QStringLiteral("Pohlavie"), 52},
                            {QStringLiteral("vek_od"), QStringLiteral("Vek od"), 44},
                            {QStringLiteral("vek_do"), QStringLiteral("Vek do"), 44},
                            {QStringLiteral("nazov"), QStringLiteral("Názov"), 0}});
    categories->onError = races->onError;

    gbKolmary = new QGroupBox(QStringLiteral("Kolmary"));
    gbKolmary->setObjectName(QStringLiteral("gbKolmary"));
    DBgKOLMARY = new DatasetGrid(races, dm.prompts());
    DBgKOLMARY->setObjectName(QStringLiteral("DBgKOLMARY"));
    // The name takes the room the other columns leave: a long name is not cut beside empty space; the
    // day and time of the race are shown whole.
    DBgKOLMARY->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Sections are numbered in the order of setColumns: 1 is nazov and 3 is termin. A column added
    // before them shifts these numbers.
    DBgKOLMARY->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    DBnavKOLMARY = new DatasetNavigator(dm.Qkolmary, dm.prompts());
    DBnavKOLMARY->setObjectName(QStringLiteral("DBnavKOLMARY"));
    auto* raceLayout = new QVBoxLayout(gbKolmary);
    raceLayout->addWidget(DBgKOLMARY);
    raceLayout->addWidget(DBnavKOLMARY);

    gbKategorie = new QGroupBox(QStringLiteral("Kategórie"));
    gbKategorie->setObjectName(QStringLiteral("gbKategorie"));
    DBgKATEGORIE = new DatasetGrid(categories, dm.prompts());
    DBgKATEGORIE->setObjectName(QStringLiteral("DBgKATEGORIE"));
    // Section 5 is nazov, the last of the six category columns.
    DBgKATEGORIE->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    DBnavKATEGORIE = new DatasetNavigator(dm.Qkategorie, dm.prompts());
    DBnavKATEGORIE->setObjectName(QStringLiteral("DBnavKATEGORIE"));
    // Ties the navigator to its grid; the races' navigator has no such tie, since its Insert and
    // Edit go to the dialog.
    DBnavKATEGORIE->setGrid(DBgKATEGORIE);
    auto* categoryLayout = new QVBoxLayout(gbKategorie);
    categoryLayout->addWidget(DBgKATEGORIE);
    categoryLayout->addWidget(DBnavKATEGORIE);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbKolmary);
    layout->addWidget(gbKategorie);

    // Made once, owned by the tab and used again for each race.
    m_raceDialog = new TKolmaryDForm(dm.Qkolmary, dm.prompts(), this);
    // Called after the navigator's own action, so the dialog works on the row that Insert or Edit
    // has prepared. Other buttons need nothing more.
    DBnavKOLMARY->afterAction = [this](DatasetNavigator::Button b) {
        if (b == DatasetNavigator::Button::Insert || b == DatasetNavigator::Button::Edit)
            m_raceDialog->execOnCurrentRow(); // posts on OK, cancels otherwise
    };
}

// The races are opened first because the categories belong to the current race. A dataset already
// open is left as it is, but the commit runs on each call. A KolmaryError in one step is shown and
// skips the rest.
void RaceTab::tsKolmaryShow() {
    ReportErrors(m_dm.prompts(), [this] {
        if (!m_dm.Qkolmary.active())
            m_dm.Qkolmary.open();
        if (!m_dm.Qkategorie.active())
            m_dm.Qkategorie.open();
        m_dm.CommitWork();
    });
}

void RaceTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only when the tab is selected: restoring the minimised window shows it again as well.
    if (!event->spontaneous())
        tsKolmaryShow();
}
