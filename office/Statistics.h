#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class TDM;

// The counts of the race office and the consistency checks of the start list, without a window: the
// statistics and checks tabs of the race settings window and kolmary-cli call these. Nothing here
// writes to the database.
namespace Statistics {

// The current-season statistics ("Aktuálny ročník").
enum class Current {
    Registered, // "Prihlásení": registrations and their payments per race date
    Paid,       // "Uhradené štartovné": the same for registrations with any payment recorded (0 too)
    Present,    // "Prezentovaní": with a start number and not marked DNS
    Payments,   // "Úhrady": payments per payment day
    OnCourse,   // "Na trati": with a start number, not DNS, no result yet
};

// Opens the print dataset QTlac on a current-season statistic and commits. The first three are
// grouped by race date, and further by race and by category when asked. "Na trati" lists those whose
// start time is not later than the reading, or everybody when no reading is given (the stopwatch is
// not running). A query that fails leaves QTlac closed and is thrown on. Returns the rows.
int RunCurrent(TDM& dm, Current item, bool byRace, bool byCategory, std::optional<double> reading = {});

// The past-seasons statistics ("Minulé ročníky"): finishers (history rows with a time) per season and
// race, of the races still in the race table or of all races; the first check box ("Kolmary") splits
// them further by category. Returns the rows.
enum class PastRaces { Registered, All };
int RunPast(TDM& dm, PastRaces races, bool byRaceChecked);

// The grid's hint after a statistic: "Počet riadkov: N".
QString RowCountHint(int rows);

// The consistency checks of the start list: first names that the history knows with the other sex,
// women's surnames (ending in Á or OVA) with another sex than F, and categories that the category
// table would give otherwise. Fills `lines` (each begins with a blank; "Ok" when nothing was found).
// The start list is read through a query of the checks' own: the start-list tab keeps its filter,
// order and rows. A race code that is not in the race table stops
// the checks with the category rule's error; `lines` then holds what was found before it.
void RunChecks(TDM& dm, QStringList& lines);

} // namespace Statistics
