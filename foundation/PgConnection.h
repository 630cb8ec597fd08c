#pragma once

#include "foundation/Connection.h"
#include "foundation/Database.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

struct pg_conn;
struct pg_result;

// The address of an event on a database server: "postgresql://host:port/dbname?user=name" (with
// libpq's own parameters such as sslmode). It never holds a password: libpq finds one in PGPASSWORD,
// ~/.pgpass or a service file, or the program asks for it once per run.
namespace ServerAddress {
inline constexpr const char* Scheme = "postgresql://";
bool Is(const QString& location);
// The address as it may be shown: the user and host, without any secret.
QString Shown(const QString& address);
// The Slovak reason an address is refused (a password written into it), or an empty text.
QString Problem(const QString& address);
} // namespace ServerAddress

class PgConnection;

class PgStatement final : public StatementEngine {
public:
    PgStatement(PgConnection& db, const QString& sql);
    ~PgStatement() override;

    void bindNull(int index) override;
    void bindInteger(int index, qint64 v) override;
    void bindReal(int index, double v) override;
    void bindDateTime(int index, double v) override;
    void bindText(int index, QStringView text) override;
    int parameterIndex(const QByteArray& name) const override;
    int parameterCount() const override { return int(m_names.size()); }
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
    bool readOnly() const override { return m_readOnly; }

private:
    void clearResult();
    void mapColumns(const pg_result* result) const;
    // The result of the last run, or the description of the statement before it runs.
    const pg_result* shape() const;
    int column(int i) const { return m_columnMap.empty() ? i : m_columnMap[size_t(i)]; }
    PgConnection& m_db;
    QByteArray m_sql;                 // with $n placeholders
    std::vector<QByteArray> m_names;  // of each placeholder, ":name" or empty
    std::vector<QByteArray> m_values; // text form of each value
    std::vector<bool> m_null;
    bool m_readOnly = true;
    bool m_insert = false; // an insert that returns the new row's rowid
    pg_result* m_result = nullptr;
    mutable pg_result* m_shape = nullptr; // the description before the statement runs
    int m_row = -1;
    int m_rows = 0;
    mutable int m_columns = 0;
    mutable std::vector<int> m_columnMap; // the columns shown: the hidden rowid left out
};

// The connection to an event on a PostgreSQL server through libpq. The event's tables are those of the
// file, with the same names and columns, created when the database is empty; each table also has a
// hidden "rowid" identity column, which a row's edits and deletions go by, as on the file. Slovak
// ordering comes from ICU collations of the server with the names of the program's own collations.
// Date-times are stored as on the file, as Julian day numbers.
class PgConnection final : public Connection {
public:
    // Asked once when the server wants a password that libpq did not find; returns false when none
    // is given. The password is kept in memory for the run only.
    using PasswordSource = std::function<bool(const QString& shownAddress, QString& password)>;
    static void SetPasswordSource(PasswordSource source);

    PgConnection(QString address, DatabaseSchema schema);
    ~PgConnection() override;

    void setPrompts(Prompts* prompts) override { m_prompts = prompts; }
    void setCollationLocale(const QString& locale) override { m_locale = locale; }
    bool connected() const override { return m_conn != nullptr; }
    void connect() override;
    void disconnect() override;
    std::unique_ptr<StatementEngine> prepare(const QString& sql) override;
    void execScript(const QString& sql) override;
    void beginWrite() override;
    bool inTransaction() const override { return m_inTransaction; }
    void commitWork() override;
    void rollback() override;
    qint64 lastInsertRowId() const override { return m_lastInsertRowId; }
    int changes() const override { return m_changes; }
    QString lastError() const override { return m_lastError; }
    DatabaseError errorFor(int rc) const override;
    bool damaged() const override { return false; }
    QString damagedMessage() const override { return {}; }
    bool foreign() const override { return !m_missingTables.isEmpty(); }
    QString foreignMessage() const override;
    int generation() const override { return m_generation; }
    int busyCalls() const override { return 0; }

    // The Slovak sentence for a server error of the SQLSTATE, naming the server.
    static QString DescribeError(const QString& sqlState, const QString& serverText,
                                 const QString& shownAddress);
    // The event's schema as the server takes it, from the file's script.
    static QString ServerSchema(const DatabaseSchema& schema);

private:
    friend class PgStatement;
    pg_conn* handle();
    // Throws the Slovak error of a failed result (and clears it).
    void check(pg_result* result);
    void run(const char* sql);
    void createSchemaIfEmpty();
    void readColumnTypes();

    QString m_address;
    DatabaseSchema m_schema;
    QString m_locale = QStringLiteral("sk");
    Prompts* m_prompts = nullptr;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;
    qint64 m_lastInsertRowId = 0;
    int m_changes = 0;
    int m_generation = 0;
    QString m_lastError;
    QString m_lastState;
    QStringList m_missingTables;
    // The declared type of each column of the program's tables, by table oid and column number.
    QHash<quint64, QString> m_declTypes;
};
