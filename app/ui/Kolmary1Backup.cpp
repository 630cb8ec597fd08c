// The copies of the database taken while the program runs, and the restore of a copy from the menu.

#include "app/ui/Kolmary1.h"
#include "foundation/Backup.h"
#include "foundation/KolmaryError.h"
#include "racedata/TDM.h"
#include "timing/Stopky.h"
#include "widgets/TabSupport.h"

#include <QFileInfo>
#include <QStatusBar>
#include <QTimer>

// Defined in the source file, where Backup::Worker and StopkyLog are complete types, as a
// std::unique_ptr to them needs when it is destroyed.
TKolmary1Form::~TKolmary1Form() = default;

QString TKolmary1Form::databaseFile() const {
    return m_dm.dataFile(QString::fromLatin1(TDM::DatabaseFileName));
}

// Settings and log are set up before the server check, so both exist for either kind of database.
// For one on a server the method ends there: m_backups stays null, which TakeTimedBackup and
// takeBackupNow test before doing anything.
void TKolmary1Form::setUpBackups() {
    m_backupSettings = Backup::Settings::read(m_dm.Settings);
    m_backupLog = std::make_unique<StopkyLog>(m_dm.dataFile(QStringLiteral("kolmary.log")), m_dm.clock());
    // The copies are of the event's file; an event on a server is kept by the server (and moved into a
    // file with kolmary-cli copy-db).
    if (m_dm.DB.onServer())
        return;
    m_backups = std::make_unique<Backup::Worker>(databaseFile());
    connect(m_backups.get(), &Backup::Worker::finished, this, &TKolmary1Form::backupDone);
    m_backupTimer = new QTimer(this);
    connect(m_backupTimer, &QTimer::timeout, this, &TKolmary1Form::TakeTimedBackup);
    // The setting is in minutes and QTimer takes milliseconds: 10 gives 10 * 60 * 1000 = 600000.
    // Zero or a negative number leaves the timer stopped, so no timed copies are taken, while the
    // hook below still works.
    if (m_backupSettings.intervalMinutes > 0)
        m_backupTimer->start(m_backupSettings.intervalMinutes * 60 * 1000);
    // Passes false for onlyWhenChanged, so the copy is not made to depend on a change since the
    // last one.
    m_dm.BeforeBulkChange = [this] {
        takeBackupNow(false);
    };
}

// Only starts the copy; its result comes later through the worker's finished signal, which is
// connected to backupDone.
void TKolmary1Form::TakeTimedBackup() {
    if (m_backups)
        m_backups->start(m_dm.clock().now(), m_backupSettings.keep);
}

// Takes the copy within the call, so the caller goes on only after it has ended. The returned file
// or the caught KolmaryError is passed to backupDone by hand, which gives this path the same log,
// status line and signal as a timed copy.
void TKolmary1Form::takeBackupNow(bool onlyWhenChanged) {
    if (!m_backups)
        return;
    try {
        backupDone(m_backups->takeNow(m_dm.clock().now(), m_backupSettings.keep, onlyWhenChanged), {});
    } catch (const KolmaryError& e) {
        backupDone({}, e.message());
    }
}

