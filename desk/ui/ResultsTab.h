#pragma once

#include "desk/ResultsExport.h"
#include "widgets/SharedDialogs.h"

#include <QWidget>
#include <functional>

class DatasetGrid;
class DatasetModel;
class FilterEdits;
class Dataset;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TDM;

// The results-list tab: four type-ahead filter edits, the orderings, the top-three view, the grid
// with grey rows for non-finishers, the recomputation of the placings and the row marks. The work
// is done by ResultsDesk and Placings; the handlers read the controls, call them and show the
// outcome.
class ResultsTab : public QWidget {
    Q_OBJECT
public:
    // Fills the page it is given. The import dialog is the one the start list uses, so that its
    // choices (separator, encoding, header) carry over from one import to the next.
    ResultsTab(TDM& dm, QWidget* page, std::function<ImportDialog*()> importForm);

    QLineEdit* fvKOLMARY = nullptr;
    QLineEdit* fvSTART_CISLO = nullptr;
    QLineEdit* fvKATEGORIA = nullptr;
    QLineEdit* fvPRIEZVISKO = nullptr;
    QRadioButton* rbVLCas = nullptr;
    QRadioButton* rbVLCel = nullptr;
    QRadioButton* rbVLKat = nullptr;
    QCheckBox* cbVL123 = nullptr;
    DatasetGrid* DBgVYSLLIST = nullptr;
    QPushButton* btnAktUmiestnenia = nullptr;
    QPushButton* btnVyslListTlac = nullptr;
    QLabel* lVcieli = nullptr;
    QMenu* popupVyslList = nullptr;
    QAction* mnuVyslListPen = nullptr;
    QAction* mnuVyslListDSQ = nullptr;
    QAction* mnuVyslListDNF = nullptr;

    DatasetModel* model() const { return m_model; }
    // F3 of the main window.
    void focusSurnameFilter();

    // Handlers.
    void tsVyslListShow();
    void fvKeyUp();
    void filterEditClick(QLineEdit* edit);
    void rbVLClick();
    void btnAktUmiestneniaClick();
    void mnuVyslListPenClick();
    void mnuVyslListDSQClick();
    void mnuVyslListDNFClick();
    void mnuVLImportClick();
    void mnuVLHistClick();
    void mnuVLZmazAllClick();
    // The results report in its preview, and the export dialog (ResultsOutput.cpp).
    void mnuVLTlacClick();
    void mnuVLExportClick();
    // The view mode, race filter and "1.-3." of the controls, for the report and the exports.
    ResultsExport::Options reportOptions() const;
    // Whether the race type of the race settings is interval start; set by the main window.
    std::function<bool()> intervalStart;

    // Rows of DSQ and DNF are drawn silver.
    static QVariant rowRole(const Dataset& ds, int row, int role);

protected:
    void showEvent(QShowEvent* event) override;

private:
    template <class F> void guarded(F&& handler);
    // Asks before deleting the whole (filtered) results list.
    void deleteAllResults();

    TDM& m_dm;
    DatasetModel* m_model = nullptr;
    FilterEdits* m_filters = nullptr;
    std::function<ImportDialog*()> m_importForm;
};
