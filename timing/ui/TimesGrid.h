#pragma once

#include <QList>
#include <QStringList>
#include <QTableWidget>

// The times grid of the timing tab: four columns of texts (row number, finish time, start number,
// competitor). Row 0 holds the titles; the grid shows them in its own header and keeps the row itself
// hidden, as the autosave file and the row numbers count it. The cell to type into stays in sight
// when the grid changes its height.
//
// A start number is typed straight into its cell, without an item editor: every key is taken in the
// order it comes, however fast, and Enter hands the number to the row it was typed into at once
// (numberEntered), so no queued close of an editor can lose it or give it to another row. The other
// columns are edited with the ordinary cell editor.
class TimesGrid : public QTableWidget {
    Q_OBJECT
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
    // The row to type into after the grid was loaded: the last row with a time when it still waits
    // for its number, else the row below it.
    int rowToTypeInto() const;
    // Closes an open cell editor and drops its text, and drops a half-typed start number; the cells
    // keep what they held.
    void cancelEdit();

    // A cell editor of another column is open.
    bool editing() const { return state() == EditingState; }
    // The start number being typed: its row (0 when none) and the text typed so far.
    int typingRow() const { return m_typingRow; }
    const QString& typedText() const { return m_typed; }
    // Hands a key to the start-number typing, as if the grid had the keyboard: a key typed while
    // another control of the tab has the focus. False for a key that is no typing.
    bool typeKey(QKeyEvent* event);

    // Marks the cells of a row whose number was refused (and the message in their tooltips); an
    // empty message clears the mark.
    void markRefused(int row, const QString& message);

Q_SIGNALS:
    // Enter (or leaving the row) after typing: the row's start-number cell already holds newText.
    void numberEntered(int row, const QString& oldText, const QString& newText);
    // Enter on a row whose number was not typed: the cursor moves down.
    void enterPressed(int row);
    // An edit of another column stored by its cell editor.
    void cellEdited(int row, int column, const QString& oldText, const QString& newText);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // Shows the texts of the title row in the grid's header and hides the row from view.
    void showTitles();
    void startTyping(int row, const QString& text);
    void commitTyping();
    void dropTyping();
    bool typingKey(QKeyEvent* event);

    int m_typingRow = 0;
    QString m_typed;
    bool m_committing = false;
};
