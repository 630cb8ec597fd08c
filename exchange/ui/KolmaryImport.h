#pragma once

#include "widgets/SharedDialogs.h"

#include <QDialog>
#include <memory>

class Dataset;
class DelimitedReader;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TDM;

// The delimited-text import: the operator maps the file's columns to the target's columns, picks
// the separator, the encoding and whether the first line holds names, checks the preview and
// imports. The choices stay for the run; the mapping is rebuilt for each file.
class TKolmaryImportForm : public QDialog, public ImportDialog {
    Q_OBJECT
public:
    explicit TKolmaryImportForm(TDM& dm, QWidget* parent = nullptr);
    ~TKolmaryImportForm() override;

    // Shows the dialog on the file; "Import" imports into the dataset. Whatever the outcome, the
    // dataset's changes are then stored; when storing fails they are all undone and the error is
    // shown.
    void run(Dataset& target, const QString& fileName) override;

    QLabel* lFileName = nullptr;
    QCheckBox* cbFieldHeaders = nullptr;
    QTableWidget* sgFields = nullptr;
    QGroupBox* rgFieldDelimiter = nullptr;
    QGroupBox* rgKodovanie = nullptr;
    QTableWidget* sgData = nullptr;
    QPushButton* btnImport = nullptr;
    QList<QRadioButton*> delimiterButtons; // ";", ",", TAB, "|"
    QList<QRadioButton*> encodingButtons;  // ANSI, UTF-8

    // The target names chosen in "Cieľové polia", one per source column (empty: not imported).
    QStringList mapping() const;

private:
    void refreshMapping();
    void refreshPreview();
    void settingsChanged();
    // Hands the separator, encoding and header choices to the reader.
    void applyChoices();

    TDM& m_dm;
    std::unique_ptr<DelimitedReader> m_reader;
    QStringList m_sourceNames;
    QStringList m_sample;
    bool m_filling = false;
};
