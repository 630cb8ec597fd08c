/*
 * Prepares the two sides of a database benchmark: a filled file with the data module over it, and
 * a bare sqlite3 connection for the baseline. The file is filled, closed, copied and only then
 * opened by the module, so both sides start from the same rows. Errors end the run through
 * Bench::fail.
 */
#include "bench/BenchFixture.h"
#include "racedata/EventSchema.h"

#include "bench/Bench.h"

#include <QFile>
#include <sqlite3.h>

BenchFolder::BenchFolder(const QString& id, const std::function<void(Database& db)>& fill,
                         bool baselineCopy) {
    if (!m_dir.isValid())
        Bench::fail(QStringLiteral("dočasný priečinok sa nedá vytvoriť"));
    {
        EventDatabase db(databaseFile());
        fill(db);
    }
    if (baselineCopy && !QFile::copy(databaseFile(), baselineFile()))
        Bench::fail(QStringLiteral("%1: kópia databázy sa nedá vytvoriť").arg(id));
    m_dm = std::make_unique<TDM>(m_dir.path(), m_prompts, m_clock, FormatSettings::slovak());
}

BareDatabase::BareDatabase(const QString& file, const QString& id, bool readOnly)
    : m_id(id) {
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db,
                        readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        Bench::fail(QStringLiteral("databáza sa nedá otvoriť"));
}

BareDatabase::~BareDatabase() {
    // Statements must be finalized before this, as a derived class does in its own destructor;
    // sqlite3_close refuses while one remains.
    sqlite3_close(m_db);
}

void BareDatabase::fail() const {
    Bench::fail(QStringLiteral("%1: %2").arg(m_id, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

sqlite3_stmt* BareDatabase::prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
        fail();
    return st;
}

void BareDatabase::step(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE)
        fail();
    // Reset keeps the bound values, so a caller binds every parameter anew before the next run.
    sqlite3_reset(st);
}

void BareDatabase::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

qint64 BareDatabase::count(const char* sql) {
    sqlite3_stmt* st = prepare(sql);
    sqlite3_step(st);
    const qint64 n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

void GenerateEvent(Database& db, DemoData::Options options) {
    constexpr int Largest = 90000;
    const int wanted = options.competitors;
    options.competitors = std::min(wanted, Largest);
    DemoData::generate(db, options);
    // Each pass copies at most the rows already there, so the table can double: 200,000 wanted
    // goes 90,000, 180,000, then 20,000 more. With 90,000 or fewer wanted the loop does not run.
    for (qint64 n = options.competitors; n < wanted;
         n = db.scalar(QStringLiteral("SELECT count(*) FROM startlist")).toLongLong())
        db.exec(QStringLiteral("INSERT INTO startlist SELECT * FROM startlist ORDER BY rowid LIMIT :m"),
                {{QStringLiteral("m"), SqlValue::integer(wanted - n)}});
    db.commitWork();
}
