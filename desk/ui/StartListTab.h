#pragma once

#include "widgets/SharedDialogs.h"

#include <QWidget>
#include <functional>

class DatasetGrid;
class DatasetModel;
class FilterEdits;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TDM;

// The start-list tab: six type-ahead filter edits, the grid with its colours and popup menu, and
// the row and list commands. The work is done by StartListDesk and StartListExport; the handlers
// read the controls, call them and show the outcome.
class StartListTab : public QWidget {
    Q_OBJECT
public:
    // Fills the page it is given; the entry dialog and the import come from the main window.
    StartListTab(TDM& dm, QWidget* page, SharedDialogs dialogs);

    // Called after the history look-up has opened the person's history; the main window switches
    // to the history tab.
    std::function<void()> showHistory;
    // The start-list print dialog and report (the race office's), handed in by the main window.
    std::function<void()> printStartList;

    QLineEdit* fKOLMARY = nullptr;
    QLineEdit* fSTART_CISLO = nullptr;
    QLineEdit* fKATEGORIA = nullptr;
    QLineEdit* fPRIEZVISKO = nullptr;
    QLineEdit* fMESTO = nullptr;
    QLineEdit* fKLUB = nullptr;
    QLabel* lPrihlaseni = nullptr;
    DatasetGrid* DBgSTARTLIST = nullptr;
    QPushButton* btnStartListNovy = nullptr;
    QPushButton* btnStartListOprav = nullptr;
    QPushButton* btnStartListTlac = nullptr;
    QPushButton* btnOpenStartList = nullptr;
    QPushButton* btnSaveStartList = nullptr;
    QMenu* popupStartList = nullptr;
    QAction* mnuStartListNovy = nullptr;
    QAction* mnuStartListCopy = nullptr;
    QAction* mnuStartListOprav = nullptr;
    QAction* mnuStartListZmaz = nullptr;
    QAction* mnuStartListDNS = nullptr;
    QAction* mnuStartListKategoria = nullptr;
    QMenu* mnuStartListTlac = nullptr;
    QAction* mnuStartListTlac1 = nullptr;
    QAction* mnuStartListTlacP = nullptr;
    QAction* mnuStartListTlacPD = nullptr;
    QAction* mnuStartListHist = nullptr;

    DatasetModel* model() const { return m_model; }
    // F3 of the main window.
    void focusSurnameFilter();

    // Handlers.
    void tsStartListShow();
    void fKeyUp();
    void filterEditClick(QLineEdit* edit);
    void DBgSTARTLISTTitleClick(int column);
    void DBgSTARTLISTDblClick();
    void btnStartListNovyClick();
    void mnuStartListCopyClick();
    void mnuStartListZmazClick();
    void mnuStartListDNSClick();
    void mnuStartListHistClick();
    void mnuStartListKategoriaClick();
    void mnuSLZmazAllClick();
    void btnOpenStartListClick();
    void btnSaveStartListClick();
    void mnuSLExportCSVClick();
    void mnuSLExportXMLClick();
    void mnuSLExportHTMLClick();

    // The colours of a row: foreground and font (grey and struck out for DNS, red for a number not
    // paid, dark green for paid without a number).
    static QVariant rowRole(const class Dataset& ds, int row, int role);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Scrolls the grid to the current row of the start list (after the entry dialog).
    void showCurrentRow();
    template <class F> void guarded(F&& handler);
    void saveCsv(bool allColumns);

    TDM& m_dm;
    DatasetModel* m_model = nullptr;
    FilterEdits* m_filters = nullptr;
    SharedDialogs m_dialogs;
};
