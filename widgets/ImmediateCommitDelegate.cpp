/*
 * Catches Enter, Tab and Backtab in a cell editor, commits the text at once and closes the editor
 * with a hint to submit or to move to the next or previous cell; other events take the base
 * delegate's path.
 */
#include "widgets/ImmediateCommitDelegate.h"

#include <QKeyEvent>
#include <QWidget>

bool ImmediateCommitDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        EndEditHint hint = NoHint;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            hint = SubmitModelCache;
            break;
        case Qt::Key_Tab:
            hint = key->modifiers() & Qt::ShiftModifier ? EditPreviousItem : EditNextItem;
            break;
        case Qt::Key_Backtab:
            hint = EditPreviousItem;
            break;
        default:
            return QStyledItemDelegate::eventFilter(object, event);
        }
        // Committing comes first, because closing may dispose of the editor that holds the text.
        emit commitData(editor);
        emit closeEditor(editor, hint);
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
