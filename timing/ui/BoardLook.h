#pragma once

#include <QFont>

class QTableWidget;

// What the spectator boards share: their font and a read-only grid with grey italic titles.
namespace BoardLook {

// Arial in pixels, so the boards look the same on every screen density.
QFont Font(int pixels, bool bold = false, bool italic = false);

// A grid nobody types into or selects in, without a row header, frame or horizontal scroll bar;
// long texts end in "…" inside their own column; the titles grey and italic, titlePixels high.
void StyleGrid(QTableWidget* grid, int titlePixels, int titleHeight);

} // namespace BoardLook
