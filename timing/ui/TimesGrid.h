#pragma once

#include <QList>
#include <QStringList>
#include <QTableWidget>

// The times grid of the timing tab: four columns of texts (row number, finish time, start number,
// competitor). Row 0 holds the titles; the grid shows them in its own header and keeps the row itself
// hidden, as the autosave file and the row numbers count it. The cell editor can be closed without
// storing what it holds, and the cell to type into stays in sight when the grid changes its height.
class TimesGrid : public QTableWidget {
public:
    static constexpr int Columns = 4;
    static constexpr int TimeColumn = 1;
    static constexpr int NumberColumn = 2;
    static constexpr int NameColumn = 3;

    explicit TimesGrid(QWidget* parent = nullptr);

    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    // Adds empty rows until there are count rows.
    void ensureRows(int count);
    // The title row and one empty row.
    void clearRows();
    // The rows of a grid file, the title row first; one empty row always waits below the last used one.
    void loadRows(const QList<QStringList>& rows);
    // The grid as rows of texts, the title row first.
    QList<QStringList> rows() const;
    // Widens the columns so that every finish time (with this decimal separator) and every title fits.
    void fitColumns(QChar decimalSeparator);
    // Puts the cursor into the start-number cell of the row and scrolls it into sight.
    void moveToTypingRow(int row);
    // Closes an open cell editor and drops its text; the cell keeps what it held.
    void cancelEdit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the texts of the title row in the grid's header and hides the row from view.
    void showTitles();
};
