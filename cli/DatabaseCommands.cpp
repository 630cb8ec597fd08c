/*
 * Prepares the event's database, fills it with demo data, or copies one database into another. The
 * first two jobs take their database from the command's context and pass it through a shared
 * check, which connects it and refuses one that belongs to another program. The copy builds its
 * own two databases from its arguments and leaves the context alone. Failures leave as exceptions,
 * UsageError for wrong arguments and KolmaryError for the databases, so a normal return is 0.
 */
#include "cli/Cli.h"
#include "foundation/DatabaseTransfer.h"
#include "foundation/PgConnection.h"
#include "racedata/DemoData.h"
#include "racedata/EventSchema.h"
#include "racedata/TDM.h"

#include <QFileInfo>

namespace {

// Throws when the database is one of some other program (it lacks the program's tables).
void requireOurTables(Database& db) {
    db.connect();
    if (db.foreign())
        throw KolmaryError(
            QStringLiteral("Súbor \"%1\" nie je databáza programu Kolmary.").arg(db.location()));
}

} // namespace

int runInit(CliContext& context, const QStringList& args) {
    // Called only for its check of the arguments; init declares no options, so the result is
    // dropped.
    parseOptions(args, {});
    Database& db = context.database();
    requireOurTables(db);
    printOut(QStringLiteral("Databáza \"%1\" je pripravená.\n").arg(context.location()));
    return 0;
}

int runDemo(CliContext& context, const QStringList& args) {
    const QHash<QString, QString> options =
        parseOptions(args, {QStringLiteral("competitors"), QStringLiteral("seed")});
    DemoData::Options demo;
    demo.competitors =
        int(intOption(options, QStringLiteral("competitors"), 0, DemoData::MaxCompetitors, 200));
    // The upper limit is the largest quint32, so the cast loses nothing. The default is the fixed
    // seed 1, not one taken from the clock.
    demo.seed = quint32(intOption(options, QStringLiteral("seed"), 0, 4294967295LL, 1));
    demo.seasonYear = TDM::SeasonYearOf(context.clock().now().date());

    Database& db = context.database();
    requireOurTables(db);
    const DemoData::Summary s = DemoData::generate(db, demo);
    printOut(QStringLiteral("Ukážkové údaje sezóny %1 sú zapísané v \"%2\": %3 pretekov, %4 kategórií, "
                            "%5 prihlášok (%6 so štartovným číslom, %7 zaplatených), %8 výsledkov "
                            "v histórii.\n")
                 .arg(demo.seasonYear)
                 .arg(context.location())
                 .arg(s.races)
                 .arg(s.categories)
                 .arg(s.registrations)
                 .arg(s.withStartNumber)
                 .arg(s.paid)
                 .arg(s.historyRows));
    return 0;
}

int runCopyDb(CliContext&, const QStringList& args) {
    const ParsedArguments parsed = parseArguments(args, {{}, {}, 2, {}, false});
    if (parsed.positionals.size() != 2)
        throw UsageError{
            QStringLiteral("copy-db potrebuje ZDROJ a CIEĽ (súbor alebo adresu postgresql://…)")};
    const QString& from = parsed.positionals.at(0);
    const QString& to = parsed.positionals.at(1);
    // A server address is no path, so only a file is looked up. A mistyped file name ends here,
    // before either database object is made.
    if (!ServerAddress::Is(from) && !QFileInfo::exists(from))
        throw KolmaryError(QStringLiteral("Zdrojová databáza \"%1\" neexistuje.").arg(from));
    EventDatabase source(from);
    EventDatabase target(to);
    // Only the source is connected and checked here; the target goes to Copy as constructed.
    source.connect();
    if (source.foreign())
        throw KolmaryError(source.foreignMessage());
    const DatabaseTransfer::Counts counts = DatabaseTransfer::Copy(source, target, EventSchema().tables);
    for (const auto& [table, rows] : counts)
        printOut(QStringLiteral("%1: %2 riadkov\n").arg(table).arg(rows));
    printOut(QStringLiteral("Podujatie je skopírované z \"%1\" do \"%2\"; počty riadkov sedia.\n")
                 .arg(source.location(), target.location()));
    return 0;
}
