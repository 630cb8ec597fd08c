// The information column of the timing tab: the board buttons, who waits to start and who is on the
// course, following the stopwatch.
#include "racedata/TDM.h"
#include "timing/Starters.h"
#include "timing/ui/CourseLists.h"
#include "timing/ui/MeranieTab.h"
#include "widgets/WidgetHelpers.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Every widget here is created without a parent. Adding it to a layout that belongs to a widget
// gives it its Qt parent, which then also deletes it, so a control left out of the layouts would
// never show in the column.
void TMeranieTab::buildInfoColumn() {
    btnStartTabula = tabButton(new QPushButton(QStringLiteral("Štartovná tabuľa")), "btnStartTabula");
    btnStartTabula->setCheckable(true);
    btnStartTabula->setEnabled(false);
    btnVyslTabula = tabButton(new QPushButton(QStringLiteral("Výsledková tabuľa")), "btnVyslTabula");
    btnVyslTabula->setCheckable(true);
    btnVyslTabula->setToolTip(QStringLiteral("(F12)"));
    connect(btnStartTabula, &QPushButton::toggled, this, &TMeranieTab::PlaceBoards);
    connect(btnVyslTabula, &QPushButton::toggled, this, &TMeranieTab::PlaceBoards);

    auto* info = new QGroupBox(QStringLiteral("Info:"));
    auto* gbNaStarte = new QGroupBox(QStringLiteral("Na štarte"));
    lvStartList = CourseList("lvStartList", {QStringLiteral("Štart č."), QStringLiteral("Meno")});
    (new QVBoxLayout(gbNaStarte))->addWidget(lvStartList);
    auto* gbNaTrati = new QGroupBox(QStringLiteral("Na trati"));
    lvNaTrati = CourseList("lvNaTrati",
                           {QStringLiteral("Štart č."), QStringLiteral("Meno"), QStringLiteral("Kolmary")});
    // The race column only where the names keep their room beside it.
    lvNaTrati->installEventFilter(this);
    lNaTrati = named(new QLabel(QStringLiteral("0")), "lNaTrati");
    QFont bold = lNaTrati->font();
    bold.setBold(true);
    lNaTrati->setFont(bold);
    lNaTrati->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* naTratiLayout = new QVBoxLayout(gbNaTrati);
    naTratiLayout->addWidget(lvNaTrati);
    naTratiLayout->addWidget(lNaTrati);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(btnStartTabula);
    infoLayout->addWidget(btnVyslTabula);
    // Those on the course are the longer list during the race: it takes most of the height.
    infoLayout->addWidget(gbNaStarte, 1);
    infoLayout->addWidget(gbNaTrati, 3);
    auto* side2 = new QVBoxLayout(psSide2);
    side2->setContentsMargins(0, 0, 0, 0);
    side2->addWidget(info);
}

// Each list is rebuilt only when it has a reason to change: the start list after a reload or when
// somebody was dropped from it, the course list when the flag in m_dm is set. With neither, the
// rows stay untouched.
void TMeranieTab::RefreshLists(bool reload, double reading) {
    if (reload)
        LoadStarters(m_dm, m_starters, reading);
    // DropStarted has to stand left of the "or": with reload first, a reload would skip the call
    // and starters whose time has already come would stay in the list.
    if (DropStarted(m_starters, reading) || reload) {
        QList<QStringList> rows;
        for (const TPretekar& p : std::as_const(m_starters))
            rows.append({QString::number(p.StartCislo), p.Meno});
        ShowRows(lvStartList, rows);
        // Whoever leaves the start list may now be on the course, so the flag is raised before the
        // test below and both lists change in the same call.
        m_dm.OnCourseChanged = true;
    }
    if (m_dm.OnCourseChanged) {
        m_dm.OnCourseChanged = false;
        QList<QStringList> rows;
        for (const NaTratiRow& r : OnCourse(m_dm, reading))
            rows.append(
                {QString::number(r.StartCislo), r.Priezvisko, r.Kolmary + QLatin1Char(' ') + r.Kategoria});
        ShowRows(lvNaTrati, rows);
        // Counted from the tree after ShowRows, so the number matches the rows on display.
        lNaTrati->setText(QString::number(lvNaTrati->topLevelItemCount()));
    }
    // Runs on every call, also when neither list was rebuilt.
    m_dm.CommitWork();
}
