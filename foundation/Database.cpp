/*
 * Binds values to prepared statements and reads them back, and puts one Database in front of
 * either a server or a file connection. The form of m_path picks the engine in makeConnection(),
 * and Statement asks that connection to prepare its SQL, so callers work the same way with both.
 * exec() and scalar() go the whole way: prepare, bind by name, step. Prompts and locale are kept
 * here too, because a change of path builds a new connection that has to be given them again.
 */
#include "foundation/Database.h"

#include "foundation/DateTime.h"
#include "foundation/PgConnection.h"
#include "foundation/SqliteConnection.h"

// A null of any type becomes Kind::Null before the type is looked at. Dates turn into day numbers
// bound as DateTime, and a type without a case of its own goes in as its text.
SqlValue SqlValue::fromVariant(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return null();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return integer(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return real(v.toDouble());
    case QMetaType::QDate:
        return dateTime(DateTime::fromDate(v.toDate()));
    case QMetaType::QDateTime:
        return dateTime(DateTime::fromDateTime(v.toDateTime()));
    default:
        return text(v.toString());
    }
}

Statement::Statement(Database& db, const QString& sql)
    : m_engine(db.connection().prepare(sql)) {}

Statement::~Statement() = default;

void Statement::bind(int index, const SqlValue& v) {
    switch (v.kind) {
    case SqlValue::Kind::Null:
        bindNull(index);
        break;
    case SqlValue::Kind::Integer:
        bindInteger(index, v.i);
        break;
    case SqlValue::Kind::Float:
        bindReal(index, v.d);
        break;
    case SqlValue::Kind::DateTime:
        bindDateTime(index, v.d);
        break;
    case SqlValue::Kind::Text:
        bindText(index, v.s);
        break;
    }
}

void Statement::bind(const QString& name, const SqlValue& v) {
    // The lookup takes the name with its colon, so one is added when absent.
    const QByteArray key = (name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name).toUtf8();
    const int index = m_engine->parameterIndex(key);
    if (index > 0)
        bind(index, v);
}

QVariant Statement::columnValue(int i) const {
    switch (m_engine->columnType(i)) {
    case ColumnType::Integer:
        return QVariant(qint64(m_engine->columnInt(i)));
    case ColumnType::Float:
        return QVariant(m_engine->columnDouble(i));
    case ColumnType::Null:
        return {};
    default:
        return QVariant(m_engine->columnText(i));
    }
}

// ---------------------------------------------------------------------------------------------

Database::Database(QString path, DatabaseSchema schema)
    : m_path(std::move(path))
    , m_schema(std::move(schema)) {
    makeConnection();
}

Database::~Database() = default;

void Database::makeConnection() {
    // The extra one keeps generation() rising over a change of path, even if the old connection
    // never connected: with no earlier connects and an old generation of 2, the base becomes 3.
    if (m_connection)
        m_earlierConnects += m_connection->generation() + 1;
    if (ServerAddress::Is(m_path))
        m_connection = std::make_unique<PgConnection>(m_path, m_schema);
    else
        m_connection = std::make_unique<SqliteConnection>(m_path, m_schema);
    m_connection->setPrompts(m_prompts);
    m_connection->setCollationLocale(m_locale);
}

QString Database::location() const {
    return onServer() ? ServerAddress::Shown(m_path) : m_path;
}

bool Database::onServer() const {
    return ServerAddress::Is(m_path);
}

void Database::setPath(const QString& path) {
    // The old connection is disconnected while m_path still names it, which commits its open
    // transaction; only then is it replaced.
    disconnect();
    m_path = path;
    makeConnection();
}

void Database::setPrompts(Prompts* prompts) {
    m_prompts = prompts;
    m_connection->setPrompts(prompts);
}

void Database::setCollationLocale(const QString& locale) {
    m_locale = locale;
    m_connection->setCollationLocale(locale);
}

sqlite3* Database::handle() {
    auto* file = dynamic_cast<SqliteConnection*>(m_connection.get());
    if (!file)
        throw KolmaryError(QStringLiteral("Databáza \"%1\" nie je súbor: toto sa dá urobiť len s databázou v "
                                          "súbore.")
                               .arg(m_path));
    return file->handle();
}

void Database::exec(const QString& sql, const QList<std::pair<QString, SqlValue>>& params) {
    Statement st(*this, sql);
    for (const auto& [name, value] : params)
        st.bind(name, value);
    // Rows are stepped over and dropped, so that a statement that returns some still runs to its
    // end.
    while (st.step()) {
    }
}

QVariant Database::scalar(const QString& sql, const QList<std::pair<QString, SqlValue>>& params) {
    Statement st(*this, sql);
    for (const auto& [name, value] : params)
        st.bind(name, value);
    // No row at all and a null in the first column look the same to the caller.
    if (!st.step())
        return {};
    return st.columnValue(0);
}
