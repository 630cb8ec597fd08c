#pragma once

#include "office/Documents.h"
#include "widgets/FieldBindings.h"
#include "widgets/SharedDialogs.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDM;
struct FormatSettings;

// The entry dialog of one start-list row, built for fast typing at the registration desk. Each
// control writes its text into the row when it is left; the exit handlers then apply the typing
// aids of EntryRules. OK posts the row through the record rules (a refused post is shown and the
// dialog stays open with the operator's values); Cancel and Esc discard everything.
class TStartListDForm : public QDialog, public EntryDialog {
    Q_OBJECT
public:
    // The input mask of the birth date: two-digit day and month and a four-digit year in the order of
    // the short date, each date separator followed by a blank ("__. __. ____").
    static QString BirthDateMask(const FormatSettings& formats);
    // A birth date as the mask shows it ("05. 03. 1985").
    static QString BirthDateShown(const FormatSettings& formats, double date);
    explicit TStartListDForm(TDM& dm, QWidget* parent = nullptr);

    // Shows the dialog on the current row of Qstartlist (already in edit or insert state); true
    // when the row was posted.
    bool EditRecord() override;
    // A new row with the current row's person, then EditRecord.
    bool CopyRecord() override;
    void FillFromHistory() override;
    // F9 and the start-list tab's "Prihlášku".
    void PrintRegistrationForm() override;
    // "P" and the start-list tab's "Príjmový doklad".
    void PrintEntryReceipt() override;

    // The signatories of the receipts, asked at the first receipt and kept for the run.
    Documents::Signatories ReceiptSignatories;

    bool StartNumberDrawn = false;

    QComboBox* DBlcbKOLMARY = nullptr;
    QLineEdit* DBeSTART_CISLO = nullptr;
    QToolButton* sbNextSTC = nullptr;
    QLineEdit* DBeOSOBNE_CISLO = nullptr;
    QToolButton* sbHladaj2 = nullptr;
    QLineEdit* DBeMENO = nullptr;
    QLineEdit* DBePRIEZVISKO = nullptr;
    QToolButton* sbHladaj = nullptr;
    QLabel* lInfo = nullptr;
    QComboBox* DBcbPOHLAVIE = nullptr;
    QLineEdit* DBeD_NARODENIA = nullptr;
    QLineEdit* DBeULICA = nullptr;
    QLineEdit* DBeMESTO = nullptr;
    QLineEdit* DBePSC = nullptr;
    QComboBox* DBcbSTAT = nullptr;
    QLineEdit* DBeEMAIL = nullptr;
    QLineEdit* DBeKLUB = nullptr;
    QLineEdit* DBePOZNAMKA = nullptr;
    QLineEdit* DBeUHRADA = nullptr;
    QToolButton* sbGetUHRADA = nullptr;
    QLineEdit* DBeD_UHRADY = nullptr;
    QToolButton* sbPrihlaska = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Handlers.
    void sbNextSTCClick();
    bool sbHladajClick();
    void sbGetUHRADAClick();
    void DBeMENOExit();
    void DBePRIEZVISKOExit();
    void DBeMESTOExit();
    void DBeKLUBExit();
    void DBeUHRADAExit();
    // Leaving a control: its text goes into the row, then its exit handler runs.
    void controlLeft(QWidget* control);

    // Shows the current start-list row in the controls.
    void load();

public Q_SLOTS:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    template <class F> bool guarded(F&& handler);
    // Writes a control's text into its column when it differs; false when the text was refused.
    bool store(QWidget* control);
    bool storeAll();

    TDM& m_dm;
    FieldBindings m_bindings;
};
