#include "timing/ui/TimesGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

TimesGrid::TimesGrid(QWidget* parent)
    : QTableWidget(2, Columns, parent) {
    QHeaderView* titles = horizontalHeader();
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    clearRows();
}

QString TimesGrid::cell(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void TimesGrid::setCell(int row, int column, const QString& text) {
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        if (row == 0 || column == 0)
            it->setFlags(Qt::ItemIsEnabled);
        setItem(row, column, it);
    }
    it->setText(text);
}

void TimesGrid::ensureRows(int count) {
    const int before = rowCount();
    if (count <= before)
        return;
    setRowCount(count);
    for (int r = before; r < count; ++r)
        for (int c = 0; c < Columns; ++c)
            setCell(r, c, QString());
}

void TimesGrid::clearRows() {
    setRowCount(0);
    ensureRows(2);
    setCell(0, TimeColumn, QStringLiteral("Čas"));
    setCell(0, NumberColumn, QStringLiteral("Štart.číslo"));
    setCell(0, NameColumn, QStringLiteral("Meno"));
    showTitles();
}

void TimesGrid::showTitles() {
    for (int c = 0; c < columnCount(); ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(cell(0, c)));
    setRowHidden(0, true);
}

void TimesGrid::fitColumns(QChar decimalSeparator) {
    // Every finish time and every title fits its column whole: the given widths grow with the font.
    const QFontMetrics cells(font());
    const QFontMetrics heads(horizontalHeader()->font());
    const int cellMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) +
                            4; // the grid line and the cell editor's frame
    const int headMargins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 4;
    int time = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QString d(2, QLatin1Char(digit));
        time = std::max(time, cells.horizontalAdvance(d + QLatin1Char(':') + d + QLatin1Char(':') + d +
                                                      decimalSeparator + d + d.left(1)));
    }
    // The name column, the last one, fills the rest of the grid's width (the title row's header
    // stretches it), so the names need no sideways scrolling at the window's start width.
    const int widths[] = {45, 85, 70};
    for (int c = 0; c < NameColumn; ++c) {
        int width = std::max(widths[c], heads.horizontalAdvance(cell(0, c)) + headMargins);
        if (c == 0)
            width = std::max(width, cells.horizontalAdvance(QStringLiteral("9999")) + cellMargins);
        if (c == TimeColumn)
            width = std::max(width, time + cellMargins);
        setColumnWidth(c, width);
    }
}

void TimesGrid::loadRows(const QList<QStringList>& rows) {
    setRowCount(0);
    ensureRows(std::max<int>(2, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < Columns && c < rows.at(r).size(); ++c)
            setCell(r, c, rows.at(r).at(c));
    showTitles();
    // One empty row always waits below the last used one.
    const int last = rowCount() - 1;
    if (last > 0 && !(cell(last, 1).isEmpty() && cell(last, 2).isEmpty() && cell(last, 3).isEmpty()))
        ensureRows(last + 2);
}

QList<QStringList> TimesGrid::rows() const {
    QList<QStringList> out;
    for (int r = 0; r < rowCount(); ++r)
        out.append({cell(r, 0), cell(r, 1), cell(r, 2), cell(r, 3)});
    return out;
}

void TimesGrid::moveToTypingRow(int row) {
    if (row <= 0 || row >= rowCount())
        return;
    setCurrentCell(row, NumberColumn);
    // The row to type into stays in sight whatever the grid's height, with the empty row below it
    // when there is room.
    if (row + 1 < rowCount())
        scrollToItem(item(row + 1, NumberColumn));
    scrollToItem(item(row, NumberColumn));
}

void TimesGrid::cancelEdit() {
    if (state() != EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    for (int r = 0; !editor && r < rowCount(); ++r)
        for (int c = 0; !editor && c < columnCount(); ++c)
            editor = indexWidget(model()->index(r, c));
    if (editor)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TimesGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}
