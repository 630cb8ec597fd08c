/*
 * Passes the rows of a Dataset on as a RowSource, asking it anew at each call and keeping no copy,
 * so the dataset must outlive the source.
 */
#include "reports/RowSource.h"

#include "foundation/Dataset.h"

namespace Report {

int DatasetRowSource::columnCount() const {
    return m_dataset.fieldCount();
}

QString DatasetRowSource::columnName(int column) const {
    return m_dataset.fieldDef(column).name;
}

RowSource::Kind DatasetRowSource::columnKind(int column) const {
    switch (m_dataset.fieldDef(column).kind) {
    case FieldKind::Integer:
    case FieldKind::Float:
        return Kind::Number;
    case FieldKind::Date:
        return Kind::Date;
    case FieldKind::Time:
        return Kind::Time;
    case FieldKind::DateTime:
        return Kind::DateTime;
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    return Kind::Text;
}

int DatasetRowSource::rowCount() const {
    // A closed dataset counts as having no rows, so a loop over the rows does not reach value().
    return m_dataset.active() ? m_dataset.recordCount() : 0;
}

QVariant DatasetRowSource::value(int row, int column) const {
    return m_dataset.valueAt(row, column);
}

} // namespace Report
