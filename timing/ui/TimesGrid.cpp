#include "timing/ui/TimesGrid.h"

#include "widgets/ImmediateCommitDelegate.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Draws the start number being typed in its cell, with a caret after it, and hands an edit of the
// other columns, stored at once when Enter is pressed, to the entry with the cell's former text.
class TimesGridDelegate : public ImmediateCommitDelegate {
public:
    explicit TimesGridDelegate(TimesGrid* grid)
        : ImmediateCommitDelegate(grid)
        , m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.column() != TimesGrid::NumberColumn || index.row() != m_grid->typingRow()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem typing = option;
        initStyleOption(&typing, index);
        typing.text = m_grid->typedText();
        typing.backgroundBrush = QBrush(QColor(255, 244, 176));
        typing.state &= ~QStyle::State_Selected;
        typing.font.setBold(true);
        typing.fontMetrics = QFontMetrics(typing.font);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (!style)
            return;
        style->drawControl(QStyle::CE_ItemViewItem, &typing, painter, widget);
        // The caret, after the text.
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &typing, widget);
        const int x = text.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1 +
                      typing.fontMetrics.horizontalAdvance(typing.text);
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Text), 2));
        painter->drawLine(x, text.top() + 3, x, text.bottom() - 3);
        painter->restore();
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const QString oldText = index.data().toString();
        QStyledItemDelegate::setModelData(editor, model, index);
        const QString newText = index.data().toString();
        if (newText != oldText)
            emit m_grid->cellEdited(index.row(), index.column(), oldText, newText);
    }

private:
    TimesGrid* m_grid;
};

} // namespace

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
    setItemDelegate(new TimesGridDelegate(this));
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

int TimesGrid::rowToTypeInto() const {
    int last = rowCount() - 1;
    while (last > 0 && cell(last, TimeColumn).isEmpty())
        --last;
    if (last <= 0)
        return rowCount() > 1 ? 1 : 0;
    return cell(last, NumberColumn).isEmpty() || last + 1 >= rowCount() ? last : last + 1;
}

void TimesGrid::cancelEdit() {
    dropTyping();
    if (state() != EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    for (int r = 0; !editor && r < rowCount(); ++r)
        for (int c = 0; !editor && c < columnCount(); ++c)
            editor = indexWidget(model()->index(r, c));
    if (editor)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TimesGrid::markRefused(int row, const QString& message) {
    for (const int column : {NumberColumn, NameColumn}) {
        QTableWidgetItem* it = item(row, column);
        if (!it)
            continue;
        it->setBackground(message.isEmpty() ? QBrush() : QBrush(QColor(255, 196, 196)));
        it->setToolTip(message);
    }
}

void TimesGrid::startTyping(int row, const QString& text) {
    m_typingRow = row;
    m_typed = text;
    viewport()->update();
}

void TimesGrid::dropTyping() {
    if (!m_typingRow)
        return;
    m_typingRow = 0;
    m_typed.clear();
    viewport()->update();
}

void TimesGrid::commitTyping() {
    if (!m_typingRow || m_committing)
        return;
    const int row = m_typingRow;
    const QString text = m_typed;
    dropTyping();
    const QString oldText = cell(row, NumberColumn);
    if (text == oldText)
        return;
    setCell(row, NumberColumn, text);
    m_committing = true;
    emit numberEntered(row, oldText, text);
    m_committing = false;
}

bool TimesGrid::typingKey(QKeyEvent* event) {
    const QModelIndex at = currentIndex();
    if (!at.isValid() || at.row() <= 0 || at.column() != NumberColumn ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const int row = at.row();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The number goes to the row it was typed into before anything else happens; then the cursor
        // moves down, unless the entry has put it into the row of a finish that came meanwhile.
        if (m_typingRow)
            commitTyping();
        else
            emit enterPressed(row);
        if (currentRow() == row && row + 1 < rowCount())
            setCurrentCell(row + 1, NumberColumn);
        return true;
    case Qt::Key_Escape:
        if (!m_typingRow)
            return false;
        dropTyping();
        return true;
    case Qt::Key_Backspace:
        // Backspace on a number not being typed takes its last digit away, as in an edit.
        if (!m_typingRow)
            startTyping(row, cell(row, NumberColumn));
        m_typed.chop(1);
        viewport()->update();
        return true;
    case Qt::Key_Delete:
        startTyping(row, QString());
        return true;
    case Qt::Key_F2:
        if (!m_typingRow)
            startTyping(row, cell(row, NumberColumn));
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace())
        return false;
    if (m_typingRow)
        m_typed += text;
    else
        startTyping(row, text);
    viewport()->update();
    return true;
}

bool TimesGrid::typeKey(QKeyEvent* event) {
    if (currentRow() > 0 && currentColumn() != NumberColumn)
        setCurrentCell(currentRow(), NumberColumn);
    return typingKey(event);
}

void TimesGrid::keyPressEvent(QKeyEvent* event) {
    if (typingKey(event)) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool TimesGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (index.column() != NumberColumn || index.row() <= 0)
        return QTableWidget::edit(index, trigger, event);
    // The start number has no item editor: a double click, F2 or an edit asked by the program starts
    // the typing with the number the cell holds; a typed key is taken by keyPressEvent.
    if (trigger == DoubleClicked || trigger == EditKeyPressed || trigger == AllEditTriggers) {
        if (currentIndex() != index)
            setCurrentIndex(index);
        if (m_typingRow != index.row())
            startTyping(index.row(), cell(index.row(), NumberColumn));
        return true;
    }
    return false;
}

void TimesGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Leaving the cell of a typed number stores it in its row, as leaving an edited cell does.
    if (m_typingRow && (current.row() != m_typingRow || current.column() != NumberColumn))
        commitTyping();
    QTableWidget::currentChanged(current, previous);
}

void TimesGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter stores the edit and moves the cursor down, unless the entry has meanwhile put the cursor
    // into the row of a finish that came.
    const int row = currentRow();
    QTableWidget::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::SubmitModelCache && row > 0 && currentRow() == row &&
        row + 1 < rowCount())
        setCurrentCell(row + 1, currentColumn());
}

void TimesGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}
