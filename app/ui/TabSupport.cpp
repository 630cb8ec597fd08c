#include "app/ui/TabSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

QLineEdit* NewFilterEdit(const char* name, bool upperCase, int maxLength) {
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (upperCase)
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
            const QString upper = text.toUpper();
            if (upper != text) {
                const int pos = e->cursorPosition();
                e->setText(upper);
                e->setCursorPosition(pos);
            }
        });
    e->setMinimumWidth(24);
    return e;
}

QAction* NewPopupEntry(QMenu* menu, QWidget* owner, const char* name, const QString& caption,
                       const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        owner->addAction(a);
    }
    return a;
}
