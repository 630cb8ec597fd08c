/*
 * Polls a SQLite results database on a timer and turns it into one compact JSON text for a web
 * page. Each tick of the watcher makes sure a connection is open, compares the engine's data
 * version with the last one read, and only on a difference rebuilds the snapshot inside a read
 * transaction. A snapshot that differs from the previous one gets the next version number and is
 * emitted. Errors surface as exceptions from the statement wrapper and end in the check, which
 * decides between a silent retry and an announced failure with a fresh connection.
 */
#include "desk/LiveResults.h"

#include "desk/ResultsExport.h"
#include "foundation/Database.h"
#include "foundation/DateTime.h"
#include "foundation/IniFile.h"
#include "foundation/KolmaryError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <sqlite3.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace LiveResults {

namespace {

// One prepared statement of the watcher's own connection.
class Query {
public:
    // When preparing fails, the constructor throws and the destructor never runs; nothing leaks,
    // because SQLite leaves the statement null on error.
    Query(sqlite3* db, const char* sql)
        : m_db(db) {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // False means the rows are finished. Every other result, a lock included, is thrown, so a loop
    // over next() cannot mistake a failed read for a short table.
    bool next() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc);
        return false;
    }
    // The text is fetched before its byte count, since the fetch may convert the value and the
    // count must belong to the converted form. NULL gives a null string.
    QString text(int i) const {
        const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
        return utf8 ? QString::fromUtf8(utf8, sqlite3_column_bytes(m_stmt, i)).trimmed() : QString();
    }
    bool isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
    qint64 integer(int i) const { return sqlite3_column_int64(m_stmt, i); }
    double real(int i) const { return sqlite3_column_double(m_stmt, i); }

private:
    [[noreturn]] void fail(int rc) const {
        throw DatabaseError(Database::describeError(rc, QString::fromUtf8(sqlite3_errmsg(m_db))), rc,
                            QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// NULL, zero and negative places all become JSON null, so a reader sees either a place from 1 up
// or none.
QJsonValue placeOf(const Query& q, int column) {
    if (q.isNull(column) || q.integer(column) <= 0)
        return QJsonValue::Null;
    return q.integer(column);
}

} // namespace

WebSettings WebSettings::Read(const IniFile& ini) {
    WebSettings s;
    const int port = ini.readInt(QStringLiteral("Web"), QStringLiteral("Port"), 0);
    // Anything outside 1 to 65535 becomes 0, the value for a page that is off: 70000 and -1 both
    // give 0.
    s.port = port > 0 && port <= 65535 ? port : 0;
    s.address = ini.read(QStringLiteral("Web"), QStringLiteral("Address")).trimmed();
    return s;
}

QByteArray BuildSnapshot(sqlite3* db, QChar decimalSeparator) {
    QJsonArray races;
    QSet<QString> known;
    QHash<QString, QJsonArray> categories;
    {
        // Categories are gathered by race code first, because each race object below takes its
        // finished category array as it is appended.
        Query q(db, "SELECT kolmary, kategoria, nazov, pohlavie FROM kategorie ORDER BY kolmary, rowid");
        while (q.next())
            categories[q.text(0)].append(QJsonObject{{QStringLiteral("kod"), q.text(1)},
                                                     {QStringLiteral("nazov"), q.text(2)},
                                                     {QStringLiteral("pohlavie"), q.text(3)}});
    }
    {
        Query q(db, "SELECT kolmary, nazov FROM kolmary ORDER BY termin, kolmary");
        while (q.next()) {
            const QString code = q.text(0);
            known.insert(code);
            races.append(QJsonObject{{QStringLiteral("kod"), code},
                                     {QStringLiteral("nazov"), q.text(1)},
                                     {QStringLiteral("kategorie"), categories.value(code)}});
        }
    }
    QJsonArray rows;
    // By race, men before women, finishers by time before DSQ and DNF: the tab's overall ordering.
    Query q(db, "SELECT kolmary, kategoria, start_cislo, priezvisko, meno, klub, pohlavie, cas, stav, "
                "poradie_cel, poradie_kat FROM vysllist "
                "ORDER BY kolmary, pohlavie DESC, stav, cas IS NULL, cas, start_cislo");
    while (q.next()) {
        const QString race = q.text(0);
        if (!known.contains(race)) {
            // A result of a race that is not (or no longer) in the list of races still shows.
            known.insert(race);
            races.append(QJsonObject{{QStringLiteral("kod"), race},
                                     {QStringLiteral("nazov"), QString()},
                                     {QStringLiteral("kategorie"), categories.value(race)}});
        }
        // A NULL status counts as 0, an ordinary result. Only such a row can show a time or
        // places; 1 and 2 put DSQ or DNF in the time field, even when a time is stored.
        const qint64 status = q.isNull(8) ? 0 : q.integer(8);
        QString time;
        if (status == 1)
            time = QStringLiteral("DSQ");
        else if (status == 2)
            time = QStringLiteral("DNF");
        else if (!q.isNull(7))
            time = ResultsExport::TimeText(q.real(7) - DateTime::JulianOffset, decimalSeparator);
        rows.append(QJsonObject{
            {QStringLiteral("kolmary"), race},
            {QStringLiteral("kategoria"), q.text(1)},
            {QStringLiteral("stc"), q.isNull(2) ? QJsonValue(QJsonValue::Null) : QJsonValue(q.integer(2))},
            {QStringLiteral("priezvisko"), q.text(3)},
            {QStringLiteral("meno"), q.text(4)},
            {QStringLiteral("klub"), q.text(5)},
            {QStringLiteral("pohlavie"), q.text(6)},
            {QStringLiteral("cas"), time},
            {QStringLiteral("stav"), status},
            {QStringLiteral("porCel"), status == 0 ? placeOf(q, 9) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("porKat"), status == 0 ? placeOf(q, 10) : QJsonValue(QJsonValue::Null)},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("preteky"), races}, {QStringLiteral("vysledky"), rows}})
        .toJson(QJsonDocument::Compact);
}

QByteArray WithVersion(const QByteArray& snapshot, qint64 version) {
    // The snapshot is an object: the version goes in as its first member.
    QByteArray json = "{\"verzia\":" + QByteArray::number(version);
    // The snapshot's opening brace is replaced by the version member and a comma: {"a":1} with
    // version 7 becomes {"verzia":7,"a":1}. An empty object of two characters has no members to
    // follow, so it takes just a closing brace.
    if (snapshot.size() > 2)
        json += ',' + snapshot.mid(1);
    else
        json += '}';
    return json;
}

Watcher::Watcher(QString databaseFile, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_file(std::move(databaseFile)) {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Watcher::check);
}

Watcher::~Watcher() {
    close();
}

void Watcher::start() {
    check();
    m_timer.start();
}

// The snapshot and version number survive a stop, so a later start on unchanged results emits
// nothing and numbering continues.
void Watcher::stop() {
    m_timer.stop();
    close();
}

// An empty result means the identity is unknown, either because stat failed or the platform is not
// Unix; open() then keeps the connection it has.
QByteArray Watcher::fileIdentity() const {
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(m_file).constData(), &info) != 0)
        return {};
    return QByteArray::number(qulonglong(info.st_dev)) + ':' + QByteArray::number(qulonglong(info.st_ino));
#else
    return {};
#endif
}

