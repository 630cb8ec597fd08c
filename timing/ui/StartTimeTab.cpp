/*
 * Builds a page for assigning, shifting and clearing start times and turns its buttons into
 * StartAllocation operations. The handlers pass on the texts of the edits unparsed, inside
 * ReportErrors, and call BulkChangeAhead before the operation that changes the times. The number
 * range in the upper group also serves the handicap start and the reset of the result list in the
 * lower group. eINTERVAL has two uses: the interval when times are assigned and the amount when
 * they are shifted. Clearing the start list has no operation of its own and goes through the
 * interval handler.
 */
#include "timing/ui/StartTimeTab.h"

#include "racedata/TDM.h"
#include "timing/StartAllocation.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

StartTimeTab::StartTimeTab(TDM& dm, QWidget* page)
    : QWidget(page)
    , m_dm(dm) {
    setObjectName(QStringLiteral("StartTimeTab"));
    FillPage(page, this);

    // The kit's typing edits: named, upper case where asked, limited in length.
    m_edits = new FilterEdits(this, [] {});
    eSTC_OD2 = m_edits->add("eSTC_OD2", false, 5);
    eSTC_DO2 = m_edits->add("eSTC_DO2", false, 5);
    // Five characters are just enough for a time written as "00:00".
    eCAS1 = m_edits->add("eCAS1", false, 5);
    eCAS1->setText(QStringLiteral("00:00"));
    eINTERVAL = m_edits->add("eINTERVAL", false, 3);
    eINTERVAL->setText(QStringLiteral("30"));
    // The race and the category are the two edits put in upper case.
    eKOLMARY2 = m_edits->add("eKOLMARY2", true, 5);
    eKATEGORIA2 = m_edits->add("eKATEGORIA2", true, 3);
    ePAUZA = m_edits->add("ePAUZA", false, 3);
    ePAUZA->setText(QStringLiteral("150"));
    eHANDICAPKOEF = m_edits->add("eHANDICAPKOEF", false, 3);
    eHANDICAPKOEF->setText(QStringLiteral("4"));
    // Sizes the edits added so far, so an edit added below this loop would keep its default width.
    for (QLineEdit* e : m_edits->edits())
        fitToDigits(e, 7);

    rbCasStartCislo = named(new QRadioButton(QStringLiteral("Štartovného čísla")), "rbCasStartCislo");
    // No button group is needed: both radio buttons end up with gbStartInterval as their parent,
    // and Qt makes radio buttons of one parent exclude each other. Moving one to another group box
    // would let both be checked.
    rbCasStartCislo->setChecked(true);
    rbCasStartKategoria = named(new QRadioButton(QStringLiteral("Kategórie")), "rbCasStartKategoria");

    btnCasStartInterval =
        button("btnCasStartInterval", QStringLiteral("Nastav"), &StartTimeTab::btnCasStartIntervalClick);
    btnCasStartZrusSL = button("btnCasStartZrusSL", QStringLiteral("Nuluj v štartovnej listine"),
                               &StartTimeTab::btnCasStartZrusSLClick);
    btnCasStartPosun =
        button("btnCasStartPosun", QStringLiteral("Posun"), &StartTimeTab::btnCasStartPosunClick);
    btnCasStartHandicap =
        button("btnCasStartHandicap", QStringLiteral("Nastav"), &StartTimeTab::btnCasStartHandicapClick);
    btnCasStartZrusVL = button("btnCasStartZrusVL", QStringLiteral("Nuluj vo výsledkovej listine"),
                               &StartTimeTab::btnCasStartZrusVLClick);

    gbStartInterval = named(new QGroupBox(QStringLiteral("Intervalový štart")), "gbStartInterval");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Štartovné čisla od")), 0, 0);
    grid->addWidget(eSTC_OD2, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("do")), 0, 2);
    grid->addWidget(eSTC_DO2, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Čas prvého [h:m]")), 1, 0);
    grid->addWidget(eCAS1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Interval [s]")), 1, 2);
    grid->addWidget(eINTERVAL, 1, 3);
    auto* filterCaption = new QLabel(QStringLiteral("Kolmary, kategória"));
    // A palette role rather than a fixed colour, so the caption follows the palette in use. It
    // sets the optional-looking filter row apart from the fields above it.
    filterCaption->setForegroundRole(QPalette::PlaceholderText);
    grid->addWidget(filterCaption, 2, 0);
    grid->addWidget(eKOLMARY2, 2, 1);
    grid->addWidget(eKATEGORIA2, 2, 3);
    // The empty column 4 takes the spare width and keeps the edits beside their captions.
    grid->setColumnStretch(4, 1);

    auto* order = new QHBoxLayout;
    order->addWidget(new QLabel(QStringLiteral("Zoradiť podľa")));
    order->addWidget(rbCasStartCislo);
    order->addWidget(rbCasStartKategoria);
    order->addStretch();
    auto* pause = new QHBoxLayout;
    pause->addWidget(ePAUZA);
    pause->addWidget(new QLabel(QStringLiteral("[s] pauza medzi vekovými kategóriami")));
    pause->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCasStartInterval);
    buttons->addWidget(btnCasStartZrusSL);
    buttons->addWidget(btnCasStartPosun);
    buttons->addStretch();
    // The rows above are layouts without a widget until they are added here; only then do their
    // controls become children of gbStartInterval.
    auto* interval = new QVBoxLayout(gbStartInterval);
    interval->addLayout(grid);
    interval->addLayout(order);
    interval->addLayout(pause);
    interval->addLayout(buttons);

    gbStartHandicap = named(new QGroupBox(QStringLiteral("Štart s handicapom")), "gbStartHandicap");
    auto* factor = new QHBoxLayout;
    factor->addWidget(new QLabel(QStringLiteral("Koeficient [s]")));
    factor->addWidget(eHANDICAPKOEF);
    factor->addWidget(btnCasStartHandicap);
    factor->addStretch();
    auto* explanation =
        new QLabel(QStringLiteral("Použije aktuálne výsledky vo výsledkovej listine pre nastavenie "
                                  "\"Času štartu\" v štartovnej listine\n"
                                  "(pre horeuvedené štartovné čísla)"));
    explanation->setWordWrap(true);
    auto* reset = new QHBoxLayout;
    reset->addWidget(btnCasStartZrusVL);
    reset->addStretch();
    auto* handicap = new QVBoxLayout(gbStartHandicap);
    handicap->addLayout(factor);
    handicap->addWidget(explanation);
    handicap->addLayout(reset);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbStartInterval);
    layout->addWidget(gbStartHandicap);
    layout->addStretch();
}

