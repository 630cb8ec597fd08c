/*
 * Runs SQL on one SQLite file and refuses writes to a file that is damaged or lacks the program's
 * tables. The connection opens on first use: preparing a statement asks handle(), which calls
 * connect() to register the collations and the busy handler, fill an empty file with the schema
 * and check the file. A statement that writes opens a transaction through beginWrite() before it
 * steps, and its changes wait for commitWork(), rollback() or disconnect(), which commits. Engine
 * failures are turned into DatabaseError, worded by describeError().
 */
#include "foundation/SqliteConnection.h"

#include "foundation/Collations.h"
#include "foundation/DateTime.h"
#include "foundation/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QStringList>
#include <sqlite3.h>

SqliteStatement::SqliteStatement(SqliteConnection& db, const QString& sql)
    : m_db(db) {
    const QByteArray utf8 = sql.toUtf8();
    // handle() may open the database here, so making a statement can also fail with the errors of
    // connect(). Only the first statement in the text is compiled; the null tail argument drops
    // the rest.
    const int rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // No destructor runs for an object whose constructor throws, so the handle is released
        // here.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw db.errorFor(rc);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::check(int rc) {
    if (rc != SQLITE_OK)
        throw m_db.errorFor(rc);
}

// Parameters are numbered from 1. An index the statement does not have is refused by the engine
// and thrown by check(), as in the other bind methods.
void SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index));
}

void SqliteStatement::bindInteger(int index, qint64 v) {
    check(sqlite3_bind_int64(m_stmt, index, v));
}

void SqliteStatement::bindReal(int index, double v) {
    check(sqlite3_bind_double(m_stmt, index, v));
}

void SqliteStatement::bindDateTime(int index, double v) {
    // The column holds a Julian day number, not the value as passed in.
    check(sqlite3_bind_double(m_stmt, index, DateTime::toJulian(v)));
}

void SqliteStatement::bindText(int index, QStringView text) {
    // The engine reads the parameter's buffer in place until the parameter is bound again: it is
    // cleared first, so that a statement that refuses values (running, or stepped to its end and not
    // reset) or a parameter it does not have is refused before the buffer is touched.
    check(sqlite3_bind_null(m_stmt, index));
    // The bind above has proved the index to be at least 1 and known to the statement. Growing the
    // list leaves the characters of the other buffers where they are on the heap, so pointers
    // already bound stay good.
    if (m_texts.size() < size_t(index))
        m_texts.resize(size_t(index));
    // Encoded into the parameter's own buffer, which the engine reads without a copy of its own.
    QByteArray& buffer = m_texts[size_t(index) - 1];
    // At most three bytes of UTF-8 for each UTF-16 unit.
    const qsizetype room = 3 * text.size();
    // The buffer only grows, so a statement bound again and again allocates just for a text longer
    // than those before.
    if (buffer.size() < room)
        buffer.resize(room);
    // data() is not null even for an empty array, so an empty or null text is bound as an empty
    // string; NULL needs bindNull().
    char* const begin = buffer.data();
    char* end = begin;
    // Most values are ASCII, whose UTF-8 bytes are their units.
    const char16_t* unit = text.utf16();
    const char16_t* const last = unit + text.size();
    while (unit != last && *unit < 0x80)
        *end++ = char(*unit++);
    if (unit != last) {
        // Stateless keeps half a surrogate pair at the end of one text from being carried into the
        // next text this thread encodes. For "aš" the loop above writes one byte and the encoder
        // two: 3 of the 6 reserved.
        thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        end = encoder.appendToBuffer(end, QStringView(unit, last));
    }
    // SQLITE_STATIC promises that the bytes stay in place, which holds because m_texts belongs to
    // the statement. The length is given, so no terminating zero is needed.
    check(sqlite3_bind_text64(m_stmt, index, begin, sqlite3_uint64(end - begin), SQLITE_STATIC, SQLITE_UTF8));
}

int SqliteStatement::parameterIndex(const QByteArray& name) const {
    // The name must carry its prefix, as in ":id"; an unknown name gives 0, which no parameter
    // has.
    return sqlite3_bind_parameter_index(m_stmt, name.constData());
}

