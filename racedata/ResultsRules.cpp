// The rules of the results list: a finish reading becomes a results row with the competitor's
// identity, the net time and provisional placings; every change is applied and committed at once.

#include "foundation/DateTime.h"
#include "racedata/TDM.h"

namespace {

// Turns a date-time field into whole milliseconds, so the subtraction and comparisons in
// ResultsBeforePost are exact integer ones.
qint64 msOf(const Dataset& ds, const QString& field) {
    return DateTime::toMs(ds.asDateTime(field));
}

} // namespace

void TDM::installResultsRules() {
    // A new row starts with stav 0, which ResultsBeforePost treats as a timed finish; 1 and 2 mean
    // a row without a time.
    Qvysllist.onNewRecord = [](Dataset& ds) {
        ds.setValue(QStringLiteral("stav"), 0);
    };
    Qvysllist.beforePost = [this](Dataset& ds) {
        ResultsBeforePost(ds);
    };
    // While controls are disabled the handler does nothing, so a bulk change such as
    // DeleteAllResults must apply, commit and set OnCourseChanged itself.
    auto applied = [this](Dataset& ds) {
        if (ds.controlsDisabled())
            return;
        // A finish that cannot be stored is dropped and rolled back, never left for a later commit.
        ApplyOrRollBack(ds);
        OnCourseChanged = true;
    };
    Qvysllist.afterPost = applied;
    Qvysllist.afterDelete = applied;
    // A key violation is recognised by the words in the engine's text and reported as a duplicate
    // start number. Both branches raise KolmaryError, the type FinishEntry catches.
    Qvysllist.onUpdateError = [](Dataset& ds, const DatabaseError& e) {
        if (e.engineText().contains(QStringLiteral("PRIMARY KEY")) ||
            e.engineText().contains(QStringLiteral("UNIQUE")))
            throw KolmaryError(
                QStringLiteral("Pretekár so štartovným číslom %1 už je vo výsledkovej listine!")
                    .arg(ds.asInt(QStringLiteral("start_cislo"))));
        throw KolmaryError(QStringLiteral("Chyba pri zápise do výsledkovej listiny:\r%1").arg(e.message()));
    };
    // CopyResultsToHistory does not set the season itself; its appended rows get it here.
    Qvyslhist.onNewRecord = [this](Dataset& ds) {
        ds.setValue(QStringLiteral("rok"), SeasonYear);
    };
}

void TDM::ResultsBeforePost(Dataset& ds) {
    const qint64 number = ds.asInt(QStringLiteral("start_cislo"));
    const QVariant stored = ds.storedValue(QStringLiteral("start_cislo"));
    // The start list is consulted only when the number is new or differs from the stored one, so
    // other edits keep the identity already in the row.
    if (number != 0 && (stored.isNull() || stored.toLongLong() != number)) {
        Dataset& q = OpenQuery(QStringLiteral("SELECT * FROM startlist WHERE start_cislo=:stc"),
                               {{QStringLiteral("stc"), SqlValue::integer(number)}});
        if (q.isEmpty()) {
            q.close();
            ds.cancel();
            throw KolmaryError(
                QStringLiteral("Štartovné číslo %1 neexistuje v štartovnej listine!").arg(number));
        }
        CopyColumns(q, ds, 0, 15);
        // For a new row the start list's time replaces any cas_start set before the post,
        // including the one from FinishEntry. A stored row skips this step.
        if (!ds.currentRowStored())
            ds.setValue(QStringLiteral("cas_start"), q.value(QStringLiteral("cas_start")));
        q.close();
    }

    const qint64 status = ds.asInt(QStringLiteral("stav"));
    // These rows keep neither time nor places, and leaving here means they need no finish reading.
    if (status == 1 || status == 2) {
        ds.setNull(QStringLiteral("cas"));
        ds.setNull(QStringLiteral("poradie_cel"));
        ds.setNull(QStringLiteral("poradie_kat"));
        return;
    }
    // Readings are whole tenths; the time is computed in whole milliseconds so that equal times
    // are equal numbers and share a place.
    const qint64 t = msOf(ds, QStringLiteral("cas_ciel")) - msOf(ds, QStringLiteral("cas_start"));
    // A start at 10:00:00.0 and a finish at 10:12:34.5 give t = 754500. Equal readings give 0 and
    // pass; only a finish before the start is refused.
    if (t < 0)
        throw KolmaryError(QStringLiteral("%1: Štartovný čas > cieľový čas!").arg(number));
    // With an unchanged net time the places already in the row stay as they are.
    if (msOf(ds, QStringLiteral("cas")) == t)
        return;
    const double time = DateTime::fromMs(t);
    ds.setDateTime(QStringLiteral("cas"), time);
    // A place is one more than the number of faster finishers of the same race and sex (category).
    Dataset& q = OpenQuery(
        QStringLiteral(
            "SELECT (SELECT count(*) FROM vysllist WHERE kolmary=:kolmary AND pohlavie=:pohlavie AND "
            "cas<:cas), (SELECT count(*) FROM vysllist WHERE kolmary=:kolmary AND "
            "kategoria=:kategoria AND cas<:cas)"),
        {{QStringLiteral("pohlavie"), SqlValue::text(ds.asString(QStringLiteral("pohlavie")))},
         {QStringLiteral("kategoria"), SqlValue::text(ds.asString(QStringLiteral("kategoria")))},
         {QStringLiteral("kolmary"), SqlValue::text(ds.asString(QStringLiteral("kolmary")))},
         {QStringLiteral("cas"), SqlValue::dateTime(time)}});
    ds.setValue(QStringLiteral("poradie_cel"), q.value(0).toLongLong() + 1);
    ds.setValue(QStringLiteral("poradie_kat"), q.value(1).toLongLong() + 1);
    q.close();
}

