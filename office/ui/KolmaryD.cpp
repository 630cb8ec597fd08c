/*
 * Edits one row of the race dataset through bound controls. The constructor ties each control to a
 * field; execOnCurrentRow loads the row into them and runs the dialog. OK stores the texts and
 * posts, Cancel drops the pending edit, so the row has to be in edit or insert state before the
 * dialog opens.
 */
#include "office/ui/KolmaryD.h"

#include "foundation/Dataset.h"
#include "foundation/Prompts.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The items are suggestions, not a closed list: other text of up to 15 characters can be typed,
// and NoInsert keeps it from being added to the list. Inline completion fills in the rest of a
// matching item while typing.
QComboBox* autoCompleteCombo(const char* name, const QStringList& items) {
    auto* combo = named(new QComboBox, name);
    combo->setEditable(true);
    combo->addItems(items);
    combo->lineEdit()->setMaxLength(15);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->completer()->setCompletionMode(QCompleter::InlineCompletion);
    return combo;
}

} // namespace

TKolmaryDForm::TKolmaryDForm(Dataset& races, Prompts& prompts, QWidget* parent)
    : QDialog(parent)
    , m_ds(races)
    , m_prompts(prompts)
    , m_bindings(races) {
    setObjectName(QStringLiteral("KolmaryDForm"));
    setWindowTitle(QStringLiteral("Kolmary"));
    auto* form = new QFormLayout;
    // Takes the member pointer by reference, so one call creates the control, sets the member,
    // adds the form row and binds the field. A line edit made without it would be neither loaded
    // nor stored.
    auto edit = [&](QLineEdit*& e, const char* name, const QString& label, const QString& field) {
        e = named(new QLineEdit, name);
        form->addRow(label, e);
        m_bindings.bind(e, field);
    };
    edit(DBeKOLMARY, "DBeKOLMARY", QStringLiteral("Kolmary"), QStringLiteral("kolmary"));
    DBeKOLMARY->setMaxLength(5);
    upperCaseWhileTyping(DBeKOLMARY);
    edit(DBeNAZOV, "DBeNAZOV", QStringLiteral("Názov pretekov"), QStringLiteral("nazov"));
    edit(DBeMIESTO, "DBeMIESTO", QStringLiteral("Miesto konania"), QStringLiteral("miesto"));
    edit(DBeTERMIN, "DBeTERMIN", QStringLiteral("Termín"), QStringLiteral("termin"));
    edit(DBeDLZKA, "DBeDLZKA", QStringLiteral("Dĺžka trate"), QStringLiteral("dlzka_trate"));
    DBcbKATEGORIA =
        autoCompleteCombo("DBcbKATEGORIA", {QStringLiteral("SLP"), QStringLiteral("WC"), QStringLiteral("EC"),
                                            QStringLiteral("NC"), QStringLiteral("FIS")});
    form->addRow(QStringLiteral("Kategória"), DBcbKATEGORIA);
    m_bindings.bind(DBcbKATEGORIA, QStringLiteral("category"));
    DBcbDISCIPLINA =
        autoCompleteCombo("DBcbDISCIPLINA", {QStringLiteral("DI"), QStringLiteral("SP"), QStringLiteral("TE"),
                                             QStringLiteral("Tsp"), QStringLiteral("Mar")});
    form->addRow(QStringLiteral("Disciplína"), DBcbDISCIPLINA);
    m_bindings.bind(DBcbDISCIPLINA, QStringLiteral("discipline"));
    edit(DBeOBTIAZNOST, "DBeOBTIAZNOST", QStringLiteral("Obtiažnosť, body"), QStringLiteral("obtiaznost"));

    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("Zrušiť"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TKolmaryDForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TKolmaryDForm::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

bool TKolmaryDForm::execOnCurrentRow() {
    // Loading on every call replaces whatever texts the controls held from an earlier row.
    m_bindings.load();
    DBeKOLMARY->setFocus();
    return exec() == QDialog::Accepted;
}

void TKolmaryDForm::accept() {
    // A refused or unstored row stays in edit with the operator's texts, so that OK retries and
    // Cancel leaves nothing behind.
    if (!ReportErrors(m_prompts, [this] {
            // Storing comes before posting, since the post works on the row and not on the
            // controls; an error in either step skips the rest and keeps the dialog open.
            m_bindings.storeAll();
            m_ds.postOrEditAgain();
        }))
        return;
    QDialog::accept();
}

void TKolmaryDForm::reject() {
    // After a successful post there may be no edit left to cancel, hence the test. Esc and the
    // window's close button also arrive here through QDialog.
    if (m_ds.editing())
        m_ds.cancel();
    QDialog::reject();
}
