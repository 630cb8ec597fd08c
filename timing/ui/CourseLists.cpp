#include "timing/ui/CourseLists.h"

#include <QSet>
#include <QTreeWidget>

namespace {

QStringList textsOf(const QTreeWidgetItem* item, int columns) {
    QStringList texts;
    for (int c = 0; c < columns; ++c)
        texts.append(item->text(c));
    return texts;
}

void setTexts(QTreeWidgetItem* item, const QStringList& texts) {
    for (int c = 0; c < texts.size(); ++c)
        if (item->text(c) != texts[c])
            item->setText(c, texts[c]);
}

} // namespace

void ShowRows(QTreeWidget* list, const QList<QStringList>& rows) {
    QSet<QString> keys;
    for (const QStringList& row : rows)
        keys.insert(row.value(0));
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (!keys.contains(list->topLevelItem(i)->text(0)))
            delete list->takeTopLevelItem(i);
    // The rows kept must be the first of the new rows, in their order.
    const int kept = list->topLevelItemCount();
    bool inOrder = kept <= rows.size();
    for (int i = 0; inOrder && i < kept; ++i)
        inOrder = list->topLevelItem(i)->text(0) == rows[i].value(0);
    if (!inOrder) {
        list->clear();
        for (const QStringList& row : rows)
            new QTreeWidgetItem(list, row);
        return;
    }
    for (int i = 0; i < kept; ++i)
        if (textsOf(list->topLevelItem(i), rows[i].size()) != rows[i])
            setTexts(list->topLevelItem(i), rows[i]);
    for (int i = kept; i < rows.size(); ++i)
        new QTreeWidgetItem(list, rows[i]);
}
