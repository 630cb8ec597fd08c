// The results-list commands: the placings over the whole results list, the copy into the history and
// the series standings.

#include "cli/Cli.h"
#include "desk/Placings.h"
#include "desk/Series.h"
#include "racedata/TDM.h"

#include <QDir>

namespace {

// For commands that take nothing: the empty specification names no options, flags or positionals,
// and the parsed result is dropped because only the check matters.
void noArguments(const QStringList& args) {
    parseArguments(args, {});
}

} // namespace

int runPlacings(CliContext& context, const QStringList& args) {
    noArguments(args);
    TDM& dm = context.dataModule();
    const int rows = Placings::Recompute(dm);
    printOut(QStringLiteral("Umiestnenia sú prepočítané (výsledkov s časom: %1).\n").arg(rows));
    return 0;
}

int runToHistory(CliContext& context, const QStringList& args) {
    QStringList rest = args;
    const bool replace = rest.removeAll(QStringLiteral("--replace")) > 0;
    // Counted in args, not in rest, because removeAll has already taken every occurrence out of
    // rest.
    if (args.count(QStringLiteral("--replace")) > 1)
        throw UsageError{QStringLiteral("voľba --replace je zadaná viackrát")};
    noArguments(rest);
    TDM& dm = context.dataModule();
    const int copied = Placings::CopyToHistory(dm, replace);
    printOut(QStringLiteral("Do histórie skopírované výsledky: %1.\n").arg(copied));
    return 0;
}

// Takes exactly two arguments, the year and the number of rounds. Both go to Series::Write as
// typed, without a number check here.
int runSeries(CliContext& context, const QStringList& args) {
    if (args.size() < 2)
        throw UsageError{QStringLiteral("chýba rok alebo počet kôl")};
    if (args.size() > 2)
        throw UsageError{QStringLiteral("nečakaný argument \"%1\"").arg(args.at(2))};
    TDM& dm = context.dataModule();
    // The files go to the directory the command was started in.
    const QStringList files = Series::Write(dm, QDir::currentPath(), args.at(0), args.at(1));
    // Messages collected by the prompts go to the error output, so the standard output holds
    // nothing but file names that a script can read line by line.
    for (const QString& text : context.prompts().texts(QStringLiteral("information")))
        printErr(text + QLatin1Char('\n'));
    const QStringList errors = context.prompts().texts(QStringLiteral("error"));
    for (const QString& text : errors)
        printErr(text + QLatin1Char('\n'));
    for (const QString& file : files)
        printOut(file + QLatin1Char('\n'));
    // Errors do not hide the files: the returned names are printed above in either case, and only
    // the exit code tells the two apart.
    return errors.isEmpty() ? 0 : 1;
}
