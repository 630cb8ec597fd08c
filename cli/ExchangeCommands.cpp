// Web registrations and bank payments for scripts: what the two import dialogs do.

#include "cli/Cli.h"
#include "exchange/PaymentsPairing.h"
#include "exchange/RegistrationsImport.h"
#include "exchange/WebDownloader.h"
#include "racedata/TDM.h"

#include <QFileInfo>

// Imports registrations from the named file, or from the data folder's file, which --download
// fills first. The three counts go to stdout and everything else to stderr, so a script can read
// the counts alone.
int runImportRegistrations(CliContext& context, const QStringList& args) {
    const ParsedArguments parsed =
        parseArguments(args, {{QStringLiteral("download")},
                              {},
                              1,
                              {{QStringLiteral("download"), QStringLiteral("deň (rrrr-mm-dd)")}}});
    const QString fileName = parsed.positionals.value(0);
    const bool download = parsed.options.contains(QStringLiteral("download"));
    const QString since = parsed.options.value(QStringLiteral("download"));
    // A given name wins over the data folder's file further down, so with both allowed the named
    // file would be imported and not the downloaded one.
    if (download && !fileName.isEmpty())
        throw UsageError{QStringLiteral("--download ukladá do prihlasky.txt v dátovom priečinku; súbor "
                                        "sa nezadáva")};

    TDM& dm = context.dataModule();
    const QString dataFile = RegistrationsImport::FilePath(dm);
    if (download) {
        const std::unique_ptr<WebDownloader> web = MakeHttpDownloader();
        // With nothing received the command ends before Load, so an older file still in the data
        // folder is not imported in its place. The counts keep their usual three lines, all zero.
        if (!RegistrationsImport::Download(dm, *web, since)) {
            printErr(QStringLiteral("Server neposlal žiadne prihlášky od %1.\n").arg(since));
            printOut(QStringLiteral("noví: 0\nexistujúci: 0\nneznáme kolmary: 0\n"));
            return 0;
        }
    }
    const QString path = fileName.isEmpty() ? dataFile : fileName;
    const RegistrationsImport::Loaded loaded = RegistrationsImport::Load(path);
    // Problems do not stop the import: the rows that were parsed still go in below.
    if (!loaded.parse.problems.isEmpty())
        printErr(RegistrationsImport::ProblemsMessage(loaded.parse.problems) + QLatin1Char('\n'));
    if (!loaded.parse.notices.isEmpty())
        printErr(RegistrationsImport::NoticesMessage(loaded.parse.notices) + QLatin1Char('\n'));
    const RegistrationsImport::Result result = RegistrationsImport::Import(
        dm, loaded.parse.rows, [](const QString& notice) { printErr(notice + QLatin1Char('\n')); });
    // Only the data folder's file goes to the archive; a file named on the command line stays.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(dataFile).absoluteFilePath())
        RegistrationsImport::Archive(dm, loaded.digest);
    printOut(QStringLiteral("noví: %1\nexistujúci: %2\nneznáme kolmary: %3\n")
                 .arg(result.added)
                 .arg(result.existing)
                 .arg(result.unknown));
    // A 1 here does not mean that nothing was written; the parsed rows are already imported, and
    // the data folder's file is archived.
    return loaded.parse.problems.isEmpty() ? 0 : 1;
}

int runImportPayments(CliContext& context, const QStringList& args) {
    const ParsedArguments parsed = parseArguments(args, {{}, {QStringLiteral("pair-vs")}, 1});
    const QString fileName = parsed.positionals.value(0);
    const bool pair = parsed.has(QStringLiteral("pair-vs"));
    if (fileName.isEmpty())
        throw UsageError{QStringLiteral("chýba názov súboru s úhradami")};

    TDM& dm = context.dataModule();
    PaymentPairing pairing(dm);
    const QStringList problems = pairing.Load(fileName);
    // As with registrations, problems are reported and the payments that did load are still listed
    // and paired.
    if (!problems.isEmpty())
        printErr(PaymentPairing::ProblemsMessage(problems) + QLatin1Char('\n'));
    QString list;
    // The list is built before the pairing, so it shows the payments as loaded: one line each,
    // fields split by tabs.
    for (const Payment& p : std::as_const(pairing.payments))
        list += p.listFields().join(QLatin1Char('\t')) + QLatin1Char('\n');
    printOut(list);
    if (pair) {
        // The pairing runs between Begin and End, and End comes before the report, also when the
        // result carries errors.
        pairing.Begin();
        const PaymentPairing::VsResult result = pairing.PairByVs();
        pairing.End();
        for (const QString& error : result.errors)
            printErr(error + QLatin1Char('\n'));
        printOut(PaymentPairing::VsSummary(result) + QLatin1Char('\n'));
        if (!result.errors.isEmpty())
            return 1;
    }
    // Reached without --pair-vs or after a pairing with no errors, so only the problems of the
    // file decide the exit code.
    return problems.isEmpty() ? 0 : 1;
}