// Accepts bare digits as well as separated times, and rewrites the caller's text even when parsing
// then fails. With ':' as separator, "93015" is padded to "093015" and becomes "09:30:15". Empty
// text, longer text and text with a separator go to the parser unchanged.
bool TDM::ParseFinishTime(QString& text, double& reading) const {
    if (!text.contains(m_formats.timeSeparator) && !text.isEmpty() && text.size() <= 6) {
        text = text.rightJustified(6, QLatin1Char('0'));
        // The later position is filled first, so the insertion at 2 cannot shift it.
        text.insert(4, m_formats.timeSeparator);
        text.insert(2, m_formats.timeSeparator);
    }
    const std::optional<double> v = m_formats.parseTime(text);
    if (!v)
        return false;
    reading = *v;
    return true;
}

// Fills info from the start list. Zero gives false and a blank info, an unknown number gives false
// and question marks, and an empty start list gives true with a blank info.
bool TDM::LookUpCompetitor(qint64 startNumber, TStartVyslInfo& info) {
    info = TStartVyslInfo();
    if (startNumber == 0)
        return false;
    // A filter could hide the competitor and make a valid number look unknown. It is cleared for
    // good, unlike the results filter, which WholeResultsView puts back.
    if (!Qstartlist.sqlLine(2).isEmpty()) {
        Qstartlist.close();
        Qstartlist.setSqlLine(2, QString());
    }
    if (!Qstartlist.active())
        Qstartlist.open();
    if (Qstartlist.isEmpty())
        return true;
    if (!Qstartlist.locate(QStringLiteral("start_cislo"), startNumber)) {
        info.RaceCode = info.Category = info.NameText = QStringLiteral("?");
        return false;
    }
    info.RaceCode = Qstartlist.asString(QStringLiteral("kolmary"));
    info.Category = Qstartlist.asString(QStringLiteral("kategoria"));
    info.NameText = Qstartlist.asString(QStringLiteral("priezvisko")) + QLatin1Char(' ') +
                    Qstartlist.asString(QStringLiteral("meno"));
    info.StartTime = Qstartlist.asDateTime(QStringLiteral("cas_start"));
    return true;
}

