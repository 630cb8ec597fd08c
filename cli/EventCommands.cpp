// The races of the event and their categories from the command line, so that a whole event can be
// scripted from an empty data folder: each row through the rules of the Kolmary tab (the race list
// and the categories apply and commit at once, a category takes only F or M for the sex). Values are
// given as typed into the tab; a day may also be written yyyy-mm-dd.

#include "cli/Cli.h"
#include "foundation/DateTime.h"
#include "racedata/TDM.h"

#include <QRegularExpression>

namespace {

const QString RaceField = QStringLiteral("kolmary");
const QString CategoryField = QStringLiteral("kategoria");
// The lengths of the codes, as the tables keep them.
constexpr int RaceCodeLength = 5;
constexpr int CategoryCodeLength = 3;

// COLUMN=VALUE arguments in their order.
QList<std::pair<QString, QString>> columnValues(const QStringList& args, const QString& what) {
    QList<std::pair<QString, QString>> values;
    for (const QString& arg : args) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw UsageError{QStringLiteral("argument \"%1\" nemá tvar STĹPEC=HODNOTA").arg(arg)};
        values.append({arg.left(eq), arg.mid(eq + 1)});
    }
    if (values.isEmpty())
        throw UsageError{QStringLiteral("chýbajú údaje %1 (STĹPEC=HODNOTA)").arg(what)};
    return values;
}

// The value of one column, empty when it is not given.
QString valueOf(const QList<std::pair<QString, QString>>& values, const QString& column) {
    for (const auto& [name, value] : values)
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Every column must be one of the dataset's, and the code must be given and not too long.
void checkColumns(const Dataset& ds, const QList<std::pair<QString, QString>>& values, const QString& table,
                  const QString& code, int codeLength) {
    for (const auto& [column, value] : values)
        if (!ds.hasField(column))
            throw UsageError{QStringLiteral("%1 nemá stĺpec \"%2\"").arg(table, column)};
    const QString given = valueOf(values, code).trimmed();
    if (given.isEmpty())
        throw UsageError{QStringLiteral("chýba %1=KÓD").arg(code)};
    if (given.size() > codeLength)
        throw UsageError{
            QStringLiteral("kód \"%1\" (%2) môže mať najviac %3 znakov").arg(given, code).arg(codeLength)};
}

// A day written yyyy-mm-dd (with a time after a blank or not), as scripts write it, in the short form
// of the program's dates; any other text as it is.
QString scriptDate(const Dataset& ds, const QString& column, const QString& value) {
    const int field = ds.fieldIndex(column);
    if (field < 0 || !ds.fieldDef(field).isDateTime())
        return value;
    static const QRegularExpression iso(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(\\s.*)?$"));
    const QRegularExpressionMatch m = iso.match(value);
    if (!m.hasMatch())
        return value;
    const std::optional<double> day =
        DateTime::encodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return day ? ds.formats().formatDate(*day) + m.captured(4) : value;
}

// Gives the values to a new row of the dataset as if typed, and posts it; a refused row is dropped.
void appendRow(Dataset& ds, const QList<std::pair<QString, QString>>& values) {
    ds.append();
    try {
        for (const auto& [column, value] : values)
            ds.setText(column, column.compare(RaceField, Qt::CaseInsensitive) == 0
                                   ? value.trimmed().toUpper()
                                   : scriptDate(ds, column, value));
        ds.post();
    } catch (...) {
        if (ds.editing())
            ds.cancel();
        throw;
    }
}

} // namespace

int runAddRace(CliContext& context, const QStringList& args) {
    const auto values = columnValues(args, QStringLiteral("pretekov"));
    TDM& dm = context.dataModule();
    Dataset& races = dm.Qkolmary;
    if (!races.active())
        races.open();
    checkColumns(races, values, QStringLiteral("tabuľka pretekov"), RaceField, RaceCodeLength);
    // The race code is upper case, as the race dialog's edit writes it.
    const QString code = valueOf(values, RaceField).trimmed().toUpper();
    if (races.locate(RaceField, code))
        throw KolmaryError(QStringLiteral("Kolmary \"%1\" už existujú!").arg(code));
    appendRow(races, values);
    printOut(races.asString(RaceField) + QLatin1Char('\t') + races.asString(QStringLiteral("nazov")) +
             QLatin1Char('\n'));
    return 0;
}

int runAddCategory(CliContext& context, const QStringList& args) {
    const auto values = columnValues(args, QStringLiteral("kategórie"));
    TDM& dm = context.dataModule();
    Dataset& races = dm.Qkolmary;
    if (!races.active())
        races.open();
    // A category belongs to the race it is added under, as on the Kolmary tab.
    const QString code = valueOf(values, RaceField).trimmed().toUpper();
    if (code.isEmpty())
        throw UsageError{QStringLiteral("chýba %1=KÓD pretekov").arg(RaceField)};
    if (!races.locate(RaceField, code))
        throw KolmaryError(QStringLiteral("Kolmary \"%1\" neexistujú!").arg(code));
    Dataset& categories = dm.Qkategorie;
    if (!categories.active())
        categories.open();
    checkColumns(categories, values, QStringLiteral("tabuľka kategórií"), CategoryField, CategoryCodeLength);
    const QString category = valueOf(values, CategoryField).trimmed();
    if (categories.locate(CategoryField, category))
        throw KolmaryError(QStringLiteral("Kategória \"%1\" pretekov %2 už existuje!")
                               .arg(category, races.asString(RaceField)));
    appendRow(categories, values);
    printOut(categories.asString(RaceField) + QLatin1Char('\t') + categories.asString(CategoryField) +
             QLatin1Char('\n'));
    return 0;
}
