#include "foundation/Backup.h"

#include "foundation/Database.h"
#include "foundation/KolmaryError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace Backup {

namespace {

const QRegularExpression& namePattern() {
    static const QRegularExpression re(QStringLiteral("^Kolmary_(\\d{8})_(\\d{6})(?:_\\d+)?\\.sqlite$"));
    return re;
}

QString engineText(sqlite3* db, int rc) {
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    return text.isEmpty() || text == QLatin1String("not an error") ? QString::fromUtf8(sqlite3_errstr(rc))
                                                                   : text;
}

[[noreturn]] void fail(const QString& what, sqlite3* db, int rc) {
    throw KolmaryError(what + QLatin1Char('\n') + Database::describeError(rc, engineText(db, rc)));
}

// Opens a copy for reading only; null when it cannot be opened.
sqlite3* openReadOnly(const QString& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The first finding of the quick check; "ok" for a sound file.
QString quickCheck(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    QString finding = QStringLiteral("quick_check");
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        finding = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else
        finding = engineText(db, sqlite3_errcode(db));
    sqlite3_finalize(st);
    return finding;
}

bool sound(const QString& file) {
    sqlite3* db = openReadOnly(file);
    const bool ok = db && quickCheck(db) == QLatin1String("ok");
    sqlite3_close(db);
    return ok;
}

qint64 countRows(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// A name for a copy of that moment that no file has yet.
QString freeName(const QString& folder, const QDateTime& now) {
    const QString base = FileNameFor(now);
    QString name = QDir(folder).filePath(base);
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = QDir(folder).filePath(base.chopped(7) + QStringLiteral("_%1.sqlite").arg(i));
    return name;
}

void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw KolmaryError(QStringLiteral("Priečinok záloh \"%1\" nie je možné vytvoriť.").arg(folder));
}

QString temporaryName(const QString& target) {
    return target + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
}

// The copy being restored, beside the database.
constexpr char RestoringSuffix[] = ".obnova.tmp";

// The moment this program started (its static data is made before main): a temporary file last
// written before it belongs to a copy that no running copy of the program is taking.
const QDateTime ProgramStart = QDateTime::currentDateTimeUtc();

// Whether a name is that of a temporary file of a copy into `target` (the name of the target, a
// dot, a process id and ".tmp"); with an empty target, of any copy of the folder of copies.
bool temporaryOf(const QString& name, const QString& target) {
    static const QRegularExpression anyCopy(
        QStringLiteral("^Kolmary_\\d{8}_\\d{6}(?:_\\d+)?\\.sqlite\\.\\d+\\.tmp$"));
    if (target.isEmpty())
        return anyCopy.match(name).hasMatch();
    if (!name.startsWith(target + QLatin1Char('.')) || !name.endsWith(QLatin1String(".tmp")))
        return false;
    const QStringView pid = QStringView(name).sliced(target.size() + 1, name.size() - target.size() - 5);
    return !pid.isEmpty() && std::all_of(pid.begin(), pid.end(), [](QChar c) { return c.isDigit(); });
}

// Removes the temporary files that copies cut short (a crash, a kill, a full disk) left in the folder
// before this program started: those of copies into the target, or of every copy of the folder of
// copies when the target is empty.
void removeLeftTemporaries(const QString& folder, const QString& target) {
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files)
        if (temporaryOf(file.fileName(), target) && file.lastModified().toUTC() < ProgramStart)
            QFile::remove(file.absoluteFilePath());
}

// Gives the complete temporary file its final name; an existing file is never replaced.
void putInPlace(const QString& temporary, const QString& target) {
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        throw KolmaryError(QStringLiteral("Zálohu \"%1\" nie je možné uložiť pod jej menom.").arg(target));
    }
}

} // namespace

Settings Settings::read(const IniFile& ini) {
    Settings s;
    s.intervalMinutes = ini.readInt(QStringLiteral("Zalohy"), QStringLiteral("Interval"), s.intervalMinutes);
    s.keep = ini.readInt(QStringLiteral("Zalohy"), QStringLiteral("Pocet"), s.keep);
    return s;
}

QString FolderOf(const QString& databaseFile) {
    return QFileInfo(databaseFile).absoluteDir().filePath(QStringLiteral("zalohy"));
}

QString FileNameFor(const QDateTime& time) {
    return QStringLiteral("Kolmary_%1.sqlite").arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

Engine::Engine(QString databaseFile)
    : m_file(std::move(databaseFile)) {
    try {
        m_version = dataVersion();
    } catch (const KolmaryError&) {
        // Without a first reading every later check counts as a change.
    }
}

Engine::~Engine() {
    sqlite3_close(m_db);
}

void Engine::connect() {
    if (m_db)
        return;
    // The database must exist: a copy never creates it.
    const int rc =
        sqlite3_open_v2(QFile::encodeName(m_file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = engineText(m_db, rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw KolmaryError(QStringLiteral("Databázu \"%1\" nie je možné otvoriť pre zálohu.\n%2")
                               .arg(m_file, Database::describeError(rc, text)));
    }
    sqlite3_extended_result_codes(m_db, 1);
}

qint64 Engine::dataVersion() {
    connect();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr);
    qint64 version = 0;
    // Another program's short lock is waited for; the version is only read.
    for (int i = 0; rc == SQLITE_OK && i < 200; ++i) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            version = sqlite3_column_int64(st, 0);
            rc = SQLITE_OK;
            break;
        }
        if ((rc & 0xff) != SQLITE_BUSY)
            break;
        sqlite3_reset(st);
        sqlite3_sleep(10);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("Databázu \"%1\" nie je možné čítať pre zálohu.").arg(m_file), m_db, rc);
    return version;
}

