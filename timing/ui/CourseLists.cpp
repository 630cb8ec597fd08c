/*
 * Builds the course lists and keeps them up to date. CourseList creates the list with its fixed,
 * stretching and optional race columns, FitRaceColumn decides on each new width whether the race
 * column is shown, and ShowRows brings the rows in line with new data. Column 0 holds the key by
 * which ShowRows recognises a row, so its text has to identify the row.
 */
#include "timing/ui/CourseLists.h"

#include "widgets/WidgetHelpers.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace {

// The race column of the on-course list: a race code and a category.
int raceColumnWidth(const QTreeWidget* list) {
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
    return QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("10KM M20")) + margin;
}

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

QTreeWidget* CourseList(const char* name, const QStringList& columns) {
    auto* list = named(new QTreeWidget, name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    QHeaderView* titles = list->header();
    titles->setStretchLastSection(false);
    titles->setSectionResizeMode(QHeaderView::Fixed);
    // Column 1 takes the width the others leave, so columns needs at least two titles.
    titles->setSectionResizeMode(1, QHeaderView::Stretch);
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
    // Wide enough for four digits or for the title, whichever is wider.
    list->setColumnWidth(0, std::max(QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("9999")),
                                     QFontMetrics(titles->font()).horizontalAdvance(columns.first())) +
                                margin);
    if (columns.size() > 2)
        list->setColumnWidth(2, raceColumnWidth(list));
    return list;
}

void FitRaceColumn(QTreeWidget* list, int width) {
    // The viewport gets its new width only after the resize: the list's new width less its frame and a
    // scroll bar.
    const int race = raceColumnWidth(list);
    const int inside = width - 2 * list->frameWidth() -
                       list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const int names = inside - list->columnWidth(0) - race;
    // The race column shows only if the names keep at least twice its width. With a race width of
    // 90, a first column of 50 and 382 inside, the names get 242 and it shows; with 282 inside
    // they get 142, less than 180, and it is hidden.
    list->setColumnHidden(2, names < 2 * race);
    if (!list->isColumnHidden(2))
        list->setColumnWidth(2, race);
}

void ShowRows(QTreeWidget* list, const QList<QStringList>& rows) {
    QSet<QString> keys;
    for (const QStringList& row : rows)
        keys.insert(row.value(0));
    // Runs from the end, so removing an item does not shift those still to be checked.
    // takeTopLevelItem hands the item over, hence the delete.
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (!keys.contains(list->topLevelItem(i)->text(0)))
            delete list->takeTopLevelItem(i);
    // The rows kept must be the first of the new rows, in their order.
    const int kept = list->topLevelItemCount();
    // Also keeps rows[i] within range below, as repeated keys can leave more items than there are
    // new rows.
    bool inOrder = kept <= rows.size();
    for (int i = 0; inOrder && i < kept; ++i)
        inOrder = list->topLevelItem(i)->text(0) == rows[i].value(0);
    // Items 3, 7, 9 and new rows 3, 9, 12 leave 3, 9, which match, so only 12 is added. New rows
    // 12, 3, 9 do not match at the first place, and the list is built anew.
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
