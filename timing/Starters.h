#pragma once

#include <QList>
#include <QString>

class TDM;

// Who is waiting to start and who is on the course: the two lists beside the times grid (the start
// board shows the starters too).

// One competitor waiting to start.
struct TPretekar {
    qint32 StartCislo = 0;
    double CasStart = 0;
    QString Meno;      // surname, a blank, first name; at most 50 characters
    QString Klub;      // at most 35 characters
    QString Kategoria; // at most 3 characters
};

// The competitors whose start time has not come yet, in order of start time.
using TPretekari = QList<TPretekar>;

// Fills the list with the competitors starting at or after the reading; when there are none and the
// reading is negative, with everybody without a start time (a mass start at reading 0).
int LoadStarters(TDM& dm, TPretekari& list, double reading);
// Removes the competitors whose start time has come; true when anybody was removed.
bool DropStarted(TPretekari& list, double reading);

// One competitor on the course: started by the reading, not DNS, and not yet in the results.
struct NaTratiRow {
    QString Kolmary;
    QString Kategoria;
    qint64 StartCislo = 0;
    QString Priezvisko;
    QString Meno;
};
QList<NaTratiRow> OnCourse(TDM& dm, double reading);
