/*
 * Makes the filter edits and context menus of the tabs and keeps edits lined up with grid columns.
 * FilterEdits creates the edits and watches them as their event filter; ColumnFilterBar takes over
 * an edit handed to place. Header signals, horizontal scrolling and moves or resizes of the grid
 * all lead to follow, which works out every position anew from the header, so no offset is kept
 * between calls.
 */
#include "widgets/TabSupport.h"

#include "widgets/WidgetHelpers.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLineEdit* newFilterEdit(const char* name, bool upperCase, int maxLength) {
    auto* e = named(new QLineEdit, name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (upperCase)
        upperCaseWhileTyping(e);
    e->setMinimumWidth(24);
    return e;
}

} // namespace

QAction* NewPopupEntry(QMenu* menu, QWidget* owner, const char* name, const QString& caption,
                       const QKeySequence& shortcut) {
    QAction* a = named(menu->addAction(caption), name);
    // The action is added to the owner as well because this shortcut context needs the focus in a
    // widget that holds the action, or in a child of it.
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        owner->addAction(a);
    }
    return a;
}

void AttachPopup(QAbstractItemView* view, QMenu* menu, std::function<void(const QPoint&)> beforeShow) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the context object, so the connection ends when either the view or the menu is
    // destroyed.
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [view, menu, beforeShow = std::move(beforeShow)](const QPoint& at) {
                         if (beforeShow)
                             beforeShow(at);
                         // An item view gives the position in its viewport's coordinates, so the
                         // viewport must do the mapping; the view itself would be off by its
                         // headers and frame.
                         menu->popup(view->viewport()->mapToGlobal(at));
                     });
}

FilterEdits::FilterEdits(QObject* parent, std::function<void()> keyUp,
                         std::function<void(QLineEdit*)> clicked)
    : QObject(parent)
    , m_keyUp(std::move(keyUp))
    , m_clicked(std::move(clicked)) {}

QLineEdit* FilterEdits::add(const char* name, bool upperCase, int maxLength) {
    QLineEdit* e = newFilterEdit(name, upperCase, maxLength);
    e->installEventFilter(this);
    m_edits.append(e);
    return e;
}

bool FilterEdits::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && m_edits.contains(edit)) {
        // On release the edit already holds the text the press produced. keyUp also runs for keys
        // that change nothing, such as arrows.
        if (event->type() == QEvent::KeyRelease)
            m_keyUp();
        else if (m_clicked && event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_clicked(edit);
    }
    return QObject::eventFilter(watched, event);
}

void FillPage(QWidget* page, QWidget* tab) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tab);
}

ColumnFilterBar::ColumnFilterBar(QTableView* grid, QWidget* parent)
    : QWidget(parent)
    , m_grid(grid)
    , m_over(new QWidget(this)) {
    // The edits use the grid's font, so that a short column still shows what is typed.
    setFont(grid->font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHeaderView* titles = grid->horizontalHeader();
    connect(titles, &QHeaderView::sectionResized, this, &ColumnFilterBar::follow);
    connect(titles, &QHeaderView::sectionMoved, this, &ColumnFilterBar::follow);
    connect(titles, &QHeaderView::sectionCountChanged, this, &ColumnFilterBar::follow);
    connect(titles, &QHeaderView::geometriesChanged, this, &ColumnFilterBar::follow);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ColumnFilterBar::follow);
    // The cells move when the row titles on their left grow wider (more rows, more digits).
    grid->viewport()->installEventFilter(this);
    // When the grid moves within its parent, its viewport keeps its own position and gets no move
    // event, so the grid is watched too.
    grid->installEventFilter(this);
}

void ColumnFilterBar::place(QLineEdit* edit, int column) {
    edit->setParent(m_over);
    // Lifts the minimum of 24 set at creation: over a column 15 wide the edit would otherwise stay
    // 24 wide and cover its neighbour.
    edit->setMinimumWidth(0);
    const QString title = m_grid->model()->headerData(column, Qt::Horizontal).toString();
    if (!title.isEmpty())
        edit->setToolTip(QStringLiteral("Filter: %1").arg(title));
    m_edits.append({edit, column});
    updateGeometry();
    follow();
}

QSize ColumnFilterBar::sizeHint() const {
    // A bar without edits still takes the height of a plain edit. The width of 0 leaves the width
    // to the layout.
    int height = QLineEdit().sizeHint().height();
    for (const auto& placed : m_edits)
        height = std::max(height, placed.first->sizeHint().height());
    return {0, height};
}

bool ColumnFilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        follow();
    return QWidget::eventFilter(watched, event);
}

void ColumnFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    follow();
}

void ColumnFilterBar::follow() {
    const QWidget* cells = m_grid->viewport();
    // The bar and the cells are mapped through screen coordinates because neither need be an
    // ancestor of the other.
    const QPoint left = mapFromGlobal(cells->mapToGlobal(QPoint(0, 0)));
    m_over->setGeometry(left.x(), 0, cells->width(), height());
    const QHeaderView* titles = m_grid->horizontalHeader();
    for (const auto& [edit, column] : std::as_const(m_edits)) {
        // The count is tested first, so an edit whose column no longer exists is hidden.
        const bool shown = column < titles->count() && !titles->isSectionHidden(column);
        // The position already allows for scrolling: a column starting at 120 in a grid scrolled
        // by 150 pixels gets -30, and its left part is cut off.
        if (shown)
            edit->setGeometry(titles->sectionViewportPosition(column), 0, titles->sectionSize(column),
                              height());
        edit->setVisible(shown);
    }
}
