#include "widgets/QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString applicationCaption() {
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Kolmary") : name;
}

QMessageBox::Icon boxIcon(Prompts::Icon icon) {
    switch (icon) {
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    case Prompts::Icon::Question:
        break;
    }
    return QMessageBox::Question;
}

} // namespace

QtPrompts::QtPrompts(QWidget* parent)
    : m_parent(parent) {}

void QtPrompts::error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Chyba"), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void QtPrompts::information(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Information, caption.isEmpty() ? applicationCaption() : caption, text,
                    QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtPrompts::question(const QString& caption, const QString& text, Icon icon, Default defaultButton) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Áno"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Nie"));
    box.setDefaultButton(defaultButton == Default::No ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtPrompts::input(const QString& caption, const QString& prompt,
                                        const QString& initial) {
    QInputDialog dialog(m_parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Zrušiť"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtPrompts::password(const QString& caption, const QString& prompt) {
    QInputDialog dialog(m_parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Zrušiť"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtPrompts::openFileName(const QString& caption, const QString& filter, const QString& initial) {
    return QFileDialog::getOpenFileName(m_parent, caption, initial, filter);
}

QString QtPrompts::saveFileName(const QString& caption, const QString& filter, const QString& initial) {
    return QFileDialog::getSaveFileName(m_parent, caption, initial, filter);
}

Prompts::SaveChoice QtPrompts::saveFileOfType(const QString& caption, const QStringList& types,
                                              const QString& initial) {
    QFileDialog dialog(m_parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The caller asks before a file is overwritten, and the name stays as typed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(types);
    if (!types.isEmpty())
        dialog.selectNameFilter(types.first());
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    SaveChoice choice;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return choice;
    choice.fileName = dialog.selectedFiles().first();
    choice.type = std::max(0, int(types.indexOf(dialog.selectedNameFilter())));
    return choice;
}

std::optional<int> QtPrompts::choose(const QString& caption, const QString& prompt,
                                     const QStringList& items) {
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Zrušiť"));
    if (!items.isEmpty())
        dialog.setTextValue(items.first());
    // Every line is shown whole: the dialog is as wide as the longest one.
    int widest = 0;
    for (const QString& item : items)
        widest = qMax(widest, dialog.fontMetrics().horizontalAdvance(item));
    if (auto* list = dialog.findChild<QListView*>())
        list->setMinimumWidth(widest + 40);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const qsizetype chosen = items.indexOf(dialog.textValue());
    return chosen < 0 ? std::nullopt : std::optional<int>(int(chosen));
}
