#pragma once

#include "foundation/Prompts.h"

#include <QIdentityProxyModel>
#include <QPointer>
#include <QWidget>

class QFileDialog;

// The boxes and dialogs of the program, shown modally over the parent widget.
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr);

    void setParentWidget(QWidget* parent) { m_parent = parent; }
    QWidget* parentWidget() const { return m_parent; }

    void error(const QString& text) override;
    void information(const QString& text, const QString& caption = {}) override;
    bool question(const QString& caption, const QString& text, Icon icon = Icon::Question,
                  Default defaultButton = Default::Yes) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial = {}) override;
    std::optional<QString> password(const QString& caption, const QString& prompt) override;
    std::optional<int> choose(const QString& caption, const QString& prompt,
                              const QStringList& items) override;
    // The filter is in Qt's form: "Textový súbor (*.txt);;Všetky súbory (*)".
    QString openFileName(const QString& caption, const QString& filter, const QString& initial = {}) override;
    QString saveFileName(const QString& caption, const QString& filter, const QString& initial = {}) override;
    QString folderName(const QString& caption, const QString& initial = {}) override;
    SaveChoice saveFileOfType(const QString& caption, const QStringList& types,
                              const QString& initial = {}) override;

    // Readies one of Qt's file dialogs: its list gives the days in the Slovak form.
    static void prepare(QFileDialog& dialog);

private:
    QPointer<QWidget> m_parent;
};

// The list of a file dialog with the sizes and the days and times files were changed in the Slovak
// forms (Qt's own model writes them in the system's form).
class SlovakFileDates : public QIdentityProxyModel {
public:
    explicit SlovakFileDates(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
};
