#pragma once

#include <QList>
#include <QRect>

// Where the spectator boards go: the results board and the start board share one screen area.
namespace BoardPlacement {

// The boards' area and where the main window goes, from the available geometries of the screens (the
// primary screen first) and the main window's frame now.
struct Layout {
    QRect boards;
    // The main window's new frame; empty when it stays where it is.
    QRect mainWindow;
};
// With a second screen the boards take its whole area and the main window stays. With one screen the
// operator must keep seeing the window typed into: the main window moves to the left edge of the
// screen, keeps its width and takes the screen's whole height (more rows of the times grid in
// sight), and the boards take the screen to its right.
// A screen too narrow for both side by side leaves the main window's menu and tabs above the boards,
// which begin 100 px down. 24 px are left free at the bottom of the boards' area.
Layout Arrange(const QList<QRect>& screens, const QRect& mainFrame);

// The narrowest board beside the main window on one screen.
constexpr int MinBoardWidth = 360;

struct Rects {
    QRect start;
    QRect results;
};
// Each board gets the whole area, unless both are on: the start board then takes the top 208 px and
// the results board begins 233 px below the top.
Rects Place(const QRect& area, bool startOn, bool resultsOn);

} // namespace BoardPlacement
