/*
 * Builds the race settings dialog in code, page by page, and fills its controls from the settings
 * once they all exist. The controls themselves hold the state: the getters read the radio buttons,
 * the check box and the port box at the moment of the call, so there is no second copy to keep in
 * step. Changes of the port and messages about publishing leave the window as signals. The
 * start-time page is the one tab that comes and goes, following the type of race or an explicit
 * request. The pages for statistics, start numbers, start times and checks are filled by classes
 * of their own, which get the page widget to work on.
 */
#include "app/ui/Kolmary2.h"

#include "app/ui/PublishBox.h"
#include "app/ui/WebResultsBox.h"
#include "foundation/SettingsText.h"
#include "office/ui/ChecksTab.h"
#include "office/ui/StatisticsTab.h"
#include "racedata/TDM.h"
#include "timing/ui/LinkRoleBox.h"
#include "timing/ui/StartNumbersTab.h"
#include "timing/ui/StartTimeTab.h"
#include "widgets/PortComboBox.h"
#include "widgets/WidgetHelpers.h"

#include "KolmaryVersion.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The maximum width is in pixels. No validator is set, so the field accepts text other than
// numbers. A text given here is the default that loadPosition starts from.
QLineEdit* numberEdit(const char* name, const QString& text = {}) {
    auto* edit = named(new QLineEdit(text), name);
    edit->setMaximumWidth(60);
    return edit;
}

} // namespace

// The order matters: the pages must exist before the classes and methods that fill them, and
// LoadSettings comes last because it writes into controls of the timing and diploma tabs.
TKolmary2Form::TKolmary2Form(TDM& dm, const FrameServices& services, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_services(services) {
    setObjectName(QStringLiteral("Kolmary2Form"));
    setWindowTitle(QStringLiteral("Kolmary"));

    pcKolmary = named(new QTabWidget(this), "pcKolmary");
    // The pages are created without a parent; addTab below hands them over to the tab widget,
    // which then owns them.
    tsStat = named(new QWidget, "tsStat");
    tsMeranieCasu = named(new QWidget, "tsMeranieCasu");
    tsStartCisla = named(new QWidget, "tsStartCisla");
    tsStartCas = named(new QWidget, "tsStartCas");
    tsDiplom = named(new QWidget, "tsDiplom");
    tsKontroly = named(new QWidget, "tsKontroly");
    tsOProgram = named(new QWidget, "tsOProgram");
    pcKolmary->addTab(tsStat, QStringLiteral("Štatistika"));
    pcKolmary->addTab(tsMeranieCasu, QStringLiteral("&Meranie času"));
    pcKolmary->addTab(tsStartCisla, QStringLiteral("Štartovné čísla"));
    pcKolmary->addTab(tsStartCas, QStringLiteral("Štartovný čas"));
    pcKolmary->addTab(tsDiplom, QStringLiteral("&Diplom"));
    pcKolmary->addTab(tsKontroly, QStringLiteral("Kontroly"));
    pcKolmary->addTab(tsOProgram, QStringLiteral("O programe"));
    // The start-time tab belongs to interval starts; a race starts as a mass start.
    pcKolmary->setTabVisible(pcKolmary->indexOf(tsStartCas), false);
    // The window grows to show every tab when the start-time tab appears.
    pcKolmary->setUsesScrollButtons(false);

    createTimingTab();
    new StartNumbersTab(m_dm, tsStartCisla);
    new StartTimeTab(m_dm, tsStartCas);
    // Kept in a member, unlike the other tab objects, because setRaceClock passes the clock on to
    // it later.
    m_statistics = new StatisticsTab(m_dm, tsStat);
    new ChecksTab(m_dm, tsKontroly);
    createDiplomaTab();
    createAboutTab();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcKolmary);
    // Ties the dialog to the size its layout asks for, so it is resized by itself when a tab
    // appears or disappears and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    pcKolmary->setCurrentIndex(0);
    LoadSettings();
}

