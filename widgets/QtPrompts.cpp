#include "widgets/QtPrompts.h"

#include "widgets/KolmaryApplication.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtDebug>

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

// Every box's title and text also go to the error output: what the operator was told can be read
// there afterwards (from a terminal, or by a test that drives the program).
void echo(const QString& caption, const QString& text) {
    qInfo().noquote() << QStringLiteral("[%1] %2").arg(caption,
                                                       QString(text).replace(QLatin1Char('\r'), QString()));
}

} // namespace

QtPrompts::QtPrompts(QWidget* parent)
    : m_parent(parent) {}

namespace {

// Whether a window is being shown just now (see KolmaryApplication::showing).
bool windowBeingShown() {
    const auto* app = qobject_cast<const KolmaryApplication*>(QCoreApplication::instance());
    return app && app->showing();
}

} // namespace

void QtPrompts::error(const QString& text) {
    // An error of a window's show (a list that cannot be read as its tab is shown) comes right after
    // the show, over the whole window.
    if (windowBeingShown()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [this, text] { error(text); });
        return;
    }
    echo(QStringLiteral("Chyba"), text);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Chyba"), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void QtPrompts::information(const QString& text, const QString& caption) {
    if (windowBeingShown()) {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [this, text, caption] { information(text, caption); });
        return;
    }
    echo(caption.isEmpty() ? applicationCaption() : caption, text);
    QMessageBox box(QMessageBox::Information, caption.isEmpty() ? applicationCaption() : caption, text,
                    QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtPrompts::question(const QString& caption, const QString& text, Icon icon, Default defaultButton) {
    echo(caption, text);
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

SlovakFileDates::SlovakFileDates(QObject* parent)
    : QIdentityProxyModel(parent) {}

QVariant SlovakFileDates::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole)
        return QIdentityProxyModel::data(index, role);
    const QLocale slovak(QLocale::Slovak, QLocale::Slovakia);
    const QModelIndex source = mapToSource(index);
    // The second column is the size of a file (a folder has none), the fourth the day and time it
    // was changed.
    if (index.column() == 1 && !files->isDir(source))
        return slovak.formattedDataSize(files->size(source));
    if (index.column() == 3) {
        const QDateTime changed = files->lastModified(source);
        return changed.isValid() ? slovak.toString(changed, QLocale::ShortFormat) : QString();
    }
    return QIdentityProxyModel::data(index, role);
}

void QtPrompts::prepare(QFileDialog& dialog) {
    // Qt's own dialog writes the days in the system's form, in English on a system without a
    // language set: here always the Slovak one.
    dialog.setProxyModel(new SlovakFileDates(&dialog));
    // Room for the places on the left and the list's four columns; the size, kind and day as wide as
    // they are written, the name in the rest.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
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
    QFileDialog dialog(m_parent, caption, initial, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepare(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString QtPrompts::saveFileName(const QString& caption, const QString& filter, const QString& initial) {
    QFileDialog dialog(m_parent, caption, initial, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    prepare(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString QtPrompts::folderName(const QString& caption, const QString& initial) {
    return QFileDialog::getExistingDirectory(m_parent, caption, initial);
}

Prompts::SaveChoice QtPrompts::saveFileOfType(const QString& caption, const QStringList& types,
                                              const QString& initial) {
    QFileDialog dialog(m_parent, caption);
    prepare(dialog);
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
