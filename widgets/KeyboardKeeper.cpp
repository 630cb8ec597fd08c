#include "widgets/KeyboardKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

KeyboardKeeper::KeyboardKeeper(QWidget* mainWindow)
    : QObject(mainWindow)
    , m_main(mainWindow) {
    qApp->installEventFilter(this);
}

bool KeyboardKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType() ||
        (event->type() != QEvent::WindowActivate && event->type() != QEvent::Hide))
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || (window->windowType() & Qt::Popup) == Qt::Popup)
        return false;
    if (event->type() == QEvent::WindowActivate) {
        m_lastActive = window;
        return false;
    }
    // The program's window that had the keyboard last closes (the program deactivates it first).
    if (window == m_main || window != m_lastActive)
        return false;
    // Once the window is gone, and only when no window of the program has the keyboard then: the
    // dialog still open under a closed box, else the main window.
    QTimer::singleShot(0, this, [this] {
        if (QApplication::activeWindow())
            return;
        QWidget* next = QApplication::activeModalWidget();
        if (!next)
            next = m_main;
        if (next && next->isVisible())
            next->activateWindow();
    });
    return false;
}