bool Engine::changed() {
    return !m_version || dataVersion() != *m_version;
}

void Engine::copyTo(const QString& target, const StepOptions& options) {
    connect();
    makeFolder(QFileInfo(target).absolutePath());
    if (QFileInfo::exists(target))
        throw KolmaryError(QStringLiteral("Záloha \"%1\" už existuje.").arg(target));
    removeLeftTemporaries(QFileInfo(target).absolutePath(), QFileInfo(target).fileName());
    const QString temporary = temporaryName(target);
    QFile::remove(temporary);

    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temporary).constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* copy = nullptr;
    auto abandon = [&](const QString& what, sqlite3* db, int code) {
        const QString message =
            what + QLatin1Char('\n') + Database::describeError(code, engineText(db, code));
        if (copy)
            sqlite3_backup_finish(copy);
        sqlite3_close(dest);
        QFile::remove(temporary);
        throw KolmaryError(message);
    };
    const QString writeError = QStringLiteral("Zálohu \"%1\" nie je možné zapísať.").arg(target);
    if (rc != SQLITE_OK)
        abandon(writeError, dest, rc);
    sqlite3_extended_result_codes(dest, 1);
    // The temporary file needs no journal: a copy cut short is thrown away.
    sqlite3_exec(dest, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
    copy = sqlite3_backup_init(dest, "main", m_db, "main");
    if (!copy)
        abandon(writeError, dest, sqlite3_errcode(dest));

    // Between two steps the source is not locked, so the program's connection can commit a finish. A
    // commit by another connection makes the engine start the copy again, so that it stays consistent;
    // after a few such restarts the rest is copied in one step, which holds the read lock only as long
    // as the copy of the file takes.
    QElapsedTimer waiting;
    waiting.start();
    int restarts = 0;
    int remaining = -1;
    for (;;) {
        rc = sqlite3_backup_step(copy, restarts >= 3 ? -1 : qMax(1, options.pagesPerStep));
        if (rc == SQLITE_DONE)
            break;
        const int primary = rc & 0xff;
        if (rc == SQLITE_OK) {
            const int left = sqlite3_backup_remaining(copy);
            if (remaining >= 0 && left > remaining)
                ++restarts;
            remaining = left;
            waiting.restart();
            if (options.pauseMs > 0)
                sqlite3_sleep(options.pauseMs);
        } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            if (waiting.elapsed() > options.lockTimeoutMs)
                abandon(QStringLiteral("Zálohu nie je možné urobiť: databázu dlho zamyká iný program."), m_db,
                        rc);
            sqlite3_sleep(5);
        } else {
            abandon(writeError, primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? m_db : dest, rc);
        }
    }
    rc = sqlite3_backup_finish(copy);
    copy = nullptr;
    if (rc != SQLITE_OK)
        abandon(writeError, dest, rc);
    const QString finding = quickCheck(dest);
    if (finding != QLatin1String("ok"))
        abandon(QStringLiteral("Záloha \"%1\" neprešla kontrolou (%2).").arg(target, finding), dest,
                SQLITE_CORRUPT);
    rc = sqlite3_close(dest);
    dest = nullptr;
    if (rc != SQLITE_OK)
        abandon(writeError, nullptr, rc);
    putInPlace(temporary, target);
}

QString Engine::take(const QDateTime& now, int keep, const StepOptions& options) {
    const qint64 version = dataVersion();
    const QString folder = FolderOf(m_file);
    makeFolder(folder);
    removeLeftTemporaries(folder, {});
    // So does a restore cut short beside the database.
    const QFileInfo restoring(m_file + QLatin1String(RestoringSuffix));
    if (restoring.exists() && restoring.lastModified().toUTC() < ProgramStart)
        QFile::remove(restoring.absoluteFilePath());
    const QString target = freeName(folder, now);
    copyTo(target, options);
    m_version = version;
    Rotate(folder, keep);
    return target;
}

QList<Entry> List(const QString& folder) {
    QList<Entry> entries;
    QStringList names = QDir(folder).entryList({QStringLiteral("Kolmary_*.sqlite")}, QDir::Files, QDir::Name);
    std::reverse(names.begin(), names.end());
    for (const QString& name : names) {
        const QRegularExpressionMatch m = namePattern().match(name);
        if (!m.hasMatch())
            continue;
        Entry e;
        e.file = QDir(folder).filePath(name);
        e.time = QDateTime::fromString(m.captured(1) + m.captured(2), QStringLiteral("yyyyMMddHHmmss"));
        if (sqlite3* db = openReadOnly(e.file)) {
            e.startList = countRows(db, "SELECT count(*) FROM startlist");
            e.results = countRows(db, "SELECT count(*) FROM vysllist");
            e.history = countRows(db, "SELECT count(*) FROM vyslhist");
            sqlite3_close(db);
        }
        entries.append(e);
    }
    return entries;
}

