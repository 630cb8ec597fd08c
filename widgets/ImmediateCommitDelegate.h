#pragma once

#include <QStyledItemDelegate>

// A cell delegate that stores an edit the moment Enter, Tab or Backtab is pressed in the cell's
// editor. Qt's own delegate stores it in a call queued behind the keys still to come, so a fast
// typist's next keys (or a command clicked at once) can act before the edit is stored, and a queued
// store may find its editor closed by then and drop the text.
class ImmediateCommitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};