int SqliteStatement::parameterCount() const {
    return sqlite3_bind_parameter_count(m_stmt);
}

QString SqliteStatement::parameterName(int index) const {
    const char* n = sqlite3_bind_parameter_name(m_stmt, index);
    // A plain "?" has no name and gives an empty string, and so does an index out of range.
    if (!n)
        return {};
    QString s = QString::fromUtf8(n);
    // ":id" becomes "id", while a numbered "?1" keeps its question mark. The shortened name does
    // not fit parameterIndex(), which wants the prefix.
    if (s.startsWith(QLatin1Char(':')) || s.startsWith(QLatin1Char('@')) || s.startsWith(QLatin1Char('$')))
        s.remove(0, 1);
    return s;
}

bool SqliteStatement::step() {
    // Done on each step, but beginWrite() returns at once when a transaction is open. For a
    // damaged or foreign database it throws here, before the statement runs.
    if (!sqlite3_stmt_readonly(m_stmt))
        m_db.beginWrite();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is built before the reset, because the engine's message belongs to its latest
    // call. After the reset the statement can be bound and stepped again.
    const DatabaseError err = m_db.errorFor(rc);
    sqlite3_reset(m_stmt);
    throw err;
}

// The parameters become NULL, so the next run must bind them anew; rewind() keeps them for a run
// with the same values.
void SqliteStatement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqliteStatement::rewind() {
    sqlite3_reset(m_stmt);
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString SqliteStatement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QString SqliteStatement::columnDeclType(int i) const {
    const char* t = sqlite3_column_decltype(m_stmt, i);
    // A column that is an expression rather than a table column has no declared type.
    return t ? QString::fromUtf8(t) : QString();
}

int SqliteStatement::columnType(int i) const {
    return sqlite3_column_type(m_stmt, i);
}

qint64 SqliteStatement::columnInt(int i) const {
    return sqlite3_column_int64(m_stmt, i);
}

double SqliteStatement::columnDouble(int i) const {
    return sqlite3_column_double(m_stmt, i);
}

QString SqliteStatement::columnText(int i) const {
    // The text is asked for before the byte count: the first call may convert the value to UTF-8,
    // and the count must be that of the converted text. NULL gives a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)) : QString();
}

const char* SqliteStatement::columnTextUtf8(int i) const {
    // The pointer belongs to the engine and is good only until the next step, reset or destruction
    // of the statement, or a conversion of the same column. It is null for NULL.
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
}

int SqliteStatement::columnBytes(int i) const {
    return sqlite3_column_bytes(m_stmt, i);
}

bool SqliteStatement::readOnly() const {
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

// ---------------------------------------------------------------------------------------------

struct SqliteConnection::CollationState {
    explicit CollationState(const QString& locale)
        : collations(locale) {}
    // The engine keeps the bare address of this member and passes it to the callbacks below, so it
    // must not move or go away while the collations are registered.
    TextCollations collations;
};

namespace {

// The texts come as pointer and byte length and need not end with a zero. As in the two callbacks
// below, ctx is the object given at registration.
int collateUtf8(void* ctx, int na, const void* a, int nb, const void* b) {
    return static_cast<TextCollations*>(ctx)->compareUtf8(static_cast<const char*>(a), na,
                                                          static_cast<const char*>(b), nb);
}

int collateUtf8Ci(void* ctx, int na, const void* a, int nb, const void* b) {
    return static_cast<TextCollations*>(ctx)->compareUtf8CaseInsensitive(static_cast<const char*>(a), na,
                                                                         static_cast<const char*>(b), nb);
}

int collateUtf8CiAi(void* ctx, int na, const void* a, int nb, const void* b) {
    return static_cast<TextCollations*>(ctx)->compareUtf8AsciiFolded(static_cast<const char*>(a), na,
                                                                     static_cast<const char*>(b), nb);
}

} // namespace

SqliteConnection::SqliteConnection(QString path, DatabaseSchema schema)
    : m_path(std::move(path))
    , m_schema(std::move(schema)) {}

SqliteConnection::~SqliteConnection() {
    try {
        // Destroying the connection commits what is still pending, as disconnect() does. An
        // exception leaving a destructor would end the program.
        disconnect();
    } catch (...) {
        // Nothing left to tell at the end of the run.
    }
}

sqlite3* SqliteConnection::handle() {
    // After disconnect() the next use opens the file again.
    if (!m_db)
        connect();
    return m_db;
}

void SqliteConnection::connect() {
    if (m_db)
        return;
    // The program reads no memory statistics of the engine: without them, its allocations take no
    // process-wide mutex. Only possible before the engine's first use; later it is refused harmlessly.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(configured);
    const QByteArray name = m_path.toUtf8();
    sqlite3* db = nullptr;
    // A connection is used only by the thread that works with its Database (the other threads of the
    // program have connections of their own or none): the engine need not take its mutex on every
    // call, which costs about a fifth of reading a large list.
    const int rc = sqlite3_open_v2(name.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still hands back a connection, which carries the message and has
        // to be closed; it is null only when there was no memory for it.
        const QString engine =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DatabaseError(QStringLiteral("Databázu \"%1\" nie je možné otvoriť:\n%2")
                                .arg(m_path, Database::describeError(rc, engine)),
                            rc, engine);
    }
    // Set before the steps below: creating the schema goes through beginWrite() and execScript(),
    // whose handle() would otherwise start connecting again.
    m_db = db;
    // Findings of an earlier opening must go first, or beginWrite() would refuse to create the
    // schema.
    m_damage.clear();
    m_missingTables.clear();
    // Counted before the checks, so an opening that they refuse counts as well.
    ++m_generation;
    // Extended codes let describeError() tell a duplicate key from a missing value. Tests for a
    // general kind of error must therefore mask the code with 0xff.
    sqlite3_extended_result_codes(m_db, 1);
    installFunctions();
    auto closeAgain = [this] {
        // The connection closes before the collations are deleted, since it holds their address.
        sqlite3_close(m_db);
        m_db = nullptr;
        m_damage.clear();
        m_missingTables.clear();
        delete m_collations;
        m_collations = nullptr;
    };
    try {
        // The schema comes first, so that a new file already has its tables when checkTables()
        // looks for them.
        createSchemaIfEmpty();
        checkTables();
        checkIntegrity();
    } catch (const DatabaseError& e) {
        // With m_db null again, the next use tries the whole opening anew.
        closeAgain();
        // A lock, a full disk or a damaged file is reported as what it is.
        if ((e.code() & 0xff) != SQLITE_NOTADB)
            throw;
        throw DatabaseError(
            QStringLiteral("Súbor \"%1\" nie je použiteľná databáza programu:\n%2").arg(m_path, e.message()),
            e.code(), e.engineText());
    } catch (const KolmaryError& e) {
        closeAgain();
        throw DatabaseError(
            QStringLiteral("Súbor \"%1\" nie je použiteľná databáza programu:\n%2").arg(m_path, e.message()),
            SQLITE_NOTADB);
    }
}

void SqliteConnection::checkIntegrity() {
    // The quick check reads every page once but skips the costly index comparisons; the first
    // finding is enough to refuse writing.
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check(1)", -1, &st, nullptr);
    QString finding;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            finding = text ? QString::fromUtf8(text) : QString();
            // The row is the expected result; as SQLITE_ROW it would be taken for a failure below.
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        const int primary = rc & 0xff;
        // A lock or a read error says nothing about damage, so it fails the opening. Corruption
        // becomes the finding instead, and the file stays open for reading.
        if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)
            throw errorFor(rc);
        finding = QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    if (finding == QLatin1String("ok"))
        return;
    // The fallback word keeps m_damage filled when the engine gave no text, as an empty m_damage
    // stands for no finding.
    m_damage = finding.isEmpty() ? QStringLiteral("quick_check") : finding.simplified();
    // The engine itself refuses every write from now on, whatever path it comes by.
    sqlite3_exec(m_db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
}

QStringList Database::MissingTables(sqlite3* db, const QStringList& tables) {
    // Starts with every wanted name and strikes out those found, so the result keeps the order of
    // the list. The names found are lowered before comparing, so the wanted ones must be in lower
    // case.
    QStringList missing = tables;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (name)
                missing.removeAll(QString::fromUtf8(name).toLower());
        }
    }
    // Read before the finalize, while the message still belongs to the failed call.
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    // A walk that broke off must not return: tables it had not reached yet would pass for missing.
    if (rc != SQLITE_DONE)
        throw DatabaseError(Database::describeError(rc, engine), rc, engine);
    return missing;
}