std::optional<Entry> NewestSound(const QString& folder) {
    for (const Entry& e : List(folder))
        if (e.startList >= 0 && sound(e.file))
            return e;
    return std::nullopt;
}

void Rotate(const QString& folder, int keep) {
    const QDir dir(folder);
    QStringList copies;
    for (const QString& name : dir.entryList({QStringLiteral("Kolmary_*.sqlite")}, QDir::Files, QDir::Name))
        if (namePattern().match(name).hasMatch())
            copies.append(name);
    // The names sort by the moment they were taken.
    for (qsizetype i = 0; i < copies.size() - qMax(1, keep); ++i)
        QFile::remove(dir.filePath(copies.at(i)));
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo& left : dir.entryInfoList({QStringLiteral("Kolmary_*.tmp")}, QDir::Files))
        if (left.lastModified() < hourAgo)
            QFile::remove(left.absoluteFilePath());
}

QString Describe(const Entry& e) {
    const QString time = e.time.toString(QStringLiteral("d.M.yyyy HH:mm:ss"));
    if (e.startList < 0)
        return QStringLiteral("%1   (nečitateľná)").arg(time);
    return QStringLiteral("%1   štartovná listina %2, výsledky %3, história %4")
        .arg(time)
        .arg(e.startList)
        .arg(e.results)
        .arg(e.history);
}

void RequireUnused(const QString& databaseFile) {
    if (!QFileInfo::exists(databaseFile))
        return;
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        // The exclusive lock is had only when no other program reads or writes; taking it also
        // finishes what a program that ended abruptly left in its journal.
        rc = sqlite3_exec(db, "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                          nullptr);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    const int primary = rc & 0xff;
    sqlite3_close(db);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw KolmaryError(QStringLiteral("Databázu \"%1\" práve používa iný program alebo počítač. Obnova "
                                          "zo zálohy nie je možná: zatvorte ho a skúste to znova.")
                               .arg(databaseFile));
}

QString Restore(const QString& databaseFile, const QString& copy, const QDateTime& now, int keep) {
    RequireUnused(databaseFile);
    if (!sound(copy))
        throw KolmaryError(QStringLiteral("Záloha \"%1\" je poškodená alebo to nie je databáza.").arg(copy));
    // The chosen copy goes beside the database first, so that taking the copy of the current file
    // cannot rotate it away.
    const QString incoming = databaseFile + QLatin1String(RestoringSuffix);
    QFile::remove(incoming);
    if (!QFile::copy(copy, incoming)) {
        QFile::remove(incoming);
        throw KolmaryError(QStringLiteral("Zálohu \"%1\" nie je možné skopírovať k databáze \"%2\".")
                               .arg(copy, databaseFile));
    }
    QString saved;
    try {
        if (QFileInfo::exists(databaseFile)) {
            const QString folder = FolderOf(databaseFile);
            try {
                Engine engine(databaseFile);
                saved = engine.take(now, keep);
            } catch (const KolmaryError&) {
                // A damaged file cannot be read by the engine's copy: its bytes are kept as they are.
                makeFolder(folder);
                saved = freeName(folder, now);
                const QString temporary = temporaryName(saved);
                QFile::remove(temporary);
                if (!QFile::copy(databaseFile, temporary))
                    throw KolmaryError(QStringLiteral("Súčasnú databázu nie je možné zálohovať do \"%1\"; "
                                                      "obnova sa nevykonala.")
                                           .arg(folder));
                putInPlace(temporary, saved);
            }
        }
        if (std::rename(QFile::encodeName(incoming).constData(),
                        QFile::encodeName(databaseFile).constData()) != 0)
            throw KolmaryError(
                QStringLiteral("Databázu \"%1\" nie je možné nahradiť zálohou.").arg(databaseFile));
    } catch (...) {
        QFile::remove(incoming);
        throw;
    }
    Rotate(FolderOf(databaseFile), keep);
    return saved;
}

Worker::Worker(QString databaseFile, QObject* parent)
    : QObject(parent)
    , m_engine(std::move(databaseFile)) {}

Worker::~Worker() {
    wait();
}

void Worker::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

bool Worker::start(const QDateTime& now, int keep) {
    if (m_busy)
        return false;
    wait();
    m_busy = true;
    m_thread = std::thread([this, now, keep] {
        QString file;
        QString error;
        try {
            if (m_engine.changed())
                file = m_engine.take(now, keep);
        } catch (const KolmaryError& e) {
            error = e.message();
        }
        m_busy = false;
        emit finished(file, error);
    });
    return true;
}

QString Worker::takeNow(const QDateTime& now, int keep, bool onlyWhenChanged) {
    wait();
    if (onlyWhenChanged && !m_engine.changed())
        return {};
    // The interface waits for this copy: it is taken in large steps.
    return m_engine.take(now, keep, StepOptions{1024, 0, 5000});
}

} // namespace Backup
