#pragma once

#include "foundation/Dataset.h"

#include <QAbstractTableModel>
#include <functional>

// A table model over a dataset for the grids. It follows the dataset's rows, cursor and state and
// keeps still while the dataset's controls are detached; a bulk operation shows once, at its end.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title; // empty: the field name
        int width = 0; // pixels; 0: the view decides
        bool readOnly = false;
        // A date-time mask (FormatSettings::formatDateTime) for showing the value; empty: the
        // dataset's own display text.
        QString displayFormat = {};
        bool smallTitle = false;
        // Edited as the dataset's own text rather than in displayFormat (for a format whose
        // decoration could not be typed back).
        bool plainEditText = false;
    };

    explicit DatasetModel(Dataset& ds, QObject* parent = nullptr);

    Dataset& dataset() const { return m_ds; }
    // The columns to show; an empty list shows every field of the dataset in its order.
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly; }
    // Extra roles of a row (background, foreground): the grids colour rows through this.
    std::function<QVariant(const Dataset& ds, int row, int role)> rowRole;
    // Where a refused edit is reported; without it the error is dropped after the row is restored.
    std::function<void(const QString& message)> onError;

    int fieldOfColumn(int column) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Gives the text to the field as typed. A row in browse state is edited and posted at once; a row
    // already being edited or inserted keeps its state until the caller posts it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    void resolveColumns();
    const Column* columnAt(int column) const;
    void onAboutToReset();
    void onReset();

    Dataset& m_ds;
    QList<Column> m_columns;
    QVector<int> m_fieldOfColumn;
    int m_rows = 0;
    bool m_readOnly = false;
    bool m_resetting = false;
};