void TKolmary2Form::createTimingTab() {
    gbTypPretekov = named(new QGroupBox(QStringLiteral("Typ pretekov")), "gbTypPretekov");
    rbHromadnyStart = named(new QRadioButton(QStringLiteral("&Hromadný štart")), "rbHromadnyStart");
    rbHromadnyStart->setChecked(true);
    rbIntervalovyStart = named(new QRadioButton(QStringLiteral("&Intervalový štart")), "rbIntervalovyStart");
    cbViacKolove = named(new QCheckBox(QStringLiteral("Viac kôl")), "cbViacKolove");
    auto* viacKoloveInfo = new QLabel(
        QStringLiteral("Kolmary sa môžu opakovať, do výsledkovej listiny sa zapíše najlepší dosiahnutý čas"));
    viacKoloveInfo->setWordWrap(true);
    // The two radio buttons exclude each other because they share this group box as parent. The
    // results board's pair has its own box, so a choice there does not touch the type of race.
    auto* raceType = new QVBoxLayout(gbTypPretekov);
    raceType->addWidget(rbHromadnyStart);
    raceType->addWidget(rbIntervalovyStart);
    raceType->addWidget(cbViacKolove);
    raceType->addWidget(viacKoloveInfo);
    // Works in both directions: choosing the interval start shows the tab, going back to the mass
    // start hides it. The index is looked up at each change, so it does not depend on the position
    // of the tab.
    connect(rbIntervalovyStart, &QRadioButton::toggled, this,
            [this](bool interval) { pcKolmary->setTabVisible(pcKolmary->indexOf(tsStartCas), interval); });

    gbStopky = named(new QGroupBox(QStringLiteral("Stopky")), "gbStopky");
    // Device names of any length (/dev/ttyUSB0); the list is the system's serial ports.
    cbCOMPort = named(
        new PortComboBox([this] { return m_services.portNames ? m_services.portNames() : QStringList(); }),
        "cbCOMPort");
    // Signal to signal, for typed and picked names alike. LoadSettings sets the saved port while
    // the constructor still runs, before another object can be connected, so that first value has
    // to be read through comPort().
    connect(cbCOMPort, &QComboBox::currentTextChanged, this, &TKolmary2Form::comPortChanged);
    auto* form = new QFormLayout(gbStopky);
    form->addRow(QStringLiteral("COM port"), cbCOMPort);
    // The box is kept in a member because it holds the link that stopkyLink() hands out. Added
    // without a label, it takes the full width of the form.
    form->addRow(m_linkRoles = new LinkRoleBox(m_dm));

    // The ordering of the results board is read when the board is shown.
    gbVyslTab = named(new QGroupBox(QStringLiteral("Výsledková tabuľa")), "gbVyslTab");
    rbVyslTabKolmary = named(new QRadioButton(QStringLiteral("Kolmary")), "rbVyslTabKolmary");
    rbVyslTabKolmary->setChecked(true);
    rbVyslTabKategorie = named(new QRadioButton(QStringLiteral("Kategórie")), "rbVyslTabKategorie");
    auto* ordering = new QHBoxLayout(gbVyslTab);
    ordering->addWidget(new QLabel(QStringLiteral("Zotriediť podľa")));
    ordering->addWidget(rbVyslTabKolmary);
    ordering->addWidget(rbVyslTabKategorie);
    ordering->addStretch();

    auto* page = new QVBoxLayout(tsMeranieCasu);
    page->addWidget(gbTypPretekov);
    page->addWidget(gbStopky);
    page->addWidget(gbVyslTab);
    page->addWidget(new WebResultsBox(m_dm, m_services.webServer));
    auto* publish = new PublishBox(m_dm, m_services.uploader, m_services.staticResultsPage);
    // The publishing box knows nothing of the main window; its messages are passed on as this
    // dialog's own signal.
    connect(publish, &PublishBox::statusMessage, this, &TKolmary2Form::statusMessage);
    page->addWidget(publish);
    page->addStretch();
}

void TKolmary2Form::selectPage(Page page) {
    // Must list the pages in the order of the Page enum, whose value is the index:
    // Page::StartTimes is 3 and gives tsStartCas. A page added to one has to be added to the other
    // at the same place.
    QWidget* const pages[] = {tsStat,   tsMeranieCasu, tsStartCisla, tsStartCas,
                              tsDiplom, tsKontroly,    tsOProgram};
    pcKolmary->setCurrentWidget(pages[int(page)]);
}