void SqliteConnection::checkTables() {
    // A database without the program's tables is another program's (or one a table was taken from):
    // it is only read, so that nothing of the program ever lands in it.
    m_missingTables = Database::MissingTables(m_db, m_schema.tables);
    if (!m_missingTables.isEmpty())
        sqlite3_exec(m_db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
}

QString SqliteConnection::foreignMessage() const {
    return Database::ForeignMessage(m_path, m_missingTables);
}

QString Database::ForeignMessage(const QString& path, const QStringList& missingTables) {
    // One arg call fills both places, so a "%2" within the path is not mistaken for a placeholder.
    return QStringLiteral("Súbor \"%1\" nie je databáza programu Kolmary: chýbajú v ňom tabuľky programu "
                          "(%2). Je to databáza iného programu alebo neúplná databáza; program do nej nič "
                          "nezapíše.")
        .arg(path, missingTables.join(QStringLiteral(", ")));
}

QString SqliteConnection::damagedMessage() const {
    return QStringLiteral("Databáza \"%1\" je poškodená. Program do nej nič nezapíše, aby sa poškodenie "
                          "nezväčšilo: zatvorte program a obnovte súbor z poslednej kópie (zálohy) "
                          "databázy.\nPodrobnosti: %2")
        .arg(m_path, m_damage);
}

QString Database::describeError(int rc, const QString& engineText) {
    QString sentence;
    // The low byte is the primary code and picks the case; the full code is compared inside.
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        sentence = QStringLiteral("Databáza je zamknutá: údaje práve zapisuje iný program alebo iný "
                                  "počítač. Skúste to znova o chvíľu.");
        break;
    case SQLITE_READONLY:
        sentence = QStringLiteral("Do databázy nie je možné zapisovať: súbor alebo jeho priečinok je len "
                                  "na čítanie.");
        break;
    case SQLITE_FULL:
        sentence = QStringLiteral("Disk je plný: údaje nie je možné zapísať. Uvoľnite miesto na disku a "
                                  "skúste to znova.");
        break;
    case SQLITE_NOTADB:
        sentence = QStringLiteral("Súbor nie je databáza programu alebo je poškodený.");
        break;
    case SQLITE_CORRUPT:
        sentence = QStringLiteral("Databáza je poškodená. Program do nej nič nezapíše, aby sa poškodenie "
                                  "nezväčšilo: zatvorte program a obnovte súbor z poslednej kópie (zálohy) "
                                  "databázy.");
        break;
    case SQLITE_IOERR:
        sentence = QStringLiteral("Chyba pri čítaní alebo zápise súboru databázy na disku.");
        break;
    case SQLITE_CANTOPEN:
        sentence = QStringLiteral("Súbor alebo jeho priečinok neexistuje, alebo k nemu nie je prístup.");
        break;
    case SQLITE_CONSTRAINT:
        // The key triggers of the categories raise the engine's own wording.
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY ||
            engineText.contains(QLatin1String("UNIQUE constraint")))
            sentence = QStringLiteral("Taký záznam už v databáze je (rovnaký kľúč).");
        else if (rc == SQLITE_CONSTRAINT_NOTNULL)
            sentence = QStringLiteral("Chýba povinný údaj.");
        else
            sentence = QStringLiteral("Zápis porušuje pravidlo databázy.");
        break;
    case SQLITE_ERROR:
        if (engineText.startsWith(QLatin1String("no such table")) ||
            engineText.startsWith(QLatin1String("no such column")))
            sentence = QStringLiteral("V databáze chýba tabuľka alebo stĺpec, ktorý program potrebuje: je to "
                                      "databáza iného programu alebo neúplná databáza.");
        else
            sentence = QStringLiteral("Databáza nevykonala príkaz programu.");
        break;
    case SQLITE_NOMEM:
        sentence = QStringLiteral("Nedostatok pamäte: databáza nevykonala príkaz.");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        sentence = QStringLiteral("Prístup k databáze bol odmietnutý.");
        break;
    case SQLITE_TOOBIG:
        sentence = QStringLiteral("Údaj je príliš veľký na uloženie do databázy.");
        break;
    case SQLITE_SCHEMA:
        sentence = QStringLiteral("Databázu medzitým zmenil iný program. Skúste to znova.");
        break;
    case SQLITE_PROTOCOL:
        sentence = QStringLiteral("Databázu práve používa iný program alebo iný počítač. Skúste to znova o "
                                  "chvíľu.");
        break;
    case SQLITE_NOLFS:
        sentence = QStringLiteral("Súbor databázy je na tomto disku príliš veľký.");
        break;
    default:
        // The full code is shown, with its extended part.
        sentence = QStringLiteral("Chyba databázy (kód %1).").arg(rc);
        break;
    }
    return sentence + QStringLiteral("\nPodrobnosti: ") + engineText;
}

