// The results published after a race: the export files and the results report as PDF, exactly as the
// results tab's "Export" and the report preview's "Uložiť ako PDF" write them.

#include "cli/Cli.h"
#include "desk/FisExport.h"
#include "desk/ResultsExport.h"
#include "desk/reports/ResultsReport.h"
#include "racedata/TDM.h"

#include <QDir>

namespace {

// Takes a flag (an option without a value) out of the arguments.
bool takeFlag(QStringList& args, const QString& flag) {
    const qsizetype n = args.removeAll(flag);
    if (n > 1)
        throw UsageError{QStringLiteral("voľba %1 je zadaná viackrát").arg(flag)};
    return n == 1;
}

// --mode kat|cel|cas|none (the radio button of the results tab; none when none is selected),
// --race PREFIX (the race filter edit), --top3 ("1.-3.").
ResultsExport::Options viewOptions(QStringList& args) {
    ResultsExport::Options options;
    options.topThree = takeFlag(args, QStringLiteral("--top3"));
    const QHash<QString, QString> values =
        parseOptions(args, {QStringLiteral("mode"), QStringLiteral("race")});
    const QString mode = values.value(QStringLiteral("mode"), QStringLiteral("none"));
    using ResultsExport::ViewMode;
    if (mode == QLatin1String("kat"))
        options.mode = ViewMode::Category;
    else if (mode == QLatin1String("cel"))
        options.mode = ViewMode::Overall;
    else if (mode == QLatin1String("cas"))
        options.mode = ViewMode::Time;
    else if (mode == QLatin1String("none"))
        options.mode = ViewMode::None;
    else
        throw UsageError{QStringLiteral("voľba --mode je kat, cel, cas alebo none")};
    options.racePrefix = values.value(QStringLiteral("race"));
    return options;
}

QString fileArgument(QStringList& args) {
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")) || args.first().isEmpty())
        throw UsageError{QStringLiteral("chýba názov súboru")};
    return args.takeFirst();
}

} // namespace

int runExportResults(CliContext& context, const QStringList& arguments) {
    QStringList args = arguments;
    if (args.isEmpty())
        throw UsageError{QStringLiteral("chýba formát (txt, csv alebo xml)")};
    const QString format = args.takeFirst();
    ResultsExport::Format chosen = ResultsExport::Format::Text;
    if (format == QLatin1String("txt"))
        chosen = ResultsExport::Format::Text;
    else if (format == QLatin1String("csv"))
        chosen = ResultsExport::Format::Csv;
    else if (format == QLatin1String("xml"))
        chosen = ResultsExport::Format::Xml;
    else
        throw UsageError{QStringLiteral("neznámy formát \"%1\" (txt, csv alebo xml)").arg(format)};
    const QString file = fileArgument(args);
    const bool interval = takeFlag(args, QStringLiteral("--interval"));
    const ResultsExport::Options options = viewOptions(args);

    TDM& dm = context.dataModule();
    // The CSV file is the results view as the tab shows it with these choices.
    if (chosen == ResultsExport::Format::Csv)
        ResultsExport::ShowInResultsView(dm, options);
    ResultsExport::Write(dm, chosen, options, interval, file);
    printOut(file + QLatin1Char('\n'));
    return 0;
}

int runExportFis(CliContext& context, const QStringList& arguments) {
    QStringList args = arguments;
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")) || args.first().isEmpty())
        throw UsageError{QStringLiteral("chýba priečinok")};
    const QString folder = args.takeFirst();
    ResultsExport::Options options;
    options.topThree = takeFlag(args, QStringLiteral("--top3"));
    options.racePrefix = parseOptions(args, {QStringLiteral("race")}).value(QStringLiteral("race"));
    TDM& dm = context.dataModule();
    // A missing folder is made, as a file dialog would offer one.
    if (!QDir().mkpath(folder))
        throw KolmaryError(QStringLiteral("Priečinok \"%1\" nie je možné vytvoriť.").arg(folder));
    // Each file is listed as soon as it is written: an export stopped by an error later still names
    // the files it wrote.
    const FisExport::Result result = FisExport::Write(
        dm, options, folder, [](const QString& file) { printOut(file + QLatin1Char('\n')); });
    for (const QString& problem : result.problems)
        printErr(problem + QLatin1Char('\n'));
    return result.problems.isEmpty() ? 0 : 1;
}

int runPrintResults(CliContext& context, const QStringList& arguments) {
    QStringList args = arguments;
    const QString file = fileArgument(args);
    const ResultsExport::Options options = viewOptions(args);
    TDM& dm = context.dataModule();
    ResultsReport::WritePdf(dm, options, file);
    printOut(file + QLatin1Char('\n'));
    return 0;
}
