#pragma once

#include <QString>

class TDM;

// The typing aids of the entry dialog, without the dialog: they work on the row of Qstartlist
// being edited and on the history dataset Qvyslhist.
namespace EntryRules {

// A first name whose first letter is a lower-case ASCII letter gets it in upper case.
QString CapitalisedFirstName(const QString& name);
// The town and postcode of a town shortcut ("BB" -> BANSKÁ BYSTRICA, 97401); false for any other text.
bool TownShortcut(const QString& code, QString& town, QString& postcode);
// "VB" stands for the home club.
QString ClubShortcut(const QString& club);
// A surname ending in "OVÁ" is a woman's.
bool FemaleSurname(const QString& surname);

// The history search: steps on through the person's history rows (newest first) when the history
// already shows that person, otherwise searches anew by personal code or by surname and first-name
// prefix (both bound values). A found row fills a row being inserted and gives the information
// line; none clears it and a personal code shaped yyyymmdd (2000-2099) becomes the birth date.
// True when a history row is current.
bool HistorySearch(TDM& dm, const QString& surname, const QString& firstName, const QString& personalCode,
                   bool startNumberDrawn, QString& info);
// Copies the current history row into the start-list row being inserted (columns from osobne_cislo
// on, by name).
void FillFromHistory(TDM& dm);
// Appends a start-list row with the current row's columns osobne_cislo .. poznamka.
void CopyRecord(TDM& dm);
// The fee key: with no amount yet, the payment day (today when empty) and the race's entry fee.
void FeeKey(TDM& dm);
// The next free start number of the race.
void DrawStartNumber(TDM& dm, const QString& raceCode);
// When an amount is typed and no payment day, the payment day is today.
void PaymentEntered(TDM& dm);

} // namespace EntryRules
