#pragma once

#include <QString>
#include <QStringList>

class Prompts;
class TDM;

// Start numbers in bulk and start times before a race, without a window: the start-numbers and
// start-time tabs of the race settings window read their edits and call these; kolmary-cli does the
// same with its options.
//
// Every change goes row by row through the start list (Qstartlist) or the results list (Qvysllist),
// so the record rules run for each row. Each operation puts its own filter and order into lines 2
// and 3 of that list and leaves them there: the start-list and results tabs show the selection until
// they set their own. Typed prefixes are bound values and match as typed (a % or _ is that very
// character); number ranges are whole numbers.
//
// When a rule refuses a row on the way, the operation stops there: the refused row keeps what it had,
// every row changed before it is stored and committed, and the message (the rule's own, then a line
// naming the refused row's start number) is thrown as KolmaryError.
namespace StartAllocation {

// The orderings of the bulk start numbers ("Prideliť podľa").
enum class Ordering { None, Categories, RankingA, RankingZ, CategoriesRankingA, CategoriesRankingZ };

// The ordering line of an ordering ("ORDER BY ..."; empty for None: the database's own order).
QString OrderingLine(Ordering ordering);

// The texts of the start-numbers tab.
struct NumbersRequest {
    QString racePrefix; // a race code begins with it; empty: every race
    QString from;       // the first number; not a whole number counts as 0 (nothing is given)
    QString to;         // the last number; empty, 0 or not a whole number: no upper limit
    Ordering ordering = Ordering::None;
    bool paidOnly = true;     // only registrations with a payment or a payment day
    QStringList missing = {}; // numbers never given out (the lines of the missing-numbers memo)
};

// Gives start numbers from `from` on to the registrations without one (and not marked DNS) of the
// selected races, in the chosen order; after each number the next one skips every number listed in
// `missing` (the first is given as typed). Stops silently when the range or the rows run out; the
// numbers end at 99999 (five digits), and a range beyond it is refused before anything is written.
// The changes are applied and committed together. Returns how many numbers were given.
int AllocateStartNumbers(TDM& dm, const NumbersRequest& request);

// The numbers never given out, from the settings file (section Nastavenia, key
// ChybajuceStartovneCisla), one item per number.
QStringList MissingStartNumbers(const TDM& dm);

// Frees number `number` (0 when not a whole number) in the races of the prefix: the unbroken run
// n, n+1, ... n+k moves up by one, from the top down, each row stored at once. Nothing happens
// when nobody holds n in those races; a run that would move past 99999 is refused. Returns how many
// rows moved.
int OpenGap(TDM& dm, const QString& racePrefix, const QString& number);

// The texts of the start-time tab.
struct IntervalRequest {
    QString from; // the start-number range; a text that is not a whole number is a conversion error
    QString to;
    QString first = QStringLiteral("00:00"); // the first start, h:m
    QString interval = QStringLiteral("30"); // seconds between starters (conversion error)
    QString pause = QStringLiteral("150");   // seconds when the age group changes (not a number: 0)
    QString racePrefix = {};
    QString categoryPrefix = {};
    bool byCategory = false; // by the category's lower age bound and sex, random inside; else by number
};

// Interval start times for the competitors of the range: the first at `first` (a time from 00:00
// on; a negative one is refused), each next one
// `interval` seconds later, and `pause` seconds after the last one of an age group (characters 2-3
// of the category) for the first one of the next. A first start of 00:00 with interval 0 clears the
// start times instead. All texts are converted before anything is written. Returns the rows set.
int AssignIntervalStartTimes(TDM& dm, const IntervalRequest& request);

// The question asked before a shift; false when the operator says No.
bool ConfirmShift(Prompts& prompts, const QString& seconds);
// Adds the seconds (a whole number, else the conversion error) to every start time of the start list
// as it is shown that is not earlier than the start time of its current row (none counts as 0);
// competitors without a start time keep none. The current row stays current. Returns the rows moved.
int ShiftStartTimes(TDM& dm, const QString& seconds);
// Shows the whole start list and makes the row of the number the current one; throws the start
// list's "neexistuje" message when nobody holds it.
void MoveToStartNumber(TDM& dm, qint64 number);

// The largest handicap factor.
inline constexpr double MaxHandicapFactor = 100;

// Handicap start times for a pursuit from the results of the range ordered by time: each finisher
// starts (time - best time) x k after the start, the winner at 0; k is a decimal number (else the
// conversion error) above 0 and at most MaxHandicapFactor, and every start time must lie within a
// day; both are checked before anything is written. Each start time is written by the start-time
// entry and committed at once; finishers without a time (DSQ, DNF) are left as they are. Returns the
// start times written.
int HandicapStartTimes(TDM& dm, const QString& from, const QString& to, const QString& k);

// Sets the start time kept in the results rows of the range to 0, row by row; the results rules
// compute their times again. Returns the rows changed.
int ResetResultStartTimes(TDM& dm, const QString& from, const QString& to);

} // namespace StartAllocation
