// The entry dialog's printing: the registration form (F9) and the cash receipt ("P"), also called
// by the start-list tab while the dialog is hidden.

#include "foundation/PagePrinter.h"
#include "office/Documents.h"
#include "office/ui/StartListD.h"
#include "racedata/TDM.h"
#include "widgets/TabSupport.h"

#include <QLineEdit>
#include <QPushButton>

void TStartListDForm::PrintRegistrationForm() {
    ReportErrors(m_dm.prompts(), [this] {
        // What is typed in the open dialog is printed.
        if (isVisible() && !storeAll())
            return;
        Documents::PrintRegistrationForm(m_dm, PagePrinter::shared());
    });
}

void TStartListDForm::PrintEntryReceipt() {
    ReportErrors(m_dm.prompts(), [this] {
        Dataset& row = m_dm.Qstartlist;
        const bool shown = isVisible();
        if (shown) {
            // Leaving the field being edited stores it in the row.
            btnOK->setFocus();
            if (!storeAll())
                return;
        }
        const std::optional<Documents::Receipt> receipt = Documents::EntryReceipt(m_dm);
        if (!receipt) {
            if (shown)
                DBeSTART_CISLO->setFocus();
            return;
        }
        // The fee is recorded only once the receipt is out: a print cancelled records nothing.
        if (!Documents::PrintReceipt(m_dm, PagePrinter::shared(), ReceiptSignatories, *receipt) ||
            !receipt->feeToRecord)
            return;
        if (shown) {
            // The fee shows in the dialog; OK posts it with the rest.
            Documents::RecordFee(m_dm, *receipt);
            load();
            return;
        }
        // From the start list: recorded at once; a refused row stays as it was.
        const bool wasEditing = row.editing();
        Documents::RecordFee(m_dm, *receipt);
        if (!wasEditing) {
            try {
                row.post();
            } catch (...) {
                row.cancel();
                throw;
            }
        }
    });
}