void SqliteConnection::installFunctions() {
    // All three names are registered again right below, so none is left pointing at the deleted
    // object.
    delete m_collations;
    m_collations = new CollationState(m_locale);
    void* ctx = &m_collations->collations;
    sqlite3_create_collation(m_db, "utf8", SQLITE_UTF8, ctx, collateUtf8);
    sqlite3_create_collation(m_db, "utf8_ci", SQLITE_UTF8, ctx, collateUtf8Ci);
    sqlite3_create_collation(m_db, "utf8_ci_ai", SQLITE_UTF8, ctx, collateUtf8CiAi);
    // Installed before the first read of the file, so waiting for a lock already works while the
    // schema is created and checked.
    sqlite3_busy_handler(m_db, &SqliteConnection::busyHandler, this);
}

qint64 SqliteConnection::objectCount() {
    sqlite3_stmt* st = nullptr;
    // Opening does not yet read the file. In connect() this is the first query, so a file that is
    // no database is found out here.
    int rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    qint64 count = 0;
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
        count = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    // On success rc is still SQLITE_ROW from the step; a failed prepare or step leaves another
    // code.
    if (rc != SQLITE_ROW)
        throw errorFor(rc);
    return count;
}

void SqliteConnection::createSchemaIfEmpty() {
    // A brand-new file gets the tables; an existing database is never altered.
    if (objectCount() > 0)
        return;
    const QString& schema = m_schema.script;
    if (schema.isEmpty())
        return;
    // Takes the write lock, so nobody can add tables between the second count and the script.
    beginWrite();
    try {
        // Another program starting on the same new file at the same moment may have been first.
        if (objectCount() > 0) {
            // Ends the empty transaction and frees the lock for the others.
            rollback();
            return;
        }
        execScript(schema);
        // The whole script is committed at once, so other programs see either no tables or the
        // finished schema.
        commitWork();
    } catch (...) {
        // Without this the failed transaction would stay open and keep its lock.
        rollback();
        throw;
    }
}

