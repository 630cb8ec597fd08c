/*
 * Builds the dialog for importing delimited text into a dataset and drives one import from start
 * to end. A changed setting goes through applyChoices into the reader; refreshMapping then reads
 * the file again and rebuilds the target pickers, and refreshPreview shows the outcome. run sets
 * the reader's dataset and file before any of this, because refreshMapping dereferences the
 * dataset. The pickers themselves hold the mapping: mapping() reads them for the preview and again
 * for the import.
 */
#include "exchange/ui/KolmaryImport.h"

#include "exchange/DelimitedImport.h"
#include "exchange/DelimitedReader.h"
#include "racedata/TDM.h"
#include "widgets/TabSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Indexed by the position of the checked button in delimiterButtons, so the order here must match
// the captions in the constructor: button 1, "Čiarka", gives the comma.
const QChar Delimiters[] = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t'), QLatin1Char('|')};

} // namespace

TKolmaryImportForm::TKolmaryImportForm(TDM& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_reader(std::make_unique<DelimitedReader>(dm.prompts(), dm.codePage())) {
    setObjectName(QStringLiteral("KolmaryImportForm"));
    setWindowTitle(QStringLiteral("Import"));

    lFileName = new QLabel;
    lFileName->setObjectName(QStringLiteral("lFileName"));
    QFont bold = lFileName->font();
    bold.setBold(true);
    lFileName->setFont(bold);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Súbor")));
    fileRow->addWidget(lFileName, 1);

    cbFieldHeaders = new QCheckBox(QStringLiteral("Prvý riadok obsahuje názvy polí"));
    cbFieldHeaders->setObjectName(QStringLiteral("cbFieldHeaders"));
    cbFieldHeaders->setChecked(true);

    sgFields = new QTableWidget(0, 2);
    sgFields->setObjectName(QStringLiteral("sgFields"));
    sgFields->setHorizontalHeaderLabels({QStringLiteral("Zdrojové polia"), QStringLiteral("Cieľové polia")});
    sgFields->horizontalHeader()->setStretchLastSection(true);
    auto* fieldsBox = new QGroupBox(QStringLiteral("Mapovanie polí"));
    (new QVBoxLayout(fieldsBox))->addWidget(sgFields);

    rgFieldDelimiter = new QGroupBox(QStringLiteral("Oddelovač polí"));
    rgFieldDelimiter->setObjectName(QStringLiteral("rgFieldDelimiter"));
    auto* delimiterLayout = new QVBoxLayout(rgFieldDelimiter);
    for (const QString& caption : {QStringLiteral("Bodkočiarka"), QStringLiteral("Čiarka"),
                                   QStringLiteral("Tabelátor"), QStringLiteral("| - Pipe")}) {
        auto* b = new QRadioButton(caption);
        delimiterLayout->addWidget(b);
        delimiterButtons.append(b);
    }
    delimiterButtons.first()->setChecked(true);

    rgKodovanie = new QGroupBox(QStringLiteral("Kódovanie"));
    rgKodovanie->setObjectName(QStringLiteral("rgKodovanie"));
    auto* encodingLayout = new QHBoxLayout(rgKodovanie);
    for (const QString& caption : {QStringLiteral("ANSI"), QStringLiteral("UTF-8")}) {
        auto* b = new QRadioButton(caption);
        encodingLayout->addWidget(b);
        encodingButtons.append(b);
    }
    encodingButtons.first()->setChecked(true);

    sgData = new QTableWidget;
    sgData->setObjectName(QStringLiteral("sgData"));
    sgData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* dataBox = new QGroupBox(QStringLiteral("Ukážka dát"));
    (new QVBoxLayout(dataBox))->addWidget(sgData);

    btnImport = new QPushButton(QStringLiteral("Import"));
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setDefault(true);
    connect(btnImport, &QPushButton::clicked, this, &QDialog::accept);

    auto* options = new QVBoxLayout;
    options->addWidget(cbFieldHeaders);
    options->addWidget(rgFieldDelimiter);
    options->addWidget(rgKodovanie);
    options->addStretch();
    options->addWidget(btnImport);
    auto* middle = new QHBoxLayout;
    middle->addWidget(fieldsBox, 1);
    middle->addLayout(options);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(middle);
    layout->addWidget(dataBox);

    // Choosing another separator toggles two buttons, the old one off and the new one on. Reacting
    // only to the one going on reads the file once, with the new button already checked.
    for (QRadioButton* b : std::as_const(delimiterButtons))
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                settingsChanged();
        });
    // Of two exclusive buttons the first toggles at each change of encoding, so one connection is
    // enough.
    connect(encodingButtons.first(), &QRadioButton::toggled, this, &TKolmaryImportForm::settingsChanged);
    connect(cbFieldHeaders, &QCheckBox::toggled, this, &TKolmaryImportForm::settingsChanged);
}

