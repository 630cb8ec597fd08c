#pragma once

#include <QString>

class TDM;

// The start-list desk without its window: the filter and order lines of Qstartlist, the row
// commands and the whole-list deletion. The start-list tab calls these and shows what they return.
namespace StartListDesk {

// The texts of the six filter edits, in their fixed order.
struct FilterTexts {
    QString kolmary;
    QString startCislo;
    QString kategoria;
    QString priezvisko;
    QString mesto;
    QString klub;
};

// Sets the filter line of Qstartlist from the edits: each non-empty text is a prefix that its
// column must be LIKE. The texts are bound values, never part of the statement; a % or _ typed by
// the operator keeps its LIKE meaning. Reopens the list on its first row and commits.
void SetFilter(TDM& dm, const FilterTexts& texts);
// Sets the filter line to a condition (empty: no filter) and reopens; the condition's values must
// already be bound.
void SetFilterLine(TDM& dm, const QString& condition);
// Sets the order line ("ORDER BY " + ordering) and reopens on the first row; commits.
void SetOrderLine(TDM& dm, const QString& ordering);

// The ordering set by clicking the edit of one filter (one of FilterTexts' members).
QString OrderingOfFilter(QString FilterTexts::*filter);

// The note with the DNS mark put in front ("DNS" or "DNS," + note) or, when it has one, taken out.
QString ToggledDnsNote(const QString& note);
// Toggles the DNS mark of the current row and posts it. Does nothing on an empty list.
void ToggleDns(TDM& dm);

// Gives every start-list row of the current row's person (first name, surname and birth date, in
// any race) the category. The change is committed at once, so that it survives whatever comes
// next; then the list is refreshed.
void ChangeCategoryOfPerson(TDM& dm, const QString& category);
// Refreshes the start list on the row it stood on.
void Refresh(TDM& dm);

// Opens the history on the rows of the current row's person (surname and first name equal).
void LookUpHistory(TDM& dm);

struct DeleteAllResult {
    int kept = 0;
    int deleted = 0;
};
// Deletes every row (as filtered) whose race was held before today; rows of today's or future
// races and of unknown race codes stay. Applies and commits once.
DeleteAllResult DeleteAll(TDM& dm);
// The message of a whole-list deletion; empty when nothing is to be shown.
QString DeleteAllMessage(const DeleteAllResult& result);

// "Prihlásení: " and the number of rows of the start list.
QString CountCaption(TDM& dm);

} // namespace StartListDesk
