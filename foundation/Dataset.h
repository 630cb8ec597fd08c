#pragma once

#include "foundation/Database.h"
#include "foundation/FormatSettings.h"
#include "foundation/KolmaryError.h"
#include "foundation/ValueConversion.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The kind of a column, from its declared type; expressions take the kind of their first value.
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Text;
    int size = 0;          // declared length of a text column, 0 when none
    bool updatable = true; // a column of the update table (not an expression)
    bool isDateTime() const {
        return kind == FieldKind::Date || kind == FieldKind::Time || kind == FieldKind::DateTime;
    }
};

class Dataset;
// Turns text given to a field (typed, or read from a file) into the field's value; throws
// KolmaryError to refuse the text and leave the field unchanged.
using TextRule = std::function<void(Dataset& ds, const QString& field, const QString& text)>;
using DatasetEvent = std::function<void(Dataset& ds)>;
// Called when a changed row cannot be written; may throw a better error. When it returns, the
// engine's error is thrown.
using UpdateErrorEvent = std::function<void(Dataset& ds, const DatabaseError& error)>;

// A query with its fetched rows, a cursor, an edit state and cached updates.
//
// The query text is kept as lines; the start list, the results and the history keep their filter as
// line 2 ("" or "WHERE ...") and their order as line 3 ("" or "ORDER BY ..."). Values are bound by
// name. Rows of an updatable dataset are identified by rowid; posted changes stay cached until
// applyUpdates() writes them in the shared transaction.
//
// Values are QVariants: null, qint64 (whole numbers), double (decimals and date-time values, in days
// since 1899-12-30) or QString.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(Database& db, QString name, QString updateTable = {}, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return m_name; }
    const QString& updateTable() const { return m_updateTable; }
    Database& database() const { return m_db; }
    void setFormats(const FormatSettings* formats) { m_formats = formats; }
    const FormatSettings& formats() const;

    // --- query text and parameters
    const QStringList& sql() const { return m_sql; }
    void setSql(const QStringList& lines);
    QString sqlLine(int line) const { return line < m_sql.size() ? m_sql.at(line) : QString(); }
    // Sets one line, appending empty lines as needed. Takes effect at the next open.
    void setSqlLine(int line, const QString& text);
    void setParam(const QString& name, const QVariant& value);
    void setParamDateTime(const QString& name, double value);
    void setParam(const QString& name, const SqlValue& value);
    void clearParams();
    QVariant param(const QString& name) const;
    // Every bound value, so that a view (its lines and values) can be given back after another use
    // of the dataset.
    const QList<std::pair<QString, SqlValue>>& params() const { return m_params; }
    void setParams(QList<std::pair<QString, SqlValue>> params) { m_params = std::move(params); }
    // A detail dataset: parameters named like fields of the master take the master's current row,
    // and the detail reopens when the master moves to another row.
    void setMaster(Dataset* master);

    // --- open and close
    void open();
    void close();
    // Closes and opens again, posting a pending edit first and keeping the cursor position.
    void refresh();
    bool active() const { return m_state != State::Inactive; }

    // --- fields
    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef& fieldDef(int i) const { return m_fields.at(i); }
    int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    QStringList fieldNames() const;

    // Values of the current row (the one being edited while in edit or insert).
    QVariant value(const QString& field) const;
    QVariant value(int field) const;
    bool isNull(const QString& field) const { return value(field).isNull(); }
    // A null reads as the empty value of its type: empty text, 0.
    QString asString(const QString& field) const;
    // A value as asString() reads it, in these forms of the locale.
    static QString textOf(const QVariant& v, const FormatSettings& formats);
    // Whether the field of the current row reads as this text (as asString reads it), without
    // decoding a fetched text for it: for a look-up asked again and again.
    bool textEquals(int field, QStringView text) const;
    qint64 asInt(const QString& field) const;
    double asFloat(const QString& field) const;
    double asDateTime(const QString& field) const { return asFloat(field); }
    // The value as text in the forms of the locale (what a grid shows).
    QString displayText(const QString& field) const;
    // The value the database holds for the current row (null for a new row).
    QVariant storedValue(const QString& field) const;

    // Setting a value needs edit or insert state.
    void setValue(const QString& field, const QVariant& value);
    void setValue(int field, const QVariant& value);
    void setNull(const QString& field) { setValue(field, QVariant()); }
    void setDateTime(const QString& field, double value) { setValue(field, QVariant(value)); }
    // Gives text to a field as if typed: through the field's text rule when it has one, otherwise
    // through the standard conversion of its kind. Empty text clears the field.
    void setText(const QString& field, const QString& text);
    void setTextRule(const QString& field, TextRule rule);
    void clearTextRules() { m_textRules.clear(); }
    // The standard conversion of a kind, also used by text rules that hand text on.
    void setTextStandard(const QString& field, const QString& text);

    // Values of any fetched row, for grids.
    QVariant valueAt(int row, int field) const;
    // The first row from `from` on whose field holds the whole number (an equal real number counts;
    // text and null do not); -1 when none. For the look-ups by start number while finishers queue
    // up: from the second look-up on the same field, the rows are found through an index of that
    // field's numbers, kept while rows are only appended or that field is set on a row.
    int findInteger(int field, qint64 value, int from = 0) const;
    QString displayTextAt(int row, int field) const;
    QString formatValue(int field, const QVariant& value) const;

    // --- cursor
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recNo() const { return m_cursor; } // 0-based; -1 when empty
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    struct LocateOptions {
        bool caseInsensitive = false;
        bool partialKey = false;
    };
    // Moves to the first row whose fields equal the values; false (cursor unchanged) when none.
    bool locate(const QStringList& fields, const QVariantList& values, LocateOptions options);
    bool locate(const QString& field, const QVariant& value, LocateOptions options) {
        return locate(QStringList{field}, QVariantList{value}, options);
    }
    bool locate(const QString& field, const QVariant& value) {
        return locate(QStringList{field}, QVariantList{value}, LocateOptions());
    }

    // --- editing
    State state() const { return m_state; }
    bool editing() const { return m_state == State::Edit || m_state == State::Insert; }
    void edit();
    // A new row after the last one, or at the cursor.
    void append();
    void insert();
    // A new row after the last one, given whole (values in the order of the fields) and posted at
    // once, as append(), setting every value and post() would leave it, but without the events of a
    // new row and of posting: for a bulk import that has run the row's rules itself. The values take
    // the kinds of their fields; the row stays cached until applyUpdates().
    void appendPosted(QVector<QVariant> values);
    // The current row's values whole, in the order of the fields, for postValues().
    QVector<QVariant> rowValues() const;
    // Gives the current row all its values at once and posts it, as edit(), setting every value and
    // post() would leave it, but without the events of editing and posting: for a bulk change that
    // has run the row's rules itself. The values take the kinds of their fields.
    void postValues(QVector<QVariant> values);
    void post();
    void cancel();
    void remove();
    // Posts a pending edit, as a move of the cursor does.
    void checkBrowseMode();
    // Posts the row being edited or inserted. A refused post leaves it in its edit state. When the
    // row was posted but could not be stored (its change dropped), it is edited again with every
    // value it had, so that the caller can retry or cancel. The failure is thrown on either way.
    void postOrEditAgain();
    // Runs a change on the current row and posts it. A change or post that fails is taken back
    // when the edit began here, so that the row is not left half-edited; the failure is thrown on.
    template <class F> void changeAndPost(F&& change) {
        const bool startedHere = !editing();
        if (startedHere)
            edit();
        try {
            change();
            post();
        } catch (...) {
            if (startedHere && editing())
                cancel();
            throw;
        }
    }
    // Whether the row being edited or inserted differs from how the edit began (for a new row:
    // from its defaults).
    bool rowModified() const;

    // --- cached updates
    bool hasPendingUpdates() const;
    int pendingUpdateCount() const;
    // Writes the changed rows to the database (in the shared transaction). A row that fails goes to
    // the update-error event; it and the rows after it stay cached.
    void applyUpdates();
    // Discards every change not yet applied.
    void cancelUpdates();

    // --- bound controls (a bulk operation detaches them through ControlsDetached)
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_detached > 0; }

    // --- events
    DatasetEvent beforeOpen;
    DatasetEvent afterOpen;
    DatasetEvent onNewRecord;
    DatasetEvent beforePost;
    DatasetEvent afterPost;
    DatasetEvent beforeDelete;
    DatasetEvent afterDelete;
    DatasetEvent afterCancel;
    DatasetEvent afterScroll;
    UpdateErrorEvent onUpdateError;

    // Whether the row at the cursor was fetched from the database (not a new, unapplied row).
    bool currentRowStored() const;
    qint64 currentRowId() const;

