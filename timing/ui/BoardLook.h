#pragma once

#include <QFont>

class QLabel;
class QTableWidget;

// What the spectator boards share: their font and a read-only grid with grey italic titles.
namespace BoardLook {

// Arial in pixels, so the boards look the same on every screen density.
QFont Font(int pixels, bool bold = false, bool italic = false);

// A grid nobody types into or selects in, without a row header, frame or horizontal scroll bar;
// long texts end in "…" inside their own column; the titles grey and italic, titlePixels high.
void StyleGrid(QTableWidget* grid, int titlePixels, int titleHeight);

// The clock's font: pixels high as asked, smaller where the label is too narrow for the digits.
void FitClock(QLabel* clock, int pixels);

// How much a board narrower than its design (beside the main window on one screen) scales its
// fonts and columns: 1 from the designed width up, never below 0.4.
double WidthFit(int width, int designedWidth);

} // namespace BoardLook
