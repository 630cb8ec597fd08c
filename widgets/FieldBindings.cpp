/*
 * Moves text between dialog controls and the current row of a dataset. load fills the controls
 * from the row, and store sends a control's text back after the optional Typed conversion; both
 * compare with shownText, so a text that already matches causes no write in either direction.
 */
#include "widgets/FieldBindings.h"

#include "foundation/Dataset.h"

#include <QComboBox>
#include <QLineEdit>

void FieldBindings::bind(QWidget* control, const QString& field, Shown shown, Typed typed) {
    m_bindings.append({control, field, std::move(shown), std::move(typed)});
}

const FieldBindings::Binding* FieldBindings::find(const QWidget* control) const {
    for (const Binding& b : m_bindings)
        if (b.control == control)
            return &b;
    return nullptr;
}

QString FieldBindings::typedText(const QWidget* control) const {
    QString text;
    if (const auto* e = qobject_cast<const QLineEdit*>(control))
        text = e->text();
    else if (const auto* c = qobject_cast<const QComboBox*>(control))
        text = c->currentText();
    // An unbound control, or one without a conversion, gives its text unchanged.
    const Binding* b = find(control);
    return b && b->typed ? b->typed(text) : text;
}

QString FieldBindings::shownText(const QWidget* control) const {
    const Binding* b = find(control);
    if (!b)
        return {};
    return b->shown ? b->shown(m_ds.value(b->field)) : m_ds.displayText(b->field);
}

void FieldBindings::load() const {
    for (const Binding& b : m_bindings) {
        const QString text = shownText(b.control);
        if (auto* e = qobject_cast<QLineEdit*>(b.control)) {
            if (e->text() != text)
                e->setText(text);
        } else if (auto* c = qobject_cast<QComboBox*>(b.control)) {
            // A fixed list can only show an entry it has; with no match findText gives -1, which
            // clears the selection.
            if (c->isEditable())
                c->setEditText(text);
            else
                c->setCurrentIndex(c->findText(text));
        }
    }
}

void FieldBindings::store(const QWidget* control) const {
    const Binding* b = find(control);
    if (!b || !m_ds.editing())
        return;
    const QString text = typedText(control);
    // Skipping an unchanged text keeps a value the display shortens from being replaced by its
    // shorter form.
    if (text != shownText(control))
        m_ds.setText(b->field, text);
}

void FieldBindings::storeAll() const {
    for (const Binding& b : m_bindings)
        store(b.control);
}
