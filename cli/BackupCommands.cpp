/*
 * Backs up the database file named by the context, or restores it from a copy. Both commands check
 * their arguments first, then work on the file's path without opening it through the context's
 * database() or dataModule(). A wrong argument throws UsageError and a missing input file
 * KolmaryError, so 0 is returned only after the work is done.
 */
#include "cli/Cli.h"
#include "foundation/Backup.h"
#include "foundation/KolmaryError.h"
#include "racedata/TDM.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The settings file of the data folder of the database.
Backup::Settings settingsBeside(const QString& databaseFile) {
    return Backup::Settings::read(
        IniFile(QFileInfo(databaseFile).absoluteDir().filePath(QString::fromLatin1(TDM::SettingsFileName))));
}

// Returns an empty string when an optional name is absent. The count is tested first, so "--x
// a.sqlite" fails for having two arguments, not as an unknown option. A file name starting with a
// dash must be given as "./-name".
QString onePath(const QStringList& args, bool required) {
    if (args.size() > 1 || (required && args.isEmpty()))
        throw UsageError{QStringLiteral("príkaz potrebuje %1 názov súboru")
                             .arg(required ? QStringLiteral("jeden") : QStringLiteral("najviac jeden"))};
    if (!args.isEmpty() && args.first().startsWith(QLatin1Char('-')))
        throw UsageError{QStringLiteral("neznáma voľba %1").arg(args.first())};
    return args.isEmpty() ? QString() : args.first();
}

} // namespace

int runBackup(CliContext& context, const QStringList& args) {
    const QString target = onePath(args, false);
    const QString database = QFileInfo(context.dbFile()).absoluteFilePath();
    if (!QFileInfo::exists(database))
        throw KolmaryError(QStringLiteral("Databáza \"%1\" neexistuje.").arg(database));
    Backup::Engine engine(database);
    QString written = target;
    // The keep setting applies only to copies the engine names itself; with a target, the settings
    // are not read.
    if (target.isEmpty())
        written = engine.take(context.clock().now(), settingsBeside(database).keep);
    else
        engine.copyTo(target);
    printOut(written + QLatin1Char('\n'));
    return 0;
}

int runRestore(CliContext& context, const QStringList& args) {
    const QString copy = onePath(args, true);
    if (!QFileInfo::exists(copy))
        throw KolmaryError(QStringLiteral("Záloha \"%1\" neexistuje.").arg(copy));
    // Unlike in runBackup, a missing database is not rejected here, only a missing copy.
    const QString database = QFileInfo(context.dbFile()).absoluteFilePath();
    const QString saved =
        Backup::Restore(database, copy, context.clock().now(), settingsBeside(database).keep);
    printOut(QStringLiteral("Databáza \"%1\" je obnovená zo zálohy \"%2\".\n").arg(database, copy));
    if (!saved.isEmpty())
        printOut(QStringLiteral("Predchádzajúca databáza je uložená ako \"%1\".\n").arg(saved));
    return 0;
}
