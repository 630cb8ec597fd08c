#pragma once

#include "foundation/Connection.h"
#include "foundation/KolmaryError.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

struct sqlite3;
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
    QString script; // for the embedded engine's file
    QStringList tables;
    QString serverScript; // the same tables on a database server
};

// One prepared statement; values are only ever bound, never pasted into the SQL text. It is made by
// the engine of the database it belongs to.
class Statement {
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const SqlValue& v); // 1-based
    void bindNull(int index) { m_engine->bindNull(index); }
    void bindInteger(int index, qint64 v) { m_engine->bindInteger(index, v); }
    void bindReal(int index, double v) { m_engine->bindReal(index, v); }
    // A date-time value (days since 1899-12-30).
    void bindDateTime(int index, double v) { m_engine->bindDateTime(index, v); }
    void bindText(int index, QStringView text) { m_engine->bindText(index, text); }
    // Binds ":name"; a name the statement does not use is ignored.
    void bind(const QString& name, const SqlValue& v);
    int parameterCount() const { return m_engine->parameterCount(); }
    QString parameterName(int index) const { return m_engine->parameterName(index); } // without ':'
    // Steps once: true when a row is available.
    bool step() { return m_engine->step(); }
    // Ready to step again, with no value bound.
    void reset() { m_engine->reset(); }
    // Ready to step again, keeping the bound values: for a statement whose values are all bound
    // again before it steps.
    void rewind() { m_engine->rewind(); }

    int columnCount() const { return m_engine->columnCount(); }
    QString columnName(int i) const { return m_engine->columnName(i); }
    QString columnDeclType(int i) const { return m_engine->columnDeclType(i); }
    // ColumnType::Integer, Float, Text, Blob or Null (the embedded engine's SQLITE_* numbers).
    int columnType(int i) const { return m_engine->columnType(i); }
    bool isNull(int i) const { return m_engine->columnType(i) == ColumnType::Null; }
    qint64 columnInt(int i) const { return m_engine->columnInt(i); }
    double columnDouble(int i) const { return m_engine->columnDouble(i); }
    QString columnText(int i) const { return m_engine->columnText(i); }
    // The text of a column as UTF-8 bytes owned by the statement until the next step.
    const char* columnTextUtf8(int i) const { return m_engine->columnTextUtf8(i); }
    int columnBytes(int i) const { return m_engine->columnBytes(i); }
    // The column as a QVariant: null, qint64, double or QString.
    QVariant columnValue(int i) const;
    bool readOnly() const { return m_engine->readOnly(); }

private:
    std::unique_ptr<StatementEngine> m_engine;
};

// The one connection to the event's database. It is the front the datasets, the record rules and
// the backups use; behind it works the engine of the database (Connection): the embedded engine for
// a file. The connection connects on first use; writes run in one shared transaction that the first
// writing statement begins and commitWork() commits.
class Database {
public:
    // Without a schema nothing is created and no table is required.
    explicit Database(QString path = {}, DatabaseSchema schema = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setPath(const QString& path);
    const QString& path() const { return m_path; }
    // The file, or the server's address as it may be shown (without any secret).
    QString location() const;
    // Whether the database is on a server rather than in a file.
    bool onServer() const;
    // Where the busy handler shows its box; without prompts it waits up to five seconds.
    void setPrompts(Prompts* prompts);
    Prompts* prompts() const { return m_prompts; }
    // The collation locale, "sk" unless the settings say otherwise.
    void setCollationLocale(const QString& locale);

    bool connected() const { return m_connection->connected(); }
    // Connects; a new database gets the tables. Every connect of a file runs the engine's quick
    // integrity check: a damaged file stays readable, but nothing is written to it (see damaged()).
    void connect() { m_connection->connect(); }
    // Commits the open transaction and disconnects.
    void disconnect() { m_connection->disconnect(); }
    // The engine behind the front.
    Connection& connection() { return *m_connection; }
    // The embedded engine's handle of a database file (connected first), for the backup, the live
    // results watcher and the few other readers that work with the file itself.
    sqlite3* handle();

    // Runs one statement with bound parameters (by name, without ':').
    void exec(const QString& sql, const QList<std::pair<QString, SqlValue>>& params = {});
    // Runs several statements of fixed text (schema, pragmas).
    void execScript(const QString& sql) { m_connection->execScript(sql); }
    // The first column of the first row, or a null QVariant.
    QVariant scalar(const QString& sql, const QList<std::pair<QString, SqlValue>>& params = {});

    // Begins the shared transaction unless one is open.
    void beginWrite() { m_connection->beginWrite(); }
    bool inTransaction() const { return m_connection->inTransaction(); }
    // Commits the shared transaction; the next write begins a new one.
    void commitWork() { m_connection->commitWork(); }
    void rollback() { m_connection->rollback(); }

    qint64 lastInsertRowId() const { return m_connection->lastInsertRowId(); }
    int changes() const { return m_connection->changes(); }
    QString lastError() const { return m_connection->lastError(); }
    DatabaseError errorFor(int rc) const { return m_connection->errorFor(rc); }
    [[noreturn]] void throwError(int rc) const { throw m_connection->errorFor(rc); }
    // The Slovak sentence for an error of the embedded engine (locked, read-only, disk full, not a
    // database, a broken key, a missing table, ...), with the engine's own text only on a last line
    // "Podrobnosti: ".
    static QString describeError(int rc, const QString& engineText);

    // Whether the integrity check at connect found the file damaged; every write is then refused
    // with damagedMessage(), which tells the operator to restore a copy.
    bool damaged() const { return m_connection->damaged(); }
    QString damagedMessage() const { return m_connection->damagedMessage(); }
    // Whether the database lacks tables of the program (the database of another program, or one a
    // table was taken from); it is then only read, and every write is refused with foreignMessage().
    bool foreign() const { return m_connection->foreign(); }
    QString foreignMessage() const { return m_connection->foreignMessage(); }
    // The same for a file and the tables it lacks.
    static QString ForeignMessage(const QString& path, const QStringList& missingTables);
    const DatabaseSchema& schema() const { return m_schema; }
    // The tables of the list that the database of an open connection lacks; empty when it has them all.
    static QStringList MissingTables(sqlite3* db, const QStringList& tables);

    // Counts the connects: statements prepared on an earlier connection must not be used again.
    int generation() const { return m_earlierConnects + m_connection->generation(); }

    // How many times the busy handler was called in this run (for tests).
    int busyCalls() const { return m_connection->busyCalls(); }

private:
    void makeConnection();

    QString m_path;
    DatabaseSchema m_schema;
    QString m_locale = QStringLiteral("sk");
    Prompts* m_prompts = nullptr;
    std::unique_ptr<Connection> m_connection;
    int m_earlierConnects = 0; // of the connections to earlier paths
};
