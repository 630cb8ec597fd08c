/*
 * Runs the program's SQL on a PostgreSQL server through libpq. PgConnection connects at first use,
 * makes or checks the tables and keeps the transaction; PgStatement rewrites the placeholders,
 * holds the bound values as text and walks the rows of the result. The first writing statement
 * opens a transaction that lasts until commitWork, rollback or disconnect, and each statement
 * inside it runs under a savepoint. A refused command goes through check, which throws a
 * DatabaseError. A statement works through its connection, so the connection must outlive its use.
 */
#include "foundation/PgConnection.h"

#include "foundation/DateTime.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>

namespace {

// The embedded engine's result codes that callers look at (the numbers are that engine's own), for
// the same kinds of server errors.
constexpr int CodeError = 1;
constexpr int CodeBusy = 5;
constexpr int CodeCantOpen = 14;
constexpr int CodeAuth = 23;
// The low byte is 19 and the byte above it 8: 19 + 2048 = 2067.
constexpr int CodeUniqueKey = 19 | (8 << 8);

// The result OIDs of whole numbers and decimals.
bool isWholeType(Oid t) {
    // In order int8, int2, int4 and boolean; columnInt turns the boolean's text into 1 or 0.
    return t == 20 || t == 21 || t == 23 || t == 16;
}
bool isDecimalType(Oid t) {
    // In order float4, float8 and numeric; numeric gets its own treatment in columnType and
    // columnText.
    return t == 700 || t == 701 || t == 1700;
}

// The callback is shared by all connections and is empty until SetPasswordSource is called, so
// connect tests it before the call.
PgConnection::PasswordSource& passwordSource() {
    static PgConnection::PasswordSource source;
    return source;
}

// The passwords typed in this run, by address; never written anywhere.
QHash<QString, QString>& typedPasswords() {
    static QHash<QString, QString> passwords;
    return passwords;
}

// Gives empty text when the statement starts with anything but a letter; such a statement then
// counts as a write.
QString firstWord(const QString& sql) {
    static const QRegularExpression word(QStringLiteral("^\\s*([A-Za-z]+)"));
    return word.match(sql).captured(1).toUpper();
}

} // namespace

bool ServerAddress::Is(const QString& location) {
    return location.startsWith(QLatin1String(Scheme)) || location.startsWith(QLatin1String("postgres://"));
}

// A password can stand in two places of an address, before the host and as a query item, and both
// are taken out. Messages use this form of the address.
QString ServerAddress::Shown(const QString& address) {
    QUrl url(address);
    url.setPassword({});
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString(QUrl::RemovePassword);
}

// Returns the sentence for the operator, or empty text when the address can be used; connect asks
// before it opens anything.
QString ServerAddress::Problem(const QString& address) {
    const QUrl url(address);
    // An address without a host passes when it has a query, because libpq also takes the host from
    // there.
    if (!url.isValid() || (url.host().isEmpty() && !url.hasQuery()))
        return QStringLiteral("Adresa servera \"%1\" nie je platná: má tvar "
                              "postgresql://počítač:port/databáza?user=meno.")
            .arg(Shown(address));
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password")))
        return QStringLiteral(
                   "Adresa servera \"%1\" obsahuje heslo. Heslo nepatrí do adresy ani do súboru "
                   "nastavení: zadajte ho v ~/.pgpass, v premennej PGPASSWORD alebo keď sa program "
                   "spýta.")
            .arg(Shown(address));
    return {};
}

// ---------------------------------------------------------------------------------------------

