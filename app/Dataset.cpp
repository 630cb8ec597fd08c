/*
 * Holds the result of an SQL query in memory as rows with a cursor, and lets the rows be edited
 * and written back later. open() binds the parameters, works out the fields and has fetchRows()
 * pack the rows; edits then change the rows in memory, post() marks them, and applyUpdates() turns
 * the marks into DELETE, INSERT and UPDATE statements by rowid. A dataset can follow a master:
 * when the master's cursor moves, open details run their query again with the master's field
 * values. The cursor, the state, the row statuses and the whole-number index are shared by nearly
 * all the methods, so code that changes a row must keep them in step. Signals to bound controls go
 * through the begin and emit helpers at the end, which hold them back while controls are detached.
 */
#include "app/Dataset.h"

#include "app/DateTime.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

// The cells of a fetched row packed into one buffer: one cell of CellSize bytes per field (a type
// byte, then a whole number, a real number, or the offset and length of UTF-8 text), the texts after
// the cells. Every write and read of a packed cell goes through here.
namespace PackedCells {

enum : char { Null = 0, Int = 1, Float = 2, Text = 3 };
// One type byte and eight bytes of content. Cells therefore start at odd addresses too, which is
// why the numbers are copied in and out with memcpy and not read through a cast pointer.
constexpr qsizetype CellSize = 9;

char* cellAt(QByteArray& buffer, int field) {
    return buffer.data() + qsizetype(field) * CellSize;
}
const char* cellAt(const QByteArray& buffer, int field) {
    return buffer.constData() + qsizetype(field) * CellSize;
}

// Room for the n cells of the next row, without the texts of the one before; every cell is written.
void reset(QByteArray& buffer, int n) {
    // Shrinks the buffer back to the cells alone. With two fields it becomes 18 bytes, so the
    // first text of the new row starts at offset 18 even when the previous row had texts there.
    buffer.resize(qsizetype(n) * CellSize);
}

void putNull(QByteArray& buffer, int field) {
    // Just the type byte is written; the other eight keep whatever they held. A reader must look
    // at the type before it reads the content.
    cellAt(buffer, field)[0] = Null;
}

void putInt(QByteArray& buffer, int field, qint64 i) {
    char* c = cellAt(buffer, field);
    c[0] = Int;
    memcpy(c + 1, &i, 8);
}

void putFloat(QByteArray& buffer, int field, double d) {
    char* c = cellAt(buffer, field);
    c[0] = Float;
    memcpy(c + 1, &d, 8);
}

void putText(QByteArray& buffer, int field, const char* utf8, qsizetype length) {
    // The text goes to the present end of the buffer, so the offset is taken before the append. In
    // a row of two fields a first text "abc" gets offset 18 and length 3, and the next text starts
    // at 21. The cells must already have their room, or the offset would point into them.
    const quint32 off = quint32(buffer.size()), len = quint32(length);
    char* c = cellAt(buffer, field);
    c[0] = Text;
    memcpy(c + 1, &off, 4);
    memcpy(c + 5, &len, 4);
    buffer.append(utf8, length); // moves the buffer: c is not used after this
}

// A value of any kind: null, whole number, real number, or text.
void put(QByteArray& buffer, int field, const QVariant& v) {
    // The null test comes first because a null of a given type still reports that type and would
    // be stored as 0 or as empty text.
    if (v.isNull()) {
        putNull(buffer, field);
    } else if (v.typeId() == QMetaType::LongLong) {
        putInt(buffer, field, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        putFloat(buffer, field, v.toDouble());
    } else {
        const QByteArray utf8 = v.toString().toUtf8();
        putText(buffer, field, utf8.constData(), utf8.size());
    }
}

char typeAt(const QByteArray& buffer, int field) {
    return cellAt(buffer, field)[0];
}

qint64 intAt(const QByteArray& buffer, int field) {
    qint64 i;
    memcpy(&i, cellAt(buffer, field) + 1, 8);
    return i;
}

double floatAt(const QByteArray& buffer, int field) {
    double d;
    memcpy(&d, cellAt(buffer, field) + 1, 8);
    return d;
}

// The UTF-8 bytes of a text cell.
QByteArrayView textAt(const QByteArray& buffer, int field) {
    // The view points into the row's own buffer and is valid just as long as that buffer is
    // neither changed nor freed.
    quint32 off, len;
    const char* c = cellAt(buffer, field);
    memcpy(&off, c + 1, 4);
    memcpy(&len, c + 5, 4);
    return QByteArrayView(buffer.constData() + off, qsizetype(len));
}

QVariant valueAt(const QByteArray& buffer, int field) {
    switch (typeAt(buffer, field)) {
    case Int:
        return QVariant(intAt(buffer, field));
    case Float:
        return QVariant(floatAt(buffer, field));
    case Text:
        return QVariant(QString::fromUtf8(textAt(buffer, field)));
    default:
        return {};
    }
}

} // namespace PackedCells

// The alias given to the hidden first column in executedSql() and looked for again in open(). Both
// must use the same name, or the rowid would turn into an ordinary field and the rows could not be
// written back.
const QString RowIdColumn = QStringLiteral("__rowid__");

// Derives the kind from the declared column type by a first match, so the order of the tests
// matters. VARCHAR(30) gives Text with size 30, CHAR(5) gives FixedText with size 5, and
// NUMERIC(10,2) gives Float with size 0, because the pattern wants a single number in the
// brackets. An empty or unknown type gives Text.
FieldKind kindOfDeclType(const QString& declType, int* size) {
    const QString t = declType.toUpper();
    *size = 0;
    static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+)\\)"));
    const QRegularExpressionMatch m = sizeRe.match(t);
    if (m.hasMatch())
        *size = m.captured(1).toInt();
    // The longer names are tested before DATE and TIME, which are their beginnings; otherwise
    // DATETIME would be taken for a plain date and TIMESTAMP for a plain time.
    if (t.startsWith(QLatin1String("DATETIME")) || t.startsWith(QLatin1String("TIMESTAMP")))
        return FieldKind::DateTime;
    if (t.startsWith(QLatin1String("DATE")))
        return FieldKind::Date;
    if (t.startsWith(QLatin1String("TIME")))
        return FieldKind::Time;
    if (t.contains(QLatin1String("INT")))
        return FieldKind::Integer;
    // Tested before the general CHAR below, which would also match these and lose the fixed
    // length.
    if (t.startsWith(QLatin1String("CHAR")) || t.startsWith(QLatin1String("NCHAR")))
        return FieldKind::FixedText;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) ||
        t.contains(QLatin1String("CLOB")))
        return FieldKind::Text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUM")) ||
        t.contains(QLatin1String("DEC")))
        return FieldKind::Float;
    return FieldKind::Text;
}

