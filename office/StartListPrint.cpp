/*
 * Turns the print choices into SQL and opens it in QTlac. LayoutOf maps the ordering to grouping,
 * condition and sort order; QueryLines combines these with the chosen range into five lines;
 * OpenReportQuery binds the values those lines refer to. A placeholder added in QueryLines
 * therefore needs its binding in OpenReportQuery.
 */
#include "office/StartListPrint.h"

#include "foundation/Clock.h"
#include "racedata/TDM.h"

namespace StartListPrint {

// The initialisers are positional, so the three flags follow the field order of Layout: amounts,
// groupFooter, pageBreak. Reordering those fields would swap their meaning without a compile
// error.
Layout LayoutOf(const Options& options) {
    Layout layout;
    switch (options.order) {
    case Order::Priezvisko:
        layout = {QStringLiteral("copy(PRIEZVISKO,1,1)"),
                  QString(),
                  QStringLiteral("priezvisko COLLATE utf8, meno"),
                  true,
                  false,
                  false};
        break;
    case Order::StartCislo:
        layout = {QString(), QStringLiteral("start_cislo<>0"), QStringLiteral("start_cislo"), false, false,
                  false};
        break;
    case Order::Kategoria:
        layout = {QStringLiteral("KOLMARY+' / '+KATEGORIA+' / '+NAZOV_KATEGORIE"),
                  QString(),
                  QStringLiteral("startlist.kolmary, startlist.kategoria, start_cislo"),
                  false,
                  true,
                  options.groupNewPage};
        break;
    case Order::CasStartu:
        layout = {QStringLiteral("KOLMARY+' '+NAZOV"),
                  QStringLiteral("cas_start IS NOT NULL"),
                  QStringLiteral("cas_start, start_cislo"),
                  false,
                  false,
                  false};
        break;
    case Order::Klub:
        layout = {QStringLiteral("KLUB"),
                  QString(),
                  QStringLiteral("klub, priezvisko COLLATE utf8, meno, startlist.kolmary"),
                  true,
                  true,
                  options.groupNewPage};
        break;
    }
    return layout;
}

QStringList QueryLines(TDM& dm, const Options& options) {
    const Layout layout = LayoutOf(options);
    QString range;
    switch (options.range) {
    case Range::Selected:
        range = dm.Qstartlist.sqlLine(2);
        break;
    // The IS NULL half keeps races without a date, and also rows with no matching race, for which
    // the left join gives a null termin.
    case Range::Today:
        // The race date against the office's own date: the database's CURRENT_DATE is the UTC date.
        range = QStringLiteral("WHERE (DATE(termin)=:print_today OR termin IS NULL)");
        break;
    case Range::All:
        break;
    }
    QString condition = layout.extraCondition;
    // An ordering's own condition takes precedence, so this one applies to Priezvisko, Kategoria
    // and Klub. The IS NULL test is needed because NOT LIKE on a null note is not true and would
    // drop the row.
    if (condition.isEmpty() && options.prezentovani)
        condition = QStringLiteral("start_cislo <> 0 AND (poznamka IS NULL OR poznamka NOT LIKE 'DNS%')");
    // The range line decides the joining word: ordering by start number gives "WHERE
    // start_cislo<>0" for All but "AND start_cislo<>0" for Today.
    if (!condition.isEmpty())
        condition =
            (range.trimmed().isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + condition;
    // The left joins keep competitors whose race or category is not found. The alias
    // nazov_kategorie separates the category's name from the race's nazov and is the name the
    // Kategoria grouping uses.
    return {QStringLiteral("SELECT startlist.*, p.nazov, p.termin, k.vek_od, k.nazov AS nazov_kategorie"),
            QStringLiteral(
                "FROM startlist LEFT JOIN kolmary p ON startlist.kolmary=p.kolmary LEFT JOIN kategorie k "
                "ON startlist.kolmary=k.kolmary AND startlist.kategoria=k.kategoria"),
            range, condition, QStringLiteral("ORDER BY ") + layout.orderBy};
}

void OpenReportQuery(TDM& dm, const Options& options) {
    Dataset& q = dm.QTlac;
    q.close();
    // QTlac is shared with the statistics, so bindings of an earlier query are dropped first.
    q.clearParams();
    q.setSql(QueryLines(dm, options));
    // The Selected range reuses the tab's own where line, placeholders included, so their values
    // have to come along.
    if (options.range == Range::Selected) {
        // The values of the tab's filter edits, bound under the same names.
        for (const char* column : {"kolmary", "start_cislo", "kategoria", "priezvisko", "mesto", "klub"}) {
            const QString name = QStringLiteral("filter_") + QString::fromLatin1(column);
            const QVariant value = dm.Qstartlist.param(name);
            if (value.isValid())
                q.setParam(name, value);
        }
    } else if (options.range == Range::Today) {
        q.setParam(QStringLiteral("print_today"), QVariant(dm.clock().now().date().toString(Qt::ISODate)));
    }
    q.open();
    q.first();
}

} // namespace StartListPrint
