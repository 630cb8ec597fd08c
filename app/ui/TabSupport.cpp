/*
 * Holds what several tabs share: filter edits watched by one event filter, popup entries whose
 * shortcuts also work on the owning widget, and the layout that fits a tab into its page.
 */
#include "app/ui/TabSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QLineEdit* newFilterEdit(const char* name, bool upperCase, int maxLength) {
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (upperCase)
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
            // setText does not emit textEdited, so this does not call itself. It does move the
            // cursor to the end: a typed between X and Y leaves the cursor at 2, and without the
            // restore it would jump to 3.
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

} // namespace

QAction* NewPopupEntry(QMenu* menu, QWidget* owner, const char* name, const QString& caption,
                       const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut context looks at the widgets an action was added to, so the owner must have
        // the action as well as the menu.
        owner->addAction(a);
    }
    return a;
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
        // By the release the edit already holds the text typed by the key press. keyUp is called
        // untested and must not be empty; clicked may be.
        if (event->type() == QEvent::KeyRelease)
            m_keyUp();
        else if (m_clicked && event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_clicked(edit);
    }
    return QObject::eventFilter(watched, event);
}

void FillPage(QWidget* page, QWidget* tab) {
    // The page must not have a layout yet, as Qt does not replace an existing one.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tab);
}
