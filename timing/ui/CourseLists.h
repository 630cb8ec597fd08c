#pragma once

#include <QList>
#include <QStringList>

class QTreeWidget;

// Shows rows in a list of the timing tab (who waits to start, who is on the course) by changing only
// what changed: rows that went are taken out, rows that came are added at the end, and a row kept
// stays the same item. The lists follow the stopwatch every second, and the operator picks a number
// from them with a double click: a row under the mouse that is rebuilt between the two clicks would
// lose the pick. The first column is the row's key (the start number). Only when the rows kept come
// in another order is the list filled anew.
void ShowRows(QTreeWidget* list, const QList<QStringList>& rows);
