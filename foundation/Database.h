#pragma once

#include "foundation/KolmaryError.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class Prompts;

// A value bound to a statement. Date-time values are bound as Julian day numbers.
struct SqlValue {
    enum class Kind { Null, Integer, Float, Text, DateTime };
    Kind kind = Kind::Null;
    qint64 i = 0;
    double d = 0;
    QString s;

    static SqlValue null() { return {}; }
    static SqlValue integer(qint64 v) { return {Kind::Integer, v, 0, {}}; }
    static SqlValue real(double v) { return {Kind::Float, 0, v, {}}; }
    static SqlValue text(QString v) { return {Kind::Text, 0, 0, std::move(v)}; }
    static SqlValue dateTime(double v) { return {Kind::DateTime, 0, v, {}}; }
    // A QVariant: null, whole number, decimal or text.
    static SqlValue fromVariant(const QVariant& v);
};

class Database;

// What a new database gets and what a database must have to be the program's: the script that
// creates the tables and the names of those tables. The database layer knows no table of its own;
// the program's data module hands it its schema.
struct DatabaseSchema {
    QString script;
    QStringList tables;
};

// One prepared statement; values are only ever bound, never pasted into the SQL text.
class Statement {
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const SqlValue& v); // 1-based
    void bindNull(int index);
    void bindInteger(int index, qint64 v);
    void bindReal(int index, double v);
    // A date-time value (days since 1899-12-30), stored as its Julian day number.
    void bindDateTime(int index, double v);
    void bindText(int index, QStringView text);
    // Binds ":name"; a name the statement does not use is ignored.
    void bind(const QString& name, const SqlValue& v);
    int parameterCount() const;
    QString parameterName(int index) const; // without the leading ':'
    // Steps once: true when a row is available.
    bool step();
    // Ready to step again, with no value bound.
    void reset();
    // Ready to step again, keeping the bound values: for a statement whose values are all bound
    // again before it steps.
    void rewind();

    int columnCount() const;
    QString columnName(int i) const;
    QString columnDeclType(int i) const;
    int columnType(int i) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    bool isNull(int i) const;
    qint64 columnInt(int i) const;
    double columnDouble(int i) const;
    QString columnText(int i) const;
    // The text of a column as UTF-8 bytes owned by the statement until the next step.
    const char* columnTextUtf8(int i) const;
    int columnBytes(int i) const;
    // The column as a QVariant: null, qint64, double or QString.
    QVariant columnValue(int i) const;
    bool readOnly() const;

private:
    void check(int rc);
    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    // The UTF-8 text of each text parameter, which the engine reads in place until the parameter is
    // bound again or the statement is finalised; its room is reused by the next values.
    std::vector<QByteArray> m_texts;
};

// The one connection to the database file. It connects on first use; every connect installs the
// collations and the busy handler. Writes run in one shared transaction that the first writing
// statement begins and commitWork() commits; reads outside it run on their own, so an idle
// program holds no lock that would stop another PC from writing.
class Database {
public:
    // Without a schema nothing is created and no table is required.
    explicit Database(QString path = {}, DatabaseSchema schema = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setPath(const QString& path);
    const QString& path() const { return m_path; }
    // Where the busy handler shows its box; without prompts it waits up to five seconds.
    void setPrompts(Prompts* prompts) { m_prompts = prompts; }
    Prompts* prompts() const { return m_prompts; }
    // The collation locale, "sk" unless the settings say otherwise.
    void setCollationLocale(const QString& locale) { m_locale = locale; }

    bool connected() const { return m_db != nullptr; }
    // Connects; a new file gets the tables. Every connect runs the engine's quick integrity check: a
    // damaged file stays readable, but nothing is written to it (see damaged()).
    void connect();
    // Commits the open transaction and disconnects.
    void disconnect();
    sqlite3* handle();

    // Runs one statement with bound parameters (by name, without ':').
    void exec(const QString& sql, const QList<std::pair<QString, SqlValue>>& params = {});
    // Runs several statements of fixed text (schema, pragmas).
    void execScript(const QString& sql);
    // The first column of the first row, or a null QVariant.
    QVariant scalar(const QString& sql, const QList<std::pair<QString, SqlValue>>& params = {});

    // Begins the shared transaction unless one is open.
    void beginWrite();
    bool inTransaction() const;
    // Commits the shared transaction; the next write begins a new one.
    void commitWork();
    void rollback();

    qint64 lastInsertRowId() const;
    int changes() const;
    QString lastError() const;
    DatabaseError errorFor(int rc) const;
    [[noreturn]] void throwError(int rc) const;
    // The Slovak sentence for an engine error (locked, read-only, disk full, not a database, a broken
    // key, a missing table, ...), with the engine's own text only on a last line "Podrobnosti: ".
    static QString describeError(int rc, const QString& engineText);

    // Whether the integrity check at connect found the file damaged; every write is then refused
    // with damagedMessage(), which tells the operator to restore a copy.
    bool damaged() const { return !m_damage.isEmpty(); }
    QString damagedMessage() const;
    // Whether the file lacks tables of the program (the database of another program, or one a table
    // was taken from); it is then only read, and every write is refused with foreignMessage().
    bool foreign() const { return !m_missingTables.isEmpty(); }
    QString foreignMessage() const;
    // The same for a file and the tables it lacks.
    static QString ForeignMessage(const QString& path, const QStringList& missingTables);
    const DatabaseSchema& schema() const { return m_schema; }
    // The tables of the list that the database of an open connection lacks; empty when it has them all.
    static QStringList MissingTables(sqlite3* db, const QStringList& tables);

    // Counts the connects: statements prepared on an earlier connection must not be used again.
    int generation() const { return m_generation; }

    // How many times the busy handler was called in this run (for tests).
    int busyCalls() const { return m_busyCalls; }

private:
    static int busyHandler(void* self, int count);
    void installFunctions();
    void createSchemaIfEmpty();
    void checkIntegrity();
    void checkTables();

    QString m_path;
    DatabaseSchema m_schema;
    QString m_locale = QStringLiteral("sk");
    sqlite3* m_db = nullptr;
    Prompts* m_prompts = nullptr;
    int m_busyCalls = 0;
    int m_generation = 0;
    QString m_damage; // the first finding of the integrity check; empty for a sound file
    QStringList m_missingTables;
    struct CollationState;
    CollationState* m_collations = nullptr;
};
