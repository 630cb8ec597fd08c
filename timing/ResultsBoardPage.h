#pragma once

#include <QList>
#include <QString>

class TDM;

// The lines of the results board: its pages of the results list and the fresh finishers.
namespace VyslTab {

// One line of the results board.
struct TPretekar {
    QString Kolmary; // race code, at most 5 characters
    QString Skupina; // shown in the last column: the category, or the race code on pages by race
    qint32 StartCislo = 0;
    QString Meno;   // surname, a blank, first name (with the lap difference of multi-lap races)
    double Cas = 0; // result time; never negative
    qint32 PoradieCel = 0;
    qint32 PoradieKat = 0;
    qint64 Expiry = 0; // the clock tick (ms) at which the line leaves the board
};

// Ordering of the pages: by race (the group is the race code) or by category.
enum Ordering { ByRace = 0, ByCategory = 1 };

// The next page of the results list from the row offset: at most rows lines of one group (one race,
// or one category of one race with ByCategory), in the order of race, group, men before women and
// time. Runs one query. Empty when the offset lies past the last result.
QList<TPretekar> LoadPage(TDM& dm, int ordering, int offset, int rows);

} // namespace VyslTab
