#pragma once

#include "app/KolmaryError.h"
#include "app/Prompts.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;

// Pieces the desk tabs share: their filter edits, popup entries and error reporting.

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

// Puts a tab's widget into its page of the tab control, filling it.
void FillPage(QWidget* page, QWidget* tab);

// An entry of a popup menu; its shortcut works while the owner (the grid) has the focus.
QAction* NewPopupEntry(QMenu* menu, QWidget* owner, const char* name, const QString& caption,
                       const QKeySequence& shortcut = {});

// Runs a handler and shows the message of a refused action in an error box.
template <class F> void ReportErrors(Prompts& prompts, F&& handler) {
    try {
        handler();
    } catch (const KolmaryError& e) {
        prompts.error(e.message());
    }
}