// Exactly one of three cases applies: an error, a new file, or both texts empty. The last leaves
// the status bar as it is, but backupFinished is emitted in all three.
void TKolmary1Form::backupDone(const QString& file, const QString& error) {
    // A failed copy never stops the race with a box: it is logged and shown in the status bar until
    // the next copy succeeds.
    if (!error.isEmpty()) {
        // Line feeds become spaces so that they do not split the log entry, while the status bar
        // gets the first line alone: "a\nb" is logged as "a b" and shown as "a".
        m_backupLog->write(QStringLiteral("Záloha databázy zlyhala: ") +
                           QString(error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        statusBar()->showMessage(QStringLiteral("Záloha databázy zlyhala: ") +
                                 error.section(QLatin1Char('\n'), 0, 0));
    } else if (!file.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Záloha databázy: ") + QFileInfo(file).fileName());
    }
    emit backupFinished(file, error);
}

void TKolmary1Form::mnuObnovaZalohyClick() {
    ReportErrors(m_dm.prompts(), [this] {
        const QString folder = Backup::FolderOf(databaseFile());
        const QList<Backup::Entry> entries = Backup::List(folder);
        if (entries.isEmpty()) {
            m_dm.prompts().information(
                QStringLiteral("V priečinku záloh \"%1\" nie je žiadna záloha.").arg(folder));
            return;
        }
        // Filled in the order of entries, so the index chosen from items is also the index of the
        // copy.
        QStringList items;
        for (const Backup::Entry& e : entries)
            items.append(Backup::Describe(e));
        const std::optional<int> chosen = m_dm.prompts().choose(
            QStringLiteral("Obnova zo zálohy"), QStringLiteral("Zálohy databázy, najnovšia prvá:"), items);
        // Ends without a change when nothing was chosen or the index is outside the list; with
        // three copies 0 to 2 are accepted.
        if (!chosen || *chosen < 0 || *chosen >= entries.size())
            return;
        const Backup::Entry& entry = entries.at(*chosen);
        if (!m_dm.prompts().question(
                QStringLiteral("Obnova zo zálohy"),
                QStringLiteral("Nahradiť databázu zálohou z %1 (%2)?\r\nSúčasná databáza sa najprv uloží ako "
                               "ďalšia záloha.")
                    .arg(entry.time.toString(QStringLiteral("d.M.yyyy HH:mm:ss")),
                         QFileInfo(entry.file).fileName()),
                Prompts::Icon::Warning, Prompts::Default::No))
            return;
        restoreFrom(entry.file);
    });
}

// Without a sound copy to go back to, the damage is only reported. Otherwise the newest one is
// offered, with No as the default answer, because a restore replaces the database file.
void TKolmary1Form::OfferRestoreOfDamaged() {
    const QString damaged = m_dm.DB.damagedMessage();
    const std::optional<Backup::Entry> newest = Backup::NewestSound(Backup::FolderOf(databaseFile()));
    if (!newest) {
        m_dm.prompts().error(damaged);
        return;
    }
    if (m_dm.prompts().question(
            QStringLiteral("Poškodená databáza"),
            damaged + QStringLiteral("\r\n\r\nObnoviť databázu z najnovšej dobrej zálohy?\r\n") +
                Backup::Describe(*newest),
            Prompts::Icon::Warning, Prompts::Default::No))
        ReportErrors(m_dm.prompts(), [&] { restoreFrom(newest->file); });
}

void TKolmary1Form::restoreFrom(const QString& copy) {
    // Every connection to the file is closed while it is replaced, the copies' own one too; then the
    // datasets that were open are read again from the restored file.
    Dataset* const datasets[] = {&m_dm.Qkolmary,  &m_dm.Qkategorie, &m_dm.Qstartlist,
                                 &m_dm.Qvysllist, &m_dm.Qvyslhist,  &m_dm.QTlac};
    // Has to be collected before Shutdown, while active() still tells which datasets were in use.
    QList<Dataset*> wereOpen;
    for (Dataset* ds : datasets)
        if (ds->active())
            wereOpen.append(ds);
    m_backups.reset();
    m_dm.Shutdown();
    QString saved;
    // The error is kept as text instead of leaving the method at once, so that the worker, the
    // connection and the datasets are set up again after a failed restore too.
    QString failure;
    try {
        saved = Backup::Restore(databaseFile(), copy, m_dm.clock().now(), m_backupSettings.keep);
    } catch (const KolmaryError& e) {
        failure = e.message();
    }
    // The old worker's signal connection went with it, so the new one has to be connected again;
    // otherwise timed copies would end without a report.
    m_backups = std::make_unique<Backup::Worker>(databaseFile());
    connect(m_backups.get(), &Backup::Worker::finished, this, &TKolmary1Form::backupDone);
    m_dm.DB.connect();
    // The datasets can be opened only once the database is connected again; one that is already
    // active is left alone.
    for (Dataset* ds : wereOpen)
        if (!ds->active())
            ds->open();
    // Thrown only now, with the program working on the database again; both callers run this
    // method inside ReportErrors.
    if (!failure.isEmpty())
        throw KolmaryError(failure);
    m_dm.prompts().information(
        QStringLiteral("Databáza je obnovená zo zálohy \"%1\".").arg(QFileInfo(copy).fileName()) +
        (saved.isEmpty() ? QString()
                         : QStringLiteral("\r\nPredchádzajúca databáza je uložená ako \"%1\".")
                               .arg(QFileInfo(saved).fileName())));
}
