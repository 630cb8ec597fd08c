/*
 * Sets up fonts, grids and sizes for the boards. The functions keep no state of their own, so a
 * board calls FitClock and WidthFit again when its width or text changes.
 */
#include "timing/ui/BoardLook.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace BoardLook {

QFont Font(int pixels, bool bold, bool italic) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void StyleGrid(QTableWidget* grid, int titlePixels, int titleHeight) {
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight); // a long name stays in its own column
    QHeaderView* titles = grid->horizontalHeader();
    // Fixed sections cannot be dragged by the user; column widths change only from code.
    titles->setSectionResizeMode(QHeaderView::Fixed);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setFont(Font(titlePixels, false, true));
    QPalette grey = titles->palette();
    // Both text roles are set, so the titles are grey whichever of them the style paints with.
    grey.setColor(QPalette::ButtonText, Qt::gray);
    grey.setColor(QPalette::WindowText, Qt::gray);
    titles->setPalette(grey);
    titles->setFixedHeight(titleHeight);
}

void FitClock(QLabel* clock, int pixels) {
    QFont font = clock->font();
    font.setPixelSize(std::max(1, pixels));
    const int room = clock->contentsRect().width() - 8;
    const int needed = QFontMetrics(font).horizontalAdvance(clock->text());
    // Scales in proportion and rounds down: 100 pixels needing 500 with room for 400 becomes 80. A
    // label without room, as before its first layout, keeps the size asked for.
    if (room > 0 && needed > room)
        font.setPixelSize(std::max(1, int(std::floor(double(pixels) * room / needed))));
    clock->setFont(font);
}

double WidthFit(int width, int designedWidth) {
    if (designedWidth <= 0)
        return 1;
    // With a design of 1000, a width of 800 gives 0.8, while 300 is held at 0.4.
    return std::clamp(double(width) / designedWidth, 0.4, 1.0);
}

} // namespace BoardLook
