#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keyboard back to the main window (or to the dialog still open under a closed box) when a
// window of the program that had it closes (a question box, a dialog, a board) and no other window of
// the program took it over: a window manager
// does that by itself, a bare X server leaves the keyboard with no window, and the operator's next
// start number would go nowhere. A window of another program that has the keyboard keeps it.
class KeyboardKeeper : public QObject {
public:
    explicit KeyboardKeeper(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_main;
    // The window of the program that had the keyboard last.
    QPointer<QWidget> m_lastActive;
};
