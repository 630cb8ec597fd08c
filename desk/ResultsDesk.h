#pragma once

#include <QString>

class TDM;

// The results-list desk without its window: the filter and order lines of Qvysllist, the row
// marks (penalty, DSQ, DNF), the import target and the history filter of the history tab.
namespace ResultsDesk {

// The texts of the four filter edits, in their fixed order, and the top-three choice.
struct FilterTexts {
    QString kolmary;
    QString startCislo;
    QString kategoria;
    QString priezvisko;
    // Only placings 1 to 3: of the category when byCategory, overall otherwise.
    bool topThree = false;
    bool byCategory = false;
};

// Sets the filter line of Qvysllist: each non-empty text is a prefix its column must be LIKE (the
// texts are bound values), and the top-three term. Reopens the list and commits.
void SetFilter(TDM& dm, const FilterTexts& texts);
// Sets the order line ("ORDER BY " + ordering), reopens and commits.
void SetOrderLine(TDM& dm, const QString& ordering);

// The ordering set by clicking the edit of one filter (one of FilterTexts' texts).
QString OrderingOfFilter(QString FilterTexts::*filter);
enum class Ordering { None, Time, Overall, Category };
// The ordering of the selected radio button.
QString OrderingOfRadio(Ordering selected);

// "V cieli: " and the number of rows in the results view.
QString CountCaption(TDM& dm);

// Adds the seconds typed (a whole number, negative for a bonus) to the finish time of the current
// row and posts it; the rules then recompute its time. A text that is no whole number throws the
// conversion error and leaves the row as it was. Returns false when the row has no finish time.
bool Penalty(TDM& dm, const QString& seconds);

enum Status { Finished = 0, Disqualified = 1, DidNotFinish = 2 };
// Marks the current row DSQ or DNF and posts it; the rules clear its time and placings.
void SetStatus(TDM& dm, Status status);

// A results file is imported into the history when its name is exactly "vyslhist.csv".
bool IsHistoryFile(const QString& path);

// Whether a row of the results view is drawn grey: a status other than finished.
bool IsGreyRow(const QVariant& status);

// The texts of the history filter edits.
struct HistoryFilterTexts {
    QString rok;
    QString kolmary;
    QString priezvisko;
};
// Filters and orders the history: a year of exactly four characters, a race code and a surname of
// more than one character each add a condition (values bound). Without any condition nothing
// changes and false is returned.
bool SetHistoryFilter(TDM& dm, const HistoryFilterTexts& texts);

} // namespace ResultsDesk