namespace {
// Calls of the busy handler, 20 ms apart, before it shows its box: about a second.
constexpr int SilentBusyCalls = 50;
} // namespace

int SqliteConnection::busyHandler(void* self, int count) {
    auto* db = static_cast<SqliteConnection*>(self);
    // Counts the calls over the life of the connection, whereas count starts from 0 for each new
    // wait.
    ++db->m_busyCalls;
    if (!db->m_prompts) {
        // Nobody to ask (a script): wait for the other program a little while, then give up.
        if (count >= 50)
            return 0;
        // 50 waits of 100 ms make about five seconds; returning 0 then lets the waiting call fail
        // with SQLITE_BUSY.
        sqlite3_sleep(100);
        return 1;
    }
    // A short lock (another PC's commit, the copy of the database reading a few pages) is waited for
    // without a box, so that it never stops the timing; only a lock held longer asks the operator.
    if (count < SilentBusyCalls) {
        sqlite3_sleep(20);
        return 1;
    }
    // The counts 50, 51 and 52 each show the box and try again once it returns; 53 gives up.
    if (count > SilentBusyCalls + 2)
        return 0;
    db->m_prompts->error(QStringLiteral("Databáza je zamknutá!"));
    return 1;
}

void SqliteConnection::disconnect() {
    if (!m_db)
        return;
    m_damage.clear();
    m_missingTables.clear();
    // Pending changes are kept, not dropped. If the commit fails, the transaction is still open
    // and the next test rolls it back; neither result is reported, so a caller that must know
    // calls commitWork() first.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Statements not yet finalized are allowed here: the engine frees the connection when the last
    // of them goes.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    delete m_collations;
    m_collations = nullptr;
}

