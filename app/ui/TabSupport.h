#pragma once

#include "app/KolmaryError.h"
#include "app/Prompts.h"

#include <QKeySequence>
#include <QString>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;

// Pieces the desk tabs share: their filter edits, popup entries and error reporting.

// A filter edit: typed letters turn upper case when asked, the length is limited when maxLength
// is above 0.
QLineEdit* NewFilterEdit(const char* name, bool upperCase, int maxLength);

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