bool Watcher::open() {
    const QByteArray identity = fileIdentity();
    if (m_db && !identity.isEmpty() && identity != m_identity)
        close();
    if (m_db)
        return true;
    // The identity is taken before the file is opened. If the file is swapped in between, the
    // stored identity is the old one and the next check reopens.
    m_identity = identity;
    // Read only and never created: the page must not make an empty database where none is.
    const int rc = sqlite3_open_v2(QFile::encodeName(m_file).constData(), &m_db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails, so the message is read from it
    // before close() releases it.
    if (rc != SQLITE_OK) {
        const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        close();
        throw DatabaseError(Database::describeError(rc, text), rc, text);
    }
    // Data versions are comparable only within one connection, so a new one starts from -1 and
    // forces a rebuild.
    m_dataVersion = -1;
    return true;
}

void Watcher::close() {
    sqlite3_close(m_db);
    m_db = nullptr;
    m_dataVersion = -1;
}

void Watcher::check() {
    try {
        open();
        // Read before the snapshot: a commit landing between the two leaves the older number
        // stored, and the next tick rebuilds. Read afterwards, that commit could be missed.
        qint64 dataVersion = -1;
        {
            Query q(m_db, "PRAGMA data_version");
            if (q.next())
                dataVersion = q.integer(0);
        }
        if (dataVersion == m_dataVersion && dataVersion != -1)
            return;
        QByteArray snapshot;
        {
            // One read transaction: the races and the results of the same moment.
            Query begin(m_db, "BEGIN");
            begin.next();
            try {
                snapshot = BuildSnapshot(m_db);
            } catch (...) {
                // A lock error keeps the connection open, so the transaction must end here;
                // otherwise the next BEGIN would fail inside it.
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        }
        m_dataVersion = dataVersion;
        // After a failure the snapshot is announced again, so that whoever showed the failure knows.
        const bool recovered = !m_lastFailure.isEmpty();
        m_lastFailure.clear();
        // A commit may touch only data the snapshot does not hold; the version then stays the same
        // and nothing is emitted.
        if (snapshot == m_snapshot && m_version > 0 && !recovered)
            return;
        m_snapshot = snapshot;
        ++m_version;
        m_json = WithVersion(m_snapshot, m_version);
        emit changed(m_version, m_json);
    } catch (const KolmaryError& e) {
        // A writer's lock or a missing table: the next tick tries again. Each failure is said once.
        if (const auto* db = dynamic_cast<const DatabaseError*>(&e); db && (db->code() & 0xff) == SQLITE_BUSY)
            return;
        if (e.message() != m_lastFailure) {
            m_lastFailure = e.message();
            emit failed(e.message());
        }
        // Closing resets the data version, so the next tick opens anew and reads everything. The
        // lock case returns earlier and keeps its connection and old data version, which still
        // makes the next tick try again.
        close();
    }
}

} // namespace LiveResults
