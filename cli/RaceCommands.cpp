// The race-day commands: finish and start readings by start number, and new registrations, each
// through the data module's rules exactly as the program's own windows write them.

#include "cli/Cli.h"
#include "foundation/DateTime.h"
#include "racedata/TDM.h"

#include <limits>

namespace {

const QString StartNumberField = QStringLiteral("start_cislo");

// The positional arguments of a command; the named flags are taken out and reported in flags.
QStringList positionals(const QStringList& args, int count, const QStringList& flagNames,
                        QStringList* flags) {
    const ParsedArguments parsed = parseArguments(args, {{}, flagNames, count});
    for (const QString& flag : parsed.flags)
        flags->append(QStringLiteral("--") + flag);
    if (parsed.positionals.size() < count)
        throw UsageError{count == 2 ? QStringLiteral("chýba štartovné číslo alebo čas")
                                    : QStringLiteral("chýba argument")};
    return parsed.positionals;
}

qint64 startNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 1 || n > std::numeric_limits<int>::max())
        throw UsageError{QStringLiteral("štartovné číslo \"%1\" nie je kladné celé číslo").arg(text)};
    return n;
}

// A stopwatch reading in the forms of the timing tab: 12345 (01:23:45), 01:23:45, 1:23:45.6 or
// 1:23:45,6. The normalised text is left in normalised when asked for.
double reading(const TDM& dm, const QString& text, QString* normalised = nullptr) {
    QString t = text;
    double value = 0;
    if (!dm.ParseFinishTime(t, value))
        throw UsageError{QStringLiteral("\"%1\" nie je čas (h:mm:ss, h:mm:ss.z alebo hhmmss)").arg(text)};
    if (normalised)
        *normalised = t;
    return value;
}

// A net time as h:mm:ss.z, the fraction in tenths of a second.
QString netTime(double value) {
    const qint64 tenths = (DateTime::toMs(value) + 50) / 100;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(tenths / 36000)
        .arg(tenths / 600 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

QString cellText(const Dataset& ds, const QString& field) {
    return ds.isNull(field) ? QString() : ds.asString(field);
}

} // namespace

int runFinish(CliContext& context, const QStringList& args) {
    QStringList flags;
    const QStringList values = positionals(args, 2, {QStringLiteral("multi-lap")}, &flags);
    const qint64 number = startNumber(values.at(0));
    TDM& dm = context.dataModule();
    const double finish = reading(dm, values.at(1));
    const bool bestTimeOnly = !flags.isEmpty();

    TStartVyslInfo info;
    if (!dm.FinishEntry(number, bestTimeOnly, finish, info)) {
        printErr(info.NameText + QLatin1Char('\n'));
        return 1;
    }
    // The row the results list now holds for the number: after a lap that is not better it still
    // holds the kept time and places; a DNF has neither.
    Dataset& results = dm.Qvysllist;
    QString time, overall, category;
    if (results.locate(StartNumberField, number)) {
        if (!results.isNull(QStringLiteral("cas")))
            time = netTime(results.asDateTime(QStringLiteral("cas")));
        overall = cellText(results, QStringLiteral("poradie_cel"));
        category = cellText(results, QStringLiteral("poradie_kat"));
    }
    printOut(QStringList{info.NameText, time, overall, category}.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    return 0;
}

int runStartTime(CliContext& context, const QStringList& args) {
    QStringList flags;
    const QStringList values = positionals(args, 2, {}, &flags);
    const qint64 number = startNumber(values.at(0));
    TDM& dm = context.dataModule();
    const double start = reading(dm, values.at(1));

    TStartVyslInfo info;
    dm.StartTimeEntry(number, start, info);
    printOut(QStringList{info.RaceCode, info.Category, info.NameText}.join(QLatin1Char('\t')) +
             QLatin1Char('\n'));
    return 0;
}

int runDeleteFinish(CliContext& context, const QStringList& args) {
    QStringList flags;
    const QStringList values = positionals(args, 2, {}, &flags);
    const qint64 number = startNumber(values.at(0));
    TDM& dm = context.dataModule();
    QString text;
    const double finish = reading(dm, values.at(1), &text);

    dm.Qvysllist.open();
    const int before = dm.Qvysllist.recordCount();
    dm.DeleteFinish(number, finish);
    if (dm.Qvysllist.recordCount() < before)
        printOut(QStringLiteral("Výsledok štartovného čísla %1 s cieľovým časom %2 je zmazaný.\n")
                     .arg(number)
                     .arg(text));
    else
        printOut(QStringLiteral(
                     "Štartovné číslo %1 nemá vo výsledkovej listine cieľový čas %2; nič sa nezmazalo.\n")
                     .arg(number)
                     .arg(text));
    return 0;
}

int runAddCompetitor(CliContext& context, const QStringList& args) {
    QList<std::pair<QString, QString>> values;
    for (const QString& arg : args) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw UsageError{QStringLiteral("argument \"%1\" nemá tvar STĹPEC=HODNOTA").arg(arg)};
        values.append({arg.left(eq), arg.mid(eq + 1)});
    }
    if (values.isEmpty())
        throw UsageError{QStringLiteral("chýbajú údaje pretekára (STĹPEC=HODNOTA)")};

    TDM& dm = context.dataModule();
    Dataset& ds = dm.Qstartlist;
    ds.open();
    for (const auto& [column, value] : std::as_const(values)) {
        if (!ds.hasField(column))
            throw UsageError{QStringLiteral("štartovná listina nemá stĺpec \"%1\"").arg(column)};
        // The same limit as the start-number edit of the entry dialog.
        if (column.compare(StartNumberField, Qt::CaseInsensitive) == 0 &&
            value.trimmed().size() > TDM::StartNumberMaxLength)
            throw UsageError{QStringLiteral("štartovné číslo \"%1\" môže mať najviac %2 číslic")
                                 .arg(value)
                                 .arg(TDM::StartNumberMaxLength)};
    }

    ds.append();
    try {
        for (const auto& [column, value] : std::as_const(values))
            ds.setText(column, value);
        ds.post();
    } catch (...) {
        if (ds.editing())
            ds.cancel();
        throw;
    }
    printOut(cellText(ds, StartNumberField) + QLatin1Char('\t') + cellText(ds, QStringLiteral("kategoria")) +
             QLatin1Char('\n'));
    return 0;
}
