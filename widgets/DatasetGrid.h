#pragma once

#include <QTableView>
#include <QWidget>
#include <functional>

class Dataset;
class DatasetModel;
class Prompts;
class QToolButton;

// A grid over a dataset model whose current row and the dataset's cursor follow each other.
class DatasetGrid : public QTableView {
    Q_OBJECT
public:
    DatasetGrid(DatasetModel* model, Prompts& prompts, QWidget* parent = nullptr);
    DatasetModel* datasetModel() const { return m_model; }
    // Sets the column widths the model's columns ask for (also over the operator's own widths).
    void applyColumnWidths();
    // A grid font near the small font the column widths were laid out for.
    void useCompactFont();
    // Writes the text of a cell being edited into its row and closes the editor, so that a row
    // command (a shortcut pressed while typing in a cell) does not work under an open editor.
    void finishCellEditing();
    // Takes the keyboard into the dataset's current row, at its first column still empty (the first
    // column when none is): where the operator types a new row.
    void typeIntoCurrentRow();

protected:
    // Ctrl+Delete deletes the current row after a question.
    void keyPressEvent(QKeyEvent* event) override;
    // A new row the operator has not changed is dropped when the grid loses focus.
    void focusOutEvent(QFocusEvent* event) override;

private:
    void followCursor(int row);
    // The kind of field each column shows (-1: none); the widths depend on it.
    QVector<int> columnKinds() const;
    DatasetModel* m_model;
    Prompts& m_prompts;
    bool m_moving = false;
    QVector<int> m_widthsFor;
};

// The navigator of a grid: insert, delete, edit, post and cancel on the dataset.
class DatasetNavigator : public QWidget {
    Q_OBJECT
public:
    enum class Button { Insert, Delete, Edit, Post, Cancel };
    DatasetNavigator(Dataset& ds, Prompts& prompts, QWidget* parent = nullptr);

    QToolButton* button(Button b) const;
    // The grid of the dataset, for a navigator whose new row is typed in the grid (not in a dialog):
    // the new row takes the keyboard there, whatever control had it before.
    void setGrid(DatasetGrid* grid) { m_grid = grid; }
    // Runs one button's action; errors are shown through the prompts.
    void click(Button b);
    // Called after the insert or the edit button has acted.
    std::function<void(Button)> afterAction;

private:
    Dataset& m_ds;
    Prompts& m_prompts;
    QList<QToolButton*> m_buttons;
    DatasetGrid* m_grid = nullptr;
};
