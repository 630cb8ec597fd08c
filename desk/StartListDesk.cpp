/*
 * Runs the start-list commands on the shared datasets of TDM: it rewrites single lines of the
 * Qstartlist statement, changes or deletes its rows and points the history query at the current
 * person. SetFilter turns the typed texts into one condition for SetFilterLine, which, like
 * SetOrderLine, closes the query, replaces one line and reopens on the first row. Filter and order
 * are separate lines, so changing one keeps the other. The row commands take note and person from
 * the row the dataset stands on, so the cursor must be on the intended row before the call.
 */
#include "desk/StartListDesk.h"

#include "foundation/DateTime.h"
#include "foundation/PrefixFilter.h"
#include "racedata/TDM.h"

namespace StartListDesk {

namespace {

const QString FilterParamPrefix = QStringLiteral("filter_");

// Expects the dataset closed, with its new statement line already set.
void reopenOnFirst(TDM& dm) {
    dm.Qstartlist.open();
    dm.Qstartlist.first();
    dm.CommitWork();
}

} // namespace

void SetFilterLine(TDM& dm, const QString& condition) {
    dm.Qstartlist.close();
    // An empty condition blanks the line, since a bare WHERE would not parse. The index must match
    // the layout of the statement.
    dm.Qstartlist.setSqlLine(2, condition.isEmpty() ? QString() : QStringLiteral("WHERE ") + condition);
    reopenOnFirst(dm);
}

void SetOrderLine(TDM& dm, const QString& ordering) {
    dm.Qstartlist.close();
    // The ordering must not be empty, since nothing here drops a bare ORDER BY.
    dm.Qstartlist.setSqlLine(3, QStringLiteral("ORDER BY ") + ordering);
    reopenOnFirst(dm);
}

void SetFilter(TDM& dm, const FilterTexts& texts) {
    // Column names are fixed literals and may be joined into the statement; the typed texts are
    // not.
    const std::pair<QString, const QString*> terms[] = {
        {QStringLiteral("kolmary"), &texts.kolmary},     {QStringLiteral("start_cislo"), &texts.startCislo},
        {QStringLiteral("kategoria"), &texts.kategoria}, {QStringLiteral("priezvisko"), &texts.priezvisko},
        {QStringLiteral("mesto"), &texts.mesto},         {QStringLiteral("klub"), &texts.klub},
    };
    QStringList condition;
    for (const auto& [column, text] : terms) {
        const QString term = PrefixLike(dm.Qstartlist, QStringLiteral("startlist.") + column,
                                        FilterParamPrefix + column, *text);
        // With only kolmary and klub filled, two terms are joined by AND; with no text the
        // condition stays empty and SetFilterLine removes the filter.
        if (!term.isEmpty())
            condition.append(term);
    }
    SetFilterLine(dm, condition.join(QStringLiteral(" AND ")));
}

// Compares the member pointer itself and reads no text; only a null pointer reaches the last
// return.
QString OrderingOfFilter(QString FilterTexts::*filter) {
    if (filter == &FilterTexts::kolmary)
        return QStringLiteral("KOLMARY, KATEGORIA, START_CISLO");
    if (filter == &FilterTexts::startCislo)
        return QStringLiteral("START_CISLO");
    if (filter == &FilterTexts::kategoria)
        return QStringLiteral("KOLMARY, KATEGORIA");
    if (filter == &FilterTexts::priezvisko)
        return QStringLiteral("PRIEZVISKO collate utf8");
    if (filter == &FilterTexts::mesto)
        return QStringLiteral("MESTO");
    if (filter == &FilterTexts::klub)
        return QStringLiteral("KLUB, PRIEZVISKO collate utf8, MENO, KOLMARY");
    return {};
}

QString ToggledDnsNote(const QString& note) {
    const QString mark = QStringLiteral("DNS");
    const qsizetype at = note.indexOf(mark);
    if (at < 0)
        return note.isEmpty() ? mark : mark + QLatin1Char(',') + note;
    QString rest = note;
    rest.remove(at, mark.size());
    // The comma goes with the mark, so "DNS,late" becomes "late" again and a lone "DNS" becomes
    // empty.
    if (rest.startsWith(QLatin1Char(',')))
        rest.remove(0, 1);
    return rest;
}

void ToggleDns(TDM& dm) {
    Dataset& sl = dm.Qstartlist;
    if (!sl.active() || sl.isEmpty())
        return;
    // A refused mark leaves the row as it was.
    sl.changeAndPost([&] {
        const QString note = ToggledDnsNote(sl.asString(QStringLiteral("poznamka")));
        // An emptied note is stored as null, not as empty text.
        sl.setValue(QStringLiteral("poznamka"), note.isEmpty() ? QVariant() : QVariant(note));
    });
}

void ChangeCategoryOfPerson(TDM& dm, const QString& category) {
    Dataset& sl = dm.Qstartlist;
    if (sl.active() && !sl.isEmpty()) {
        const QVariant birth = sl.value(QStringLiteral("d_narodenia"));
        // Goes straight to the table, past the open dataset, so rows hidden by the filter change
        // too and the list shows the change only after the Refresh below.
        dm.DB.exec(QStringLiteral("UPDATE startlist SET kategoria=:kategoria WHERE meno=:meno AND "
                                  "priezvisko=:priezvisko AND d_narodenia=:d_narodenia"),
                   {{QStringLiteral("kategoria"), SqlValue::text(category)},
                    {QStringLiteral("meno"), SqlValue::text(sl.asString(QStringLiteral("meno")))},
                    {QStringLiteral("priezvisko"), SqlValue::text(sl.asString(QStringLiteral("priezvisko")))},
                    {QStringLiteral("d_narodenia"),
                     birth.isNull() ? SqlValue::null() : SqlValue::dateTime(birth.toDouble())}});
        // Committed at once like every other change of the start list: an operator's change must
        // not wait for some later commit and be lost with the program.
        dm.CommitWork();
    }
    Refresh(dm);
}

void Refresh(TDM& dm) {
    if (dm.Qstartlist.active())
        dm.Qstartlist.refresh();
    else
        dm.Qstartlist.open();
}

void LookUpHistory(TDM& dm) {
    Dataset& sl = dm.Qstartlist;
    Dataset& hist = dm.Qvyslhist;
    hist.close();
    hist.setSqlLine(2, QStringLiteral("where priezvisko=:hist_priezvisko and meno=:hist_meno"));
    // Without a current row both names are bound as null; a comparison with null is never true, so
    // the history opens empty instead of showing the previous person.
    const bool row = sl.active() && !sl.isEmpty();
    hist.setParam(QStringLiteral("hist_priezvisko"),
                  row ? SqlValue::text(sl.asString(QStringLiteral("priezvisko"))) : SqlValue::null());
    hist.setParam(QStringLiteral("hist_meno"),
                  row ? SqlValue::text(sl.asString(QStringLiteral("meno"))) : SqlValue::null());
    hist.open();
}

DeleteAllResult DeleteAll(TDM& dm) {
    DeleteAllResult result;
    Dataset& sl = dm.Qstartlist;
    Dataset& races = dm.Qkolmary;
    if (!sl.active())
        sl.open();
    if (!races.active())
        races.open();
    const double today = DateTime::fromDate(dm.clock().now().date());
    {
        const ControlsDetached detached(sl);
        try {
            int row = 0;
            // The count is read again on each pass because a removal shortens the list and the
            // next row moves to the same index. With a past race at 0 and today's at 1, index 0 is
            // removed, the second row is kept at 0, and the loop ends at 1.
            while (row < sl.recordCount()) {
                sl.moveTo(row);
                const QString code = sl.asString(QStringLiteral("kolmary"));
                // The date is read only after locate has found the race; comparing whole days
                // keeps a race held today.
                if (races.locate(QStringLiteral("kolmary"), code) &&
                    DateTime::dateOnly(races.asDateTime(QStringLiteral("termin"))) < today) {
                    sl.remove();
                    ++result.deleted;
                } else {
                    ++result.kept;
                    ++row;
                }
            }
        } catch (...) {
            // Nothing half-deleted stays cached for the next post to write.
            sl.cancelUpdates();
            throw;
        }
    }
    dm.ApplyOrRollBack(sl);
    return result;
}

QString DeleteAllMessage(const DeleteAllResult& result) {
    // Kept rows decide first: 3 deleted and 1 kept still gives the refusal text.
    if (result.kept > 0)
        return QStringLiteral("Štartovnú listinu je možné zmazať až po termíne pretekov!");
    if (result.deleted > 0)
        return QStringLiteral("Štartovná listina zmazaná.");
    return {};
}

QString CountCaption(TDM& dm) {
    // A closed list counts as 0 and is not opened for the caption.
    return QStringLiteral("Prihlásení: ") +
           QString::number(dm.Qstartlist.active() ? dm.Qstartlist.recordCount() : 0);
}

} // namespace StartListDesk
