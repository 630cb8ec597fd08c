#include "desk/Placings.h"

#include "desk/WebPublish.h"
#include "racedata/TDM.h"

#include <cmath>
#include <exception>

namespace {

// Tenths of a millisecond in a day. A time read back from the file carries an error of some
// hundredths of a millisecond (the stored number is a Julian day), so the difference of two times is
// counted in tenths of a millisecond before it is held against the one-millisecond tolerance: times
// a whole millisecond apart never tie, times 0.4 ms apart always do.
constexpr double TenthsOfMsPerDay = 864000000.0;

bool withinOneMs(double later, double earlier) {
    return std::llround((later - earlier) * TenthsOfMsPerDay) < 10;
}

enum class Tie { WithinOneMs, Exact };

// Numbers the rows of the open dataset, which is ordered by group and time: the place of a row is
// its position in its group minus the number of rows tied with the one before it.
void numberRows(Dataset& ds, const QString& groupField, const QString& placeField, Tie tie) {
    const int race = ds.fieldIndex(QStringLiteral("kolmary"));
    const int group = ds.fieldIndex(groupField);
    const int time = ds.fieldIndex(QStringLiteral("cas"));
    const int place = ds.fieldIndex(placeField);
    QString previousRace;
    QString previousGroup;
    qint64 position = 1;
    qint64 ties = 0;
    double previousTime = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString rowRace = ds.value(race).toString();
        const QString rowGroup = ds.value(group).toString();
        const double rowTime = ds.value(time).toDouble();
        if (rowRace != previousRace || rowGroup != previousGroup) {
            previousRace = rowRace;
            previousGroup = rowGroup;
            position = 1;
            ties = 0;
        } else if (tie == Tie::WithinOneMs ? withinOneMs(rowTime, previousTime) : rowTime == previousTime) {
            ++ties;
        } else {
            ties = 0;
        }
        // A row whose place is already right is left alone: posting it would write nothing.
        if (ds.value(place).isNull() || ds.value(place).toLongLong() != position - ties) {
            ds.edit();
            ds.setValue(place, position - ties);
            ds.post();
        }
        previousTime = rowTime;
        ++position;
    }
    ds.applyUpdates();
}

void reopen(Dataset& ds, const QString& filter, const QString& order) {
    ds.close();
    ds.setSqlLine(2, filter);
    ds.setSqlLine(3, order);
    ds.open();
}

} // namespace

int Placings::Recompute(TDM& dm) {
    Dataset& ds = dm.Qvysllist;
    const QString order = ds.sqlLine(3);
    const ControlsDetached detached(ds);
    std::exception_ptr failure;
    int placed = 0;
    try {
        reopen(ds, QStringLiteral("WHERE cas IS NOT NULL"),
               QStringLiteral("ORDER BY kolmary, kategoria, cas"));
        placed = ds.recordCount();
        numberRows(ds, QStringLiteral("kategoria"), QStringLiteral("poradie_kat"), Tie::WithinOneMs);
        reopen(ds, QStringLiteral("WHERE cas IS NOT NULL"),
               QStringLiteral("ORDER BY kolmary, pohlavie, cas"));
        numberRows(ds, QStringLiteral("pohlavie"), QStringLiteral("poradie_cel"), Tie::Exact);
    } catch (...) {
        failure = std::current_exception();
    }
    // The view comes back whatever happened; the first failure is the one reported.
    try {
        dm.CommitWork();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        reopen(ds, QString(), order);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    // The results on the club's web server get the PDFs of the new placings.
    WebPublish::NotePlacingsRecomputed(dm.dataDir(), dm.Settings, dm.clock().now());
    return placed;
}

QString Placings::HistoryOfResultsFilter() {
    return QStringLiteral(
        "WHERE exists(SELECT * FROM vysllist WHERE rok=vyslhist.rok AND kolmary=vyslhist.kolmary)");
}

int Placings::OpenHistoryOfResults(TDM& dm) {
    Dataset& history = dm.Qvyslhist;
    history.close();
    history.setSqlLine(2, HistoryOfResultsFilter());
    history.open();
    return history.recordCount();
}

int Placings::CopyToHistory(TDM& dm, bool replace) {
    Dataset& history = dm.Qvyslhist;
    OpenHistoryOfResults(dm);
    if (replace) {
        const ControlsDetached detached(history);
        history.first();
        while (!history.isEmpty())
            history.remove();
    }
    Dataset& results = dm.Qvysllist;
    if (!results.active())
        results.open();
    const int time = results.fieldIndex(QStringLiteral("cas"));
    int timed = 0;
    for (int row = 0; row < results.recordCount(); ++row)
        timed += results.valueAt(row, time).isNull() ? 0 : 1;
    dm.CopyResultsToHistory();
    return timed;
}
