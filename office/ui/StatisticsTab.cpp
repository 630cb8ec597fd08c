/*
 * Lets the operator pick a statistic with radio buttons and shows its rows in a read-only grid
 * over QTlac. A click goes to rgStatClick or rgStatHistClick, which turn the checked button's id
 * into a Statistics enum value and hand the query to runStatistic; that one runs it under
 * ReportErrors and puts the row count into the grid's hint. Both kinds of statistic share the one
 * grid, so the latest query decides what it shows.
 */
#include "office/ui/StatisticsTab.h"

#include "office/Statistics.h"
#include "racedata/TDM.h"
#include "widgets/DatasetGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

StatisticsTab::StatisticsTab(TDM& dm, QWidget* page)
    : QWidget(page)
    , m_dm(dm) {
    setObjectName(QStringLiteral("StatisticsTab"));
    FillPage(page, this);

    m_model = new DatasetModel(dm.QTlac, this);
    m_model->setReadOnly(true);
    DBgSTAT = named(new DatasetGrid(m_model, dm.prompts()), "DBgSTAT");
    DBgSTAT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBgSTAT->setMinimumSize(380, 260);

    rgStat = named(new QGroupBox(QStringLiteral("Aktuálny ročník")), "rgStat");
    // The button ids are the enum values themselves, so checkedId() casts straight back to
    // Statistics::Current.
    m_current = new QButtonGroup(this);
    using Statistics::Current;
    item(rgStat, m_current, int(Current::Registered), QStringLiteral("Prihlásení"))->setChecked(true);
    item(rgStat, m_current, int(Current::Paid), QStringLiteral("Uhradené štartovné"));
    item(rgStat, m_current, int(Current::Present), QStringLiteral("Prezentovaní"));
    item(rgStat, m_current, int(Current::Payments), QStringLiteral("Úhrady"));
    item(rgStat, m_current, int(Current::OnCourse), QStringLiteral("Na trati"));
    // idClicked comes from clicks only, so the setChecked above runs no query; the first one is
    // started by showEvent.
    connect(m_current, &QButtonGroup::idClicked, this, &StatisticsTab::rgStatClick);

    // No past-seasons item is selected until the operator picks one.
    rgStatHist = named(new QGroupBox(QStringLiteral("Minulé ročníky")), "rgStatHist");
    // A separate group, so a choice here and one among the current-season items can be checked at
    // the same time.
    m_past = new QButtonGroup(this);
    item(rgStatHist, m_past, int(Statistics::PastRaces::Registered), QStringLiteral("Registrované kolmary"));
    item(rgStatHist, m_past, int(Statistics::PastRaces::All), QStringLiteral("Všetky kolmary"));
    connect(m_past, &QButtonGroup::idClicked, this, &StatisticsTab::rgStatHistClick);

    cgStat = named(new QGroupBox, "cgStat");
    cgStatKolmary = new QCheckBox(QStringLiteral("Kolmary"));
    cgStatKategorie = new QCheckBox(QStringLiteral("Kategórie"));
    auto* checks = new QVBoxLayout(cgStat);
    // Toggling either box runs the current-season statistic, even when the grid last showed past
    // seasons. rgStatHistClick reads only the first box, at its next click.
    for (QCheckBox* box : {cgStatKolmary, cgStatKategorie}) {
        checks->addWidget(box);
        connect(box, &QCheckBox::clicked, this, &StatisticsTab::rgStatClick);
    }

    auto* choices = new QVBoxLayout;
    choices->addWidget(rgStat);
    choices->addWidget(rgStatHist);
    choices->addWidget(cgStat);
    choices->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(DBgSTAT, 1);
    layout->addLayout(choices);
}

QRadioButton* StatisticsTab::item(QGroupBox* group, QButtonGroup* buttons, int id, const QString& caption) {
    auto* b = new QRadioButton(caption);
    // The first item of a group creates its layout; adding the button to it also makes the group
    // box its parent.
    if (!group->layout())
        new QVBoxLayout(group);
    group->layout()->addWidget(b);
    buttons->addButton(b, id);
    return b;
}

template <class F> void StatisticsTab::runStatistic(F&& query) {
    // A statistic that fails leaves no hint of the former one.
    DBgSTAT->setToolTip(QString());
    ReportErrors(m_dm.prompts(), [&] {
        DBgSTAT->setToolTip(Statistics::RowCountHint(query()));
        DBgSTAT->resizeColumnsToContents();
    });
}

// The race clock is read at the moment of the query; with no clock set, the query gets nullopt.
void StatisticsTab::rgStatClick() {
    runStatistic([this] {
        return Statistics::RunCurrent(m_dm, Statistics::Current(m_current->checkedId()),
                                      cgStatKolmary->isChecked(), cgStatKategorie->isChecked(),
                                      m_raceClock ? m_raceClock() : std::nullopt);
    });
}

void StatisticsTab::rgStatHistClick() {
    // checkedId() is -1 while nothing is chosen, which is no value of PastRaces.
    if (m_past->checkedId() < 0)
        return;
    runStatistic([this] {
        return Statistics::RunPast(m_dm, Statistics::PastRaces(m_past->checkedId()),
                                   cgStatKolmary->isChecked());
    });
}

void StatisticsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only when the page is made current or the window shown on it, not when the window comes back
    // from being minimised.
    if (!event->spontaneous())
        rgStatClick();
}
