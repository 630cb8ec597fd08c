#pragma once

#include <QString>

class TDM;

// The authoritative placings of the results list ("Aktualizuj umiestnenia") and the copy of the
// results into the history.
namespace Placings {

// Recomputes poradie_kat (race and category) and poradie_cel (race and sex) of every results row
// that has a time. In a category, a time less than one millisecond after the previous one shares
// its place; overall, only an exactly equal time does. A shared place makes the next place skip
// (10.0, 10.0, 12.0 give 1, 1, 3). Rows without a time keep their placings.
//
// Qvysllist is detached from its controls for the whole run and each pass is applied in one batch.
// Afterwards, also when a step fails, the work is committed and Qvysllist shows all rows again in
// the order it had before; a failure is then thrown on. Returns the number of rows placed.
int Recompute(TDM& dm);

// The filter line of Qvyslhist that selects the history rows of every year and race code present
// in the results list.
QString HistoryOfResultsFilter();

// Opens Qvyslhist on the history rows of the years and race codes of the results list; returns
// their number.
int OpenHistoryOfResults(TDM& dm);

// Copies the results rows that have a time into the history (CopyResultsToHistory). With replace,
// the history rows of the same years and race codes are deleted first, in the same batch. Returns
// the number of rows copied.
int CopyToHistory(TDM& dm, bool replace);

} // namespace Placings
