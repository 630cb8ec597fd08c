/*
 * Runs the counts over the current start list and the past results, and checks the start list for
 * doubtful entries. RunCurrent and RunPast assemble a statement from the chosen groupings and pass
 * it to openPrintQuery, which leaves the result open in QTlac and returns its row count. Each run
 * therefore replaces the previous result. RunChecks uses a dataset of its own and reports through
 * text lines instead.
 */
#include "office/Statistics.h"

#include "racedata/TDM.h"

#include <limits>

namespace Statistics {

namespace {

// A null note needs its own test, because NOT LIKE on null is not true and would exclude everyone
// without a note.
const QString NotDns = QStringLiteral("(poznamka IS NULL OR poznamka NOT LIKE 'DNS%')");

// Opens QTlac on a statement and commits; a failure leaves it closed, so that the grid stays empty.
int openPrintQuery(TDM& dm, const QString& sql, const QList<std::pair<QString, SqlValue>>& params = {}) {
    Dataset& q = dm.QTlac;
    q.close();
    q.setSql({sql});
    q.clearParams();
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    try {
        q.open();
        // The commit comes while the query is open, and the row count is read after it, so the
        // rows have to outlast the commit.
        dm.CommitWork();
    } catch (...) {
        q.close();
        throw;
    }
    return q.recordCount();
}

} // namespace

int RunCurrent(TDM& dm, Current item, bool byRace, bool byCategory, std::optional<double> reading) {
    // The same list serves as the selected columns and as GROUP BY, which keeps the two in step.
    // With both flags set it is "termin,s.kolmary,s.kategoria". Payments and OnCourse do not use
    // it.
    QString groups = QStringLiteral("termin");
    if (byRace)
        groups += QStringLiteral(",s.kolmary");
    if (byCategory)
        groups += QStringLiteral(",s.kategoria");
    auto counts = [&](const QString& condition) {
        return QStringLiteral("SELECT ") + groups +
               QStringLiteral(
                   ", count(*) AS \"Pocet\", sum(uhrada) AS \"Uhrady\" FROM startlist s JOIN kolmary p "
                   "ON s.kolmary=p.kolmary WHERE ") +
               condition + QStringLiteral(" GROUP BY ") + groups;
    };
    switch (item) {
    case Current::Registered:
        // The join already leaves out rows with a null kolmary, so this condition removes nothing
        // more; it fills the WHERE that counts() always writes.
        return openPrintQuery(dm, counts(QStringLiteral("s.kolmary IS NOT NULL")));
    case Current::Paid:
        return openPrintQuery(dm, counts(QStringLiteral("s.uhrada IS NOT NULL")));
    case Current::Present:
        return openPrintQuery(dm, counts(QStringLiteral("start_cislo>0 AND ") + NotDns));
    case Current::Payments:
        return openPrintQuery(
            dm, QStringLiteral("SELECT d_uhrady, sum(uhrada) AS uhrady FROM startlist s GROUP BY d_uhrady"));
    // A competitor is listed once the start time is reached and until vysllist holds the start
    // number. The coalesce gives a missing start time a value to compare, since a comparison with
    // null would drop the row.
    case Current::OnCourse:
        // Without a running stopwatch every start time passes the bound.
        return openPrintQuery(
            dm,
            QStringLiteral("SELECT kolmary, kategoria, start_cislo, priezvisko, meno FROM startlist s WHERE "
                           "start_cislo>0 AND ") +
                NotDns +
                QStringLiteral(" AND coalesce(cas_start,2415018.5)<=coalesce(:cas,2415018.5) AND not "
                               "exists(select * from vysllist where start_cislo=s.start_cislo) ORDER BY "
                               "cas_start, kolmary, kategoria, start_cislo"),
            {{QStringLiteral("cas"),
              reading ? SqlValue::dateTime(*reading) : SqlValue::real(std::numeric_limits<double>::max())}});
    }
    return 0;
}

// Race and year are grouped in every case, and byRaceChecked adds the category. For Registered the
// inner join limits the history to races that still have a row in kolmary; h.kolmary is qualified
// because that join brings in a second column of the same name.
int RunPast(TDM& dm, PastRaces races, bool byRaceChecked) {
    QString groups = QStringLiteral("rok,h.kolmary");
    if (byRaceChecked)
        groups += QStringLiteral(",kategoria");
    const QString join = races == PastRaces::Registered
                             ? QStringLiteral("JOIN kolmary ON h.kolmary=kolmary.kolmary ")
                             : QString();
    return openPrintQuery(dm, QStringLiteral("SELECT ") + groups +
                                  QStringLiteral(", count(*) AS \"Pocet\" FROM vyslhist h ") + join +
                                  QStringLiteral("WHERE cas>0 GROUP BY ") + groups +
                                  QStringLiteral(" ORDER BY h.kolmary, rok DESC"));
}

QString RowCountHint(int rows) {
    return QStringLiteral("Počet riadkov: %1").arg(rows);
}

void RunChecks(TDM& dm, QStringList& lines) {
    lines.clear();
    int problems = 0;
    // The checks read the start list through a query of their own: the start-list tab keeps its
    // filter and its rows, so its filter edits still say what its grid shows.
    Dataset sl(dm.DB, QStringLiteral("QKontroly"));
    sl.setFormats(&dm.formats());
    // The checks read the database and not the row open in the tab, so the tab is brought to
    // browse mode first.
    if (dm.Qstartlist.active())
        dm.Qstartlist.checkBrowseMode();

    // First names that the history knows with the other sex.
    sl.setSql({QStringLiteral("select *"), QStringLiteral("from startlist"),
               QStringLiteral("WHERE exists(SELECT * FROM vyslhist WHERE start_cislo>0 AND "
                              "meno=startlist.meno AND pohlavie<>startlist.pohlavie)")});
    sl.open();
    // These lines are questions, as a first name can belong to either sex. A row without a sex
    // does not appear, because <> against null is not true.
    for (sl.first(); !sl.eof(); sl.next()) {
        // The names go into one arg() call, which replaces all markers at once, so a "%2" inside a
        // name would not be taken for a marker.
        lines.append(QStringLiteral(" %1 %2 má pohlavie %3?")
                         .arg(sl.asString(QStringLiteral("meno")), sl.asString(QStringLiteral("priezvisko")),
                              sl.asString(QStringLiteral("pohlavie"))));
        ++problems;
    }

    sl.close();
    // Blanking the WHERE line makes the second pass cover the whole start list; the select and
    // from lines stay.
    sl.setSqlLine(2, QString());
    sl.open();
    const QString women = QStringLiteral("F");
    for (sl.first(); !sl.eof(); sl.next()) {
        const QString first = sl.asString(QStringLiteral("meno"));
        const QString surname = sl.asString(QStringLiteral("priezvisko"));
        const QString sex = sl.asString(QStringLiteral("pohlavie"));
        // A woman's surname, written with or without the accent (upper case, as registrations are).
        if ((surname.endsWith(QStringLiteral("Á")) || surname.endsWith(QStringLiteral("OVA"))) &&
            sex != women) {
            lines.append(QStringLiteral(" %1 %2 má pohlavie %3, ale správne by mal mať %4!")
                             .arg(first, surname, sex, women));
            ++problems;
        }
        const QString category = sl.asString(QStringLiteral("kategoria"));
        // The category is worked out from the stored sex and birth date. Where the sex is wrong as
        // well, the category proposed here still rests on it, so the checks are worth repeating
        // after a correction.
        const QString fitting =
            dm.FindCategory(sl.asString(QStringLiteral("kolmary")), sl.value(QStringLiteral("pohlavie")),
                            sl.value(QStringLiteral("d_narodenia")));
        if (fitting != category) {
            lines.append(QStringLiteral(" %1 %2 má kategóriu %3, ale správne by mal mať %4!")
                             .arg(first, surname, category, fitting));
            ++problems;
        }
    }
    sl.close();
    dm.CommitWork();
    // One row can add several lines, and each adds to the count. "Ok" stands alone, so a completed
    // run does not return an empty list.
    if (problems == 0)
        lines.append(QStringLiteral("Ok"));
}

} // namespace Statistics
