// Start numbers and start times before a race, and the office's counts and checks, through the same
// operations as the race settings window's tabs.

#include "cli/Cli.h"
#include "office/Statistics.h"
#include "racedata/TDM.h"
#include "timing/StartAllocation.h"

#include <limits>
#include <optional>

namespace {

// The positional arguments a command needs, with the message for missing ones.
QStringList required(const ParsedArguments& parsed, int count, const QString& missing) {
    // Only the lower bound is checked here. The upper one is the positional count each caller puts
    // into its parseArguments specification.
    if (parsed.positionals.size() < count)
        throw UsageError{missing};
    return parsed.positionals;
}

// Presence is what counts: an option given with an empty value passes and its empty text is
// returned. Only a name that was not given throws.
QString requiredOption(const QHash<QString, QString>& options, const QString& name) {
    if (!options.contains(name))
        throw UsageError{QStringLiteral("chýba voľba --%1").arg(name)};
    return options.value(name);
}

// Accepts 1 to 2147483647. The text is parsed as 64-bit first, so 2147483648 is seen as a number
// and refused by the range check instead of wrapping; "0", "-5" and "12a" are refused too.
qint64 startNumberArgument(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 1 || n > std::numeric_limits<int>::max())
        throw UsageError{QStringLiteral("štartovné číslo \"%1\" nie je kladné celé číslo").arg(text)};
    return n;
}

// The rows of the print dataset as tab-separated lines, the column names first.
void printPrintQuery(TDM& dm) {
    // Prints whatever QTlac holds at the moment, so the query has to be run before the call. With
    // no rows, only the line of column names comes out.
    Dataset& q = dm.QTlac;
    printOut(q.fieldNames().join(QLatin1Char('\t')) + QLatin1Char('\n'));
    for (int row = 0; row < q.recordCount(); ++row) {
        QStringList cells;
        for (int f = 0; f < q.fieldCount(); ++f)
            cells.append(q.displayTextAt(row, f));
        printOut(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    }
}

} // namespace

// Builds the whole request from the options before it asks for the data module, so a missing
// --from or an unknown --order ends the command before any start number is touched.
int runAllocateBibs(CliContext& context, const QStringList& args) {
    const ParsedArguments parsed = parseArguments(args, {{QStringLiteral("from"), QStringLiteral("to"),
                                                          QStringLiteral("race"), QStringLiteral("order")},
                                                         {QStringLiteral("all")}});
    const bool all = parsed.has(QStringLiteral("all"));
    const QHash<QString, QString>& options = parsed.options;
    using StartAllocation::Ordering;
    // The words accepted by --order. A new one also has to be added to the error text below, which
    // lists them by hand.
    static const QHash<QString, Ordering> orderings = {
        {QStringLiteral("kat"), Ordering::Categories},
        {QStringLiteral("rank-a"), Ordering::RankingA},
        {QStringLiteral("rank-z"), Ordering::RankingZ},
        {QStringLiteral("kat-rank-a"), Ordering::CategoriesRankingA},
        {QStringLiteral("kat-rank-z"), Ordering::CategoriesRankingZ},
    };
    StartAllocation::NumbersRequest request;
    request.from = requiredOption(options, QStringLiteral("from"));
    // Without --to the request carries an empty text, while --from must be given.
    request.to = options.value(QStringLiteral("to"));
    request.racePrefix = options.value(QStringLiteral("race")).toUpper();
    // Only paid entries are numbered unless --all is given.
    request.paidOnly = !all;
    // Without --order the request keeps the ordering that NumbersRequest starts with.
    if (options.contains(QStringLiteral("order"))) {
        const QString order = options.value(QStringLiteral("order"));
        // The check has to come before value(): for an unknown key QHash returns a default-made
        // Ordering, which would pass for a real choice.
        if (!orderings.contains(order))
            throw UsageError{
                QStringLiteral("neznáme poradie \"%1\" (kat, rank-a, rank-z, kat-rank-a, kat-rank-z)")
                    .arg(order)};
        request.ordering = orderings.value(order);
    }
    TDM& dm = context.dataModule();
    // Collected before the allocation writes anything, because AllocateStartNumbers takes it as
    // part of its request.
    request.missing = StartAllocation::MissingStartNumbers(dm);
    const int given = StartAllocation::AllocateStartNumbers(dm, request);
    printOut(QStringLiteral("Pridelené štartovné čísla: %1\n").arg(given));
    return 0;
}

// The start number is handed on as typed, without startNumberArgument. A result of 0 moved numbers
// is reported as the number being free already, and still exits with 0.
int runOpenGap(CliContext& context, const QStringList& args) {
    const ParsedArguments parsed = parseArguments(args, {{QStringLiteral("race")}, {}, 1});
    const QString number = required(parsed, 1, QStringLiteral("chýba štartovné číslo")).first();
    const QHash<QString, QString>& options = parsed.options;
    TDM& dm = context.dataModule();
    const int moved = StartAllocation::OpenGap(dm, options.value(QStringLiteral("race")).toUpper(), number);
    printOut(moved > 0
                 ? QStringLiteral("Číslo %1 je voľné, posunuté štartovné čísla: %2\n").arg(number).arg(moved)
                 : QStringLiteral("Číslo %1 nikto nemá; nič sa nezmenilo.\n").arg(number));
    return 0;
}

