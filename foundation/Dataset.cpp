/*
 * Runs a SELECT, keeps its rows in memory and serves them as typed values, display text and
 * editable cells. open() completes the query text, binds the parameters and has fetchRows() pack
 * each row into one byte array; cell() reads that form until unpack() splits the row into current
 * and stored values for an edit. The field kinds found at open steer the conversions in both
 * directions. Opening and closing also requery the open detail datasets, which take parameters
 * from the current row of their master. Signals pass through helpers that stay quiet while
 * controls are detached.
 */
#include "foundation/Dataset.h"

#include "foundation/DateTime.h"
#include "foundation/PackedRow.h"
#include "foundation/ValueConversion.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The alias that executedSql() gives the hidden column and by which open() recognises it; the two
// must use the same name.
const QString RowIdColumn = QStringLiteral("__rowid__");

const FormatSettings& defaultFormats() {
    static const FormatSettings f = FormatSettings::slovak();
    return f;
}

} // namespace

Dataset::Dataset(Database& db, QString name, QString updateTable, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_name(std::move(name))
    , m_updateTable(std::move(updateTable)) {
    setObjectName(m_name);
    // An apply binds every value of its INSERT, UPDATE or DELETE for each row.
    m_writeStatements.rebindsAll = true;
}

// Unlinks both directions, so that neither the master's list nor a detail's m_master points to a
// dataset that is gone.
Dataset::~Dataset() {
    if (m_master)
        m_master->m_details.removeAll(this);
    for (Dataset* d : std::as_const(m_details))
        d->m_master = nullptr;
}

const FormatSettings& Dataset::formats() const {
    return m_formats ? *m_formats : defaultFormats();
}

// ---------------------------------------------------------------------------------------------
// query text

void Dataset::setSql(const QStringList& lines) {
    m_sql = lines;
}

void Dataset::setSqlLine(int line, const QString& text) {
    while (m_sql.size() <= line)
        m_sql.append(QString());
    m_sql[line] = text;
}

void Dataset::setParam(const QString& name, const QVariant& value) {
    setParam(name, SqlValue::fromVariant(value));
}

// Names are matched without regard to case and a known one is overwritten in place, so a name
// stands in the list once. A new value takes effect at the next open().
void Dataset::setParam(const QString& name, const SqlValue& value) {
    for (auto& p : m_params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_params.append({name, value});
}

void Dataset::setParamDateTime(const QString& name, double value) {
    setParam(name, SqlValue::dateTime(value));
}

void Dataset::clearParams() {
    m_params.clear();
}

QVariant Dataset::param(const QString& name) const {
    for (const auto& p : m_params) {
        if (p.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A date-time comes back as a plain number of days, no longer told apart from a decimal.
        // An unknown name gives the same empty value as a null parameter.
        switch (p.second.kind) {
        case SqlValue::Kind::Null:
            return {};
        case SqlValue::Kind::Integer:
            return QVariant(p.second.i);
        case SqlValue::Kind::Float:
        case SqlValue::Kind::DateTime:
            return QVariant(p.second.d);
        case SqlValue::Kind::Text:
            return QVariant(p.second.s);
        }
    }
    return {};
}

// Only the links change here; an open dataset keeps its rows until the master scrolls or it is
// opened again. A null master just detaches it.
void Dataset::setMaster(Dataset* master) {
    if (m_master)
        m_master->m_details.removeAll(this);
    m_master = master;
    if (m_master)
        m_master->m_details.append(this);
}

// A closed detail stays closed. checkBrowseMode() has to come before close(), which drops the rows
// together with the edit backup.
void Dataset::masterScrolled() {
    if (!active())
        return;
    checkBrowseMode();
    close();
    open();
}

// With update table t, "SELECT a FROM t ORDER BY a" becomes "SELECT t.rowid AS __rowid__, a FROM t
// ORDER BY a, t.rowid". Without an update table, or when the text does not begin with SELECT, it
// runs as written.
QString Dataset::executedSql() const {
    QString text = m_sql.join(QLatin1Char('\n'));
    if (m_updateTable.isEmpty())
        return text;
    // Rows of an updatable dataset are identified by rowid: it is fetched as a hidden first column.
    static const QRegularExpression selectRe(QStringLiteral("^\\s*select\\s"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = selectRe.match(text);
    if (!m.hasMatch())
        return text;
    text = text.left(m.capturedEnd()) + m_updateTable + QStringLiteral(".rowid AS ") + RowIdColumn +
           QStringLiteral(", ") + text.mid(m.capturedEnd());
    // Rows equal in the ordering keep the order they were entered in, on every engine (a server sorts
    // equal rows in no fixed order).
    static const QRegularExpression orderRe(QStringLiteral("\\border\\s+by\\s[^()]*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limitRe(QStringLiteral("\\blimit\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The pattern wants no parenthesis between ORDER BY and the end of the text, which keeps an
    // ordering inside a subquery from being taken for the outer one. An outer ordering that calls
    // a function is therefore left alone too, as is one followed by LIMIT, where appended text
    // would land behind the limit.
    const QRegularExpressionMatch order = orderRe.match(text);
    if (order.hasMatch() && !limitRe.match(order.captured(0)).hasMatch())
        text = text.trimmed() + QStringLiteral(", ") + m_updateTable + QStringLiteral(".rowid");
    return text;
}

// ---------------------------------------------------------------------------------------------
// open and close

void Dataset::open() {
    if (active())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    Statement& st = selectStatement(executedSql());
    // The statement is kept for the next open; it must not hold its read once the rows are in,
    // also when fetching them fails.
    struct ResetOnFailure {
        Statement* st;
        ~ResetOnFailure() {
            if (st)
                st->reset();
        }
    } resetOnFailure{&st};
    // The dataset's own parameters come first; a name not among them is looked up as a field of
    // the master. If the master is closed or has no current row, the parameter stays unbound.
    for (int i = 1; i <= st.parameterCount(); ++i) {
        const QString name = st.parameterName(i);
        bool bound = false;
        for (const auto& p : std::as_const(m_params)) {
            if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
                st.bind(i, p.second);
                bound = true;
                break;
            }
        }
        if (!bound && m_master) {
            const int mf = m_master->fieldIndex(name);
            if (mf >= 0 && m_master->active() && m_master->recNo() >= 0)
                st.bind(i, m_master->toSql(mf, m_master->value(mf)));
        }
    }

    // Listeners are told before the old rows go. The key index and the prepared INSERT and UPDATE
    // texts belong to the old field list and must go with it.
    beginReset();
    m_keyIndex.drop();
    m_fields.clear();
    m_fieldIndex.clear();
    m_insertSql.clear();
    m_insertFields.clear();
    m_updateSql.clear();
    m_rows.clear();
    m_deleted.clear();
    const int columns = st.columnCount();
    const bool hasRowId = !m_updateTable.isEmpty() && columns > 0 && st.columnName(0) == RowIdColumn;
    // Field numbers leave out the hidden column: with a rowid, field 0 is column 1 of the
    // statement, so reads from the statement add firstField.
    const int firstField = hasRowId ? 1 : 0;
    QVector<bool> kindFromValue;
    for (int c = firstField; c < columns; ++c) {
        FieldDef f;
        f.name = st.columnName(c);
        const QString decl = st.columnDeclType(c);
        f.kind = ValueConversion::KindOfDeclType(decl, &f.size);
        // A column without a declared type, such as an expression, cannot be written back; its
        // kind is settled from the values in fetchRows().
        f.updatable = hasRowId && !decl.isEmpty();
        kindFromValue.append(decl.isEmpty());
        m_fieldIndex.insert(f.name.toLower(), int(m_fields.size()));
        m_fields.append(f);
    }
    try {
        fetchRows(st, firstField, hasRowId, kindFromValue);
        st.reset();
        // Disarms the guard, which would otherwise reset the statement only at the end of open(),
        // after the hooks and details below have run and may have used it again.
        resetOnFailure.st = nullptr;
    } catch (...) {
        // State is still Inactive here, so only the contents need clearing. emitReset() answers
        // the beginReset() above, which listeners may be waiting on.
        m_rows.clear();
        m_fields.clear();
        m_fieldIndex.clear();
        m_cursor = -1;
        m_bof = m_eof = true;
        emitReset();
        throw;
    }
    // State and cursor are set before the signals go out, so that listeners find an open dataset.
    // An empty result has no current row (-1) and is at its beginning and its end at once.
    m_state = State::Browse;
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    emitReset();
    Q_EMIT stateChanged(m_state);
    if (afterOpen)
        afterOpen(*this);
    if (afterScroll)
        afterScroll(*this);
    // Details come last, when the master's current row can supply their parameters.
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

void Dataset::fetchRows(Statement& st, int firstField, bool hasRowId, const QVector<bool>& kindFromValue) {
    const int n = int(m_fields.size());
    QByteArray buffer;
    // An expression takes the kind of its first value that is not null: a sum that is empty in the
    // first row is still a number in the others.
    QVector<bool> undecided = kindFromValue;
    // Counts the columns still without a kind; at 0 the loop over the fields is skipped for the
    // remaining rows.
    int open = int(std::count(undecided.begin(), undecided.end(), true));
    while (st.step()) {
        for (int f = 0; open > 0 && f < n; ++f) {
            if (!undecided.at(f))
                continue;
            const int t = st.columnType(f + firstField);
            // A null makes the column Text for the time being. If a sum is null in row one and
            // 12.5 in row two, the kind turns to Float at row two; row one is not affected, since
            // its cell was packed as null.
            m_fields[f].kind = t == ColumnType::Integer ? FieldKind::Integer
                               : t == ColumnType::Float ? FieldKind::Float
                                                        : FieldKind::Text;
            if (t != ColumnType::Null) {
                undecided[f] = false;
                --open;
            }
        }
        PackedCells::reset(buffer, n);
        for (int f = 0; f < n; ++f) {
            const int col = f + firstField;
            const FieldKind kind = m_fields.at(f).kind;
            const int type = st.columnType(col);
            if (type == ColumnType::Null) {
                PackedCells::putNull(buffer, f);
                continue;
            }
            // Text found in a whole-number column is tried as a number first: " 42 " is stored as
            // 42, "abc" stays text.
            const bool text = (kind == FieldKind::Text || kind == FieldKind::FixedText) ||
                              (kind == FieldKind::Integer && type == ColumnType::Text);
            if (text) {
                if (kind == FieldKind::Integer) {
                    // A whole-number column holding text: keep the number when it is one.
                    const QVariant v = fromColumn(st, col, kind);
                    if (v.typeId() == QMetaType::LongLong) {
                        PackedCells::putInt(buffer, f, v.toLongLong());
                        continue;
                    }
                }
                PackedCells::putText(buffer, f, st.columnTextUtf8(col), st.columnBytes(col));
                continue;
            }
            // The common numbers straight into the row, as fromColumn would give them.
            if (kind == FieldKind::Integer && type == ColumnType::Integer) {
                PackedCells::putInt(buffer, f, st.columnInt(col));
                continue;
            }
            if (kind == FieldKind::Float) {
                PackedCells::putFloat(buffer, f, st.columnDouble(col));
                continue;
            }
            // Stored numbers are turned into the dataset's day count here; dates stored as text
            // are left to fromColumn() below.
            if ((kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime) &&
                type != ColumnType::Text) {
                PackedCells::putFloat(buffer, f, DateTime::fromStoredNumber(st.columnDouble(col)));
                continue;
            }
            PackedCells::put(buffer, f, fromColumn(st, col, kind));
        }
        Row row;
        // A rowid of 0 stands for a row that was read without the hidden column.
        row.rowid = hasRowId ? st.columnInt(0) : 0;
        // Copies exactly the bytes in use. The buffer stays unshared and is filled again for the
        // next row.
        row.packed = QByteArray(buffer.constData(), buffer.size());
        m_rows.append(std::move(row));
    }
}

// The current value: unpacked values win over the packed bytes, and a row with neither reads as
// null.
QVariant Dataset::cell(const Row& row, int field) {
    if (!row.values.isEmpty())
        return row.values.at(field);
    if (row.packed.isEmpty())
        return {};
    return PackedCells::valueAt(row.packed, field);
}

// The value as it was before editing. It differs from cell() once the row has values of its own.
QVariant Dataset::storedCell(const Row& row, int field) {
    if (!row.stored.isEmpty())
        return row.stored.at(field);
    // A row given its values whole keeps its stored cells packed until it is edited or applied.
    if (row.packed.isEmpty())
        return {};
    return PackedCells::valueAt(row.packed, field);
}

// With sameType a value must agree in type as well as in content. A row with nothing stored
// matches only null.
bool Dataset::sameAsStored(const Row& row, int field, const QVariant& v, bool sameType) {
    if (!row.stored.isEmpty()) {
        const QVariant& stored = row.stored.at(field);
        return ValueConversion::SameValue(v, stored) && (!sameType || v.typeId() == stored.typeId());
    }
    if (row.packed.isEmpty())
        return v.isNull();
    // A text is compared with its UTF-8 bytes, without a value made for it.
    if (PackedCells::typeAt(row.packed, field) == PackedCells::Text) {
        const QByteArrayView bytes = PackedCells::textAt(row.packed, field);
        // An empty stored text is not settled here but goes on to SameValue() below, as do the
        // other types.
        if (!bytes.isEmpty()) {
            if (v.typeId() != QMetaType::QString || v.isNull())
                return false;
            return QtPrivate::compareStrings(QUtf8StringView(bytes.data(), bytes.size()),
                                             QStringView(*static_cast<const QString*>(v.constData())),
                                             Qt::CaseSensitive) == 0;
        }
    }
    const QVariant stored = PackedCells::valueAt(row.packed, field);
    return ValueConversion::SameValue(v, stored) && (!sameType || v.typeId() == stored.typeId());
}

// Prepares a row for editing. Afterwards its cells are read from the values and stored vectors and
// the packed bytes are gone; calling it again changes nothing.
void Dataset::unpack(Row& row) const {
    // A row given its values whole: its stored cells are unpacked too.
    if (!row.values.isEmpty() && row.stored.isEmpty() && !row.packed.isEmpty()) {
        QVector<QVariant> stored(m_fields.size());
        for (int f = 0; f < stored.size(); ++f)
            stored[f] = PackedCells::valueAt(row.packed, f);
        row.stored = std::move(stored);
        row.packed.clear();
        return;
    }
    if (!row.values.isEmpty() || row.packed.isEmpty())
        return;
    QVector<QVariant> values(m_fields.size());
    for (int f = 0; f < values.size(); ++f)
        values[f] = cell(row, f);
    // Both vectors begin equal and share their data; the first write to values separates them and
    // leaves stored as the reference.
    row.values = values;
    row.stored = values;
    row.packed.clear();
}

// Changes not yet applied are dropped with the rows. The field list stays, so names and formats
// can still be asked for, while value() finds no current row and gives null.
void Dataset::close() {
    if (!active())
        return;
    beginReset();
    m_keyIndex.drop();
    m_state = State::Inactive;
    m_writeStatements.clear();
    m_rows.clear();
    m_deleted.clear();
    m_editBackup.clear();
    m_cursor = -1;
    m_bof = m_eof = true;
    emitReset();
    Q_EMIT stateChanged(m_state);
    // Open details are queried again although the master is closed; parameters they would take
    // from it stay unbound.
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

void Dataset::refresh() {
    checkBrowseMode();
    const int at = m_cursor;
    close();
    open();
    // The place is kept by row number, not by record: with the cursor at 7 and five rows left, it
    // goes to row 4.
    if (at >= 0 && !m_rows.isEmpty())
        setCursor(std::min(at, int(m_rows.size()) - 1), true);
}

// ---------------------------------------------------------------------------------------------
// fields

void Dataset::requireActive() const {
    if (!active())
        throw KolmaryError(QStringLiteral("%1: údaje nie sú otvorené.").arg(m_name));
}

// Gives -1 for an unknown name; requireField() throws instead.
int Dataset::fieldIndex(const QString& name) const {
    // Names are mostly asked for as they are kept, in lower case: no folded copy is made for them.
    const auto it = m_fieldIndex.constFind(name);
    if (it != m_fieldIndex.constEnd())
        return *it;
    return m_fieldIndex.value(name.toLower(), -1);
}

int Dataset::requireField(const QString& field) const {
    const int i = fieldIndex(field);
    if (i < 0)
        throw KolmaryError(QStringLiteral("%1: pole \"%2\" neexistuje.").arg(m_name, field));
    return i;
}

QStringList Dataset::fieldNames() const {
    QStringList out;
    for (const FieldDef& f : m_fields)
        out.append(f.name);
    return out;
}

// No current row and a field number out of range give an empty value without an error. The
// overload by name throws for an unknown field.
QVariant Dataset::value(int field) const {
    if (m_cursor < 0 || m_cursor >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    return cell(m_rows.at(m_cursor), field);
}

QVariant Dataset::value(const QString& field) const {
    return value(requireField(field));
}

QString Dataset::asString(const QString& field) const {
    return textOf(value(field), formats());
}

// Looks at the type of the value, not at the kind of the field: a date, held as a double, comes
// out as a formatted number. formatValue() is the one that writes it as a date.
QString Dataset::textOf(const QVariant& v, const FormatSettings& formats) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return formats.formatFloat(v.toDouble());
    return v.toString();
}

// Gives the answer of comparing asString() with the text, but for packed text cells it avoids
// building a string. Non-ASCII text and other cells take the general way at the end.
bool Dataset::textEquals(int field, QStringView text) const {
    if (m_cursor >= 0 && m_cursor < m_rows.size() && field >= 0 && field < m_fields.size()) {
        const Row& row = m_rows.at(m_cursor);
        if (row.values.isEmpty() && !row.packed.isEmpty() &&
            PackedCells::typeAt(row.packed, field) == PackedCells::Text) {
            // ASCII text equals a stored text only when the stored bytes are the very same units:
            // any other byte reads as a character beyond ASCII.
            const QByteArrayView bytes = PackedCells::textAt(row.packed, field);
            const bool ascii =
                std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
            if (ascii) {
                if (bytes.size() != text.size())
                    return false;
                for (qsizetype i = 0; i < bytes.size(); ++i)
                    if (uchar(bytes.at(i)) != text.at(i).unicode())
                        return false;
                return true;
            }
        }
    }
    return textOf(value(field), formats()) == text;
}

// Null counts as 0, and decimals are rounded with halves going away from zero: 2.5 gives 3 and
// -2.5 gives -3.
qint64 Dataset::asInt(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

double Dataset::asFloat(const QString& field) const {
    const QVariant v = value(field);
    return v.isNull() ? 0.0 : v.toDouble();
}

QString Dataset::displayText(const QString& field) const {
    const int f = requireField(field);
    return formatValue(f, value(f));
}

// The value before the edit of the current row; value() gives the edited one.
QVariant Dataset::storedValue(const QString& field) const {
    const int f = requireField(field);
    if (m_cursor < 0 || m_cursor >= m_rows.size())
        return {};
    const Row& r = m_rows.at(m_cursor);
    return storedCell(r, f);
}

QVariant Dataset::valueAt(int row, int field) const {
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    return cell(m_rows.at(row), field);
}

QString Dataset::displayTextAt(int row, int field) const {
    return formatValue(field, valueAt(row, field));
}

QString Dataset::formatValue(int field, const QVariant& v) const {
    if (v.isNull() || field < 0 || field >= m_fields.size())
        return {};
    switch (m_fields.at(field).kind) {
    case FieldKind::Integer:
        return QString::number(v.toLongLong());
    case FieldKind::Float:
        return formats().formatFloat(v.toDouble());
    case FieldKind::Date:
        return formats().formatDate(v.toDouble());
    case FieldKind::Time:
        return formats().formatTime(v.toDouble());
    case FieldKind::DateTime:
        return formats().formatDateAndTime(v.toDouble());
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    return v.toString();
}

// Decides by the field's kind and by what the row really holds, since a column may store another
// type than it declares. A decimal in a whole-number column is rounded.
QVariant Dataset::fromColumn(const Statement& st, int column, FieldKind kind) const {
    const int type = st.columnType(column);
    if (type == ColumnType::Null)
        return {};
    switch (kind) {
    case FieldKind::Integer:
        if (type == ColumnType::Float)
            return QVariant(qint64(std::llround(st.columnDouble(column))));
        if (type == ColumnType::Text) {
            bool ok = false;
            const qint64 v = st.columnText(column).trimmed().toLongLong(&ok);
            return ok ? QVariant(v) : QVariant(st.columnText(column));
        }
        return QVariant(st.columnInt(column));
    case FieldKind::Float:
        return QVariant(st.columnDouble(column));
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (type == ColumnType::Text) {
            const std::optional<double> v = DateTime::fromIsoText(st.columnText(column));
            // Text that cannot be read as a date or time becomes null.
            return v ? QVariant(*v) : QVariant();
        }
        return QVariant(DateTime::fromStoredNumber(st.columnDouble(column)));
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    return st.columnValue(column);
}

bool Dataset::isNormal(int field, const QVariant& v) const {
    // A value of no type (an invalid variant) is normal; a value of the field's type unless it is
    // a null of that type.
    const int type = v.metaType().id();
    return type == QMetaType::UnknownType ||
           (type == ValueConversion::NormalType(m_fields.at(field).kind) && !v.isNull());
}

QVariant Dataset::normalise(int field, const QVariant& v) const {
    return ValueConversion::Normalise(m_fields.at(field).kind, v, formats());
}

SqlValue Dataset::toSql(int field, const QVariant& v) const {
    return ValueConversion::ToSql(m_fields.at(field).kind, v);
}

void Dataset::bindCell(Statement& st, int index, int field, const QVariant& v) const {
    // The usual cells are bound as they are, without a value made for them on the way.
    const FieldKind kind = m_fields.at(field).kind;
    // This test is what permits the casts below: the variant then holds exactly qint64, double or
    // QString. A change of NormalType() has to be followed in these cases. Nulls and other types
    // go through toSql().
    if (v.metaType().id() == ValueConversion::NormalType(kind) && !v.isNull()) {
        switch (kind) {
        case FieldKind::Integer:
            st.bindInteger(index, *static_cast<const qint64*>(v.constData()));
            return;
        case FieldKind::Float:
            st.bindReal(index, *static_cast<const double*>(v.constData()));
            return;
        case FieldKind::Date:
        case FieldKind::Time:
        case FieldKind::DateTime:
            st.bindDateTime(index, *static_cast<const double*>(v.constData()));
            return;
        case FieldKind::Text:
        case FieldKind::FixedText:
            st.bindText(index, *static_cast<const QString*>(v.constData()));
            return;
        }
    }
    st.bind(index, toSql(field, v));
}

void Dataset::requireEditing(const QString& field) const {
    if (!editing())
        throw KolmaryError(QStringLiteral("%1: záznam nie je v úprave (pole %2).").arg(m_name, field));
}

// The row is unpacked before the comparison, so the stored values are there even if nothing
// changes in the end.
void Dataset::setValue(int field, const QVariant& v) {
    if (field < 0 || field >= m_fields.size())
        throw KolmaryError(QStringLiteral("%1: pole %2 neexistuje.").arg(m_name).arg(field));
    requireEditing(m_fields.at(field).name);
    Row& r = m_rows[m_cursor];
    unpack(r);
    const QVariant nv = normalise(field, v);
    // An equal value of another type still counts as a change. When both agree, neither the key
    // index nor the listeners hear of it.
    if (ValueConversion::SameValue(r.values.at(field), nv) && r.values.at(field).typeId() == nv.typeId())
        return;
    // Called while the row still holds the old value, with the new one passed along.
    keyChanging(m_cursor, field, nv);
    r.values[field] = nv;
    emitRowChanged(m_cursor);
}

void Dataset::setValue(const QString& field, const QVariant& v) {
    setValue(requireField(field), v);
}

void Dataset::setTextRule(const QString& field, TextRule rule) {
    m_textRules.insert(field.toLower(), std::move(rule));
}

// A rule takes the place of the standard conversion and has to store the value itself. It can hand
// text on to setTextStandard(); calling setText() for the same field would run the rule again.
void Dataset::setText(const QString& field, const QString& text) {
    const int f = requireField(field);
    requireEditing(field);
    const auto it = m_textRules.constFind(field.toLower());
    if (it != m_textRules.constEnd() && it.value())
        it.value()(*this, m_fields.at(f).name, text);
    else
        setTextStandard(field, text);
}

void Dataset::setTextStandard(const QString& field, const QString& text) {
    const int f = requireField(field);
    // Only truly empty text clears the field. Blanks alone are kept as they are in a text field
    // and go to the parser, trimmed to nothing, for the other kinds.
    if (text.isEmpty()) {
        setValue(f, QVariant());
        return;
    }
    const FormatSettings& fs = formats();
    const QString t = text.trimmed();
    std::optional<double> v;
    const char* what = nullptr;
    switch (m_fields.at(f).kind) {
    case FieldKind::Integer: {
        bool ok = false;
        const qint64 i = t.toLongLong(&ok);
        if (!ok)
            throw KolmaryError(QStringLiteral("\"%1\" nie je platné celé číslo").arg(text));
        setValue(f, QVariant(i));
        return;
    }
    case FieldKind::Float:
        v = fs.parseFloat(t);
        what = "platné číslo";
        break;
    case FieldKind::Date:
        v = fs.parseDate(t);
        what = "platný dátum";
        break;
    case FieldKind::Time:
        v = fs.parseTime(t);
        what = "platný čas";
        break;
    case FieldKind::DateTime: {
        // The first blank parts the date from the time, and without one the text is a date alone.
        // The two add up to one number: day 45650 and 0.75 give 45650.75. If either part cannot be
        // read, v is empty and the error below is thrown.
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        v = fs.parseDate(blank < 0 ? t : t.left(blank));
        if (v && blank >= 0) {
            const std::optional<double> tm = fs.parseTime(t.mid(blank + 1));
            v = tm ? std::optional<double>(*v + *tm) : std::nullopt;
        }
        what = "platný dátum a čas";
        break;
    }
    case FieldKind::Text:
    case FieldKind::FixedText:
        setValue(f, QVariant(text));
        return;
    }
    if (!v)
        throw KolmaryError(QStringLiteral("\"%1\" nie je %2").arg(text, QString::fromUtf8(what)));
    setValue(f, QVariant(*v));
}

// ---------------------------------------------------------------------------------------------
// bound controls and notifications

void Dataset::disableControls() {
    // Calls nest: each one needs its own enableControls(), and only the last of these lets the
    // signals through again.
    ++m_detached;
}

void Dataset::enableControls() {
    // A surplus call is ignored, so the count never falls below zero.
    if (m_detached == 0)
        return;
    if (--m_detached == 0 && m_resetPending) {
        // Cleared before the signals, so that a listener that detaches and changes data starts a
        // new pending reset. The cursor signal follows the reset, because the moves made meanwhile
        // are not repeated one by one.
        m_resetPending = false;
        Q_EMIT aboutToReset();
        Q_EMIT dataReset();
        if (m_cursor >= 0)
            Q_EMIT cursorMoved(m_cursor);
    }
}

// The begin helpers only stay quiet while detached; the emit helpers, which follow the change, are
// the ones that note a pending reset.
void Dataset::beginReset() {
    if (m_detached == 0)
        Q_EMIT aboutToReset();
}

void Dataset::beginInsertRow(int row) {
    if (m_detached == 0)
        Q_EMIT rowAboutToBeInserted(row);
}

void Dataset::beginRemoveRow(int row) {
    if (m_detached == 0)
        Q_EMIT rowAboutToBeRemoved(row);
}

// While the controls are detached nothing is told; attaching them again tells one reset.
bool Dataset::silenced() {
    if (m_detached == 0)
        return false;
    // Asking is also recording: ten row changes held back leave this one flag, and
    // enableControls() turns it into a single reset.
    m_resetPending = true;
    return true;
}

void Dataset::emitReset() {
    if (!silenced())
        Q_EMIT dataReset();
}

void Dataset::emitRowChanged(int row) {
    if (!silenced())
        Q_EMIT rowChanged(row);
}

// Pairs with beginInsertRow(): one is called before the row enters the list and the other after,
// and both are silent or both heard as long as the detach count does not change in between.
void Dataset::emitRowInserted(int row) {
    if (!silenced())
        Q_EMIT rowInserted(row);
}

void Dataset::emitRowRemoved(int row) {
    if (!silenced())
        Q_EMIT rowRemoved(row);
}
