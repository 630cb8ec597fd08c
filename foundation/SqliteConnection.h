#pragma once

#include "foundation/Connection.h"
#include "foundation/Database.h"

#include <QStringList>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class SqliteConnection;

class SqliteStatement final : public StatementEngine {
public:
    SqliteStatement(SqliteConnection& db, const QString& sql);
    ~SqliteStatement() override;

    void bindNull(int index) override;
    void bindInteger(int index, qint64 v) override;
    void bindReal(int index, double v) override;
    // Stored as its Julian day number.
    void bindDateTime(int index, double v) override;
    void bindText(int index, QStringView text) override;
    int parameterIndex(const QByteArray& name) const override;
    int parameterCount() const override;
    QString parameterName(int index) const override;
    bool step() override;
    void reset() override;
    void rewind() override;
    int columnCount() const override;
    QString columnName(int i) const override;
    QString columnDeclType(int i) const override;
    int columnType(int i) const override;
    qint64 columnInt(int i) const override;
    double columnDouble(int i) const override;
    QString columnText(int i) const override;
    const char* columnTextUtf8(int i) const override;
    int columnBytes(int i) const override;
    bool readOnly() const override;

private:
    void check(int rc);
    SqliteConnection& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    // The UTF-8 text of each text parameter, which the engine reads in place until the parameter is
    // bound again or the statement is finalised; its room is reused by the next values.
    std::vector<QByteArray> m_texts;
};

// The connection to a database file of the embedded engine. Every connect installs the collations
// and the busy handler. Reads outside the shared transaction run on their own, so that an idle program
// holds no lock that would stop another PC from writing.
class SqliteConnection final : public Connection {
public:
    SqliteConnection(QString path, DatabaseSchema schema);
    ~SqliteConnection() override;

    void setPrompts(Prompts* prompts) override { m_prompts = prompts; }
    void setCollationLocale(const QString& locale) override { m_locale = locale; }
    bool connected() const override { return m_db != nullptr; }
    // Connects; a new file gets the tables. Every connect runs the engine's quick integrity check: a
    // damaged file stays readable, but nothing is written to it.
    void connect() override;
    void disconnect() override;
    std::unique_ptr<StatementEngine> prepare(const QString& sql) override;
    void execScript(const QString& sql) override;
    void beginWrite() override;
    bool inTransaction() const override;
    void commitWork() override;
    void rollback() override;
    qint64 lastInsertRowId() const override;
    int changes() const override;
    QString lastError() const override;
    DatabaseError errorFor(int rc) const override;
    bool damaged() const override { return !m_damage.isEmpty(); }
    QString damagedMessage() const override;
    bool foreign() const override { return !m_missingTables.isEmpty(); }
    QString foreignMessage() const override;
    int generation() const override { return m_generation; }
    int busyCalls() const override { return m_busyCalls; }

    sqlite3* handle();

private:
    static int busyHandler(void* self, int count);
    void installFunctions();
    qint64 objectCount();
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