bool TKolmary2Form::intervalStart() const {
    return rbIntervalovyStart->isChecked();
}

bool TKolmary2Form::multiLap() const {
    return cbViacKolove->isChecked();
}

QString TKolmary2Form::comPort() const {
    return cbCOMPort->currentText();
}

bool TKolmary2Form::resultsBoardByCategory() const {
    return rbVyslTabKategorie->isChecked();
}

// The link belongs to the role box, so the pointer is valid only as long as this dialog and must
// not be deleted by the caller.
StopkyLink* TKolmary2Form::stopkyLink() const {
    return &m_linkRoles->link();
}

// Shows the tab whatever type of race is chosen and leaves the radio buttons alone, so
// intervalStart() keeps its value. Returns when the dialog is closed.
void TKolmary2Form::execOnStartTimes() {
    pcKolmary->setTabVisible(pcKolmary->indexOf(tsStartCas), true);
    pcKolmary->setCurrentWidget(tsStartCas);
    exec();
}

void TKolmary2Form::setRaceClock(std::function<std::optional<double>()> reading) {
    m_statistics->setRaceClock(std::move(reading));
}

// Creates all the fields first and lays them out afterwards. The coordinates start empty, in
// millimetres as the column captions say; only the two sizes have a default, 28 for the name and
// 24 for the placing, which holds until LoadSettings applies the saved positions.
void TKolmary2Form::createDiplomaTab() {
    gbDiplomUmiestnenie = named(new QGroupBox(QStringLiteral("Umiestnenie")), "gbDiplomUmiestnenie");
    eRocnikX = numberEdit("eRocnikX");
    eRocnikY = numberEdit("eRocnikY");
    eMenoX = numberEdit("eMenoX");
    eMenoY = numberEdit("eMenoY");
    eMenoSize = numberEdit("eMenoSize", QStringLiteral("28"));
    cbCas = named(new QCheckBox(QStringLiteral("Čas")), "cbCas");
    eCasX = numberEdit("eCasX");
    eCasY = numberEdit("eCasY");
    cbUm = named(new QCheckBox(QStringLiteral("Umiestnenie")), "cbUm");
    cbUm->setChecked(true);
    eUmX = numberEdit("eUmX");
    eUmY = numberEdit("eUmY");
    eUmSize = numberEdit("eUmSize", QStringLiteral("24"));
    cbKat = named(new QCheckBox(QStringLiteral("Kategória")), "cbKat");
    cbKat->setChecked(true);
    eKatX = numberEdit("eKatX");
    eKatY = numberEdit("eKatY");
    cbDatum = named(new QCheckBox(QStringLiteral("Dátum")), "cbDatum");
    eDatumX = numberEdit("eDatumX");
    eDatumY = numberEdit("eDatumY");
    lFont = named(new QLabel, "lFont");
    // The font name comes from the settings, and as plain text it is shown literally even if it
    // contains markup.
    lFont->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout(gbDiplomUmiestnenie);
    grid->addWidget(new QLabel(QStringLiteral("X [mm]")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y [mm]")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Veľkosť")), 0, 3);
    // The caption is a plain QWidget because some rows have a label and others a check box that
    // can be switched. A null size leaves the last column of the row empty.
    auto addRow = [grid](int row, QWidget* caption, QLineEdit* x, QLineEdit* y, QLineEdit* size) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(x, row, 1);
        grid->addWidget(y, row, 2);
        if (size)
            grid->addWidget(size, row, 3);
    };
    addRow(1, new QLabel(QStringLiteral("Ročník")), eRocnikX, eRocnikY, nullptr);
    addRow(2, new QLabel(QStringLiteral("Meno a Priezvisko")), eMenoX, eMenoY, eMenoSize);
    addRow(3, cbCas, eCasX, eCasY, nullptr);
    addRow(4, cbUm, eUmX, eUmY, eUmSize);
    addRow(5, cbKat, eKatX, eKatY, nullptr);
    addRow(6, cbDatum, eDatumX, eDatumY, nullptr);
    grid->addWidget(new QLabel(QStringLiteral("Font")), 7, 0);
    grid->addWidget(lFont, 7, 1, 1, 3);

    gbDiplomTlac = named(new QGroupBox(QStringLiteral("Tlač")), "gbDiplomTlac");
    eROCNIK = numberEdit("eROCNIK");
    // At most four typed characters; a validator limits typing only, not the text set at load.
    eROCNIK->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,4}")), eROCNIK));
    auto* print = new QFormLayout(gbDiplomTlac);
    print->addRow(QStringLiteral("Ročník"), eROCNIK);
    // Has to run before rgOrientation is added to the page below: the orientation group is not
    // created in this method, and its pointer starts as null.
    createDiplomaPrintGroup(print);

    auto* page = new QHBoxLayout(tsDiplom);
    auto* positions = new QVBoxLayout;
    positions->addWidget(gbDiplomUmiestnenie);
    positions->addWidget(rgOrientation);
    positions->addStretch();
    page->addLayout(positions);
    page->addWidget(gbDiplomTlac);
}