Q_SIGNALS:
    // Everything changed: opened, closed, refreshed, controls attached again. aboutToReset comes
    // before the change, dataReset after it; likewise the row signals.
    void aboutToReset();
    void dataReset();
    void rowAboutToBeInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    void cursorMoved(int row);
    void stateChanged(Dataset::State state);

private:
    // A fetched row keeps its cells packed in one buffer (type, number or UTF-8 text) until it is
    // edited; only then are they unpacked into values and stored. A grid over a long list thus
    // costs one allocation per row and decodes only the cells it shows. A row given its values
    // whole (postValues) keeps its stored cells packed beside them until it is edited or applied.
    struct Row {
        enum class Status { Unchanged, Modified, Inserted };
        qint64 rowid = 0;
        QByteArray packed;
        QVector<QVariant> values; // unpacked cells; empty while the row is only packed
        QVector<QVariant> stored; // as in the database; empty for an unapplied new row
        Status status = Status::Unchanged;
    };
    static QVariant cell(const Row& row, int field);
    static QVariant storedCell(const Row& row, int field);
    // Whether a value is the one the database holds for the row (sameType: also of the same type).
    static bool sameAsStored(const Row& row, int field, const QVariant& v, bool sameType);
    void unpack(Row& row) const;
    struct DeletedRow {
        int position;
        Row row;
    };

    void requireActive() const;
    void requireEditing(const QString& field) const;
    int requireField(const QString& field) const;
    QVariant normalise(int field, const QVariant& v) const;
    // Whether normalise() would give the value back unchanged.
    bool isNormal(int field, const QVariant& v) const;
    QVariant fromColumn(const Statement& st, int column, FieldKind kind) const;
    SqlValue toSql(int field, const QVariant& v) const;
    // Binds a cell as toSql() gives it.
    void bindCell(Statement& st, int index, int field, const QVariant& v) const;
    void setCursor(int row, bool scrolled);
    void beginReset();
    bool silenced();
    void emitReset();
    void beginInsertRow(int row);
    void beginRemoveRow(int row);
    void emitRowChanged(int row);
    void emitRowInserted(int row);
    void emitRowRemoved(int row);
    void masterScrolled();
    QString executedSql() const;
    void fetchRows(Statement& st, int firstField, bool hasRowId, const QVector<bool>& kindFromValue);
    void applyRow(Row& row);
    // Binds the fields of a changed row and its rowid to an UPDATE and runs it.
    void bindUpdate(Statement& st, const int* fields, qsizetype count, const Row& row);
    // Prepared statements by their text, for the connection they were prepared on; at most `kept`
    // of them, the rest dropped when one more is needed. Each is handed out reset.
    struct StatementCache {
        std::unordered_map<QString, std::unique_ptr<Statement>> statements;
        int generation = -1;
        // The one handed out last, found again without hashing its text when the same string is
        // asked for (an apply asks for the same INSERT row by row).
        QString lastSql;
        Statement* last = nullptr;
        // Handed out with no value bound, or (rebindsAll) with the old values, for a statement
        // whose every value is bound again before it steps.
        bool rebindsAll = false;
        Statement& get(Database& db, const QString& sql, size_t kept);
        void clear() {
            statements.clear();
            last = nullptr;
            lastSql.clear();
        }
    };
    // A statement of applyUpdates, prepared once per text and connection and reused for every row.
    Statement& writeStatement(const QString& sql);
    StatementCache m_writeStatements;
    // The INSERT of a new row and the fields it binds, made once per open: a bulk import inserts
    // thousands of rows with the same columns.
    QString m_insertSql;
    QVector<int> m_insertFields;
    // The UPDATE of a changed row by the set of fields it writes (one bit a field, for datasets of at
    // most 64 fields), made once per open: a bulk change writes the same fields row by row.
    std::unordered_map<quint64, QString> m_updateSql;
    // The prepared queries of the last opens, kept across close() while the connection lasts: a
    // query reopened with new values (a look-up run for every finish) is not prepared again.
    Statement& selectStatement(const QString& sql);
    StatementCache m_selectStatements;
    void insertNewRow(int at);
    void applyDelete(const DeletedRow& del);

    // Row positions by the whole number one field holds (see findInteger). Any change of the rows
    // other than appending a row or setting that field on a row drops it; it is built again on the
    // second look-up after that, so a single look-up never pays for building it.
    struct KeyIndex {
        int field = -1;
        bool built = false;
        int lookUps = 0; // look-ups on `field` since the index was dropped
        // The rows hold a real number the index cannot tell apart from its neighbours: scan them.
        bool unindexable = false;
        std::unordered_map<qint64, std::vector<int>> rows; // ascending positions
        void drop() {
            built = false;
            unindexable = false;
            lookUps = 0;
            rows.clear();
        }
    };

