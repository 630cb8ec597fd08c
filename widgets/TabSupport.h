#pragma once

#include "foundation/KolmaryError.h"
#include "foundation/Prompts.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

class QAbstractItemView;
class QAction;
class QLineEdit;
class QMenu;
class QTableView;

// Pieces the tabs share: their filter edits, popup menus and error reporting.

// The filter edits of a tab: every key released in one of them calls keyUp, a left click in one
// calls clicked (when given) with that edit. Typed letters turn upper case when asked, the length
// is limited when maxLength is above 0.
class FilterEdits : public QObject {
public:
    FilterEdits(QObject* parent, std::function<void()> keyUp, std::function<void(QLineEdit*)> clicked = {});
    QLineEdit* add(const char* name, bool upperCase, int maxLength);
    const QList<QLineEdit*>& edits() const { return m_edits; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_keyUp;
    std::function<void(QLineEdit*)> m_clicked;
    QList<QLineEdit*> m_edits;
};

// The row of filter edits above a grid: each edit stands over the column it filters, as wide as the
// column, and follows it when the operator resizes or moves the columns or scrolls the grid. The bar
// goes right above the grid, as wide as it.
class ColumnFilterBar : public QWidget {
public:
    explicit ColumnFilterBar(QTableView* grid, QWidget* parent = nullptr);
    // Puts the edit over the grid column (its logical index); its tooltip names the column.
    void place(QLineEdit* edit, int column);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    QTableView* m_grid;
    // As wide as the grid's cells and right above them; the edits inside it are clipped by it.
    QWidget* m_over;
    QList<std::pair<QLineEdit*, int>> m_edits;
};

// Puts a tab's widget into its page of the tab control, filling it.
void FillPage(QWidget* page, QWidget* tab);

// An entry of a popup menu; its shortcut works while the owner (the grid) has the focus.
QAction* NewPopupEntry(QMenu* menu, QWidget* owner, const char* name, const QString& caption,
                       const QKeySequence& shortcut = {});

// Shows the popup menu where the view is right-clicked; beforeShow (when given) runs first with the
// position in the view's cells, for a view that moves its cursor there.
void AttachPopup(QAbstractItemView* view, QMenu* menu, std::function<void(const QPoint&)> beforeShow = {});

// Runs a handler and shows the message of a refused action in an error box; false when it was refused.
template <class F> bool ReportErrors(Prompts& prompts, F&& handler) {
    try {
        handler();
        return true;
    } catch (const KolmaryError& e) {
        prompts.error(e.message());
    }
    return false;
}
