#include "timing/StartAllocation.h"

#include "foundation/DateTime.h"
#include "foundation/PrefixFilter.h"
#include "foundation/Prompts.h"
#include "foundation/SettingsText.h"
#include "foundation/WholeNumber.h"
#include "racedata/TDM.h"

#include <QSet>
#include <cmath>
#include <limits>
#include <optional>

namespace StartAllocation {

namespace {

const QString StartNumber = QStringLiteral("start_cislo");
// The largest start number: five digits, as the start-number edits take.
constexpr qint64 MaxStartNumber = 99999;
const QString StartTime = QStringLiteral("cas_start");
const QString Category = QStringLiteral("kategoria");

// The ranking key: the best points of the same season's history rows with the same personal number,
// then the best overall place of the last three seasons found by name and birth date; a missing
// value counts as 99999.
const QString PointsKey =
    QStringLiteral("coalesce((SELECT min(body) FROM vyslhist WHERE rok=startlist.rok AND "
                   "osobne_cislo=startlist.osobne_cislo),99999)");
const QString PlaceKey = QStringLiteral(
    "coalesce((SELECT min(poradie_cel) FROM vyslhist WHERE rok>=startlist.rok-2 AND meno=startlist.meno AND "
    "priezvisko=startlist.priezvisko AND d_narodenia=startlist.d_narodenia),99999)");
// The category's lower age bound, then the sex (men first).
const QString AgeGroupKey =
    QStringLiteral("(SELECT vek_od FROM kategorie WHERE kolmary=startlist.kolmary AND "
                   "kategoria=startlist.kategoria), pohlavie DESC");
const QString HasHistory =
    QStringLiteral("exists(SELECT * FROM vyslhist WHERE rok>=startlist.rok-2 AND meno=startlist.meno AND "
                   "priezvisko=startlist.priezvisko AND d_narodenia=startlist.d_narodenia)");

// A whole number typed into a field that falls back to 0 (one too large for the field counts as none).
qint64 wholeOrZero(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? v : 0;
}

double timeOf(const TDM& dm, const QString& text) {
    const std::optional<double> t = dm.formats().parseTime(text);
    if (!t)
        throw KolmaryError(QStringLiteral("\"%1\" is not a valid time").arg(text));
    return *t;
}

// The first start of interval start times: a time of day from 00:00 on. parseTime reads "-0:10" as
// 0:10, so a sign is refused here, before anything is written.
double firstStartOf(const TDM& dm, const QString& text) {
    if (text.contains(QLatin1Char('-')) || text.contains(QChar(0x2212)))
        throw KolmaryError(QStringLiteral("Čas prvého štartu \"%1\" nemôže byť záporný: prvý pretekár "
                                          "štartuje najskôr v čase 00:00.")
                               .arg(text));
    return timeOf(dm, text);
}

double floatOf(const TDM& dm, const QString& text) {
    const std::optional<double> v = dm.formats().parseFloat(text);
    if (!v || !std::isfinite(*v))
        throw KolmaryError(QStringLiteral("\"%1\" is an invalid float").arg(text));
    return *v;
}

// The refusal of a rule, with the row where the operation stopped.
KolmaryError stoppedAt(qint64 number, const KolmaryError& e) {
    return KolmaryError(
        e.message() +
        QStringLiteral("\nZastavené pri štartovnom čísle %1; predchádzajúce zmeny sú uložené.").arg(number));
}

// Puts a filter and an order into lines 2 and 3 of a list and opens it. A pending edit of the tab is
// posted first, so that it is not lost with the old rows.
void reopen(Dataset& ds, const QStringList& conditions, const QString& order) {
    ds.checkBrowseMode();
    ds.close();
    QStringList terms;
    for (const QString& c : conditions)
        if (!c.isEmpty())
            terms.append(c);
    ds.setSqlLine(2, terms.isEmpty() ? QString()
                                     : QStringLiteral("WHERE ") + terms.join(QStringLiteral(" AND ")));
    ds.setSqlLine(3, order);
    ds.open();
}

QString numberRange(Dataset& ds, qint64 from, qint64 to) {
    ds.setParam(QStringLiteral("stc_od"), SqlValue::integer(from));
    ds.setParam(QStringLiteral("stc_do"), SqlValue::integer(to));
    return QStringLiteral("start_cislo between :stc_od and :stc_do");
}

// Runs the row changes of a bulk operation on the start list with its bound controls detached, then
// applies and commits them together. `at` tells the body's current start number. The rules' look-ups
// are read once for the whole run, under the write lock. A refused row drops its own edit; the rows
// changed before it are still applied and committed, and the refusal is thrown on naming that row.
template <class F> void detachedRun(TDM& dm, Dataset& ds, F&& body) {
    qint64 at = 0;
    std::optional<KolmaryError> refused;
    {
        const ControlsDetached detached(ds);
        std::optional<TDM::BulkLookups> lookups(std::in_place, dm);
        try {
            body(at);
        } catch (const KolmaryError& e) {
            lookups.reset();
            if (ds.editing())
                ds.cancel();
            refused.emplace(stoppedAt(at, e));
        } catch (...) {
            lookups.reset();
            ds.cancelUpdates();
            dm.DB.rollback();
            throw;
        }
    }
    // The grids are attached again before the rows are applied, so that they show the outcome.
    dm.ApplyOrRollBack(ds);
    if (refused)
        throw *refused;
}

// Changes the current row and posts it; a refusal leaves the row in edit for the caller to drop.
template <class F> void postRow(Dataset& ds, F&& change) {
    ds.edit();
    change();
    ds.post();
}

} // namespace

QString OrderingLine(Ordering ordering) {
    const QString orderBy = QStringLiteral("ORDER BY ");
    switch (ordering) {
    case Ordering::None:
        return {};
    case Ordering::Categories:
        return orderBy + AgeGroupKey + QStringLiteral(",random()");
    case Ordering::RankingA:
        return orderBy + PointsKey + QLatin1Char(',') + PlaceKey;
    case Ordering::RankingZ:
        return orderBy + PointsKey + QStringLiteral(" DESC,") + PlaceKey + QStringLiteral(" DESC");
    case Ordering::CategoriesRankingA:
        return orderBy + AgeGroupKey + QLatin1Char(',') + PointsKey + QLatin1Char(',') + PlaceKey +
               QStringLiteral(",random()");
    case Ordering::CategoriesRankingZ:
        return orderBy + AgeGroupKey + QLatin1Char(',') + PointsKey + QStringLiteral(" DESC,") + PlaceKey +
               QStringLiteral(" DESC,random()");
    }
    return {};
}

QStringList MissingStartNumbers(const TDM& dm) {
    return splitCommaText(
        dm.ReadSetting(QStringLiteral("Nastavenia"), QStringLiteral("ChybajuceStartovneCisla")));
}

int AllocateStartNumbers(TDM& dm, const NumbersRequest& request) {
    Dataset& sl = dm.Qstartlist;
    const bool ranking = request.ordering == Ordering::RankingA || request.ordering == Ordering::RankingZ;
    // A number of 0 is no number, like an empty one.
    reopen(sl,
           {PrefixLikeLiteral(sl, QStringLiteral("startlist.kolmary"), QStringLiteral("stc_kolmary"),
                              request.racePrefix),
            QStringLiteral("coalesce(start_cislo,0)=0"),
            QStringLiteral("(poznamka IS NULL OR poznamka NOT LIKE 'DNS%')"),
            request.paidOnly ? QStringLiteral("(uhrada IS NOT NULL OR d_uhrady IS NOT NULL)") : QString(),
            ranking ? HasHistory : QString()},
           OrderingLine(request.ordering));

    QSet<qint64> missing;
    for (const QString& line : request.missing) {
        bool ok = false;
        const qint64 n = line.trimmed().toLongLong(&ok);
        if (ok)
            missing.insert(n);
    }
    qint64 n = wholeOrZero(request.from);
    qint64 last = wholeOrZero(request.to);
    // A start number has at most five digits: a range beyond is refused before anything is written,
    // and the numbers end at 99999 like a range typed up to it.
    for (const qint64 bound : {n, last})
        if (bound > MaxStartNumber)
            throw KolmaryError(QStringLiteral("Štartovné číslo %1 má viac ako %2 číslic; najväčšie je %3.")
                                   .arg(bound)
                                   .arg(TDM::StartNumberMaxLength)
                                   .arg(MaxStartNumber));
    if (last == 0 || last > MaxStartNumber)
        last = MaxStartNumber;
    int given = 0;
    detachedRun(dm, sl, [&](qint64& at) {
        // Each row is taken whole, numbered, passes the record rules and is posted as it is, without
        // the events of editing it field by field.
        const TDM::StartListColumns c(sl);
        for (sl.first(); !sl.eof() && n > 0 && n <= last; sl.next()) {
            at = n;
            QVector<QVariant> row = sl.rowValues();
            row[c.number] = n;
            dm.StartListRowRules(row, c, sl.currentRowStored() ? sl.currentRowId() : 0);
            sl.postValues(std::move(row));
            ++given;
            do
                ++n;
            while (missing.contains(n));
        }
    });
    return given;
}

int OpenGap(TDM& dm, const QString& racePrefix, const QString& number) {
    const qint64 n = wholeOrZero(number);
    if (n == 0 || dm.DB.scalar(QStringLiteral("SELECT count(*) FROM startlist WHERE start_cislo=:stc"),
                               {{QStringLiteral("stc"), SqlValue::integer(n)}})
                          .toLongLong() == 0)
        return 0;
    Dataset& sl = dm.Qstartlist;
    sl.setParam(QStringLiteral("stc_od"), SqlValue::integer(n));
    reopen(sl,
           {QStringLiteral("start_cislo>=:stc_od"),
            PrefixLikeLiteral(sl, QStringLiteral("startlist.kolmary"), QStringLiteral("stc_kolmary"),
                              racePrefix)},
           QStringLiteral("ORDER BY start_cislo"));
    // Somebody of another race holds n: this race's numbers above it are not touched.
    if (sl.isEmpty() || sl.asInt(StartNumber) != n)
        return 0;
    // The end of the unbroken run n, n+1, ...
    int end = 0;
    const int field = sl.fieldIndex(StartNumber);
    while (end + 1 < sl.recordCount() && sl.valueAt(end + 1, field).toLongLong() == n + end + 1)
        ++end;
    if (n + end >= MaxStartNumber)
        throw KolmaryError(QStringLiteral("Číslo %1 sa nedá uvoľniť: rad %1 až %2 by sa posunul za najväčšie "
                                          "štartovné číslo %3.")
                               .arg(n)
                               .arg(n + end)
                               .arg(MaxStartNumber));
    // From the top down each new number is free when it is posted; every row is stored at once.
    for (int row = end; row >= 0; --row) {
        sl.moveTo(row);
        const qint64 old = sl.asInt(StartNumber);
        try {
            postRow(sl, [&] { sl.setValue(StartNumber, old + 1); });
        } catch (const KolmaryError& e) {
            if (sl.editing())
                sl.cancel();
            throw stoppedAt(old, e);
        }
    }
    return end + 1;
}

int AssignIntervalStartTimes(TDM& dm, const IntervalRequest& request) {
    const qint64 from = WholeNumber(request.from);
    const qint64 to = WholeNumber(request.to);
    const qint64 first = DateTime::toMs(firstStartOf(dm, request.first));
    const qint64 interval = WholeNumber(request.interval);
    const qint64 pause = wholeOrZero(request.pause);
    constexpr qint64 Limit = 1000000000; // seconds: far beyond any race, far below an overflow
    if (std::abs(interval) > Limit || std::abs(pause) > Limit)
        throw KolmaryError(QStringLiteral("\"%1\" is an invalid integer")
                               .arg(std::abs(interval) > Limit ? request.interval : request.pause));

    Dataset& sl = dm.Qstartlist;
    reopen(sl,
           {numberRange(sl, from, to),
            PrefixLikeLiteral(sl, QStringLiteral("startlist.kolmary"), QStringLiteral("stc_kolmary"),
                              request.racePrefix),
            PrefixLikeLiteral(sl, QStringLiteral("startlist.kategoria"), QStringLiteral("stc_kategoria"),
                              request.categoryPrefix)},
           request.byCategory ? OrderingLine(Ordering::Categories) : QStringLiteral("ORDER BY start_cislo"));

    qint64 t = first;
    int done = 0;
    detachedRun(dm, sl, [&](qint64& at) {
        sl.first();
        while (!sl.eof()) {
            at = sl.asInt(StartNumber);
            const QString ageGroup = sl.asString(Category).mid(1, 2);
            postRow(sl, [&] {
                if (t == 0 && interval == 0)
                    sl.setNull(StartTime);
                else
                    sl.setDateTime(StartTime, DateTime::fromMs(t));
            });
            ++done;
            t += interval * 1000;
            sl.next();
            // The first of the next age group starts `pause` seconds after the last of this one; a
            // change of the sex letter alone is no new group.
            if (!sl.eof() && pause > 0 && interval > 0 && sl.asString(Category).mid(1, 2) != ageGroup)
                t += (pause - interval) * 1000;
        }
    });
    dm.OnCourseChanged = true;
    return done;
}

bool ConfirmShift(Prompts& prompts, const QString& seconds) {
    return prompts.question(QStringLiteral("Čas štartu"),
                            QStringLiteral("Posunúť čas štartu od aktuálneho pretekára o ") + seconds +
                                QStringLiteral(" sekúnd?"),
                            Prompts::Icon::Question, Prompts::Default::No);
}

int ShiftStartTimes(TDM& dm, const QString& seconds) {
    const qint64 d = WholeNumber(seconds);
    if (std::abs(d) > 1000000000)
        throw KolmaryError(QStringLiteral("\"%1\" is an invalid integer").arg(seconds));
    Dataset& sl = dm.Qstartlist;
    if (!sl.active())
        sl.open();
    sl.checkBrowseMode();
    if (sl.isEmpty())
        return 0;
    const int current = sl.recNo();
    const qint64 ref = DateTime::toMs(sl.asDateTime(StartTime));
    int moved = 0;
    struct BackToCurrent {
        Dataset& sl;
        int row;
        ~BackToCurrent() {
            if (sl.active() && row < sl.recordCount())
                sl.moveTo(row);
        }
    } back{sl, current};
    detachedRun(dm, sl, [&](qint64& at) {
        for (sl.first(); !sl.eof(); sl.next()) {
            if (sl.isNull(StartTime))
                continue;
            const qint64 start = DateTime::toMs(sl.asDateTime(StartTime));
            if (start < ref)
                continue;
            at = sl.asInt(StartNumber);
            postRow(sl, [&] { sl.setDateTime(StartTime, DateTime::fromMs(start + d * 1000)); });
            ++moved;
        }
    });
    dm.OnCourseChanged = true;
    return moved;
}

void MoveToStartNumber(TDM& dm, qint64 number) {
    Dataset& sl = dm.Qstartlist;
    reopen(sl, {}, sl.sqlLine(3));
    if (!sl.locate(StartNumber, number))
        throw KolmaryError(QStringLiteral("Štartovné číslo %1 neexistuje v štartovnej listine!").arg(number));
}

int HandicapStartTimes(TDM& dm, const QString& from, const QString& to, const QString& k) {
    const qint64 low = WholeNumber(from);
    const qint64 high = WholeNumber(to);
    const double factor = floatOf(dm, k);
    // A pursuit's factor: the seconds of start per second behind, more than 0 and at most 100.
    if (!(factor > 0) || factor > MaxHandicapFactor)
        throw KolmaryError(QStringLiteral("Koeficient \"%1\" musí byť väčší ako 0 a najviac %2.")
                               .arg(k)
                               .arg(MaxHandicapFactor));

    Dataset& vl = dm.Qvysllist;
    reopen(vl, {numberRange(vl, low, high)}, QStringLiteral("ORDER BY cas"));
    // The rows are read first: each start-time entry moves the results view.
    struct Finisher {
        qint64 number;
        std::optional<qint64> time;
    };
    QList<Finisher> finishers;
    std::optional<qint64> best;
    for (vl.first(); !vl.eof(); vl.next()) {
        Finisher f{vl.asInt(StartNumber), std::nullopt};
        if (!vl.isNull(QStringLiteral("cas"))) {
            f.time = DateTime::toMs(vl.asDateTime(QStringLiteral("cas")));
            if (!best)
                best = f.time; // ordered by time: the first time is the best one
        }
        finishers.append(f);
    }
    // Every start time lies within the day of the race: checked for all before the first is written.
    constexpr qint64 MsPerDay = 24LL * 3600 * 1000;
    for (const Finisher& f : std::as_const(finishers)) {
        if (!f.time)
            continue;
        const double start = double(*f.time - *best) * factor;
        if (!(start < double(MsPerDay))) {
            const qint64 s = std::llround(std::min(start, 1e15) / 1000);
            throw KolmaryError(
                QStringLiteral("Štartovný čas pretekára so štartovným číslom %1 by bol %2:%3:%4 po "
                               "štarte, viac ako jeden deň; koeficient \"%5\" je priveľký. "
                               "Nič sa nezmenilo.")
                    .arg(f.number)
                    .arg(s / 3600)
                    .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(s % 60, 2, 10, QLatin1Char('0'))
                    .arg(k));
        }
    }
    // The whole start list, so that a number the start-list tab's filter hides is still found.
    reopen(dm.Qstartlist, {}, dm.Qstartlist.sqlLine(3));
    int written = 0;
    for (const Finisher& f : std::as_const(finishers)) {
        if (!f.time)
            continue;
        const qint64 start = std::llround(double(*f.time - *best) * factor);
        TStartVyslInfo info;
        try {
            dm.StartTimeEntry(f.number, DateTime::fromMs(start), info);
        } catch (const KolmaryError& e) {
            throw stoppedAt(f.number, e);
        }
        ++written;
    }
    dm.OnCourseChanged = true;
    return written;
}

int ResetResultStartTimes(TDM& dm, const QString& from, const QString& to) {
    const qint64 low = WholeNumber(from);
    const qint64 high = WholeNumber(to);
    Dataset& vl = dm.Qvysllist;
    reopen(vl, {numberRange(vl, low, high)}, QString());
    int changed = 0;
    // Each row is stored and committed as it is posted.
    for (vl.first(); !vl.eof(); vl.next()) {
        const qint64 number = vl.asInt(StartNumber);
        try {
            postRow(vl, [&] { vl.setDateTime(StartTime, 0.0); });
        } catch (const KolmaryError& e) {
            if (vl.editing())
                vl.cancel();
            throw stoppedAt(number, e);
        }
        ++changed;
    }
    return changed;
}

} // namespace StartAllocation