public:
    // Whether a value is a whole number for the index: none (text, null, a fraction), a key, or a
    // real number too large to tell the whole numbers around it apart.
    enum class KeyOf { None, Key, Unindexable };

private:
    static KeyOf integerKey(const Row& row, int field, qint64& key);
    int scanInteger(int field, qint64 value, int from) const;
    bool buildKeyIndex(int field) const;
    void keyChanging(int row, int field, const QVariant& newValue);
    // Enters a row's value into the built index: a key at its place, an unindexable one drops it.
    void indexKey(int row, KeyOf kind, qint64 key);
    mutable KeyIndex m_keyIndex;

    Database& m_db;
    QString m_name;
    QString m_updateTable;
    const FormatSettings* m_formats = nullptr;
    QStringList m_sql;
    QList<std::pair<QString, SqlValue>> m_params;
    Dataset* m_master = nullptr;
    QList<Dataset*> m_details;

    QVector<FieldDef> m_fields;
    QHash<QString, int> m_fieldIndex;
    QVector<Row> m_rows;
    QVector<DeletedRow> m_deleted;
    QHash<QString, TextRule> m_textRules;
    QVector<QVariant> m_editBackup;
    int m_cursor = -1;
    int m_cursorBeforeInsert = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    int m_detached = 0;
    bool m_resetPending = false;
};

// Detaches the controls bound to a dataset for a bulk operation and attaches them again when the
// operation ends, however it ends: the grids show its outcome once, at the end.
class ControlsDetached {
public:
    explicit ControlsDetached(Dataset& ds)
        : m_ds(ds) {
        m_ds.disableControls();
    }
    ~ControlsDetached() { m_ds.enableControls(); }
    ControlsDetached(const ControlsDetached&) = delete;
    ControlsDetached& operator=(const ControlsDetached&) = delete;

private:
    Dataset& m_ds;
};
