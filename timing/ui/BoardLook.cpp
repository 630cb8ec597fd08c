#include "timing/ui/BoardLook.h"

#include <QHeaderView>
#include <QTableWidget>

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
    titles->setSectionResizeMode(QHeaderView::Fixed);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setFont(Font(titlePixels, false, true));
    QPalette grey = titles->palette();
    grey.setColor(QPalette::ButtonText, Qt::gray);
    grey.setColor(QPalette::WindowText, Qt::gray);
    titles->setPalette(grey);
    titles->setFixedHeight(titleHeight);
}

} // namespace BoardLook
