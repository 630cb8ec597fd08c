/*
 * Decides which data folder the program may use before its regular database connection is opened.
 * Examine classifies a database file through a read-only connection, without asking the user
 * anything; PrepareDataFolder loops around it, turning each state into a question, a restore, a
 * wait or a change of folder. The loop ends with a folder to use or with the user's refusal.
 * Engine errors from opening, the table lookup and the integrity check pass through one mapping,
 * so the same code gives the same state wherever it arises.
 */
#include "app/Startup.h"

#include "foundation/Backup.h"
#include "foundation/Clock.h"
#include "foundation/Database.h"
#include "foundation/DatabaseCopy.h"
#include "foundation/IniFile.h"
#include "foundation/Prompts.h"
#include "racedata/TDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>

namespace Startup {

namespace {

// A file opened for reading only: the engine neither creates it nor writes into it.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& file)
        : m_rc(sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)) {
        // SQLite usually hands back a handle even when opening fails, and it carries the error
        // text. It is null only when no memory was available for it. Extended codes are switched
        // on here, so later comparisons with a basic code must mask the result first.
        if (m_db)
            sqlite3_extended_result_codes(m_db, 1);
    }
    ~ReadOnlyFile() { sqlite3_close(m_db); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int openResult() const { return m_rc; }
    sqlite3* handle() const { return m_db; }
    // Call this before anything else runs on the connection, because sqlite3_errmsg describes the
    // most recent call. Without a handle, or when that call left no error, the general text for rc
    // is used instead.
    QString engineText(int rc) const {
        const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        return text.isEmpty() || text == QLatin1String("not an error") ? QString::fromUtf8(sqlite3_errstr(rc))
                                                                       : text;
    }

private:
    // Must stay declared before m_rc: members are initialized in declaration order, and opening
    // the file, which initializes m_rc, stores the handle here. In the reverse order this nullptr
    // would overwrite the open handle.
    sqlite3* m_db = nullptr;
    int m_rc;
};

// What an engine error says about the file.
Finding findingOf(const QString& file, int rc, const QString& engineText) {
    // The low byte is the basic code. SQLITE_BUSY_RECOVERY, for example, is 261, and 261 & 0xff is
    // 5, SQLITE_BUSY, so every variant of a lock lands in the same case.
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        return {
            State::NotADatabase,
            QStringLiteral("Súbor \"%1\" nie je databáza programu Kolmary: nie je to databáza vôbec (iný "
                           "súbor uložený pod jej menom), alebo je poškodený jeho začiatok. Program doň nič "
                           "nezapíše.\nPodrobnosti: %2")
                .arg(file, engineText)};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {State::Locked,
                QStringLiteral("Databázu \"%1\" dlho zamyká iný program alebo iný počítač (zapisuje do nej "
                               "alebo ju kopíruje).\nPodrobnosti: %2")
                    .arg(file, engineText)};
    case SQLITE_CORRUPT:
        return {
            State::Damaged,
            QStringLiteral("Databáza \"%1\" je poškodená. Program do nej nič nezapíše, aby sa poškodenie "
                           "nezväčšilo: obnovte súbor z poslednej kópie (zálohy) databázy.\nPodrobnosti: %2")
                .arg(file, engineText)};
    default:
        return {State::CannotOpen, QStringLiteral("Databázu \"%1\" nie je možné čítať:\n%2")
                                       .arg(file, Database::describeError(rc, engineText))};
    }
}

// The first finding of the engine's quick check ("ok" for a sound file), or the error that stopped it.
std::pair<int, QString> quickCheck(const ReadOnlyFile& db) {
    sqlite3_stmt* st = nullptr;
    // The argument 1 ends the check at the first problem, since one is enough to call the file
    // damaged.
    int rc = sqlite3_prepare_v2(db.handle(), "PRAGMA quick_check(1)", -1, &st, nullptr);
    QString finding;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // A row without text gets a placeholder that differs from "ok", so it can't pass for a
            // sound file.
            finding = text ? QString::fromUtf8(text).simplified() : QStringLiteral("quick_check");
            rc = SQLITE_OK;
        }
    }
    // The text is fetched before sqlite3_finalize, which is another call on the same connection. A
    // step that returns no row also arrives here, as its code isn't SQLITE_OK.
    if (rc != SQLITE_OK)
        finding = db.engineText(rc);
    sqlite3_finalize(st);
    return {rc, finding};
}

