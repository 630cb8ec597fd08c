#include "office/ui/KolmaryD.h"

#include "app/Dataset.h"
#include "app/Prompts.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void upperCaseOnTyping(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(pos);
        }
    });
}

QComboBox* autoCompleteCombo(const char* name, const QStringList& items) {
    auto* combo = new QComboBox;
    combo->setObjectName(QLatin1String(name));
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
    , m_prompts(prompts) {
    setObjectName(QStringLiteral("KolmaryDForm"));
    setWindowTitle(QStringLiteral("Kolmary"));
    auto* form = new QFormLayout;
    auto edit = [&](QLineEdit*& e, const char* name, const QString& label, const QString& field) {
        e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        form->addRow(label, e);
        m_bindings.append({e, field});
    };
    edit(DBeKOLMARY, "DBeKOLMARY", QStringLiteral("Kolmary"), QStringLiteral("kolmary"));
    DBeKOLMARY->setMaxLength(5);
    upperCaseOnTyping(DBeKOLMARY);
    edit(DBeNAZOV, "DBeNAZOV", QStringLiteral("Názov pretekov"), QStringLiteral("nazov"));
    edit(DBeMIESTO, "DBeMIESTO", QStringLiteral("Miesto konania"), QStringLiteral("miesto"));
    edit(DBeTERMIN, "DBeTERMIN", QStringLiteral("Termín"), QStringLiteral("termin"));
    edit(DBeDLZKA, "DBeDLZKA", QStringLiteral("Dĺžka trate"), QStringLiteral("dlzka_trate"));
    DBcbKATEGORIA =
        autoCompleteCombo("DBcbKATEGORIA", {QStringLiteral("SLP"), QStringLiteral("WC"), QStringLiteral("EC"),
                                            QStringLiteral("NC"), QStringLiteral("FIS")});
    form->addRow(QStringLiteral("Kategória"), DBcbKATEGORIA);
    m_bindings.append({DBcbKATEGORIA, QStringLiteral("category")});
    DBcbDISCIPLINA =
        autoCompleteCombo("DBcbDISCIPLINA", {QStringLiteral("DI"), QStringLiteral("SP"), QStringLiteral("TE"),
                                             QStringLiteral("Tsp"), QStringLiteral("Mar")});
    form->addRow(QStringLiteral("Disciplína"), DBcbDISCIPLINA);
    m_bindings.append({DBcbDISCIPLINA, QStringLiteral("discipline")});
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

void TKolmaryDForm::load() {
    for (const auto& [control, field] : std::as_const(m_bindings)) {
        const QString text = m_ds.displayText(field);
        if (auto* e = qobject_cast<QLineEdit*>(control))
            e->setText(text);
        else if (auto* c = qobject_cast<QComboBox*>(control))
            c->setEditText(text);
    }
}

QString TKolmaryDForm::textOf(QWidget* control) const {
    if (auto* e = qobject_cast<QLineEdit*>(control))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(control))
        return c->currentText();
    return {};
}

bool TKolmaryDForm::execOnCurrentRow() {
    load();
    DBeKOLMARY->setFocus();
    return exec() == QDialog::Accepted;
}

void TKolmaryDForm::accept() {
    try {
        for (const auto& [control, field] : std::as_const(m_bindings))
            if (textOf(control) != m_ds.displayText(field))
                m_ds.setText(field, textOf(control));
        // A refused or unstored row stays in edit with the operator's texts, so that OK retries and
        // Cancel leaves nothing behind.
        m_ds.postOrEditAgain();
    } catch (const KolmaryError& e) {
        m_prompts.error(e.message());
        return;
    }
    QDialog::accept();
}

void TKolmaryDForm::reject() {
    if (m_ds.editing())
        m_ds.cancel();
    QDialog::reject();
}