void TKolmary2Form::createAboutTab() {
    lProgram = named(new QLabel(QStringLiteral("Program \"Kolmary\"")), "lProgram");
    lVerzia = named(new QLabel(QStringLiteral("verzia: ") + QLatin1String(KolmaryVersion)), "lVerzia");
    auto* page = new QVBoxLayout(tsOProgram);
    page->addStretch();
    page->addWidget(lProgram, 0, Qt::AlignHCenter);
    page->addWidget(lVerzia, 0, Qt::AlignHCenter);
    page->addStretch();
}

void TKolmary2Form::LoadSettings() {
    const QString diplom = QStringLiteral("Diplom");
    // Sets the text of the editable box instead of picking an entry, so a saved port is kept even
    // when it is not among the ports listed now.
    cbCOMPort->setEditText(m_dm.ReadSetting(QStringLiteral("Stopky"), QStringLiteral("Port")));

    const qint64 firstEdition = m_dm.Settings.readInt(diplom, QStringLiteral("1.rocnik"), 1);
    // Counts the first year as edition 1: with 2001 as the first year, the season 2024 gives 2024
    // - 2001 + 1 = 24. Without the setting the first year is 1, and the result is the season year
    // itself, 2024.
    eROCNIK->setText(QString::number(qint64(m_dm.SeasonYear) - firstEdition + 1));

    // Only the name and the placing have a size field, so only their calls pass one; the others
    // rely on the null default.
    loadPosition(QStringLiteral("Rocnik"), eRocnikX, eRocnikY);
    loadPosition(QStringLiteral("Meno"), eMenoX, eMenoY, eMenoSize);
    loadPosition(QStringLiteral("Cas"), eCasX, eCasY);
    loadPosition(QStringLiteral("Umiestnenie"), eUmX, eUmY, eUmSize);
    loadPosition(QStringLiteral("Kategoria"), eKatX, eKatY);
    loadPosition(QStringLiteral("Datum"), eDatumX, eDatumY);

    // No printer is set up while the windows are created; the application's default font stands in
    // for the printer's current font.
    lFont->setText(m_dm.ReadSetting(diplom, QStringLiteral("Font"), QApplication::font().family()));
}

// The present texts go in as starting values and the results are written back, so whatever
// applyPositionSetting leaves unchanged keeps its default, such as 28 for the size of the name.
// For a field without a size a null pointer is passed, and sizeText stays unused.
void TKolmary2Form::loadPosition(const QString& key, QLineEdit* x, QLineEdit* y, QLineEdit* size) {
    QString xText = x->text();
    QString yText = y->text();
    QString sizeText = size ? size->text() : QString();
    applyPositionSetting(m_dm.ReadSetting(QStringLiteral("Diplom"), key), xText, yText,
                         size ? &sizeText : nullptr);
    x->setText(xText);
    y->setText(yText);
    if (size)
        size->setText(sizeText);
}
