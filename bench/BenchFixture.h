#pragma once

#include "foundation/Prompts.h"
#include "racedata/DemoData.h"
#include "racedata/TDM.h"
#include "tests/support/TestClock.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The data folder of a benchmark: a database file the benchmark fills, a copy of it for the baseline
// (same journal mode and synchronous setting: the defaults of both connections), and the data module
// over the folder, with answers scripted and the clock on a January morning of the 2025 season.
class BenchFolder {
public:
    // fill writes the tables through a connection of its own, closed before the copy is made. id
    // ("P1") starts the messages of a failure.
    BenchFolder(const QString& id, const std::function<void(Database& db)>& fill, bool baselineCopy = true);

    QString databaseFile() const { return m_dir.filePath(QLatin1String(TDM::DatabaseFileName)); }
    QString baselineFile() const { return m_dir.filePath(QStringLiteral("baseline.sqlite")); }
    // Another file of the folder, for what the benchmark writes.
    QString file(const QString& name) const { return m_dir.filePath(name); }
    TDM& dm() { return *m_dm; }

private:
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    TestClock m_clock{QDateTime(QDate(2025, 1, 15), QTime(10, 0))};
    std::unique_ptr<TDM> m_dm;
};

// The sample event with this many registrations. The generator makes at most 90,000; a larger event
// repeats its registrations (the same people again) until it has them all.
void GenerateEvent(Database& db, DemoData::Options options);

// The bare engine of a baseline: a sqlite3 connection without the program's layers. Every failure
// ends the benchmark with the engine's message.
class BareDatabase {
public:
    BareDatabase(const QString& file, const QString& id, bool readOnly = false);
    ~BareDatabase();
    BareDatabase(const BareDatabase&) = delete;
    BareDatabase& operator=(const BareDatabase&) = delete;

    sqlite3* handle() const { return m_db; }
    sqlite3_stmt* prepare(const char* sql);
    // Runs a statement that returns no rows and resets it for the next run.
    void step(sqlite3_stmt* st);
    void exec(const char* sql);
    qint64 count(const char* sql);

private:
    [[noreturn]] void fail() const;

    QString m_id;
    sqlite3* m_db = nullptr;
};
