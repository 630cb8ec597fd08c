#pragma once

#include <QList>
#include <QRect>

// Where the spectator boards go: the results board and the start board share one screen area.
namespace BoardPlacement {

// The area of the boards from the available geometries of the screens, the primary screen first:
// the second screen's whole area when there is one, else the primary screen's from 100 px down (the
// main window keeps its menu and tabs in sight above); 24 px are left free at the bottom.
QRect Area(const QList<QRect>& screens);

struct Rects {
    QRect start;
    QRect results;
};
// Each board gets the whole area, unless both are on: the start board then takes the top 208 px and
// the results board begins 233 px below the top.
Rects Place(const QRect& area, bool startOn, bool resultsOn);

} // namespace BoardPlacement
