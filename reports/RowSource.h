#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Dataset;

namespace Report {

// The rows a report prints, read by position: a dataset, a query or a table of a test feeds it.
class RowSource {
public:
    // How the values of a column are shown.
    enum class Kind { Text, Number, Date, Time, DateTime };

    virtual ~RowSource() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual Kind columnKind(int column) const = 0;
    virtual int rowCount() const = 0;
    // Null, a whole or decimal number (days for the date-time kinds) or a text.
    virtual QVariant value(int row, int column) const = 0;
};

// The fetched rows of a dataset (the report query), with the kinds of its columns.
class DatasetRowSource : public RowSource {
public:
    explicit DatasetRowSource(const Dataset& dataset)
        : m_dataset(dataset) {}
    int columnCount() const override;
    QString columnName(int column) const override;
    Kind columnKind(int column) const override;
    int rowCount() const override;
    QVariant value(int row, int column) const override;

private:
    const Dataset& m_dataset;
};

// Rows given in the program: a small table for tests and for reports of computed data.
class TableRowSource : public RowSource {
public:
    struct Column {
        QString name;
        Kind kind = Kind::Text;
    };
    explicit TableRowSource(QVector<Column> columns)
        : m_columns(std::move(columns)) {}
    void addRow(QVariantList values) { m_rows.append(std::move(values)); }

    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int column) const override { return m_columns.at(column).name; }
    Kind columnKind(int column) const override { return m_columns.at(column).kind; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int column) const override {
        const QVariantList& r = m_rows.at(row);
        return column < r.size() ? r.at(column) : QVariant();
    }

private:
    QVector<Column> m_columns;
    QVector<QVariantList> m_rows;
};

} // namespace Report