QString databaseFileOf(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(TDM::DatabaseFileName));
}

const QString OtherFolderQuestion =
    QStringLiteral("\r\n\r\nVybrať iný priečinok s údajmi? Nie: program sa ukončí.");

} // namespace

// Tests run from cheap to expensive: file system facts, then the table list, then the check that
// reads through the database. The order also decides the answer: a file lacking tables is reported
// as foreign without its integrity being checked. New covers a missing file, an empty file and a
// database with no objects.
Finding Examine(const QString& databaseFile, int lockWaitMs) {
    const QFileInfo info(databaseFile);
    if (!info.exists()) {
        // A new file gets the tables: its folder must take it.
        const QFileInfo folder(info.absolutePath());
        // A missing parent folder fails this test too and gives CannotOpen; no folder is created
        // here.
        if (folder.isDir() && folder.isWritable())
            return {State::New, {}};
        return {State::CannotOpen,
                QStringLiteral("Databázu \"%1\" nie je možné vytvoriť: do priečinka nie je možné zapisovať.")
                    .arg(databaseFile)};
    }
    if (info.isDir())
        return {State::CannotOpen,
                QStringLiteral("\"%1\" je priečinok, nie súbor databázy.").arg(databaseFile)};
    // SQLite treats a file of zero bytes as a valid empty database.
    if (info.size() == 0)
        return {State::New, {}};

    const ReadOnlyFile db(databaseFile);
    if (db.openResult() != SQLITE_OK)
        return findingOf(databaseFile, db.openResult(), db.engineText(db.openResult()));
    // Set before the first query, because opening alone takes no lock and doesn't yet read the
    // header. A busy file or one that is no database therefore usually shows up in the table
    // lookup below. Negative waits count as 0, meaning no waiting.
    sqlite3_busy_timeout(db.handle(), qMax(0, lockWaitMs));

    QStringList missing;
    try {
        missing = Database::MissingTables(db.handle(), EventSchema().tables);
    } catch (const DatabaseError& e) {
        // A journal left by a program that ended abruptly is finished by the program's own
        // connection, which may write; the file is the program's as far as can be told.
        if ((e.code() & 0xff) == SQLITE_READONLY)
            return {State::Usable, {}};
        return findingOf(databaseFile, e.code(), e.engineText());
    }
    if (missing.size() == EventSchema().tables.size()) {
        // No table of the program: an empty database gets them, anything else is another program's.
        sqlite3_stmt* st = nullptr;
        // Stays -1 when the count can't be read, so a failed query isn't mistaken for an empty
        // database; the file is then reported as foreign.
        qint64 objects = -1;
        if (sqlite3_prepare_v2(db.handle(), "SELECT count(*) FROM sqlite_master", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            objects = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (objects == 0)
            return {State::New, {}};
    }
    // One missing table is enough: a file holding only some of the program's tables is refused as
    // well.
    if (!missing.isEmpty())
        return {State::Foreign, Database::ForeignMessage(databaseFile, missing)};

    const auto [rc, finding] = quickCheck(db);
    if (rc != SQLITE_OK) {
        // The journal case described above can also surface during this check; the file then
        // counts as usable without a completed check.
        if ((rc & 0xff) == SQLITE_READONLY)
            return {State::Usable, {}};
        return findingOf(databaseFile, rc, finding);
    }
    // The check itself ran but found a problem, so there is no engine error to pass on.
    // SQLITE_CORRUPT selects the Damaged state, and the finding becomes the details of its
    // message.
    if (finding != QLatin1String("ok"))
        return findingOf(databaseFile, SQLITE_CORRUPT, finding);
    return {State::Usable, {}};
}

// Returns the absolute folder to use, or nullopt when the user chooses to quit. A non-empty
// failure forces a question even if the file looks usable, so the user isn't sent straight back to
// a folder that has just failed. The returned folder may hold a damaged database, when the user
// declines a restore or none succeeds.
std::optional<QString> PrepareDataFolder(const QString& dataDir, Prompts& prompts, const Clock& clock,
                                         const Waits& waits, const QString& failure) {
    QString folder = QDir(dataDir).absolutePath();
    QString pendingFailure = failure;
    QSet<QString> offered;
    int wait = waits.silentMs;
    for (;;) {
        const QString file = databaseFileOf(folder);
        // A newer database on a removable disk is offered before the file is looked at: a copy
        // replaces it, and is looked at in its place.
        if (!offered.contains(folder)) {
            // Recorded before the offer, so waiting for a lock, restoring or cancelling the folder
            // dialog doesn't repeat the offer for the same folder. A newly chosen folder gets its
            // own.
            offered.insert(folder);
            OfferDatabaseCopies(CurrentRemovableMedia(), file, prompts);
        }
        const Finding finding = Examine(file, wait);
        // The longer wait applies to a single examination; every later pass starts from the silent
        // one unless the user agrees to wait again.
        wait = waits.silentMs;
        QString message;
        QString caption;
        // Inside this switch, continue starts a new examination, while break leads to the question
        // about another folder below. A case that breaks must therefore have set both caption and
        // message.
        switch (finding.state) {
        case State::Usable:
        case State::New:
            if (pendingFailure.isEmpty())
                return folder;
            caption = QStringLiteral("Databázu nie je možné použiť");
            message = pendingFailure;
            break;
        case State::Locked:
            // The lock explains a connection that failed.
            pendingFailure.clear();
            if (!prompts.question(
                    QStringLiteral("Databáza je zamknutá"),
                    finding.message +
                        QStringLiteral("\r\n\r\nPočkať, kým ju uvoľní? Nie: program sa ukončí."),
                    Prompts::Icon::Warning, Prompts::Default::Yes))
                return std::nullopt;
            wait = waits.afterAnswerMs;
            continue;
        case State::Damaged: {
            // Without a sound backup there is nothing to offer, so the damage is only reported and
            // restore stays false.
            const std::optional<Backup::Entry> newest = Backup::NewestSound(Backup::FolderOf(file));
            bool restore = false;
            if (!newest)
                prompts.error(finding.message);
            else
                restore = prompts.question(
                    QStringLiteral("Poškodená databáza"),
                    finding.message +
                        QStringLiteral("\r\n\r\nObnoviť databázu z najnovšej dobrej zálohy?\r\n") +
                        Backup::Describe(*newest),
                    Prompts::Icon::Warning, Prompts::Default::No);
            if (restore) {
                // The number of backups to keep comes from the settings file in the folder being
                // examined, which may have changed since the first pass.
                const int keep =
                    Backup::Settings::read(
                        IniFile(QDir(folder).filePath(QString::fromLatin1(TDM::SettingsFileName))))
                        .keep;
                try {
                    const QString saved = Backup::Restore(file, newest->file, clock.now(), keep);
                    prompts.information(
                        QStringLiteral("Databáza je obnovená zo zálohy \"%1\".")
                                .arg(QFileInfo(newest->file).fileName()) +
                            (saved.isEmpty()
                                 ? QString()
                                 : QStringLiteral("\r\nPredchádzajúca databáza je uložená ako \"%1\".")
                                       .arg(QFileInfo(saved).fileName())),
                        QStringLiteral("Obnova zo zálohy"));
                    // The restored file replaces the one that failed, so the old failure no longer
                    // applies. The file isn't taken on trust: the next pass examines it like any
                    // other.
                    pendingFailure.clear();
                    continue;
                } catch (const KolmaryError& e) {
                    prompts.error(e.message());
                }
            }
            // The damaged file is read, never written; but one that cannot even be opened is asked about.
            if (pendingFailure.isEmpty())
                return folder;
            caption = QStringLiteral("Databázu nie je možné použiť");
            message = pendingFailure;
            break;
        }
        case State::NotADatabase:
            caption = QStringLiteral("Súbor nie je databáza");
            message = finding.message;
            break;
        case State::Foreign:
            caption = QStringLiteral("Databáza iného programu");
            message = finding.message;
            break;
        case State::CannotOpen:
            caption = QStringLiteral("Databázu nie je možné použiť");
            message = finding.message;
            break;
        }
        // A failure is shown once. From here on the findings alone decide, so choosing the same
        // folder again returns it if its database is now usable.
        pendingFailure.clear();
        if (!prompts.question(caption, message + OtherFolderQuestion, Prompts::Icon::Warning,
                              Prompts::Default::Yes))
            return std::nullopt;
        const QString chosen =
            prompts.folderName(QStringLiteral("Priečinok s údajmi programu Kolmary"), folder);
        // Cancelled: the same folder is looked at, and asked about, again.
        if (!chosen.isEmpty())
            folder = QDir(chosen).absolutePath();
    }
}

} // namespace Startup