PgStatement::PgStatement(PgConnection& db, const QString& sql)
    : m_db(db) {
    // The placeholders become $n: ":name" (the same name the same number), "?NNN" and "?"; quoted
    // texts and names are copied as they are.
    QByteArray out;
    // The scan goes over UTF-8 bytes: the bytes of a letter outside ASCII are all 128 or more, so
    // none can be mistaken for a quote, a colon or a question mark.
    const QByteArray in = sql.toUtf8();
    out.reserve(in.size() + 16);
    for (qsizetype i = 0; i < in.size();) {
        const char c = in[i];
        if (c == '\'' || c == '"') {
            // A doubled quote inside a text needs no special case: 'a''b' is copied as two quoted
            // texts that touch. An unclosed quote takes the rest.
            const qsizetype end = in.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? in.size() : end + 1;
            out.append(in.mid(i, stop - i));
            i = stop;
        } else if (c == ':' && i + 1 < in.size() && (std::isalpha(uchar(in[i + 1])) || in[i + 1] == '_') &&
                   (i == 0 || in[i - 1] != ':')) {
            // A cast such as x::text is not a parameter: the first colon has no letter after it,
            // and the second has a colon before it.
            qsizetype j = i + 1;
            while (j < in.size() && (std::isalnum(uchar(in[j])) || in[j] == '_'))
                ++j;
            // The name is kept with its colon, which is how parameterIndex must be asked;
            // parameterName cuts it off. The place in m_names plus one is the number: "a = :x OR b
            // = :x OR c = :y" becomes $1, $1, $2.
            const QByteArray name = in.mid(i, j - i);
            size_t index = 0;
            while (index < m_names.size() && m_names[index] != name)
                ++index;
            if (index == m_names.size())
                m_names.push_back(name);
            out.append('$').append(QByteArray::number(qulonglong(index + 1)));
            i = j;
        } else if (c == '?') {
            qsizetype j = i + 1;
            while (j < in.size() && std::isdigit(uchar(in[j])))
                ++j;
            // A bare "?" takes the number after the highest so far. "?3" in an empty list makes
            // room for three parameters, the unnamed ones with empty names, so a "?" after it is
            // $4.
            size_t number = j > i + 1 ? size_t(in.mid(i + 1, j - i - 1).toULongLong()) : m_names.size() + 1;
            if (m_names.size() < number)
                m_names.resize(number);
            out.append('$').append(QByteArray::number(qulonglong(number)));
            i = j;
        } else {
            out.append(c);
            ++i;
        }
    }
    const QString first = firstWord(sql);
    // step opens a transaction before any statement that is not marked here.
    m_readOnly = first == QLatin1String("SELECT") || first == QLatin1String("WITH") ||
                 first == QLatin1String("VALUES");
    // The server does not report the new row's id by itself, so an INSERT without its own
    // RETURNING asks for it and step reads it. This is done just for the schema's tables, since
    // another table may have no rowid column and would refuse the statement. The table name is
    // folded to lower case, so the names in the schema must be in lower case too.
    if (first == QLatin1String("INSERT") && !sql.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive)) {
        static const QRegularExpression into(QStringLiteral("^\\s*INSERT\\s+INTO\\s+([A-Za-z_]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QString table = into.match(sql).captured(1).toLower();
        if (db.m_schema.tables.contains(table)) {
            out.append(" RETURNING rowid");
            m_insert = true;
        }
    }
    m_sql = out;
    m_values.resize(m_names.size());
    // A parameter that is not bound is sent as NULL.
    m_null.assign(m_names.size(), true);
    db.handle(); // connected, so that a statement of an unreachable server fails where it is made
}

PgStatement::~PgStatement() {
    clearResult();
    if (m_shape)
        PQclear(m_shape);
}

// Without m_result the next step runs the statement again. m_shape stays, because the columns do
// not depend on the bound values.
void PgStatement::clearResult() {
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    m_rows = 0;
}

void PgStatement::bindNull(int index) {
    // Parameters are numbered from 1. A number out of range is passed over without an error, also
    // the 0 that parameterIndex gives for an unknown name.
    if (index < 1 || size_t(index) > m_values.size())
        return;
    m_null[size_t(index) - 1] = true;
}

void PgStatement::bindInteger(int index, qint64 v) {
    if (index < 1 || size_t(index) > m_values.size())
        return;
    m_values[size_t(index) - 1] = QByteArray::number(v);
    m_null[size_t(index) - 1] = false;
}

void PgStatement::bindReal(int index, double v) {
    if (index < 1 || size_t(index) > m_values.size())
        return;
    // Seventeen significant digits bring a double back unchanged from its text; fewer could shift
    // the time of a Julian day number.
    m_values[size_t(index) - 1] = QByteArray::number(v, 'g', 17);
    m_null[size_t(index) - 1] = false;
}

void PgStatement::bindDateTime(int index, double v) {
    // Dates are stored as Julian day numbers: value 45292 is sent as 2460310.5.
    bindReal(index, DateTime::toJulian(v));
}

void PgStatement::bindText(int index, QStringView text) {
    if (index < 1 || size_t(index) > m_values.size())
        return;
    m_values[size_t(index) - 1] = text.toUtf8();
    m_null[size_t(index) - 1] = false;
}

int PgStatement::parameterIndex(const QByteArray& name) const {
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return int(i + 1);
    // 0 means no such parameter, as the numbers start at 1.
    return 0;
}

QString PgStatement::parameterName(int index) const {
    if (index < 1 || size_t(index) > m_names.size())
        return {};
    return QString::fromUtf8(m_names[size_t(index) - 1].mid(1));
}

// The first call runs the statement and stands on the first row; later calls just move on in the
// result, which libpq has already fetched whole. After the last row the column methods answer as
// for NULL until reset or rewind allows a new run.
bool PgStatement::step() {
    if (m_result)
        return ++m_row < m_rows;
    // This comes before the look at m_inTransaction below, so that the first write of a
    // transaction also gets its savepoint.
    if (!m_readOnly)
        m_db.beginWrite();
    std::vector<const char*> values(m_values.size());
    // The pointers lead into m_values, which must not change before PQexecParams returns. A null
    // pointer is an SQL NULL, while an empty text is a pointer to an empty string.
    for (size_t i = 0; i < m_values.size(); ++i)
        values[i] = m_null[i] ? nullptr : m_values[i].constData();
    pg_conn* conn = m_db.handle();
    // A failed statement undoes only itself, as on the file: the transaction goes on.
    const bool guarded = m_db.m_inTransaction;
    if (guarded)
        m_db.run("SAVEPOINT kolmary_statement");
    PGresult* result = PQexecParams(conn, m_sql.constData(), int(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // After an error the server refuses everything in the transaction until it is rolled back
        // to the savepoint. This must come before check, which throws; the first error is still
        // held in result, so check reports that one and not the rollback.
        if (guarded)
            PQclear(PQexec(conn, "ROLLBACK TO SAVEPOINT kolmary_statement"));
        m_db.check(result);
    }
    if (guarded)
        m_db.run("RELEASE SAVEPOINT kolmary_statement");
    const char* affected = PQcmdTuples(result);
    // The count comes as text, such as "3", and is empty for commands that have none.
    m_db.m_changes = affected && *affected ? std::atoi(affected) : 0;
    if (m_insert) {
        // The row here answers the RETURNING added by the constructor, which the caller did not
        // ask for. It is swapped for an empty result, so the caller sees no rows, and another step
        // without reset returns false instead of inserting again.
        m_db.m_lastInsertRowId = PQntuples(result) > 0 ? std::atoll(PQgetvalue(result, 0, 0)) : 0;
        PQclear(result);
        m_result = PQmakeEmptyPGresult(conn, PGRES_COMMAND_OK);
        m_row = 0;
        return false;
    }
    m_result = result;
    m_rows = PQntuples(result);
    mapColumns(result);
    m_row = 0;
    return m_row < m_rows;
}

// Fills m_columnMap with the result's column numbers that callers may see. An empty map means that
// nothing is hidden, and m_columns is the count in either case.
void PgStatement::mapColumns(const pg_result* result) const {
    m_columnMap.clear();
    const int all = PQnfields(result);
    // The hidden row id of a table is left out of "SELECT *" unless the select list names it as a
    // column of its own ("rowid AS name" is a column of another name).
    static const QRegularExpression renamed(QStringLiteral("\\browid\\s+as\\s+\\w+"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(m_sql).toLower();
    const qsizetype from = text.indexOf(QLatin1String(" from "));
    // Just the select list is searched. In "select * from t where rowid = 5" the name comes after
    // "from", so the column is hidden. In "select rowid as id, * from t" the renamed one is taken
    // out of the text first; the result keeps id and drops the plain rowid.
    const bool hide =
        !QString(text.left(from < 0 ? text.size() : from)).remove(renamed).contains(QLatin1String("rowid"));
    for (int c = 0; c < all; ++c)
        if (!(hide && qstrcmp(PQfname(result, c), "rowid") == 0))
            m_columnMap.push_back(c);
    if (int(m_columnMap.size()) == all)
        m_columnMap.clear();
    m_columns = m_columnMap.empty() ? all : int(m_columnMap.size());
}

// Gives a result that describes the columns, also before the first step. The description is kept
// until the statement is destroyed, so the server is asked once. Callers must not clear what they
// get.
const pg_result* PgStatement::shape() const {
    if (m_result)
        return m_result;
    if (!m_shape) {
        // The columns of a statement not run yet, as the server describes it.
        pg_conn* conn = m_db.handle();
        PGresult* prepared = PQprepare(conn, "", m_sql.constData(), int(m_names.size()), nullptr);
        m_db.check(prepared);
        PQclear(prepared);
        // The empty name is the connection's one unnamed statement, which the next PQprepare or
        // PQexecParams replaces, so it is described at once.
        PGresult* described = PQdescribePrepared(conn, "");
        m_db.check(described);
        // Stored after check, which frees a failed result before it throws; the destructor would
        // otherwise free it a second time.
        m_shape = described;
        mapColumns(described);
    }
    return m_shape;
}

int PgStatement::columnCount() const {
    // Called for its effect: it makes sure that mapColumns has set m_columns.
    shape();
    return m_columns;
}

void PgStatement::reset() {
    clearResult();
    // The values are forgotten as well, and every parameter is NULL until bound again; rewind
    // keeps them for another run with the same values.
    m_null.assign(m_names.size(), true);
}

void PgStatement::rewind() {
    clearResult();
}

QString PgStatement::columnName(int i) const {
    return QString::fromUtf8(PQfname(shape(), column(i)));
}

QString PgStatement::columnDeclType(int i) const {
    const pg_result* result = shape();
    const Oid table = PQftable(result, column(i));
    const int number = PQftablecol(result, column(i));
    // A computed column, such as count(*), comes from no table and has no declared type.
    if (table == InvalidOid || number <= 0)
        return {};
    // The key is the table's OID moved up 16 bits with the column number below: table 16400,
    // column 3 gives 1074790403. readColumnTypes must build it in the same way.
    return m_db.m_declTypes.value((quint64(table) << 16) | quint64(number));
}

// The answer is for the value in the current row, so rows of one column can differ: a numeric 42
// is Integer, 42.5 is Float, and NULL or no row is Null.
int PgStatement::columnType(int i) const {
    if (!m_result || m_row < 0 || m_row >= m_rows || PQgetisnull(m_result, m_row, column(i)))
        return ColumnType::Null;
    const Oid t = PQftype(m_result, column(i));
    if (isWholeType(t))
        return ColumnType::Integer;
    if (isDecimalType(t)) {
        // A sum of whole numbers comes as a decimal without a fraction: a whole number, as on the file.
        if (t == 1700 && !std::strchr(PQgetvalue(m_result, m_row, column(i)), '.'))
            return ColumnType::Integer;
        return ColumnType::Float;
    }
    return ColumnType::Text;
}

qint64 PgStatement::columnInt(int i) const {
    const char* v = columnTextUtf8(i);
    if (!v)
        return 0;
    if (qstrcmp(v, "t") == 0)
        return 1;
    // Text with a point or an exponent is read as a double and its fraction cut: "12.7" gives 12.
    // Other text goes through atoll, which keeps whole numbers above 2^53 exact; a boolean "f" has
    // no digits and gives 0.
    return std::strchr(v, '.') || std::strchr(v, 'e') ? qint64(std::strtod(v, nullptr)) : std::atoll(v);
}

double PgStatement::columnDouble(int i) const {
    const char* v = columnTextUtf8(i);
    return v ? std::strtod(v, nullptr) : 0.0;
}

QString PgStatement::columnText(int i) const {
    const char* v = columnTextUtf8(i);
    if (!v)
        return {};
    const Oid t = PQftype(m_result, column(i));
    if (t == 701 || t == 700) // as the file engine writes a decimal
        return QString::number(std::strtod(v, nullptr), 'g', 15);
    // A numeric column also comes here and keeps the server's own digits, such as "12.50".
    return QString::fromUtf8(v, PQgetlength(m_result, m_row, column(i)));
}

// The bytes belong to m_result and last until reset, rewind or the end of the statement. nullptr
// means NULL or no current row; an empty text is a pointer to an empty string.
const char* PgStatement::columnTextUtf8(int i) const {
    if (!m_result || m_row < 0 || m_row >= m_rows || PQgetisnull(m_result, m_row, column(i)))
        return nullptr;
    return PQgetvalue(m_result, m_row, column(i));
}

int PgStatement::columnBytes(int i) const {
    if (!m_result || m_row < 0 || m_row >= m_rows)
        return 0;
    // The length in bytes of the server's text, not in characters; PQgetlength gives 0 for NULL.
    return PQgetlength(m_result, m_row, column(i));
}

// ---------------------------------------------------------------------------------------------

void PgConnection::SetPasswordSource(PasswordSource source) {
    passwordSource() = std::move(source);
}

PgConnection::PgConnection(QString address, DatabaseSchema schema)
    : m_address(std::move(address))
    , m_schema(std::move(schema)) {}

PgConnection::~PgConnection() {
    // disconnect can commit and talk to the server, and an exception leaving a destructor would
    // end the program.
    try {
        disconnect();
    } catch (...) {
        // Nothing left to tell at the end of the run.
    }
}

pg_conn* PgConnection::handle() {
    // check drops a broken connection and sets m_conn to null, so the next use connects here. A
    // pointer from this method must not be kept past a failed check.
    if (!m_conn)
        connect();
    return m_conn;
}

// Tries the password typed earlier in this run, or leaves libpq to its own sources such as
// PGPASSWORD and ~/.pgpass. The operator is asked once at most, and just when the server wanted a
// password and none was found. After signing in, the session is set up before the connection
// counts as open.
void PgConnection::connect() {
    if (m_conn)
        return;
    const QString shown = ServerAddress::Shown(m_address);
    if (const QString problem = ServerAddress::Problem(m_address); !problem.isEmpty())
        throw DatabaseError(problem, CodeCantOpen);
    const QByteArray address = m_address.toUtf8();
    auto open = [&](const QString& password) {
        const QByteArray secret = password.toUtf8();
        // dbname carries the whole address, which the last argument 1 lets libpq take apart. The
        // password travels beside it under its own key, and a null value is skipped, which leaves
        // libpq to look for one. The timeout is in seconds.
        const char* keys[] = {"dbname", "password", "connect_timeout", "client_encoding", nullptr};
        const char* values[] = {address.constData(), password.isEmpty() ? nullptr : secret.constData(), "10",
                                "UTF8", nullptr};
        return PQconnectdbParams(keys, values, 1);
    };
    pg_conn* conn = open(typedPasswords().value(m_address));
    if (PQstatus(conn) != CONNECTION_OK && PQconnectionNeedsPassword(conn) && passwordSource()) {
        QString password;
        if (passwordSource()(shown, password) && !password.isEmpty()) {
            // A failed connection object still holds memory, so it is freed before the second try.
            PQfinish(conn);
            conn = open(password);
            // The password is remembered after the server has accepted it, so a mistyped one is
            // not used again.
            if (PQstatus(conn) == CONNECTION_OK)
                typedPasswords().insert(m_address, password);
        }
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message and the two password tests read from conn, so they come before PQfinish.
        const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        const bool password = PQconnectionNeedsPassword(conn) || PQconnectionUsedPassword(conn) ||
                              text.contains(QLatin1String("password"));
        PQfinish(conn);
        if (password)
            throw DatabaseError(
                QStringLiteral(
                    "Server \"%1\" odmietol prihlásenie: chýba heslo alebo je nesprávne.\nPodrobnosti: %2")
                    .arg(shown, text),
                CodeAuth, text);
        throw DatabaseError(
            QStringLiteral("Server \"%1\" nie je dostupný: skontrolujte adresu, sieť a či server "
                           "beží.\nPodrobnosti: %2")
                .arg(shown, text),
            CodeCantOpen, text);
    }
    // m_conn must be set before the steps below: they reach the server through handle, which would
    // otherwise call connect again without end.
    m_conn = conn;
    m_inTransaction = false;
    m_missingTables.clear();
    ++m_generation;
    try {
        // A lock held by another PC for long is reported, never waited for without end.
        run("SET lock_timeout = '10s'");
        // The tables come first, because readColumnTypes looks up the columns that exist on the
        // server.
        createSchemaIfEmpty();
        readColumnTypes();
    } catch (...) {
        // A connection that is half set up is dropped, so the next use starts from the beginning.
        // check may have closed it already; PQfinish accepts the null pointer that is then here.
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
}

void PgConnection::disconnect() {
    if (!m_conn)
        return;
    // Work still open is committed, not undone: a caller that wants it dropped must call rollback
    // first.
    if (m_inTransaction)
        PQclear(PQexec(m_conn, "COMMIT"));
    m_inTransaction = false;
    PQfinish(m_conn);
    m_conn = nullptr;
}

std::unique_ptr<StatementEngine> PgConnection::prepare(const QString& sql) {
    return std::make_unique<PgStatement>(*this, sql);
}

// On success the result stays with the caller, who must clear it. On failure it is cleared here
// and the method throws. A null result, which libpq gives when it could not send or had no memory,
// counts as a failure.
void PgConnection::check(pg_result* result) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    m_lastState = state ? QString::fromLatin1(state) : QString();
    // Both texts are copied before PQclear, since they lie inside the result or the connection.
    m_lastError = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn)).trimmed();
    PQclear(result);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The server went away: the next use connects again.
        PQfinish(m_conn);
        m_conn = nullptr;
        // The server drops unfinished work with the connection, so the next write must send a new
        // BEGIN.
        m_inTransaction = false;
    }
    throw errorFor(CodeError);
}

void PgConnection::run(const char* sql) {
    PGresult* result = PQexec(handle(), sql);
    check(result);
    PQclear(result);
}

void PgConnection::execScript(const QString& sql) {
    // PQexec accepts several statements in one text and stops at the first that fails, whose error
    // is the result returned.
    PGresult* result = PQexec(handle(), sql.toUtf8().constData());
    check(result);
    PQclear(result);
}

void PgConnection::beginWrite() {
    // Repeated calls do nothing, so each writing statement may call this without knowing whether
    // it is the first.
    if (m_inTransaction)
        return;
    // Refused before BEGIN, so no transaction is left open on a foreign database.
    if (foreign())
        throw DatabaseError(foreignMessage(), 8);
    run("BEGIN");
    // Set after BEGIN has succeeded; if run throws, the flag stays false and the next write tries
    // again.
    m_inTransaction = true;
}

void PgConnection::commitWork() {
    if (!m_inTransaction)
        return;
    // Cleared before COMMIT, because a COMMIT the server refuses also ends the transaction. If run
    // throws, the next write then begins a new one.
    m_inTransaction = false;
    run("COMMIT");
}

void PgConnection::rollback() {
    if (!m_inTransaction || !m_conn)
        return;
    m_inTransaction = false;
    // The answer is not checked, so undoing work after an error does not throw a second error over
    // the first.
    PQclear(PQexec(m_conn, "ROLLBACK"));
}

// Chooses the number the program looks at, while DescribeError chooses the sentence for the
// operator. Both read the same SQLSTATE, so a new kind of error belongs in both: 23505, a repeated
// key, gives 2067 here and the sentence about an existing record there.
DatabaseError PgConnection::errorFor(int) const {
    const QString shown = ServerAddress::Shown(m_address);
    int code = CodeError;
    if (m_lastState == QLatin1String("23505"))
        code = CodeUniqueKey;
    else if (m_lastState == QLatin1String("55P03") || m_lastState == QLatin1String("40P01"))
        code = CodeBusy;
    else if (m_lastState.startsWith(QLatin1String("08")) || m_lastState.startsWith(QLatin1String("57P")))
        code = CodeCantOpen;
    return DatabaseError(DescribeError(m_lastState, m_lastError, shown), code, m_lastError);
}

QString PgConnection::DescribeError(const QString& sqlState, const QString& serverText,
                                    const QString& shownAddress) {
    // The order matters: 23505 and 23502 have their own sentences and must be tested before the
    // prefix "23", which would take them too. An empty state means that the error came from libpq
    // and not from the server, as when the connection breaks.
    QString sentence;
    if (sqlState == QLatin1String("23505"))
        sentence = QStringLiteral("Taký záznam už v databáze je (rovnaký kľúč).");
    else if (sqlState == QLatin1String("23502"))
        sentence = QStringLiteral("Chýba povinný údaj.");
    else if (sqlState.startsWith(QLatin1String("23")))
        sentence = QStringLiteral("Zápis porušuje pravidlo databázy.");
    else if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01"))
        sentence = QStringLiteral("Údaje práve zapisuje iný počítač: databáza je zamknutá. Skúste to znova o "
                                  "chvíľu.");
    else if (sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("57P")) ||
             sqlState.isEmpty())
        sentence =
            QStringLiteral("Spojenie so serverom sa prerušilo. Program sa pripojí znova pri ďalšej práci; "
                           "ak server nebeží, skontrolujte ho.");
    else if (sqlState == QLatin1String("28P01") || sqlState == QLatin1String("28000"))
        sentence = QStringLiteral("Server odmietol prihlásenie: chýba heslo alebo je nesprávne.");
    else if (sqlState == QLatin1String("42P01") || sqlState == QLatin1String("42703"))
        sentence = QStringLiteral("V databáze chýba tabuľka alebo stĺpec, ktorý program potrebuje: je to "
                                  "databáza iného programu alebo neúplná databáza.");
    else if (sqlState.startsWith(QLatin1String("42501")))
        sentence = QStringLiteral("Prístup k databáze bol odmietnutý.");
    else
        sentence = QStringLiteral("Databáza nevykonala príkaz programu.");
    // The three texts go in by one call, so a "%1" inside the server's text is not taken for a
    // place to fill.
    return QStringLiteral("Server \"%1\": %2\nPodrobnosti: %3").arg(shownAddress, sentence, serverText);
}

