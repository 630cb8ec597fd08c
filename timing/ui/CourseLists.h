#pragma once

#include <QList>
#include <QStringList>

class QTreeWidget;

// A list of the information column: the start number in a column as wide as its title, the name
// beside it cut with "…" where the column ends, a race column when a third title is given, no
// sideways scrolling. It never takes the keyboard from the times grid.
QTreeWidget* CourseList(const char* name, const QStringList& columns);
// The race column (the third) only where the names keep their room beside it, for the list's new
// width.
void FitRaceColumn(QTreeWidget* list, int width);

// Shows rows in a list of the timing tab (who waits to start, who is on the course) by changing only
// what changed: rows that went are taken out, rows that came are added at the end, and a row kept
// stays the same item. The lists follow the stopwatch every second, and the operator picks a number
// from them with a double click: a row under the mouse that is rebuilt between the two clicks would
// lose the pick. The first column is the row's key (the start number). Only when the rows kept come
// in another order is the list filled anew.
void ShowRows(QTreeWidget* list, const QList<QStringList>& rows);
