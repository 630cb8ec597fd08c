#pragma once

#include "foundation/KolmaryError.h"

#include <QString>
#include <QStringView>
#include <memory>

class Prompts;

// The types of a column's value in a row; the numbers are the embedded engine's own.
namespace ColumnType {
enum : int { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };
}

// One prepared statement of a database engine. Values are only ever bound, never pasted into the SQL.
// Date-time values come as days since 1899-12-30; each engine stores them its own way.
class StatementEngine {
public:
    virtual ~StatementEngine() = default;

    virtual void bindNull(int index) = 0; // 1-based
    virtual void bindInteger(int index, qint64 v) = 0;
    virtual void bindReal(int index, double v) = 0;
    virtual void bindDateTime(int index, double v) = 0;
    virtual void bindText(int index, QStringView text) = 0;
    // The index of ":name" (with the colon), 0 when the statement does not use it.
    virtual int parameterIndex(const QByteArray& name) const = 0;
    virtual int parameterCount() const = 0;
    virtual QString parameterName(int index) const = 0; // without the leading ':'

    // Steps once: true when a row is available. A writing statement begins the shared transaction.
    virtual bool step() = 0;
    virtual void reset() = 0;  // unbinds too
    virtual void rewind() = 0; // keeps the values bound

    virtual int columnCount() const = 0;
    virtual QString columnName(int i) const = 0;
    virtual QString columnDeclType(int i) const = 0;
    virtual int columnType(int i) const = 0; // ColumnType
    virtual qint64 columnInt(int i) const = 0;
    virtual double columnDouble(int i) const = 0;
    virtual QString columnText(int i) const = 0;
    // The text as UTF-8 bytes owned by the statement until the next step.
    virtual const char* columnTextUtf8(int i) const = 0;
    virtual int columnBytes(int i) const = 0;
    virtual bool readOnly() const = 0;
};

// The connection of one database engine behind Database: the embedded file engine
// (SqliteConnection) or a database server. It connects on first use; writes run in one shared
// transaction that the first writing statement begins and commitWork() commits.
class Connection {
public:
    virtual ~Connection() = default;

    // Where the engine's waits show their box; without prompts it waits a while and gives up.
    virtual void setPrompts(Prompts* prompts) = 0;
    virtual void setCollationLocale(const QString& locale) = 0;

    virtual bool connected() const = 0;
    virtual void connect() = 0;
    virtual void disconnect() = 0;
    virtual std::unique_ptr<StatementEngine> prepare(const QString& sql) = 0;
    // Several statements of fixed text.
    virtual void execScript(const QString& sql) = 0;

    virtual void beginWrite() = 0;
    virtual bool inTransaction() const = 0;
    virtual void commitWork() = 0;
    virtual void rollback() = 0;

    virtual qint64 lastInsertRowId() const = 0;
    virtual int changes() const = 0;
    virtual QString lastError() const = 0;
    // The error of an engine result code, in Slovak, naming the database.
    virtual DatabaseError errorFor(int rc) const = 0;

    // A damaged database, or one without the program's tables, is only read (see Database).
    virtual bool damaged() const = 0;
    virtual QString damagedMessage() const = 0;
    virtual bool foreign() const = 0;
    virtual QString foreignMessage() const = 0;
    // Counts the connects: statements prepared on an earlier connection must not be used again.
    virtual int generation() const = 0;
    virtual int busyCalls() const = 0;
};
