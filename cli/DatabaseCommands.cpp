#include "cli/Cli.h"
#include "racedata/DemoData.h"
#include "racedata/TDM.h"

namespace {

// Throws when the file is a database of some other program.
void requireOurTables(Database& db) {
    const QVariant tables =
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                 "('kolmary', 'kategorie', 'startlist', 'vysllist', 'vyslhist')"));
    if (tables.toLongLong() != 5)
        throw KolmaryError(QStringLiteral("Súbor \"%1\" nie je databáza programu Kolmary.").arg(db.path()));
}

} // namespace

int runInit(CliContext& context, const QStringList& args) {
    parseOptions(args, {});
    Database& db = context.database();
    requireOurTables(db);
    printOut(QStringLiteral("Databáza \"%1\" je pripravená.\n").arg(context.dbFile()));
    return 0;
}

int runDemo(CliContext& context, const QStringList& args) {
    const QHash<QString, QString> options =
        parseOptions(args, {QStringLiteral("competitors"), QStringLiteral("seed")});
    DemoData::Options demo;
    demo.competitors =
        int(intOption(options, QStringLiteral("competitors"), 0, DemoData::MaxCompetitors, 200));
    demo.seed = quint32(intOption(options, QStringLiteral("seed"), 0, 4294967295LL, 1));
    demo.seasonYear = TDM::SeasonYearOf(context.clock().now().date());

    Database& db = context.database();
    requireOurTables(db);
    const DemoData::Summary s = DemoData::generate(db, demo);
    printOut(QStringLiteral("Ukážkové údaje sezóny %1 sú zapísané v \"%2\": %3 pretekov, %4 kategórií, "
                            "%5 prihlášok (%6 so štartovným číslom, %7 zaplatených), %8 výsledkov "
                            "v histórii.\n")
                 .arg(demo.seasonYear)
                 .arg(context.dbFile())
                 .arg(s.races)
                 .arg(s.categories)
                 .arg(s.registrations)
                 .arg(s.withStartNumber)
                 .arg(s.paid)
                 .arg(s.historyRows));
    return 0;
}
