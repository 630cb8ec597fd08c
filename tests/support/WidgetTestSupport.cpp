// The helpers of TestSupport.h that work on widgets: only in the test programs that link the windows.
#include "tests/support/TestSupport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWidget>

// Each character is sent as a press and release of the same key with the character as its text.
// Text edits insert that text, so the key code does not matter for letters.
void typeKeys(QWidget* w, const QString& text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_A, QString(c), Qt::NoModifier);
}

QStringList ShownTitles(const QTableView* grid) {
    const QHeaderView* titles = grid->horizontalHeader();
    if (!titles->isVisible() || titles->height() <= 0)
        return {};
    QStringList out;
    // Goes by position on the screen and maps each to its logical column, so moved columns come
    // out in their shown order; hidden ones and those without width are left out.
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(logical) && titles->sectionSize(logical) > 0)
            out.append(grid->model()->headerData(logical, Qt::Horizontal).toString());
    }
    return out;
}

QString FilterEditMisplacement(const QTableView* grid, const QLineEdit* edit, int column) {
    const QHeaderView* titles = grid->horizontalHeader();
    // Everything is compared in global coordinates, since the edit and the grid need not share a
    // parent.
    const QPoint cells = grid->viewport()->mapToGlobal(QPoint(titles->sectionViewportPosition(column), 0));
    const QPoint titleTop = titles->mapToGlobal(QPoint(0, 0));
    const QPoint at = edit->mapToGlobal(QPoint(0, 0));
    const int bottom = at.y() + edit->height();
    // The edit may end up to 4 pixels above the titles but not overlap them: with titles at y 100,
    // a bottom from 96 to 100 passes.
    if (edit->isVisible() && at.x() == cells.x() && edit->width() == titles->sectionSize(column) &&
        bottom <= titleTop.y() && bottom >= titleTop.y() - 4)
        return {};
    return QStringLiteral("%1 at x %2 width %3 bottom %4%5; column %6 at x %7 width %8, titles at y %9")
        .arg(edit->objectName())
        .arg(at.x())
        .arg(edit->width())
        .arg(bottom)
        .arg(edit->isVisible() ? QString() : QStringLiteral(" (hidden)"))
        .arg(column)
        .arg(cells.x())
        .arg(titles->sectionSize(column))
        .arg(titleTop.y());
}
