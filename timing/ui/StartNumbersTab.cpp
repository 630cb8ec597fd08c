/*
 * Builds a page of controls for giving out start numbers in bulk and for opening a gap in them,
 * and turns each button click into one StartAllocation operation. The constructor creates the
 * controls first and then places them in layouts, which also gives them their Qt parents. No
 * number is parsed here: the click handlers pass on the texts of the edits as they stand. Each
 * handler runs inside ReportErrors and calls BulkChangeAhead before the operation itself. Both use
 * the race typed in eKOLMARY1, although that edit stands in the upper group.
 */
#include "timing/ui/StartNumbersTab.h"

#include "racedata/TDM.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

StartNumbersTab::StartNumbersTab(TDM& dm, QWidget* page)
    : QWidget(page)
    , m_dm(dm) {
    setObjectName(QStringLiteral("StartNumbersTab"));
    FillPage(page, this);

    // The kit's typing edits: named, upper case where asked, limited in length.
    m_edits = new FilterEdits(this, [] {});
    // Of these edits only the race is put in upper case; all of them take at most five characters.
    eKOLMARY1 = m_edits->add("eKOLMARY1", true, 5);
    eSTC_OD1 = m_edits->add("eSTC_OD1", false, 5);
    eSTC_DO1 = m_edits->add("eSTC_DO1", false, 5);
    eSTC1 = m_edits->add("eSTC1", false, 5);
    for (QLineEdit* e : m_edits->edits())
        fitToDigits(e, 7);

    // Enter in an edit runs nothing: each operation starts only by its own button.
    btnPridelStartCisla = operationButton("btnPridelStartCisla", QStringLiteral("Nastav"));
    connect(btnPridelStartCisla, &QPushButton::clicked, this, &StartNumbersTab::btnPridelStartCislaClick);

    // The group must exist before the first orderingButton call, which adds to it. It is exclusive
    // by default, so checking one ordering unchecks the others. None is checked at the start, and
    // ordering() gives None until the user picks one.
    m_orderings = new QButtonGroup(this);
    rbPridelPodlaKategorii = orderingButton("rbPridelPodlaKategorii", QStringLiteral("Kategórií"),
                                            QStringLiteral("Vek, pohlavie (M,F). V rámci kategórie náhodne"));
    rbPridelPodlaVykonnostiA = orderingButton("rbPridelPodlaVykonnostiA", QStringLiteral("Rankingu A"), {});
    rbPridelPodlaKatVykA = orderingButton("rbPridelPodlaKatVykA", QStringLiteral("Kategórií, rankingu A"),
                                          QStringLiteral("Vek, pohlavie (M,F), ranking od najvýkonnejšieho"));
    rbPridelPodlaKatVykZ =
        orderingButton("rbPridelPodlaKatVykZ", QStringLiteral("Kategórií, rankingu Z"),
                       QStringLiteral("Vek, pohlavie (M,F), ranking od najmenej výkonného"));
    rbPridelPodlaVykonnostiZ = orderingButton("rbPridelPodlaVykonnostiZ", QStringLiteral("Rankingu Z"), {});

    cbUhrada = named(new QCheckBox(QStringLiteral("Uhradené štartovné")), "cbUhrada");
    cbUhrada->setChecked(true);

    mChybajuceSTC = named(new QPlainTextEdit, "mChybajuceSTC");
    mChybajuceSTC->setReadOnly(true);
    // One number per line, read once while the page is built. btnPridelStartCislaClick splits the
    // text at the same line breaks, so the separator must stay the same in both places.
    mChybajuceSTC->setPlainText(StartAllocation::MissingStartNumbers(dm).join(QLatin1Char('\n')));
    // Takes the width the edit has at this moment, so it belongs after the fitToDigits loop; a
    // later change of the edit's width is not followed.
    mChybajuceSTC->setFixedWidth(eSTC_OD1->width() + 40);
    mChybajuceSTC->setMinimumHeight(120);

    gbStartCisla =
        named(new QGroupBox(QStringLiteral("Hromadné pridelenie štartovných čísiel")), "gbStartCisla");
    auto* range = new QGridLayout;
    range->addWidget(new QLabel(QStringLiteral("Kolmary")), 0, 0);
    range->addWidget(eKOLMARY1, 0, 1);
    range->addWidget(new QLabel(QStringLiteral("Štartovné čisla od")), 1, 0);
    range->addWidget(eSTC_OD1, 1, 1);
    range->addWidget(new QLabel(QStringLiteral("do")), 1, 2);
    range->addWidget(eSTC_DO1, 1, 3);
    range->addWidget(btnPridelStartCisla, 1, 4);
    // Column 5 is empty and takes the spare width, which keeps the fields together on the left.
    range->setColumnStretch(5, 1);

    auto* orderings = new QVBoxLayout;
    orderings->addWidget(new QLabel(QStringLiteral("Prideliť podľa")));
    // The buttons come in the order in which they joined the group, so the order of the
    // orderingButton calls above is the order on the page.
    for (QAbstractButton* b : m_orderings->buttons())
        orderings->addWidget(b);
    orderings->addSpacing(8);
    orderings->addWidget(cbUhrada);
    orderings->addStretch();

    auto* missing = new QVBoxLayout;
    missing->addWidget(new QLabel(QStringLiteral("Chýbajúce štartovné čisla")));
    missing->addWidget(mChybajuceSTC);

    auto* choices = new QHBoxLayout;
    choices->addLayout(orderings);
    choices->addStretch();
    choices->addLayout(missing);

    auto* group = new QVBoxLayout(gbStartCisla);
    group->addLayout(range);
    group->addLayout(choices);

    btnPosunStartCisla = operationButton("btnPosunStartCisla", QStringLiteral("Posun"));
    connect(btnPosunStartCisla, &QPushButton::clicked, this, &StartNumbersTab::btnPosunStartCislaClick);
    gbStartCislaPosun = named(new QGroupBox(QStringLiteral("Posun štartovných čísiel")), "gbStartCislaPosun");
    auto* gap = new QHBoxLayout(gbStartCislaPosun);
    gap->addWidget(new QLabel(QStringLiteral("Chýbajúce štartovné číslo")));
    gap->addWidget(eSTC1);
    gap->addWidget(btnPosunStartCisla);
    gap->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbStartCisla);
    layout->addWidget(gbStartCislaPosun);
    layout->addStretch();
}