// Only --from and --to are required. The first time, interval and pause are optional, and --race
// and --category narrow the request by prefix.
int runStartTimes(CliContext& context, const QStringList& args) {
    const ParsedArguments parsed =
        parseArguments(args, {{QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("first"),
                               QStringLiteral("interval"), QStringLiteral("pause"), QStringLiteral("race"),
                               QStringLiteral("category")},
                              {QStringLiteral("by-category")}});
    const bool byCategory = parsed.has(QStringLiteral("by-category"));
    const QHash<QString, QString>& options = parsed.options;
    StartAllocation::IntervalRequest request;
    request.from = requiredOption(options, QStringLiteral("from"));
    request.to = requiredOption(options, QStringLiteral("to"));
    // The request's own initial value serves as the fallback, here and in the next two lines, so
    // the defaults live in IntervalRequest alone and a change there reaches this command.
    request.first = options.value(QStringLiteral("first"), request.first);
    request.interval = options.value(QStringLiteral("interval"), request.interval);
    request.pause = options.value(QStringLiteral("pause"), request.pause);
    // Prefixes are put in upper case, so "a" and "A" typed on the command line select the same
    // rows.
    request.racePrefix = options.value(QStringLiteral("race")).toUpper();
    request.categoryPrefix = options.value(QStringLiteral("category")).toUpper();
    request.byCategory = byCategory;
    TDM& dm = context.dataModule();
    const int rows = StartAllocation::AssignIntervalStartTimes(dm, request);
    printOut(QStringLiteral("Nastavené štartovné časy: %1\n").arg(rows));
    return 0;
}

int runShiftStartTimes(CliContext& context, const QStringList& args) {
    // A negative number of seconds is an argument, not an option.
    const QStringList values = required(parseArguments(args, {{}, {}, 2}), 2,
                                        QStringLiteral("chýba štartovné číslo alebo počet sekúnd"));
    // Only the start number is checked here; the seconds go to ShiftStartTimes as text, sign
    // included.
    const qint64 number = startNumberArgument(values.at(0));
    TDM& dm = context.dataModule();
    // ShiftStartTimes is given no start number, so the position has to be set first. Swapping
    // these two calls would shift from whatever row happened to be current.
    StartAllocation::MoveToStartNumber(dm, number);
    const int moved = StartAllocation::ShiftStartTimes(dm, values.at(1));
    printOut(QStringLiteral("Posunuté štartovné časy: %1\n").arg(moved));
    return 0;
}

// --from and --to are required, and --k falls back to "4". All three values are passed on as text.
int runHandicap(CliContext& context, const QStringList& args) {
    const QHash<QString, QString> options =
        parseOptions(args, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("k")});
    const QString from = requiredOption(options, QStringLiteral("from"));
    const QString to = requiredOption(options, QStringLiteral("to"));
    TDM& dm = context.dataModule();
    const int written = StartAllocation::HandicapStartTimes(
        dm, from, to, options.value(QStringLiteral("k"), QStringLiteral("4")));
    printOut(QStringLiteral("Štartovné časy s handicapom: %1\n").arg(written));
    return 0;
}

// Takes one statistic name and looks it up in two tables, current and past. The chosen run leaves
// its rows in the print dataset, which is then printed the same way for both.
int runStats(CliContext& context, const QStringList& args) {
    const ParsedArguments parsed =
        parseArguments(args, {{}, {QStringLiteral("by-race"), QStringLiteral("by-category")}, 1});
    const QString item = required(parsed, 1, QStringLiteral("chýba druh štatistiky")).first();
    const bool byRace = parsed.has(QStringLiteral("by-race"));
    const bool byCategory = parsed.has(QStringLiteral("by-category"));
    using Statistics::Current;
    // The keys of this table and the next must stay distinct: the current table is asked first, so
    // a name present in both would never reach the past races.
    static const QHash<QString, Current> current = {
        {QStringLiteral("prihlaseni"), Current::Registered}, {QStringLiteral("uhradene"), Current::Paid},
        {QStringLiteral("prezentovani"), Current::Present},  {QStringLiteral("uhrady"), Current::Payments},
        {QStringLiteral("na-trati"), Current::OnCourse},
    };
    static const QHash<QString, Statistics::PastRaces> past = {
        {QStringLiteral("minule-registrovane"), Statistics::PastRaces::Registered},
        {QStringLiteral("minule-vsetky"), Statistics::PastRaces::All},
    };
    // Checked before the lookups below, since value() on an unknown name would quietly yield a
    // default-made statistic.
    if (!current.contains(item) && !past.contains(item))
        throw UsageError{QStringLiteral("neznáma štatistika \"%1\"").arg(item)};
    TDM& dm = context.dataModule();
    // --by-category reaches only the current statistics; for past races the flag is accepted but
    // has no effect.
    if (current.contains(item))
        Statistics::RunCurrent(dm, current.value(item), byRace, byCategory);
    else
        Statistics::RunPast(dm, past.value(item), byRace);
    printPrintQuery(dm);
    return 0;
}

// Prints the findings one per line. Findings do not change the exit code: a completed check
// returns 0 whether or not it reported anything.
int runChecks(CliContext& context, const QStringList& args) {
    parseOptions(args, {});
    TDM& dm = context.dataModule();
    QStringList lines;
    // RunChecks appends to lines as it goes, so the findings made before an error are still here
    // when it throws.
    try {
        Statistics::RunChecks(dm, lines);
    } catch (const KolmaryError&) {
        // What was found before the check stopped, then its error.
        for (const QString& line : std::as_const(lines))
            printOut(line + QLatin1Char('\n'));
        // Rethrown so that the caller still sees the failure; the lines printed above do not turn
        // it into a success.
        throw;
    }
    for (const QString& line : std::as_const(lines))
        printOut(line + QLatin1Char('\n'));
    return 0;
}