// Runs all statements of the text and stops at the first that fails. It opens no transaction
// itself: without beginWrite() before it, each statement commits on its own and those before a
// failure remain.
void SqliteConnection::execScript(const QString& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The engine allocated err, so its text is copied before it is freed.
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        // With query_only set, a refused write comes back as SQLITE_READONLY; the damage is named
        // instead of a read-only file.
        if (damaged() && ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CORRUPT))
            throw DatabaseError(damagedMessage(), rc, msg);
        // SQLITE_ERROR counts here too, because a query on a missing table fails with that code.
        if (foreign() && ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_ERROR))
            throw DatabaseError(foreignMessage() + QStringLiteral("\nPodrobnosti: ") + msg, rc, msg);
        throw DatabaseError(Database::describeError(rc, msg), rc, msg);
    }
}

void SqliteConnection::beginWrite() {
    sqlite3* db = handle();
    // An open transaction is joined, not nested, so the caller that commits also commits what was
    // written before this call.
    if (!sqlite3_get_autocommit(db))
        return;
    if (damaged())
        throw DatabaseError(damagedMessage(), SQLITE_CORRUPT, m_damage);
    if (foreign())
        throw DatabaseError(foreignMessage(), SQLITE_READONLY);
    // IMMEDIATE takes the write lock at the start, where the busy handler can wait for it, rather
    // than at the first write after some reading.
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw errorFor(rc);
}

bool SqliteConnection::inTransaction() const {
    // The engine is asked instead of keeping a flag, because it may roll back by itself after some
    // errors, such as a full disk.
    return m_db && !sqlite3_get_autocommit(m_db);
}

void SqliteConnection::commitWork() {
    if (!inTransaction())
        return;
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    // A commit refused because of a lock leaves the transaction open: the caller may try again or
    // call rollback().
    if (rc != SQLITE_OK)
        throw errorFor(rc);
}

void SqliteConnection::rollback() {
    // Does nothing without a transaction, so an error path may call it even when the engine has
    // already rolled back.
    if (inTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

qint64 SqliteConnection::lastInsertRowId() const {
    // Unlike handle(), this does not open the database; a closed connection gives 0, as in
    // changes().
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteConnection::changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}

QString SqliteConnection::lastError() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

DatabaseError SqliteConnection::errorFor(int rc) const {
    // The message is that of the connection's latest call, so this must come right after the
    // failure, before any other engine call.
    QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    // "not an error" is the engine's text for success, which would mislead here; the general text
    // for rc takes its place.
    if (msg.isEmpty() || msg == QLatin1String("not an error"))
        msg = QString::fromUtf8(sqlite3_errstr(rc));
    // The same choice as in execScript(): the state of the file explains the refusal better than
    // the code. The error is returned, and the caller throws it.
    if (damaged() && ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CORRUPT))
        return DatabaseError(damagedMessage(), rc, msg);
    if (foreign() && ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_ERROR))
        return DatabaseError(foreignMessage() + QStringLiteral("\nPodrobnosti: ") + msg, rc, msg);
    return DatabaseError(Database::describeError(rc, msg), rc, msg);
}

std::unique_ptr<StatementEngine> SqliteConnection::prepare(const QString& sql) {
    // The statement keeps a reference to this connection, so it must not be used after the
    // connection is destroyed.
    return std::make_unique<SqliteStatement>(*this, sql);
}