// Stores the reading as the competitor's start time and returns the identity in info;
// info.StartTime is not set.
void TDM::StartTimeEntry(qint64 startNumber, double reading, TStartVyslInfo& info) {
    if (!Qstartlist.active())
        Qstartlist.open();
    if (!Qstartlist.locate(QStringLiteral("start_cislo"), startNumber))
        throw KolmaryError(
            QStringLiteral("Štartovné číslo %1 neexistuje v štartovnej listine!").arg(startNumber));
    Qstartlist.edit();
    try {
        Qstartlist.setDateTime(QStringLiteral("cas_start"), reading);
        Qstartlist.post();
    } catch (...) {
        // Leaves edit mode before passing the error on, so the half-changed row is not posted
        // later.
        Qstartlist.cancel();
        throw;
    }
    info.RaceCode = Qstartlist.asString(QStringLiteral("kolmary"));
    info.Category = Qstartlist.asString(QStringLiteral("kategoria"));
    info.NameText = Qstartlist.asString(QStringLiteral("priezvisko")) + QLatin1Char(' ') +
                    Qstartlist.asString(QStringLiteral("meno"));
}

// Moves to the first row with this number, or, when a reading is given, to the first that also has
// that finish. A row without a finish counts as 0 and so matches a zero reading.
bool TDM::LocateResult(qint64 startNumber, const double* finishReading) {
    // Readings are compared in whole milliseconds: a stored reading comes back through its Julian
    // number and may differ from the typed one in the last bits.
    const int stc = Qvysllist.fieldIndex(QStringLiteral("start_cislo"));
    const int finish = Qvysllist.fieldIndex(QStringLiteral("cas_ciel"));
    const qint64 wanted = finishReading ? DateTime::toMs(*finishReading) : 0;
    // One number may have several rows, so the search resumes at r + 1 after a row with another
    // finish.
    for (int r = Qvysllist.findInteger(stc, startNumber); r >= 0;
         r = Qvysllist.findInteger(stc, startNumber, r + 1)) {
        if (finishReading) {
            const QVariant f = Qvysllist.valueAt(r, finish);
            if ((f.isNull() ? 0 : DateTime::toMs(f.toDouble())) != wanted)
                continue;
        }
        Qvysllist.moveTo(r);
        return true;
    }
    return false;
}

// Shows the results without their filter for as long as the object lives. The filter and the open
// state are saved before the close, and the destructor restores both.
TDM::WholeResultsView::WholeResultsView(Dataset& results)
    : m_results(results)
    , m_filter(results.sqlLine(2))
    , m_wasActive(results.active()) {
    m_results.checkBrowseMode();
    m_results.close();
    m_results.setSqlLine(2, QString());
    m_results.open();
}

TDM::WholeResultsView::~WholeResultsView() {
    m_results.close();
    m_results.setSqlLine(2, m_filter);
    if (!m_wasActive)
        return;
    // An exception leaving a destructor would end the program, so a failed reopen is swallowed.
    try {
        m_results.open();
    } catch (const KolmaryError&) {
        // The view is read again when it is next used.
    }
}

// The caller owns the optional view because the row must stay visible while it is edited or
// removed. It is filled only when the filter really hides a matching row, which spares a reopen in
// the common case.
bool TDM::LocateResultAnywhere(qint64 startNumber, const double* finishReading,
                               std::optional<WholeResultsView>& whole) {
    if (!Qvysllist.active())
        Qvysllist.open();
    Qvysllist.checkBrowseMode();
    if (LocateResult(startNumber, finishReading))
        return true;
    // Without a filter the search above has already covered the whole list.
    if (Qvysllist.sqlLine(2).isEmpty())
        return false;
    // The tab's filter may hide the row: the stored results decide.
    Dataset& q = OpenQuery(QStringLiteral("SELECT cas_ciel FROM vysllist WHERE start_cislo=:stc"),
                           {{QStringLiteral("stc"), SqlValue::integer(startNumber)}});
    bool stored = false;
    for (; !q.eof() && !stored; q.next()) {
        const QVariant f = q.value(0);
        stored = !finishReading ||
                 (f.isNull() ? 0 : DateTime::toMs(f.toDouble())) == DateTime::toMs(*finishReading);
    }
    q.close();
    if (!stored)
        return false;
    whole.emplace(Qvysllist);
    // The list was reopened without its filter, so the row has to be located again.
    return LocateResult(startNumber, finishReading);
}

