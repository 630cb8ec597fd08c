/*
 * Keeps a file that describes the visible widgets as lines of compact JSON. startFromEnvironment
 * sets it going when the environment names a file; from then on a timer calls write every 200
 * milliseconds. snapshot puts the application's state on the first line, then describe walks down
 * from each top-level widget and adds lines for the named ones. m_written holds the bytes last
 * saved, and write compares against it to leave an unchanged file alone.
 */
#include "widgets/WidgetMap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QSaveFile>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

namespace {

// Walks up to the topmost parent and leaves out unnamed widgets: a "grid" in an unnamed box in
// "main" gives "main/grid". Two widgets can thus share a path.
QString pathOf(const QWidget* w) {
    QStringList names;
    for (const QWidget* at = w; at; at = at->parentWidget())
        if (!at->objectName().isEmpty())
            names.prepend(at->objectName());
    return names.join(QLatin1Char('/'));
}

// Rows of a grid or list whose first or second column shows a text.
int filledRows(const QWidget* w) {
    if (const auto* table = qobject_cast<const QTableWidget*>(w)) {
        int filled = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->isRowHidden(r))
                continue;
            for (int c = 0; c < std::min(2, table->columnCount()); ++c) {
                const QTableWidgetItem* item = table->item(r, c);
                if (item && !item->text().trimmed().isEmpty()) {
                    ++filled;
                    // A row counts once even when both columns hold text. Rows with ("A", "B"),
                    // ("", "C") and (" ", "") give 2.
                    break;
                }
            }
        }
        return filled;
    }
    // For a tree the top-level items are counted whatever their text, and nested ones are left
    // out.
    if (const auto* tree = qobject_cast<const QTreeWidget*>(w))
        return tree->topLevelItemCount();
    // Tells a widget that is neither grid nor tree from an empty one, which gives 0.
    return -1;
}

void describe(const QWidget* w, QByteArray& out) {
    // Ends the walk for the whole branch. A visible window under a hidden parent is still reached,
    // as snapshot starts from every top-level widget.
    if (!w->isVisible())
        return;
    if (!w->objectName().isEmpty()) {
        // Screen coordinates; for a window this is the area inside its frame, so the outer
        // rectangle is added separately below.
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        QJsonObject line{{QStringLiteral("path"), pathOf(w)}, {QStringLiteral("x"), r.x()},
                         {QStringLiteral("y"), r.y()},        {QStringLiteral("w"), r.width()},
                         {QStringLiteral("h"), r.height()},   {QStringLiteral("enabled"), w->isEnabled()}};
        if (w->isWindow()) {
            const QRect frame = w->frameGeometry();
            line.insert(QStringLiteral("frame"), QStringLiteral("%1,%2,%3,%4")
                                                     .arg(frame.x())
                                                     .arg(frame.y())
                                                     .arg(frame.width())
                                                     .arg(frame.height()));
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->isCheckable())
            line.insert(QStringLiteral("checked"), button->isChecked());
        if (const int filled = filledRows(w); filled >= 0) {
            line.insert(QStringLiteral("filled"), filled);
            // Counts hidden and blank rows too, so it can be larger than "filled".
            if (const auto* table = qobject_cast<const QTableWidget*>(w))
                line.insert(QStringLiteral("rows"), table->rowCount());
            if (const auto* tree = qobject_cast<const QTreeWidget*>(w);
                tree && tree->topLevelItemCount() > 0) {
                const QTreeWidgetItem* first = tree->topLevelItem(0);
                // The rectangle is in the viewport's coordinates, hence the mapping through the
                // viewport. The point given is the item's centre.
                const QRect at = tree->visualItemRect(first);
                line.insert(QStringLiteral("first"), first->text(0));
                line.insert(QStringLiteral("firstX"), tree->viewport()->mapToGlobal(at.center()).x());
                line.insert(QStringLiteral("firstY"), tree->viewport()->mapToGlobal(at.center()).y());
            }
        }
        // The tabs of a tab widget, each a rectangle on the screen.
        if (const auto* pages = qobject_cast<const QTabWidget*>(w)) {
            QJsonArray tabs;
            const QTabBar* bar = pages->tabBar();
            for (int i = 0; i < bar->count(); ++i) {
                const QRect tab(bar->mapToGlobal(bar->tabRect(i).topLeft()), bar->tabRect(i).size());
                tabs.append(QJsonArray{tab.x(), tab.y(), tab.width(), tab.height()});
            }
            line.insert(QStringLiteral("tabs"), tabs);
        }
        out += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    // Unnamed widgets get no line, but their children are still visited. children() also holds
    // layouts and other plain objects, so the type test must come before the cast.
    for (const QObject* child : w->children())
        if (child->isWidgetType())
            describe(static_cast<const QWidget*>(child), out);
}

} // namespace

void WidgetMap::startFromEnvironment(QObject* parent) {
    const QString file = qEnvironmentVariable("KOLMARY_WIDGET_MAP");
    if (!file.isEmpty())
        new WidgetMap(file, parent);
}

WidgetMap::WidgetMap(const QString& file, QObject* parent)
    : QObject(parent)
    , m_file(file)
    , m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, &WidgetMap::write);
    m_timer->start(200);
}

QByteArray WidgetMap::snapshot() {
    QByteArray out;
    const QWidget* active = QApplication::activeWindow();
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* modal = QApplication::activeModalWidget();
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    QString status;
    for (const QWidget* w : windows)
        if (const auto* main = qobject_cast<const QMainWindow*>(w); main && main->isVisible())
            status = main->statusBar()->currentMessage();
    QJsonObject state{{QStringLiteral("active"), active ? pathOf(active) : QString()},
                      {QStringLiteral("focus"), focus ? pathOf(focus) : QString()},
                      {QStringLiteral("modal"), modal ? modal->windowTitle() : QString()},
                      {QStringLiteral("status"), status}};
    // Identifies the focused widget even when it has no name and its path shows only its named
    // parents.
    if (focus)
        state.insert(QStringLiteral("focusClass"), QString::fromLatin1(focus->metaObject()->className()));
    out += QJsonDocument(state).toJson(QJsonDocument::Compact) + '\n';
    for (const QWidget* w : windows)
        describe(w, out);
    return out;
}

void WidgetMap::write() {
    const QByteArray now = snapshot();
    // An unchanged picture leaves the file untouched.
    if (now == m_written)
        return;
    // QSaveFile replaces the target only on commit, so a reader does not meet a half-written map.
    // m_written is set only after success, so a failed write is tried again at the next tick.
    QSaveFile file(m_file);
    if (file.open(QIODevice::WriteOnly) && file.write(now) == now.size() && file.commit())
        m_written = now;
}
