// The diploma tab of the race settings window: the current competitor of the results list, stepping
// through it, and one diploma per "&Tlač".

#include "app/ui/Kolmary2.h"
#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "foundation/PagePrinter.h"
#include "office/Diploma.h"
#include "racedata/TDM.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the rows of the diploma page under print. tsDiplom must exist before the call, because
// the event filter that fills the labels is installed on it at the end.
void TKolmary2Form::createDiplomaPrintGroup(QFormLayout* print) {
    rgOrientation = named(new QGroupBox(QStringLiteral("Orientácia")), "rgOrientation");
    rbNaVysku = named(new QRadioButton(QStringLiteral("na výšku")), "rbNaVysku");
    rbNaSirku = named(new QRadioButton(QStringLiteral("na šírku")), "rbNaSirku");
    // Radio buttons under one parent exclude each other, so with one checked here diplomaLayout
    // can ask rbNaVysku alone.
    rbNaSirku->setChecked(true);
    auto* orientation = new QHBoxLayout(rgOrientation);
    orientation->addWidget(rbNaVysku);
    orientation->addWidget(rbNaSirku);

    // Plain text keeps a name with angle brackets from being read as rich text. The least width
    // holds the column steady while names of different length pass through it.
    const auto label = [](const char* name, bool bold) {
        auto* l = named(new QLabel, name);
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(160);
        if (bold) {
            QFont font = l->font();
            font.setBold(true);
            l->setFont(font);
        }
        return l;
    };
    lRok = label("lRok", false);
    lMeno = label("lMeno", true);
    lCas = label("lCas", true);
    lUmKat = label("lUmKat", true);
    lUmCel = label("lUmCel", true);
    // The two places undo the least width of 160, so that they stand close to their brackets, as
    // in 3 (12).
    lUmKat->setMinimumWidth(0);
    lUmCel->setMinimumWidth(0);
    lKat = label("lKat", true);
    auto* places = new QHBoxLayout;
    places->addWidget(lUmKat);
    places->addWidget(new QLabel(QStringLiteral("(")));
    places->addWidget(lUmCel);
    places->addWidget(new QLabel(QStringLiteral(")")));
    places->addStretch();
    print->addRow(QStringLiteral("Rok"), lRok);
    print->addRow(QStringLiteral("Meno"), lMeno);
    print->addRow(QStringLiteral("Čas"), lCas);
    print->addRow(QStringLiteral("Umiestnenie"), places);
    print->addRow(QStringLiteral("Kategória"), lKat);

    btnPrior = named(new QPushButton(QStringLiteral("<<")), "btnPrior");
    btnNext = named(new QPushButton(QStringLiteral(">>")), "btnNext");
    btnTlac = named(new QPushButton(QStringLiteral("&Tlač")), "btnTlac");
    // Push buttons in a dialog are auto-default: without this, Enter in an edit could step the
    // list or print a diploma.
    for (QPushButton* b : {btnPrior, btnNext, btnTlac})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPrior);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnTlac);
    print->addRow(buttons);
    connect(btnPrior, &QPushButton::clicked, this, &TKolmary2Form::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TKolmary2Form::btnNextClick);
    connect(btnTlac, &QPushButton::clicked, this, &TKolmary2Form::btnTlacClick);
    // The page shows the results list's current competitor each time it appears.
    tsDiplom->installEventFilter(this);
}

// A Show of tsDiplom while the window itself is visible redraws the current row; step 0 moves
// nothing. The event is not consumed but goes on to QDialog.
bool TKolmary2Form::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tsDiplom && event->type() == QEvent::Show && isVisible())
        ShowDiplomaRow(0);
    return QDialog::eventFilter(watched, event);
}

// Only the sign of step counts: it moves the cursor of Qvysllist by one row or none, then the
// labels and buttons follow the row reached. With a closed dataset nothing changes, buttons
// included.
void TKolmary2Form::ShowDiplomaRow(int step) {
    Dataset& results = m_dm.Qvysllist;
    if (!results.active())
        return;
    ReportErrors(m_dm.prompts(), [&] {
        if (step < 0)
            results.prior();
        else if (step > 0)
            results.next();
        // The competitor is read whole before the first label changes, so a KolmaryError up to
        // here leaves the former texts standing together.
        const Diploma::Competitor c = Diploma::CompetitorOf(results);
        lRok->setText(c.year);
        lMeno->setText(c.name);
        lCas->setText(c.time);
        lUmKat->setText(c.categoryPlace);
        lUmCel->setText(c.overallPlace);
        lKat->setText(c.category);
        btnPrior->setEnabled(!results.bof());
        btnNext->setEnabled(!results.eof());
    });
}

void TKolmary2Form::btnPriorClick() {
    ShowDiplomaRow(-1);
}

void TKolmary2Form::btnNextClick() {
    ShowDiplomaRow(+1);
}

// Takes the positions and sizes as typed. Nothing is parsed or range checked here, so a blank
// entry reaches Diploma::Print as an empty text.
Diploma::Layout TKolmary2Form::diplomaLayout() const {
    Diploma::Layout layout;
    layout.rocnikX = eRocnikX->text();
    layout.rocnikY = eRocnikY->text();
    layout.menoX = eMenoX->text();
    layout.menoY = eMenoY->text();
    layout.menoSize = eMenoSize->text();
    layout.casX = eCasX->text();
    layout.casY = eCasY->text();
    layout.umX = eUmX->text();
    layout.umY = eUmY->text();
    layout.umSize = eUmSize->text();
    layout.katX = eKatX->text();
    layout.katY = eKatY->text();
    layout.datumX = eDatumX->text();
    layout.datumY = eDatumY->text();
    layout.cas = cbCas->isChecked();
    layout.um = cbUm->isChecked();
    layout.kat = cbKat->isChecked();
    layout.datum = cbDatum->isChecked();
    layout.fontName = lFont->text();
    layout.orientation =
        rbNaVysku->isChecked() ? PagePrinter::Orientation::Portrait : PagePrinter::Orientation::Landscape;
    layout.edition = eROCNIK->text();
    return layout;
}

// Prints what the labels show, not a fresh reading of the dataset, then steps on, so that repeated
// presses work down the list: a press on the fourth row prints it and moves towards the fifth.
void TKolmary2Form::btnTlacClick() {
    Dataset& results = m_dm.Qvysllist;
    if (!results.active() || results.isEmpty())
        return;
    Diploma::Competitor competitor;
    competitor.year = lRok->text();
    competitor.name = lMeno->text();
    competitor.time = lCas->text();
    competitor.categoryPlace = lUmKat->text();
    competitor.overallPlace = lUmCel->text();
    competitor.category = lKat->text();
    // Stays false when Print throws a KolmaryError or returns false; the same competitor then
    // remains on show and can be printed again.
    bool printed = false;
    ReportErrors(m_dm.prompts(), [&] {
        printed = Diploma::Print(PagePrinter::shared(), diplomaLayout(), competitor,
                                 m_dm.formats().formatDate(DateTime::fromDate(m_dm.clock().now().date())));
    });
    if (printed)
        ShowDiplomaRow(+1);
}