// Defined here because unique_ptr needs the complete DelimitedReader to delete it, and the header
// only forward-declares that class.
TKolmaryImportForm::~TKolmaryImportForm() = default;

void TKolmaryImportForm::applyChoices() {
    for (int i = 0; i < delimiterButtons.size(); ++i)
        if (delimiterButtons.at(i)->isChecked())
            m_reader->Delimiter = Delimiters[i];
    m_reader->Encoding = encodingButtons.at(1)->isChecked() ? 1 : 0;
    m_reader->HasHeader = cbFieldHeaders->isChecked();
}

// Without a dataset and a file the choices are only handed to the reader. With them the pickers
// are rebuilt, which replaces targets picked by hand with the automatic ones.
void TKolmaryImportForm::settingsChanged() {
    applyChoices();
    if (m_reader->Dataset && !m_reader->FileName.isEmpty()) {
        ReportErrors(m_dm.prompts(), [this] { refreshMapping(); });
    }
}

void TKolmaryImportForm::refreshMapping() {
    m_sourceNames.clear();
    m_sample.clear();
    m_reader->ReadHeader(m_sourceNames);
    m_reader->ReadLineFields(2, m_sample);
    const QStringList targets = DelimitedImport::TargetColumns(*m_reader->Dataset);
    const QStringList automatic = DelimitedImport::AutoMapping(m_sourceNames, *m_reader->Dataset);
    // While this is set, text changes in the pickers leave the preview alone; it is built once
    // after the loop, when each row has its picker.
    m_filling = true;
    sgFields->setRowCount(int(m_sourceNames.size()));
    for (int r = 0; r < m_sourceNames.size(); ++r) {
        auto* source = new QTableWidgetItem(m_sourceNames.at(r));
        source->setFlags(Qt::ItemIsEnabled);
        sgFields->setItem(r, 0, source);
        auto* pick = new QComboBox;
        pick->setEditable(true);
        pick->addItem(QString());
        pick->addItems(targets);
        pick->setCurrentText(automatic.at(r));
        connect(pick, &QComboBox::currentTextChanged, this, [this] {
            if (!m_filling)
                refreshPreview();
        });
        sgFields->setCellWidget(r, 1, pick);
    }
    m_filling = false;
    refreshPreview();
}

// Entry r belongs to source column r. A row without a picker adds an empty name instead of being
// skipped, so the later entries keep their positions.
QStringList TKolmaryImportForm::mapping() const {
    QStringList names;
    for (int r = 0; r < sgFields->rowCount(); ++r) {
        const auto* pick = qobject_cast<QComboBox*>(sgFields->cellWidget(r, 1));
        names.append(pick ? pick->currentText().trimmed() : QString());
    }
    return names;
}

void TKolmaryImportForm::refreshPreview() {
    const QStringList targets = mapping();
    // The longer of header and sample sets the width, so surplus fields stay visible: 5 names and
    // 7 sample fields give 7 columns, the last two blank in the two upper rows.
    const int columns = int(std::max(m_sourceNames.size(), m_sample.size()));
    sgData->clear();
    sgData->setRowCount(3);
    sgData->setColumnCount(columns);
    for (int c = 0; c < columns; ++c) {
        sgData->setItem(0, c, new QTableWidgetItem(c < targets.size() ? targets.at(c) : QString()));
        sgData->setItem(1, c,
                        new QTableWidgetItem(c < m_sourceNames.size() ? m_sourceNames.at(c) : QString()));
        sgData->setItem(2, c, new QTableWidgetItem(c < m_sample.size() ? m_sample.at(c) : QString()));
    }
    sgData->resizeColumnsToContents();
}

void TKolmaryImportForm::run(Dataset& target, const QString& fileName) {
    if (!target.active())
        target.open();
    m_reader->Dataset = &target;
    m_reader->FileName = fileName;
    lFileName->setText(fileName);
    applyChoices();
    // A file that cannot be read stops here with its error, before the dialog is shown.
    refreshMapping();
    const bool import = exec() == QDialog::Accepted;
    // Store runs after an import, after a cancel and after a failed import. In the catch block it
    // comes before the rethrow, so changes made up to the failure are handed to it too; if Store
    // throws there, its error reaches the caller instead of the first one.
    try {
        if (import)
            DelimitedImport::Import(*m_reader, mapping());
    } catch (...) {
        DelimitedImport::Store(m_dm, target);
        throw;
    }
    DelimitedImport::Store(m_dm, target);
}
