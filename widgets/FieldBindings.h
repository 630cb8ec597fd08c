#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class Dataset;
class QWidget;

// The controls of an entry dialog bound to the fields of a dataset's current row. Each line edit or
// combo box shows its field's text; what the operator typed goes back into the field when it differs
// from what the field shows, through the field's text rule.
class FieldBindings {
public:
    // The value as the control shows it, for a control that shows its field in a form of its own
    // (a date in the fixed places of an input mask).
    using Shown = std::function<QString(const QVariant& value)>;
    // The text the field gets from what the control holds (an untouched mask: no date).
    using Typed = std::function<QString(const QString& text)>;

    struct Binding {
        QWidget* control = nullptr;
        QString field;
        Shown shown;
        Typed typed;
    };

    explicit FieldBindings(Dataset& ds)
        : m_ds(ds) {}

    // Binds a control to a field; the order of binding is the order of storeAll.
    void bind(QWidget* control, const QString& field, Shown shown = {}, Typed typed = {});
    const QList<Binding>& bindings() const { return m_bindings; }
    bool isBound(const QWidget* control) const { return find(control) != nullptr; }

    // The text of the control as its field is to get it.
    QString typedText(const QWidget* control) const;
    // The current row's value of the control's field as the control shows it.
    QString shownText(const QWidget* control) const;
    // Shows the current row in every control; a control that already shows its text is left alone.
    void load() const;
    // Gives the control's text to its field when it differs from what the field shows. Nothing is
    // stored outside edit and insert state. A text the field refuses throws KolmaryError and leaves
    // the field as it was.
    void store(const QWidget* control) const;
    // store for every control, in the order they were bound; the first refusal ends it.
    void storeAll() const;

private:
    const Binding* find(const QWidget* control) const;

    Dataset& m_ds;
    QList<Binding> m_bindings;
};