// Creates the button and connects it in one step, so a new operation needs only a handler without
// parameters; the checked state that clicked carries is dropped. The caller still has to place the
// button in a layout, which gives it a parent.
QPushButton* StartTimeTab::button(const char* name, const QString& caption, void (StartTimeTab::*handler)()) {
    // Enter in an edit runs nothing: each operation starts only by its own button.
    QPushButton* b = operationButton(name, caption);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

void StartTimeTab::btnCasStartIntervalClick() {
    ReportErrors(m_dm.prompts(), [this] {
        StartAllocation::IntervalRequest request;
        request.from = eSTC_OD2->text();
        request.to = eSTC_DO2->text();
        request.first = eCAS1->text();
        request.interval = eINTERVAL->text();
        request.pause = ePAUZA->text();
        request.racePrefix = eKOLMARY2->text();
        request.categoryPrefix = eKATEGORIA2->text();
        // One radio button is enough to read: with rbCasStartKategoria unchecked the order is by
        // start number, the choice set in the constructor.
        request.byCategory = rbCasStartKategoria->isChecked();
        m_dm.BulkChangeAhead();
        StartAllocation::AssignIntervalStartTimes(m_dm, request);
    });
}

// Works by filling in the edits and running the interval handler, so the number range, the race,
// the category, the pause and the order on the page go into the request as they stand. Both edits
// must be set before the call, because the handler reads them anew.
void StartTimeTab::btnCasStartZrusSLClick() {
    // A first start at 00:00 with no interval clears the start times; the edits keep these values.
    eCAS1->setText(QStringLiteral("00:00"));
    // The shift reads this edit too, so after a clearing it finds "0" here until another amount is
    // typed.
    eINTERVAL->setText(QStringLiteral("0"));
    btnCasStartIntervalClick();
}

void StartTimeTab::btnCasStartPosunClick() {
    ReportErrors(m_dm.prompts(), [this] {
        // Asked before BulkChangeAhead, so a refusal ends the lambda with nothing announced and
        // nothing shifted.
        if (!StartAllocation::ConfirmShift(m_dm.prompts(), eINTERVAL->text()))
            return;
        m_dm.BulkChangeAhead();
        StartAllocation::ShiftStartTimes(m_dm, eINTERVAL->text());
    });
}

// Takes the number range from the interval group and the coefficient from its own. The race and
// category edits are not passed, so they do not narrow this operation.
void StartTimeTab::btnCasStartHandicapClick() {
    ReportErrors(m_dm.prompts(), [this] {
        m_dm.BulkChangeAhead();
        StartAllocation::HandicapStartTimes(m_dm, eSTC_OD2->text(), eSTC_DO2->text(), eHANDICAPKOEF->text());
    });
}

// Uses the same number range as the handicap start, again without the race and category edits. The
// times typed on the page play no part in it.
void StartTimeTab::btnCasStartZrusVLClick() {
    ReportErrors(m_dm.prompts(), [this] {
        m_dm.BulkChangeAhead();
        StartAllocation::ResetResultStartTimes(m_dm, eSTC_OD2->text(), eSTC_DO2->text());
    });
}