// The new button has no parent yet. Joining m_orderings is what brings it onto the page, because
// the constructor lays out the buttons of that group. An empty hint means no tooltip.
QRadioButton* StartNumbersTab::orderingButton(const char* name, const QString& caption, const QString& hint) {
    auto* b = named(new QRadioButton(caption), name);
    b->setToolTip(hint);
    m_orderings->addButton(b);
    return b;
}

// Goes through the pairs until it meets the checked button. With rbPridelPodlaKatVykZ checked, the
// first three pairs fail and the fourth returns CategoriesRankingZ. A radio button added to the
// group but not to this table would end as None.
StartAllocation::Ordering StartNumbersTab::ordering() const {
    using StartAllocation::Ordering;
    const std::pair<QRadioButton*, Ordering> choices[] = {
        {rbPridelPodlaKategorii, Ordering::Categories},
        {rbPridelPodlaVykonnostiA, Ordering::RankingA},
        {rbPridelPodlaKatVykA, Ordering::CategoriesRankingA},
        {rbPridelPodlaKatVykZ, Ordering::CategoriesRankingZ},
        {rbPridelPodlaVykonnostiZ, Ordering::RankingZ},
    };
    for (const auto& [button, choice] : choices)
        if (button->isChecked())
            return choice;
    return Ordering::None;
}

void StartNumbersTab::btnPridelStartCislaClick() {
    ReportErrors(m_dm.prompts(), [this] {
        StartAllocation::NumbersRequest request;
        request.racePrefix = eKOLMARY1->text();
        request.from = eSTC_OD1->text();
        request.to = eSTC_DO1->text();
        request.ordering = ordering();
        request.paidOnly = cbUhrada->isChecked();
        // An empty box gives a list with one empty string, not an empty list, because split keeps
        // empty parts.
        request.missing = mChybajuceSTC->toPlainText().split(QLatin1Char('\n'));
        m_dm.BulkChangeAhead();
        StartAllocation::AllocateStartNumbers(m_dm, request);
    });
}

// Takes the race from the upper group and the number from eSTC1; the range, the ordering and the
// paid filter play no part here.
void StartNumbersTab::btnPosunStartCislaClick() {
    ReportErrors(m_dm.prompts(), [this] {
        m_dm.BulkChangeAhead();
        StartAllocation::OpenGap(m_dm, eKOLMARY1->text(), eSTC1->text());
    });
}
