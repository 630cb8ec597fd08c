#include "timing/BoardPlacement.h"

namespace BoardPlacement {

QRect Area(const QList<QRect>& screens) {
    if (screens.isEmpty())
        return {};
    QRect area = screens.size() > 1 ? screens.at(1) : screens.at(0);
    if (screens.size() == 1)
        area.setTop(100);
    area.setBottom(area.bottom() - 24);
    return area;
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
