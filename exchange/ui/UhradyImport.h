#pragma once

#include "exchange/PaymentsPairing.h"

#include <QDialog>

class DatasetGrid;
class DatasetModel;
class QLabel;
class QPushButton;
class QTreeWidget;
class TDM;

// "Import úhrad z banky": the payments of the bank's statement export uhrady.csv, paired with the
// start list by variable symbol or by hand. The dialog narrows the start list to the candidates of
// a payment; the narrowing goes when the dialog closes, and the start list stays closed for its
// owner to open again. The list of payments is kept between uses until the file is loaded again.
class TUhradyImportForm : public QDialog {
    Q_OBJECT
public:
    explicit TUhradyImportForm(TDM& dm, QWidget* parent = nullptr);

    // Runs the dialog of the parent window modally; it is made on first use and kept for the run.
    static void ShowModal(TDM& dm, QWidget* parent);
    // Closes the start list, shows the dialog and removes the narrowing when it closes.
    void run();

    QTreeWidget* lvUhrady = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnParujVS = nullptr;
    QPushButton* btnParujMENO = nullptr;
    QLabel* lZostatok = nullptr;
    DatasetGrid* DBgSTL = nullptr;

    // Handlers.
    void btnOpenClick();
    void btnParujVSClick();
    void btnParujMENOClick();
    void DBgSTLDblClick();

    PaymentPairing& pairing() { return m_pairing; }

private:
    void showPayments();
    void showRemaining();

    TDM& m_dm;
    PaymentPairing m_pairing;
    DatasetModel* m_model = nullptr;
    bool m_filling = false;
};