// Two nulls are the same, and a null differs from any value, also from 0 and empty text. Text is
// never the same as a number: "3" differs from 3. Two whole numbers are compared exactly; a mixed
// pair is compared as real numbers, so 3 equals 3.0.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.typeId() == b.typeId() &&
               *static_cast<const QString*>(a.constData()) == *static_cast<const QString*>(b.constData());
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
        return a.toLongLong() == b.toLongLong();
    return a.toDouble() == b.toDouble();
}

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

// Unhooks both directions of the master link: the master forgets this detail, and the details are
// left without a master, so neither side keeps a pointer to a destroyed dataset.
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

// Names are compared without case and an existing value is replaced, so the list holds one entry
// per name. The value reaches the query at the next open(); rows already fetched stay as they are.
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

// A missing parameter and a null one both come back as an empty variant. A date-time comes back as
// its plain real number.
QVariant Dataset::param(const QString& name) const {
    for (const auto& p : m_params) {
        if (p.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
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

// Moves this dataset from the old master's list to the new one. The rows are not read again here;
// that happens at the next open() or when the new master scrolls.
void Dataset::setMaster(Dataset* master) {
    if (m_master)
        m_master->m_details.removeAll(this);
    m_master = master;
    if (m_master)
        m_master->m_details.append(this);
}

// Runs when the master's row changed or the master opened or closed. An edit in progress is posted
// before the rows are read again, but close() drops cached changes that applyUpdates() has not
// written. A closed detail stays closed.
void Dataset::masterScrolled() {
    if (!active())
        return;
    checkBrowseMode();
    close();
    open();
}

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
    // For table t, "SELECT a FROM t" becomes "SELECT t.rowid AS __rowid__, a FROM t". A text that
    // does not begin with select goes out unchanged; then open() finds no rowid column and marks
    // no field as updatable.
    return text.left(m.capturedEnd()) + m_updateTable + QStringLiteral(".rowid AS ") + RowIdColumn +
           QStringLiteral(", ") + text.mid(m.capturedEnd());
}

// ---------------------------------------------------------------------------------------------
// open and close

void Dataset::open() {
    if (active())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    // Taken after beforeOpen, because that event may still change the query text or the
    // parameters.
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
    // A value set with setParam() wins over the master. Otherwise the master's field of the same
    // name supplies it, provided the master is open and stands on a row. A parameter found in
    // neither place gets no value bound.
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

    beginReset();
    // The index refers to rows by number and to a field by position; both may mean something else
    // after the new fetch. The cached INSERT text below is cleared for the same reason.
    m_keyIndex.drop();
    m_fields.clear();
    m_fieldIndex.clear();
    m_insertSql.clear();
    m_insertFields.clear();
    m_rows.clear();
    m_deleted.clear();
    const int columns = st.columnCount();
    const bool hasRowId = !m_updateTable.isEmpty() && columns > 0 && st.columnName(0) == RowIdColumn;
    // Skips the hidden rowid, so field 0 is the first column of the query as its author wrote it.
    // Statement columns are field numbers plus this offset.
    const int firstField = hasRowId ? 1 : 0;
    QVector<bool> kindFromValue;
    for (int c = firstField; c < columns; ++c) {
        FieldDef f;
        f.name = st.columnName(c);
        const QString decl = st.columnDeclType(c);
        f.kind = kindOfDeclType(decl, &f.size);
        // An expression has no declared type and no column to write to, so it is left out of
        // INSERT and UPDATE.
        f.updatable = hasRowId && !decl.isEmpty();
        kindFromValue.append(decl.isEmpty());
        // When two columns share a name, the later one replaces the earlier in this map; the
        // earlier can still be reached by its number.
        m_fieldIndex.insert(f.name.toLower(), int(m_fields.size()));
        m_fields.append(f);
    }
    try {
        fetchRows(st, firstField, hasRowId, kindFromValue);
        st.reset();
        resetOnFailure.st = nullptr;
    } catch (...) {
        // A fetch that failed half way leaves no partial rows or fields behind. The state was not
        // yet changed, so the dataset counts as closed, and the controls get the end of the reset
        // they were told about before the exception goes on.
        m_rows.clear();
        m_fields.clear();
        m_fieldIndex.clear();
        m_cursor = -1;
        m_bof = m_eof = true;
        emitReset();
        throw;
    }
    // State and cursor are set before the signals and events, so a listener already sees an open
    // dataset standing on its first row. With no rows the cursor is -1 and both ends are reached
    // at once.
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
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

// Reads the remaining rows of the statement into packed rows. One buffer serves the whole loop,
// and each row takes its own copy of it. The field kinds must be known before the cells are
// packed, so undecided expressions are settled first for each row.
void Dataset::fetchRows(Statement& st, int firstField, bool hasRowId, const QVector<bool>& kindFromValue) {
    const int n = int(m_fields.size());
    QByteArray buffer;
    // An expression takes the kind of its first value that is not null: a sum that is empty in the
    // first row is still a number in the others.
    QVector<bool> undecided = kindFromValue;
    int open = int(std::count(undecided.begin(), undecided.end(), true));
    while (st.step()) {
        // While a field has given nulls alone it counts as Text. With the values null, null, 5 it
        // becomes Integer at the third row; the two packed nulls fit that kind as well. Once the
        // open count is 0 this loop costs nothing more.
        for (int f = 0; open > 0 && f < n; ++f) {
            if (!undecided.at(f))
                continue;
            const int t = st.columnType(f + firstField);
            m_fields[f].kind = t == SQLITE_INTEGER ? FieldKind::Integer
                               : t == SQLITE_FLOAT ? FieldKind::Float
                                                   : FieldKind::Text;
            if (t != SQLITE_NULL) {
                undecided[f] = false;
                --open;
            }
        }
        PackedCells::reset(buffer, n);
        for (int f = 0; f < n; ++f) {
            const int col = f + firstField;
            const FieldKind kind = m_fields.at(f).kind;
            const int type = st.columnType(col);
            if (type == SQLITE_NULL) {
                PackedCells::putNull(buffer, f);
                continue;
            }
            const bool text = (kind == FieldKind::Text || kind == FieldKind::FixedText) ||
                              (kind == FieldKind::Integer && type == SQLITE_TEXT);
            if (text) {
                if (kind == FieldKind::Integer) {
                    // A whole-number column holding text: keep the number when it is one.
                    const QVariant v = fromColumn(st, col, kind);
                    // Stored text " 42 " is packed as the number 42, while "A7" stays text in the
                    // same column. A cell may thus differ in type from its field's kind, and
                    // readers go by the cell.
                    if (v.typeId() == QMetaType::LongLong) {
                        PackedCells::putInt(buffer, f, v.toLongLong());
                        continue;
                    }
                }
                PackedCells::putText(buffer, f, st.columnTextUtf8(col), st.columnBytes(col));
                continue;
            }
            // The common numbers straight into the row, as fromColumn would give them.
            if (kind == FieldKind::Integer && type == SQLITE_INTEGER) {
                PackedCells::putInt(buffer, f, st.columnInt(col));
                continue;
            }
            if (kind == FieldKind::Float) {
                PackedCells::putFloat(buffer, f, st.columnDouble(col));
                continue;
            }
            if ((kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime) &&
                type != SQLITE_TEXT) {
                PackedCells::putFloat(buffer, f, DateTime::fromStoredNumber(st.columnDouble(col)));
                continue;
            }
            // What is left is the rarer mix, such as a real number in a whole-number column or a
            // date kept as text. fromColumn() converts it, and a date text it cannot read is
            // packed as null.
            PackedCells::put(buffer, f, fromColumn(st, col, kind));
        }
        Row row;
        row.rowid = hasRowId ? st.columnInt(0) : 0;
        // A copy of exactly the used size: the row gets its own memory, and the working buffer can
        // be reused for the next row.
        row.packed = QByteArray(buffer.constData(), buffer.size());
        m_rows.append(std::move(row));
    }
}

// A row has one of two forms: packed bytes as fetched, or a list of values once it was edited or
// added. The list wins when it is there. A row with neither form reads as null.
QVariant Dataset::cell(const Row& row, int field) {
    if (!row.values.isEmpty())
        return row.values.at(field);
    if (row.packed.isEmpty())
        return {};
    return PackedCells::valueAt(row.packed, field);
}

// The value as last read or written to the database. A packed row was not changed since the fetch,
// so its cells are the stored ones; a new row that was not applied yet has values but nothing
// stored and gives null.
QVariant Dataset::storedCell(const Row& row, int field) {
    if (!row.stored.isEmpty())
        return row.stored.at(field);
    if (!row.values.isEmpty() || row.packed.isEmpty())
        return {};
    return cell(row, field);
}

// Turns a fetched row into the editable form. It must run before a value is written, since the
// change replaces one entry of the list. The values and the stored values begin as the same shared
// list and part at the first change; post() and applyRow() compare the two.
void Dataset::unpack(Row& row) const {
    if (!row.values.isEmpty() || row.packed.isEmpty())
        return;
    QVector<QVariant> values(m_fields.size());
    for (int f = 0; f < values.size(); ++f)
        values[f] = cell(row, f);
    row.values = values;
    row.stored = values;
    row.packed.clear();
}

// Drops the rows with their unapplied changes and a row in edit, without posting it; a caller who
// wants to keep that edit calls checkBrowseMode() first. Query text and parameters stay for the
// next open().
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
    // Open details read again here too. This master is no longer active, so open() takes no field
    // value from it.
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

// Returns to the same row number, not to the same record: with the cursor at 7 and five rows left
// it ends on row 4. Cached changes not yet applied are lost with the old rows.
void Dataset::refresh() {
    checkBrowseMode();
    const int at = m_cursor;
    close();
    open();
    if (at >= 0 && !m_rows.isEmpty())
        setCursor(std::min(at, int(m_rows.size()) - 1), true);
}

// ---------------------------------------------------------------------------------------------
// fields

void Dataset::requireActive() const {
    if (!active())
        throw KolmaryError(QStringLiteral("%1: údaje nie sú otvorené.").arg(m_name));
}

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

// Gives null when there is no current row or the field number is out of range. The overload by
// name differs: an unknown name throws.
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

// Real numbers go through the format settings, other values through their plain text. A date field
// holds a real number, so asString() gives it as a number; displayText() is the one that writes it
// as a date.
QString Dataset::textOf(const QVariant& v, const FormatSettings& formats) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return formats.formatFloat(v.toDouble());
    return v.toString();
}

// Gives the same answer as comparing with asString(), but for a packed text cell it reads the
// bytes without making a string. A text with characters beyond ASCII takes the slower way at the
// end.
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
                // In UTF-8 each ASCII character is one byte, so different lengths settle it: "ano"
                // has 3 units, while a stored "áno" has 4 bytes.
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

// Null gives 0. A real number is rounded to the nearest whole one with halves away from zero, so
// 2.5 gives 3 and -2.5 gives -3. Text that is no number gives 0 as well.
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

// Looks through the rows one by one from the given row and returns the first match or -1. Packed
// cells are compared in place. Text and null cells do not match, and a real number matches when it
// equals the wanted one, so 5.0 is found for 5. The index must give the same answers.
int Dataset::scanInteger(int field, qint64 value, int from) const {
    const QVariant wanted(value);
    for (int r = std::max(0, from); r < m_rows.size(); ++r) {
        const Row& row = m_rows.at(r);
        if (row.values.isEmpty() && !row.packed.isEmpty()) {
            const char type = PackedCells::typeAt(row.packed, field);
            if ((type == PackedCells::Int && PackedCells::intAt(row.packed, field) == value) ||
                (type == PackedCells::Float && PackedCells::floatAt(row.packed, field) == double(value)))
                return r;
            continue;
        }
        if (sameValue(cell(row, field), wanted))
            return r;
    }
    return -1;
}

namespace {
// Real numbers from -2^53 to 2^53 are whole numbers exactly when they equal one; beyond, several
// whole numbers share one real number and the index cannot tell them apart.
constexpr double ExactWholeLimit = 9007199254740992.0;

// Decides how a real number enters the index. 5.0 gives the key 5; 5.5, NaN and infinity equal no
// whole number and are left out; a number at or beyond the limit makes the field unfit for an
// index, and look-ups fall back on scanning.
Dataset::KeyOf keyOfReal(double real, qint64& key) {
    if (std::isnan(real) || std::isinf(real))
        return Dataset::KeyOf::None;
    if (!(std::abs(real) < ExactWholeLimit))
        return Dataset::KeyOf::Unindexable;
    if (real != std::trunc(real))
        return Dataset::KeyOf::None;
    key = qint64(real);
    return Dataset::KeyOf::Key;
}

Dataset::KeyOf keyOfValue(const QVariant& v, qint64& key) {
    if (v.typeId() == QMetaType::LongLong) {
        key = v.toLongLong();
        return Dataset::KeyOf::Key;
    }
    if (v.isNull() || v.typeId() == QMetaType::QString)
        return Dataset::KeyOf::None;
    return keyOfReal(v.toDouble(), key);
}

} // namespace

// Reads the key from whichever form the row has, so that building the index does not unpack
// fetched rows. The key is set only when the result is Key.
Dataset::KeyOf Dataset::integerKey(const Row& row, int field, qint64& key) {
    if (!row.values.isEmpty() || row.packed.isEmpty())
        return keyOfValue(cell(row, field), key);
    const char type = PackedCells::typeAt(row.packed, field);
    if (type == PackedCells::Int) {
        key = PackedCells::intAt(row.packed, field);
        return KeyOf::Key;
    }
    return type == PackedCells::Float ? keyOfReal(PackedCells::floatAt(row.packed, field), key) : KeyOf::None;
}

bool Dataset::buildKeyIndex(int field) const {
    m_keyIndex.rows.clear();
    m_keyIndex.rows.reserve(size_t(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        qint64 key = 0;
        switch (integerKey(m_rows.at(r), field, key)) {
        case KeyOf::Key:
            // Rows are visited from the top, so each list of row numbers comes out ascending.
            // findInteger() searches the lists by halves and relies on that order.
            m_keyIndex.rows[key].push_back(r);
            break;
        case KeyOf::None:
            break;
        case KeyOf::Unindexable:
            m_keyIndex.rows.clear();
            // Remembered so that later look-ups in this field go straight to the scan and do not
            // try to build the index again.
            m_keyIndex.unindexable = true;
            return false;
        }
    }
    m_keyIndex.built = true;
    return true;
}

int Dataset::findInteger(int field, qint64 value, int from) const {
    if (field < 0 || field >= m_fields.size())
        return -1;
    // One index is kept, for the field asked last. Asking in turn for two fields drops it at each
    // change, and the look-ups then stay scans.
    if (m_keyIndex.field != field) {
        m_keyIndex.drop();
        m_keyIndex.field = field;
    }
    // The first look-up in a field scans; the second builds the index, which pays off from there
    // on. So a single search does not bear the cost of reading the whole column.
    if (!m_keyIndex.built && (m_keyIndex.unindexable || ++m_keyIndex.lookUps < 2 || !buildKeyIndex(field)))
        return scanInteger(field, value, from);
    const auto it = m_keyIndex.rows.find(value);
    if (it == m_keyIndex.rows.end())
        return -1;
    // The first row number not below the start: with rows 2, 5 and 9 under the key and a start of
    // 6 the answer is 9, and with a start of 10 it is -1.
    const auto at = std::lower_bound(it->second.begin(), it->second.end(), std::max(0, from));
    return at == it->second.end() ? -1 : *at;
}

// Must be called before the new value is stored, because the old key is read from the row itself.
// The row is taken out of the old key's list and put into the new one; a value without a key just
// leaves the index.
void Dataset::keyChanging(int row, int field, const QVariant& newValue) {
    if (!m_keyIndex.built || field != m_keyIndex.field)
        return;
    qint64 key = 0;
    if (integerKey(m_rows.at(row), field, key) == KeyOf::Key) {
        std::vector<int>& rows = m_keyIndex.rows[key];
        rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
        if (rows.empty())
            m_keyIndex.rows.erase(key);
    }
    const KeyOf kind = keyOfValue(newValue, key);
    indexKey(row, kind, key);
}

void Dataset::indexKey(int row, KeyOf kind, qint64 key) {
    switch (kind) {
    case KeyOf::Key: {
        std::vector<int>& rows = m_keyIndex.rows[key];
        // Put in at its sorted place, which keeps the list ascending when an earlier row gets a
        // key that later rows already have.
        rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
        break;
    }
    case KeyOf::None:
        break;
    case KeyOf::Unindexable:
        m_keyIndex.drop();
        break;
    }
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

// Converts one column to the form its field kind keeps: whole numbers, real numbers for numbers
// and dates, or text. A real number in a whole-number column is rounded, and text there stays text
// unless it reads as a number.
QVariant Dataset::fromColumn(const Statement& st, int column, FieldKind kind) const {
    const int type = st.columnType(column);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::Integer:
        if (type == SQLITE_FLOAT)
            return QVariant(qint64(std::llround(st.columnDouble(column))));
        if (type == SQLITE_TEXT) {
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
        if (type == SQLITE_TEXT) {
            const std::optional<double> v = DateTime::fromIsoText(st.columnText(column));
            return v ? QVariant(*v) : QVariant();
        }
        return QVariant(DateTime::fromStoredNumber(st.columnDouble(column)));
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    return st.columnValue(column);
}

namespace {

// The type of a field's values once normalised (when not null).
int normalType(FieldKind kind) {
    switch (kind) {
    case FieldKind::Integer:
        return QMetaType::LongLong;
    case FieldKind::Float:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return QMetaType::Double;
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    return QMetaType::QString;
}

} // namespace

bool Dataset::isNormal(int field, const QVariant& v) const {
    // A value of no type (an invalid variant) is normal; a value of the field's type unless it is
    // a null of that type.
    const int type = v.metaType().id();
    // Lets appendPosted() leave such values as they are. A typed null does not pass, since
    // normalise() turns it into a plain empty variant.
    return type == QMetaType::UnknownType || (type == normalType(m_fields.at(field).kind) && !v.isNull());
}

// Brings a value from a caller to the type its field keeps, so comparisons, the index and binding
// meet one type per kind. Dates may come as Qt dates or as numbers and are kept as numbers; a real
// number given to a text field is written with the format settings.
QVariant Dataset::normalise(int field, const QVariant& v) const {
    if (v.isNull() || !v.isValid())
        return {};
    switch (m_fields.at(field).kind) {
    case FieldKind::Integer:
        if (v.typeId() == QMetaType::Double)
            return QVariant(qint64(std::llround(v.toDouble())));
        return QVariant(v.toLongLong());
    case FieldKind::Float:
        return QVariant(v.toDouble());
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (v.typeId() == QMetaType::QDate)
            return QVariant(DateTime::fromDate(v.toDate()));
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant(DateTime::fromDateTime(v.toDateTime()));
        return QVariant(v.toDouble());
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    if (v.typeId() == QMetaType::QString)
        return v;
    if (v.typeId() == QMetaType::Double)
        return QVariant(formats().formatFloat(v.toDouble()));
    return QVariant(v.toString());
}

SqlValue Dataset::toSql(int field, const QVariant& v) const {
    if (v.isNull())
        return SqlValue::null();
    switch (m_fields.at(field).kind) {
    case FieldKind::Integer:
        return SqlValue::integer(v.toLongLong());
    case FieldKind::Float:
        return SqlValue::real(v.toDouble());
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return SqlValue::dateTime(v.toDouble());
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    return SqlValue::fromVariant(v);
}

void Dataset::bindCell(Statement& st, int index, int field, const QVariant& v) const {
    // The usual cells are bound as they are, without a value made for them on the way.
    const FieldKind kind = m_fields.at(field).kind;
    // The casts below read the variant's memory directly, which is right only when its type is
    // exactly the one for this kind. Nulls and values of another type, such as text in a
    // whole-number field, take the general way at the end.
    if (v.metaType().id() == normalType(kind) && !v.isNull()) {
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

// Works on the current row while it is being edited or added. The value is normalised first and
// compared after, so setting 5.0 in a whole-number field that holds 5 changes nothing and sends no
// signal.
void Dataset::setValue(int field, const QVariant& v) {
    if (field < 0 || field >= m_fields.size())
        throw KolmaryError(QStringLiteral("%1: pole %2 neexistuje.").arg(m_name).arg(field));
    requireEditing(m_fields.at(field).name);
    Row& r = m_rows[m_cursor];
    unpack(r);
    const QVariant nv = normalise(field, v);
    if (sameValue(r.values.at(field), nv) && r.values.at(field).typeId() == nv.typeId())
        return;
    // Before the write, while the row still holds the old value that the index knows.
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

// A rule set for the field takes the place of the standard conversion and has to store the value
// itself. It can call setTextStandard() for that; calling setText() on the same field would lead
// back into the rule.
void Dataset::setText(const QString& field, const QString& text) {
    const int f = requireField(field);
    requireEditing(field);
    const auto it = m_textRules.constFind(field.toLower());
    if (it != m_textRules.constEnd() && it.value())
        it.value()(*this, m_fields.at(f).name, text);
    else
        setTextStandard(field, text);
}

// Turns typed text into a value of the field's kind. Empty text means null. Text fields keep the
// blanks around the text, the other kinds are trimmed first, so blanks alone are an error in a
// number field. Text that cannot be read throws, and the old value stays.
void Dataset::setTextStandard(const QString& field, const QString& text) {
    const int f = requireField(field);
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
        // The first blank parts the date from the time, and the two numbers are added. Without a
        // blank the date stands alone; a date followed by an unreadable time fails as a whole.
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
// cursor

void Dataset::setCursor(int row, bool scrolled) {
    if (row == m_cursor && !scrolled)
        return;
    const bool moved = row != m_cursor;
    m_cursor = row;
    if (!moved)
        return;
    if (m_detached > 0)
        m_resetPending = true;
    else
        Q_EMIT cursorMoved(row);
    if (afterScroll)
        afterScroll(*this);
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

void Dataset::first() {
    requireActive();
    checkBrowseMode();
    m_bof = true;
    m_eof = m_rows.isEmpty();
    if (!m_rows.isEmpty())
        setCursor(0, true);
}

void Dataset::last() {
    requireActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_rows.isEmpty();
    if (!m_rows.isEmpty())
        setCursor(int(m_rows.size()) - 1, true);
}

// On the last row the cursor stays and only the end flag is set, so a loop that runs until the end
// flag sees that row before it stops. With no rows the cursor is -1 and the flag is set at the
// first call.
void Dataset::next() {
    requireActive();
    checkBrowseMode();
    if (m_cursor + 1 < m_rows.size()) {
        m_bof = false;
        setCursor(m_cursor + 1, true);
    } else {
        m_eof = true;
    }
}

void Dataset::prior() {
    requireActive();
    checkBrowseMode();
    if (m_cursor > 0) {
        m_eof = false;
        setCursor(m_cursor - 1, true);
    } else {
        m_bof = true;
    }
}

// A row out of range is ignored without an error, and then the edit in progress is not posted
// either.
void Dataset::moveTo(int row) {
    requireActive();
    if (row < 0 || row >= m_rows.size())
        return;
    checkBrowseMode();
    m_bof = m_eof = false;
    setCursor(row, true);
}

// Moves to the first row from the top where each listed field has the wanted value, and returns
// false with the cursor unmoved when there is none. Wanted values are normalised, so they compare
// in the fields' own types. A missing value counts as null and finds null cells.
bool Dataset::locate(const QStringList& fields, const QVariantList& values, LocateOptions options) {
    requireActive();
    checkBrowseMode();
    QVector<int> idx;
    QVector<QVariant> wanted;
    for (int i = 0; i < fields.size(); ++i) {
        const int f = requireField(fields.at(i));
        idx.append(f);
        wanted.append(normalise(f, values.value(i)));
    }
    // One whole-number field goes through the index; the text options have no meaning for it.
    if (idx.size() == 1 && wanted.at(0).typeId() == QMetaType::LongLong) {
        const int r = findInteger(idx.at(0), wanted.at(0).toLongLong());
        if (r < 0)
            return false;
        m_bof = m_eof = false;
        setCursor(r, true);
        return true;
    }
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows.at(r);
        bool match = true;
        for (int i = 0; i < idx.size() && match; ++i) {
            const QVariant have = cell(row, idx.at(i));
            const QVariant& want = wanted.at(i);
            if (want.typeId() == QMetaType::QString && !have.isNull()) {
                const QString h = have.toString();
                const QString w = want.toString();
                // With a partial key the wanted text need only be the beginning, so "Nov" finds
                // "November".
                match = options.partialKey ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            } else {
                match = sameValue(have, want);
            }
        }
        if (match) {
            m_bof = m_eof = false;
            setCursor(r, true);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// editing

void Dataset::checkBrowseMode() {
    if (editing())
        post();
}

// Posts, and when that fails after the row has already left editing, for instance in an afterPost
// that writes to the database, opens the row for editing again with the values that were entered.
// When beforePost throws, the row is still in edit and is left alone. The exception goes on to the
// caller in both cases.
void Dataset::postOrEditAgain() {
    const bool inserting = m_state == State::Insert;
    // Copied before post(), because cancelUpdates() below removes an added row or puts the old
    // values back.
    QVector<QVariant> values(fieldCount());
    for (int f = 0; f < fieldCount(); ++f)
        values[f] = value(f);
    try {
        post();
    } catch (...) {
        if (!editing() && active() && (inserting || !isEmpty())) {
            // Drops the cached changes of the whole dataset, not just this row's. An added row is
            // then made anew with append(), so onNewRecord runs once more before the entered
            // values are put over its defaults.
            cancelUpdates();
            if (inserting)
                append();
            else
                edit();
            for (int f = 0; f < fieldCount(); ++f)
                if (m_fields.at(f).updatable && value(f) != values.at(f))
                    setValue(f, values.at(f));
        }
        throw;
    }
}

// With no rows there is nothing to edit, so a new row is begun instead.
void Dataset::edit() {
    requireActive();
    if (editing())
        return;
    if (m_rows.isEmpty()) {
        append();
        return;
    }
    unpack(m_rows[m_cursor]);
    // Holds the values from before the edit, for cancel() and rowModified(). They can differ from
    // the stored ones when the row was posted earlier but not applied.
    m_editBackup = m_rows.at(m_cursor).values;
    m_state = State::Edit;
    Q_EMIT stateChanged(m_state);
}

void Dataset::append() {
    requireActive();
    checkBrowseMode();
    insertNewRow(int(m_rows.size()));
}

void Dataset::insert() {
    requireActive();
    checkBrowseMode();
    insertNewRow(std::max(m_cursor, 0));
}

// Adds a finished row at the end in one step, without onNewRecord, beforePost or afterPost and
// without entering the Insert state. It waits as an insert for applyUpdates(). The list must have
// one value per field, in field order.
void Dataset::appendPosted(QVector<QVariant> values) {
    requireActive();
    checkBrowseMode();
    if (values.size() != m_fields.size())
        throw KolmaryError(QStringLiteral("%1: riadok má %2 hodnôt, polí je %3.")
                               .arg(m_name)
                               .arg(values.size())
                               .arg(m_fields.size()));
    for (int f = 0; f < values.size(); ++f)
        if (!isNormal(f, values.at(f)))
            values[f] = normalise(f, values.at(f));
    Row row;
    row.values = std::move(values);
    row.status = Row::Status::Inserted;
    const int at = int(m_rows.size());
    // A row at the end moves no other row number, so a built index stays good and just takes the
    // new key.
    if (m_keyIndex.built) {
        qint64 key = 0;
        const KeyOf kind = integerKey(row, m_keyIndex.field, key);
        indexKey(at, kind, key);
    }
    beginInsertRow(at);
    m_rows.append(std::move(row));
    m_bof = m_eof = false;
    m_cursor = at;
    emitRowInserted(at);
    if (afterScroll)
        afterScroll(*this);
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

void Dataset::insertNewRow(int at) {
    Row row;
    row.values.resize(m_fields.size());
    row.status = Row::Status::Inserted;
    // A cancelled new row gives the cursor back to this row (it stands here again once the new row
    // is gone).
    m_cursorBeforeInsert = m_cursor;
    // A row added after the last one has no number yet and moves no other row.
    if (at != m_rows.size())
        m_keyIndex.drop();
    beginInsertRow(at);
    m_rows.insert(at, row);
    m_state = State::Insert;
    m_bof = m_eof = false;
    m_cursor = at;
    emitRowInserted(at);
    Q_EMIT stateChanged(m_state);
    // Called in the Insert state with the cursor on the new row, so the event can fill in defaults
    // with setValue().
    if (onNewRecord)
        onNewRecord(*this);
    // The defaults are where a new row begins; only the operator's changes make it modified.
    m_editBackup = m_rows.at(m_cursor).values;
    if (afterScroll)
        afterScroll(*this);
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

// Compares with the values the edit began with, so a value changed and changed back counts as not
// modified.
bool Dataset::rowModified() const {
    if (!editing())
        return false;
    const QVector<QVariant>& values = m_rows.at(m_cursor).values;
    for (int f = 0; f < values.size(); ++f)
        if (!sameValue(values.at(f), m_editBackup.value(f)))
            return true;
    return false;
}

// Ends the edit in memory and marks the row; this method itself writes nothing to the database.
// The state is Browse again before afterPost runs, so that event can call applyUpdates().
void Dataset::post() {
    if (!editing())
        return;
    if (beforePost)
        beforePost(*this);
    // A before-post rule may have cancelled the row itself.
    if (!editing())
        return;
    Row& r = m_rows[m_cursor];
    if (m_state == State::Insert) {
        // A new row keeps this status through later edits, as the test for Unchanged below shows,
        // so it is still written by a single INSERT with its latest values.
        r.status = Row::Status::Inserted;
    } else if (r.status == Row::Status::Unchanged) {
        for (int f = 0; f < r.values.size(); ++f) {
            if (!sameValue(r.values.at(f), r.stored.at(f))) {
                r.status = Row::Status::Modified;
                break;
            }
        }
    }
    m_editBackup.clear();
    m_state = State::Browse;
    Q_EMIT stateChanged(m_state);
    emitRowChanged(m_cursor);
    if (afterPost)
        afterPost(*this);
}

void Dataset::cancel() {
    if (!editing())
        return;
    const bool inserting = m_state == State::Insert;
    // Cancelling removes a row or puts old values back without passing through keyChanging(), so
    // the index could not follow.
    m_keyIndex.drop();
    if (inserting) {
        const int at = m_cursor;
        beginRemoveRow(at);
        m_rows.removeAt(at);
        const int back = m_cursorBeforeInsert;
        // After an append to five rows from row 2 the cursor returns to 2. If the dataset was
        // empty before, the result is -1.
        m_cursor = back >= 0 && back < m_rows.size() ? back : std::min(at, int(m_rows.size()) - 1);
        m_eof = m_rows.isEmpty();
        m_state = State::Browse;
        emitRowRemoved(at);
    } else {
        m_rows[m_cursor].values = m_editBackup;
        m_state = State::Browse;
        emitRowChanged(m_cursor);
    }
    m_editBackup.clear();
    Q_EMIT stateChanged(m_state);
    if (inserting) {
        // Master and details stand where they stood before the new row: the details read the rows
        // of that master row again (the new row had emptied them).
        if (m_detached > 0)
            m_resetPending = true;
        else if (m_cursor >= 0)
            Q_EMIT cursorMoved(m_cursor);
        if (afterScroll)
            afterScroll(*this);
        for (Dataset* d : std::as_const(m_details))
            d->masterScrolled();
    }
    if (afterCancel)
        afterCancel(*this);
}

// Takes the current row out and keeps it for a later DELETE. A row still being added is just
// cancelled, and values changed in an open edit are put back first.
void Dataset::remove() {
    requireActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        return;
    m_keyIndex.drop();
    if (m_state == State::Edit) {
        m_rows[m_cursor].values = m_editBackup;
        m_editBackup.clear();
        m_state = State::Browse;
        Q_EMIT stateChanged(m_state);
    }
    if (beforeDelete)
        beforeDelete(*this);
    const int at = m_cursor;
    beginRemoveRow(at);
    Row row = m_rows.takeAt(at);
    // An added row that was never applied is unknown to the database and simply disappears. Others
    // are kept with their stored values; a row still packed has both lists empty and stays packed.
    if (row.status != Row::Status::Inserted) {
        row.values = row.stored;
        // The position is the row's number at this moment, after earlier removals. cancelUpdates()
        // undoes the removals in reverse order, which makes these numbers fit again.
        m_deleted.append({at, std::move(row)});
    }
    m_cursor = std::min(at, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    emitRowRemoved(at);
    if (afterDelete)
        afterDelete(*this);
    if (afterScroll)
        afterScroll(*this);
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

bool Dataset::currentRowStored() const {
    if (m_cursor < 0 || m_cursor >= m_rows.size())
        return false;
    return m_rows.at(m_cursor).status != Row::Status::Inserted;
}

qint64 Dataset::currentRowId() const {
    if (m_cursor < 0 || m_cursor >= m_rows.size())
        return 0;
    return m_rows.at(m_cursor).rowid;
}

// ---------------------------------------------------------------------------------------------
// cached updates

int Dataset::pendingUpdateCount() const {
    int n = int(m_deleted.size());
    for (int r = 0; r < m_rows.size(); ++r) {
        // The row being added is not posted yet and does not count as a change to write.
        if (m_state == State::Insert && r == m_cursor)
            continue;
        if (m_rows.at(r).status != Row::Status::Unchanged)
            ++n;
    }
    return n;
}

bool Dataset::hasPendingUpdates() const {
    return pendingUpdateCount() > 0;
}

// Gives a prepared statement for the text, ready to be bound. When the number of statements has
// reached the limit the whole cache is emptied, not just its oldest entry. The reference holds
// until the cache is cleared, so it must not be kept across calls.
Statement& Dataset::StatementCache::get(Database& db, const QString& sql, size_t kept) {
    // Statements of an earlier connection are never used again.
    if (generation != db.generation() || !db.connected() || statements.size() >= kept) {
        clear();
        db.handle();
        // Read after the connection was asked for, so that it belongs to the connection the new
        // statements are prepared on.
        generation = db.generation();
    }
    // Compares the address and length of the text, not its characters. That is enough to recognise
    // the same shared string, such as the INSERT text used row after row, and lastSql keeps its
    // memory from being reused. An equal text at another address is found in the map.
    if (!last || sql.constData() != lastSql.constData() || sql.size() != lastSql.size()) {
        auto it = statements.find(sql);
        if (it == statements.end())
            it = statements.emplace(sql, std::make_unique<Statement>(db, sql)).first;
        last = it->second.get();
        lastSql = sql;
    }
    // Write statements get each parameter again before they run, so rewinding is enough. A select
    // may leave a parameter unbound in open() and goes through the full reset.
    if (rebindsAll)
        last->rewind();
    else
        last->reset();
    return *last;
}

Statement& Dataset::selectStatement(const QString& sql) {
    return m_selectStatements.get(m_db, sql, 8);
}

Statement& Dataset::writeStatement(const QString& sql) {
    // Kept while the dataset is open, however many column sets its updates write.
    return m_writeStatements.get(m_db, sql, std::numeric_limits<size_t>::max());
}

void Dataset::applyDelete(const DeletedRow& del) {
    Statement& st = writeStatement(QStringLiteral("DELETE FROM %1 WHERE rowid=:rowid").arg(m_updateTable));
    st.bind(1, SqlValue::integer(del.row.rowid));
    st.step();
}

// Writes one posted row and makes its values the stored ones. If the statement throws, the last
// two lines are not reached and the row keeps its status, so another applyUpdates() tries it
// again.
void Dataset::applyRow(Row& row) {
    if (row.status == Row::Status::Inserted) {
        // Built once per open, since the updatable fields do not change in between. The list of
        // field numbers runs parallel to the marks: the field at place i is bound as parameter i +
        // 1.
        if (m_insertSql.isEmpty()) {
            QStringList cols, marks;
            for (int f = 0; f < m_fields.size(); ++f) {
                if (!m_fields.at(f).updatable)
                    continue;
                cols.append(m_fields.at(f).name);
                marks.append(QStringLiteral("?"));
                m_insertFields.append(f);
            }
            m_insertSql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_updateTable)
                                         : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(m_updateTable, cols.join(QLatin1Char(',')),
                                                    marks.join(QLatin1Char(',')));
        }
        Statement& st = writeStatement(m_insertSql);
        for (int i = 0; i < m_insertFields.size(); ++i)
            bindCell(st, i + 1, m_insertFields.at(i), row.values.at(m_insertFields.at(i)));
        st.step();
        // The row now has its identity in the database, which later updates and deletes of it
        // need.
        row.rowid = m_db.lastInsertRowId();
    } else if (row.status == Row::Status::Modified) {
        QStringList sets;
        QVector<int> fields;
        for (int f = 0; f < m_fields.size(); ++f) {
            // Only changed columns are written. For a change in b alone the text is "UPDATE t SET
            // b=? WHERE rowid=?", with the rowid as parameter 2. A row edited back to its stored
            // values has no columns to set and runs no statement.
            if (!m_fields.at(f).updatable || sameValue(row.values.at(f), row.stored.at(f)))
                continue;
            sets.append(m_fields.at(f).name + QStringLiteral("=?"));
            fields.append(f);
        }
        if (!sets.isEmpty()) {
            Statement& st = writeStatement(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                                               .arg(m_updateTable, sets.join(QLatin1Char(','))));
            int i = 1;
            for (int f : std::as_const(fields))
                bindCell(st, i++, f, row.values.at(f));
            st.bind(i, SqlValue::integer(row.rowid));
            st.step();
        }
    }
    row.stored = row.values;
    row.status = Row::Status::Unchanged;
}

// Writes the cached changes to the database: first the removed rows, then added and changed ones
// in row order, so a new row can take a unique key that a removed row held. It begins no
// transaction itself; rows written before a failure count as applied.
void Dataset::applyUpdates() {
    requireActive();
    checkBrowseMode();
    if (m_updateTable.isEmpty() && hasPendingUpdates())
        throw KolmaryError(QStringLiteral("%1: údaje nie je možné zapísať.").arg(m_name));
    // The event is told of the error, but it cannot swallow it: the exception is thrown on
    // whenever the event returns.
    auto fail = [this](const DatabaseError& e) {
        if (onUpdateError)
            onUpdateError(*this, e);
        throw e;
    };
    while (!m_deleted.isEmpty()) {
        try {
            applyDelete(m_deleted.first());
        } catch (const DatabaseError& e) {
            fail(e);
        }
        // Taken off the list only after the DELETE ran, so a new try after a failure starts with
        // the one that failed.
        m_deleted.removeFirst();
    }
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_state == State::Insert && r == m_cursor)
            continue;
        Row& row = m_rows[r];
        if (row.status == Row::Status::Unchanged)
            continue;
        const int before = m_cursor;
        // The update-error event sees the failing row as the current one.
        try {
            applyRow(row);
        } catch (const DatabaseError& e) {
            m_cursor = r;
            try {
                fail(e);
            } catch (...) {
                // The cursor was moved without signals just for the event, so it is put back the
                // same way.
                m_cursor = before;
                throw;
            }
        }
    }
}

// Returns to the rows as last read or applied: the open edit is cancelled, added rows go, changed
// rows get their stored values and removed rows come back.
void Dataset::cancelUpdates() {
    if (!active())
        return;
    cancel();
    beginReset();
    m_keyIndex.drop();
    // From the end to the start, so that removing a row does not shift those still to be visited.
    for (int r = int(m_rows.size()) - 1; r >= 0; --r) {
        Row& row = m_rows[r];
        if (row.status == Row::Status::Inserted) {
            m_rows.removeAt(r);
        } else if (row.status == Row::Status::Modified) {
            row.values = row.stored;
            row.status = Row::Status::Unchanged;
        }
    }
    // Last removed, first put back. If A and then B were removed from A, B, C, both have position
    // 0; B goes in at 0, then A at 0, and the order is A, B, C again.
    for (int i = int(m_deleted.size()) - 1; i >= 0; --i) {
        const DeletedRow& d = m_deleted.at(i);
        m_rows.insert(std::min(d.position, int(m_rows.size())), d.row);
    }
    m_deleted.clear();
    m_cursor = std::min(std::max(m_cursor, 0), int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    emitReset();
}

// ---------------------------------------------------------------------------------------------
// bound controls and notifications

void Dataset::disableControls() {
    ++m_detached;
}

void Dataset::enableControls() {
    if (m_detached == 0)
        return;
    // Whatever changed while the controls were detached is told as one reset and the present
    // cursor. Listeners still get the begin and end signals as a pair, although the rows changed
    // earlier.
    if (--m_detached == 0 && m_resetPending) {
        m_resetPending = false;
        Q_EMIT aboutToReset();
        Q_EMIT dataReset();
        if (m_cursor >= 0)
            Q_EMIT cursorMoved(m_cursor);
    }
}

// The begin signals go out before the rows change and the matching emit helpers after it. Each
// change of rows needs both, in that order, so that listeners see the old rows at the first and
// the new ones at the second.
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

void Dataset::emitRowInserted(int row) {
    if (!silenced())
        Q_EMIT rowInserted(row);
}

void Dataset::emitRowRemoved(int row) {
    if (!silenced())
        Q_EMIT rowRemoved(row);
}