// With bestTimeOnly any row of the competitor is reused and changed only by a faster time;
// otherwise only a row with the same finish counts as found. Returns true also when nothing had to
// be written; on failure info.NameText holds the message.
bool TDM::FinishEntry(qint64 startNumber, bool bestTimeOnly, double reading, TStartVyslInfo& info) {
    info = TStartVyslInfo();
    if (startNumber == 0)
        return false;
    if (!LookUpCompetitor(startNumber, info)) {
        info.NameText =
            QStringLiteral("Štartovné číslo %1 neexistuje v štartovnej listine!").arg(startNumber);
        return false;
    }
    // The competitor's row is looked for in the whole results list, whatever the tab's filter.
    std::optional<WholeResultsView> whole;
    const bool found = LocateResultAnywhere(startNumber, bestTimeOnly ? nullptr : &reading, whole);
    if (!found) {
        Qvysllist.append();
        Qvysllist.setValue(QStringLiteral("start_cislo"), startNumber);
        info.PreviousTime = 0;
    } else {
        info.PreviousTime = Qvysllist.asDateTime(QStringLiteral("cas"));
        // With a start at 10:00:00 and a previous time of 750000 ms, a finish at 10:12:00 gives
        // 720000 and opens the row for editing; 10:13:00 gives 780000 and leaves it alone.
        if (DateTime::toMs(reading - info.StartTime) < DateTime::toMs(info.PreviousTime))
            Qvysllist.edit();
    }
    if (!Qvysllist.editing())
        return true;
    try {
        Qvysllist.setDateTime(QStringLiteral("cas_start"), info.StartTime);
        // A zero reading stands for no finish: the row gets stav 2, and ResultsBeforePost then
        // clears its time and places.
        if (DateTime::toMs(reading) != 0)
            Qvysllist.setDateTime(QStringLiteral("cas_ciel"), reading);
        else
            Qvysllist.setValue(QStringLiteral("stav"), 2);
        Qvysllist.post();
    } catch (const KolmaryError& e) {
        // Drops both the open row and any change still waiting to be applied, so a refused finish
        // cannot go out with the next one.
        Qvysllist.cancel();
        Qvysllist.cancelUpdates();
        info.NameText = e.message();
        return false;
    }
    // The post has filled in time and places through ResultsBeforePost. They must be read before
    // the function returns, since the end of a WholeResultsView closes the list.
    info.Time = Qvysllist.asDateTime(QStringLiteral("cas"));
    info.PlaceOverall = int(Qvysllist.asInt(QStringLiteral("poradie_cel")));
    info.PlaceCategory = int(Qvysllist.asInt(QStringLiteral("poradie_kat")));
    return true;
}

// The reading picks one row among several with the same number; without a match nothing happens.
// The afterDelete handler applies and commits the removal.
void TDM::DeleteFinish(qint64 startNumber, double reading) {
    std::optional<WholeResultsView> whole;
    if (LocateResultAnywhere(startNumber, &reading, whole))
        Qvysllist.remove();
}

void TDM::DeleteAllResults() {
    if (!Qvysllist.active())
        Qvysllist.open();
    {
        // Detached controls keep the afterDelete handler from committing row by row, so all
        // removals go out in one commit.
        const ControlsDetached detached(Qvysllist);
        Qvysllist.first();
        while (!Qvysllist.isEmpty())
            Qvysllist.remove();
        Qvysllist.applyUpdates();
        CommitWork();
    }
    OnCourseChanged = true;
}

// Appends the results that have a time to the history under the current season, then prunes old
// seasons. The copy is committed first, so a failed pruning does not undo it.
void TDM::CopyResultsToHistory() {
    if (!Qvysllist.active())
        Qvysllist.open();
    if (!Qvyslhist.active())
        Qvyslhist.open();
    const ControlsDetached detached(Qvyslhist);
    for (Qvysllist.first(); !Qvysllist.eof(); Qvysllist.next()) {
        if (Qvysllist.isNull(QStringLiteral("cas")))
            continue;
        Qvyslhist.append();
        CopyColumns(Qvysllist, Qvyslhist, 0, -1);
        Qvyslhist.post();
    }
    Qvyslhist.applyUpdates();
    CommitWork();
    // For season 2024 the limit is 2009: rows of 2008 and earlier go, 2009 itself stays.
    DB.exec(QStringLiteral("DELETE FROM vyslhist WHERE rok<:rok"),
            {{QStringLiteral("rok"), SqlValue::integer(SeasonYear - 15)}});
    CommitWork();
    // The pruned seasons leave the view too.
    Qvyslhist.refresh();
}