QString PgConnection::foreignMessage() const {
    return Database::ForeignMessage(ServerAddress::Shown(m_address), m_missingTables);
}

// Runs inside connect. It gives an empty database its tables and then notes in m_missingTables
// which tables of the schema are not there.
void PgConnection::createSchemaIfEmpty() {
    auto tables = [this] {
        QStringList found;
        PGresult* result =
            PQexec(m_conn, "SELECT tablename FROM pg_tables WHERE schemaname = current_schema()");
        check(result);
        for (int r = 0; r < PQntuples(result); ++r)
            found.append(QString::fromUtf8(PQgetvalue(result, r, 0)).toLower());
        PQclear(result);
        return found;
    };
    QStringList present = tables();
    if (present.isEmpty() && !m_schema.serverScript.isEmpty()) {
        // A new database gets the tables; an existing one is never altered. Two PCs starting on an
        // empty database at once: the second one's script fails on the tables the first one made.
        run("BEGIN");
        // The script runs as one transaction, so a failure leaves no half-made schema. After the
        // rollback the tables are listed again: none means that the script itself failed and the
        // error goes on, while some mean that another PC has made them meanwhile.
        try {
            execScript(m_schema.serverScript);
            run("COMMIT");
        } catch (const DatabaseError&) {
            PQclear(PQexec(m_conn, "ROLLBACK"));
            if (tables().isEmpty())
                throw;
        }
        present = tables();
    }
    // The names from the server are in lower case, so a schema name with a capital letter would
    // count as missing.
    m_missingTables.clear();
    for (const QString& table : m_schema.tables)
        if (!present.contains(table))
            m_missingTables.append(table);
}

