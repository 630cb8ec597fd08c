#pragma once

#include "foundation/IniFile.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <optional>
#include <thread>

struct sqlite3;

// Copies of the database in the folder "zalohy" of the data folder, named Kolmary_yyyymmdd_hhnnss.sqlite
// after the moment they were taken. A copy is made with the engine's online backup from a connection
// of its own, in small steps, so that the program's own connection (and other PCs) can go on writing
// meanwhile; it is written under a temporary name and gets its final name only when it is complete
// and the engine's quick check finds it sound.
namespace Backup {

// The settings of section [Zalohy]: minutes between timed copies (less than 1: none) and how many
// copies are kept.
struct Settings {
    int intervalMinutes = 5;
    int keep = 30;
    static Settings read(const IniFile& ini);
};

// The folder of the copies of a database file: "zalohy" beside it.
QString FolderOf(const QString& databaseFile);

// How a copy is taken: pages per step, the pause between steps (the moment another connection may
// write), and how long a lock held by another program is waited for before the copy fails.
struct StepOptions {
    int pagesPerStep = 64;
    int pauseMs = 2;
    int lockTimeoutMs = 30000;
};

// One connection to a database file that copies it. It may be made in one thread and used in another,
// but only in one at a time.
class Engine {
public:
    explicit Engine(QString databaseFile);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Whether any connection has committed a change since this engine was made or last took a copy.
    bool changed();
    // Copies the database into the file (temporary name, check, rename); an existing file of that
    // name is kept and the copy fails. Throws KolmaryError with a Slovak message.
    void copyTo(const QString& target, const StepOptions& options = {});
    // Takes a copy into the folder of copies, named after the moment, and deletes the oldest copies
    // beyond `keep`. Returns the file.
    QString take(const QDateTime& now, int keep, const StepOptions& options = {});

private:
    void connect();
    qint64 dataVersion();

    QString m_file;
    sqlite3* m_db = nullptr;
    std::optional<qint64> m_version;
};

// One copy in the folder.
struct Entry {
    QString file;
    QDateTime time;
    // Rows of the start list, the results and the history; -1 when the copy cannot be read.
    qint64 startList = -1;
    qint64 results = -1;
    qint64 history = -1;
};

// The name of a copy taken at that moment.
QString FileNameFor(const QDateTime& time);
// The copies of the folder, the newest first, with their row counts.
QList<Entry> List(const QString& folder);
// The newest copy that the quick check finds sound.
std::optional<Entry> NewestSound(const QString& folder);
// Deletes the oldest copies beyond `keep` (at least one stays) and temporary files left more than an
// hour ago by a copy that was cut short.
void Rotate(const QString& folder, int keep);
// The text of a copy in a list: its time and row counts.
QString Describe(const Entry& entry);

// Throws KolmaryError when another program holds the database (its write lock or an open write);
// a database nobody holds can be replaced.
void RequireUnused(const QString& databaseFile);
// Puts the copy in place of the database file: the current file is copied into the folder of copies
// first, then the copy is written beside the database under a temporary name, checked and renamed
// over it. Every connection to the file must be closed. Returns the copy of the current file
// (empty when the current file did not exist).
QString Restore(const QString& databaseFile, const QString& copy, const QDateTime& now, int keep);

// Takes copies in a thread of its own, so that the window never waits for them.
class Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(QString databaseFile, QObject* parent = nullptr);
    // Waits for a copy under way.
    ~Worker() override;

    // Starts a copy in the worker thread when something changed since the last one; false when a
    // copy is still under way. finished() tells the outcome.
    bool start(const QDateTime& now, int keep);
    bool busy() const { return m_busy; }
    // Waits for a copy under way.
    void wait();
    // Takes a copy in the caller's thread, after a copy under way has ended; with onlyWhenChanged,
    // none when nothing changed since the last one (then the empty text). Throws KolmaryError.
    QString takeNow(const QDateTime& now, int keep, bool onlyWhenChanged);

signals:
    // The copy taken (empty when nothing had changed), or the error that stopped it.
    void finished(const QString& file, const QString& error);

private:
    Engine m_engine;
    std::thread m_thread;
    std::atomic<bool> m_busy = false;
};

} // namespace Backup
