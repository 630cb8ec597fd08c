/*
 * Translates a dataset's change signals into the notifications Qt views need and reads cell
 * contents from the dataset on demand, holding no copy of the values. Two things are kept here:
 * m_rows, the row count last announced to the views, and m_fieldOfColumn, the dataset field behind
 * each shown column. A dataset reset re-reads both, and row insertions and removals signalled
 * during it are ignored. Edits go the other way, through setData into the dataset's edit and post
 * calls.
 */
#include "widgets/DatasetModel.h"

#include <QFont>

DatasetModel::DatasetModel(Dataset& ds, QObject* parent)
    : QAbstractTableModel(parent)
    , m_ds(ds) {
    connect(&m_ds, &Dataset::aboutToReset, this, &DatasetModel::onAboutToReset);
    connect(&m_ds, &Dataset::dataReset, this, &DatasetModel::onReset);
    connect(&m_ds, &Dataset::rowAboutToBeInserted, this, [this](int row) {
        if (m_resetting)
            return;
        beginInsertRows({}, row, row);
    });
    connect(&m_ds, &Dataset::rowInserted, this, [this](int) {
        if (m_resetting)
            return;
        // The count changes between the begin and end calls, so views still see the old rowCount()
        // when the insertion is announced and the new one when it ends.
        ++m_rows;
        endInsertRows();
    });
    connect(&m_ds, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
        if (m_resetting)
            return;
        beginRemoveRows({}, row, row);
    });
    connect(&m_ds, &Dataset::rowRemoved, this, [this](int) {
        if (m_resetting)
            return;
        --m_rows;
        endRemoveRows();
    });
    connect(&m_ds, &Dataset::rowChanged, this, [this](int row) {
        if (row < 0 || row >= m_rows || columnCount() == 0)
            return;
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(&m_ds, &Dataset::cursorMoved, this, &DatasetModel::currentRowChanged);
    m_rows = m_ds.recordCount();
    resolveColumns();
}

void DatasetModel::setColumns(const QList<Column>& columns) {
    beginResetModel();
    m_columns = columns;
    resolveColumns();
    endResetModel();
}

void DatasetModel::resolveColumns() {
    m_fieldOfColumn.clear();
    if (m_columns.isEmpty()) {
        for (int f = 0; f < m_ds.fieldCount(); ++f)
            m_fieldOfColumn.append(f);
        return;
    }
    // One entry per column keeps positions equal to those in m_columns, which headerData relies on
    // when it indexes m_columns by section.
    for (const Column& c : std::as_const(m_columns))
        m_fieldOfColumn.append(m_ds.fieldIndex(c.field));
}

void DatasetModel::onAboutToReset() {
    // A second announcement before onReset is ignored, so one beginResetModel pairs with one
    // endResetModel.
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void DatasetModel::onReset() {
    // A reset that was not announced beforehand is opened here, since endResetModel below needs
    // its begin.
    if (!m_resetting)
        beginResetModel();
    m_rows = m_ds.recordCount();
    resolveColumns();
    // Cleared before endResetModel, so row changes caused by modelReset handlers are passed on
    // again.
    m_resetting = false;
    endResetModel();
}

int DatasetModel::fieldOfColumn(int column) const {
    return column >= 0 && column < m_fieldOfColumn.size() ? m_fieldOfColumn.at(column) : -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fieldOfColumn.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int row = index.row();
    // checkIndex tests against m_rows, which can differ from the dataset's count until its signal
    // has been handled.
    if (row >= m_ds.recordCount())
        return {};
    const int field = fieldOfColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (field < 0)
            return {};
        const Column* column = columnAt(index.column());
        // With plainEditText the mask serves display only, and the editor gets the dataset's own
        // text below.
        if (column && !column->displayFormat.isEmpty() && !(role == Qt::EditRole && column->plainEditText)) {
            const QVariant v = m_ds.valueAt(row, field);
            // A null would convert to 0.0 and be formatted like a real time, so it shows as empty
            // text.
            if (v.isNull())
                return QString();
            return m_ds.formats().formatDateTime(column->displayFormat, v.toDouble());
        }
        return QVariant(m_ds.displayTextAt(row, field));
    }
    case Qt::TextAlignmentRole:
        if (field >= 0) {
            const FieldKind k = m_ds.fieldDef(field).kind;
            if (k == FieldKind::Integer || k == FieldKind::Float || k == FieldKind::Time)
                return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        }
        return {};
    default:
        return rowRole ? rowRole(m_ds, row, role) : QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole) {
        if (!m_columns.isEmpty() && !m_columns.at(section).title.isEmpty())
            return m_columns.at(section).title;
        const int f = fieldOfColumn(section);
        return f >= 0 ? QVariant(m_ds.fieldDef(f).name) : QVariant();
    }
    if (role == Qt::FontRole && !m_columns.isEmpty() && m_columns.at(section).smallTitle) {
        QFont font;
        font.setPointSizeF(font.pointSizeF() * 0.85);
        return font;
    }
    return {};
}

const DatasetModel::Column* DatasetModel::columnAt(int column) const {
    return column >= 0 && column < m_columns.size() ? &m_columns.at(column) : nullptr;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column* column = columnAt(index.column());
    if (!m_readOnly && fieldOfColumn(index.column()) >= 0 && !(column && column->readOnly))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || m_readOnly || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const int field = fieldOfColumn(index.column());
    const Column* column = columnAt(index.column());
    if (field < 0 || (column && column->readOnly))
        return false;
    const QString name = m_ds.fieldDef(field).name;
    try {
        // The cursor has to move to this cell's row, so pending changes in another row are posted
        // first; if that post throws, the new text is not applied.
        if (m_ds.editing() && m_ds.recNo() != index.row())
            m_ds.post();
        // With row 2 in edit and a text for row 5, row 2 is posted above, then row 5 is edited and
        // posted here; a cell of the row already in edit only gets setText.
        const bool startedHere = !m_ds.editing();
        if (startedHere) {
            m_ds.moveTo(index.row());
            m_ds.edit();
        }
        m_ds.setText(name, value.toString());
        if (startedHere) {
            try {
                m_ds.post();
            } catch (...) {
                // A refused post is cancelled first, then the error goes on to the outer handler
                // to be reported.
                m_ds.cancel();
                throw;
            }
        }
        return true;
    } catch (const KolmaryError& e) {
        if (onError)
            onError(e.message());
        return false;
    }
}
