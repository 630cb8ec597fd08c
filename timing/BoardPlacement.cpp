/*
 * Computes rectangles only: Arrange picks the area for the boards and, on a wide enough single
 * screen, a new main window frame; Place divides an area between the two boards.
 */
#include "timing/BoardPlacement.h"

#include <algorithm>

namespace BoardPlacement {

Layout Arrange(const QList<QRect>& screens, const QRect& mainFrame) {
    if (screens.isEmpty())
        return {};
    Layout layout;
    if (screens.size() > 1) {
        layout.boards = screens.at(1);
    } else {
        const QRect work = screens.at(0);
        const QRect main(work.topLeft(), QSize(std::min(mainFrame.width(), work.width()), work.height()));
        // QRect's right() is the last column inside, so this difference is the exact width left: a
        // 1920 px screen with a 1000 px window leaves 1919 - 999 = 920.
        const int room = work.right() - main.right();
        if (room >= MinBoardWidth) {
            layout.mainWindow = main;
            layout.boards = QRect(main.right() + 1, work.top(), room, work.height());
        } else {
            layout.boards = work;
            layout.boards.setTop(work.top() + 100);
        }
    }
    layout.boards.setBottom(layout.boards.bottom() - 24);
    return layout;
}

Rects Place(const QRect& area, bool startOn, bool resultsOn) {
    Rects r{area, area};
    if (startOn && resultsOn) {
        r.start.setBottom(area.top() + 208 - 1);
        r.results.setTop(area.top() + 233);
    }
    return r;
}

} // namespace BoardPlacement