void PgConnection::readColumnTypes() {
    // The declared types come from the file's script, so that a column reads the same on both engines
    // (a DATE column of Julian day numbers is a date).
    m_declTypes.clear();
    // Type by table and column, both in lower case as the server names them.
    QHash<QString, QHash<QString, QString>> declared;
    static const QRegularExpression table(QStringLiteral("CREATE TABLE (\\w+) \\(([^;]*)\\);"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The first word of a line is the column and the second its type, with a size if given: "meno
    // VARCHAR(30) NOT NULL," gives meno and VARCHAR(30). The script must therefore keep one column
    // to a line. A line "PRIMARY KEY (a, b)" is read as a column named primary, which matches no
    // column on the server and is not used.
    static const QRegularExpression column(QStringLiteral("^\\s*(\\w+)\\s+([A-Za-z]+(?:\\(\\d+\\))?)"));
    for (auto it = table.globalMatch(m_schema.script); it.hasNext();) {
        const auto m = it.next();
        for (const QString& line : m.captured(2).split(QLatin1Char('\n'))) {
            const auto c = column.match(line);
            if (c.hasMatch())
                declared[m.captured(1).toLower()][c.captured(1).toLower()] = c.captured(2);
        }
    }
    PGresult* result =
        PQexec(m_conn, "SELECT c.oid, a.attnum, c.relname, a.attname FROM pg_attribute a JOIN "
                       "pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = "
                       "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind = 'r' AND "
                       "a.attnum > 0");
    check(result);
    for (int r = 0; r < PQntuples(result); ++r) {
        // The server's numbers are joined here to the script's names, because a result names its
        // source by table OID and column number. A column the script does not declare is left out,
        // and columnDeclType gives empty text for it.
        const QString type = declared.value(QString::fromUtf8(PQgetvalue(result, r, 2)))
                                 .value(QString::fromUtf8(PQgetvalue(result, r, 3)));
        if (!type.isEmpty())
            m_declTypes.insert((quint64(std::strtoul(PQgetvalue(result, r, 0), nullptr, 10)) << 16) |
                                   quint64(std::atoi(PQgetvalue(result, r, 1))),
                               type);
    }
    PQclear(result);
}
