#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>

// A key that the X server sends to a window blocked by a modal box never reaches the program's
// windows: the toolkit drops it. That happens between a box appearing and the keyboard moving to it,
// and for as long as a window manager leaves the keyboard on the main window, so a lap key pressed
// then would be lost. This watches the X server's presses of the given function keys (without
// modifiers, not repeated) and reports each one the toolkit drops: aimed at a blocked window, or at a
// window that a box blocked before the key was delivered. A key the windows do get is left to them;
// should one come after it has been reported (a box that closed again before it), it is swallowed, so
// every press is reported once.
//
// Installed as a native event filter and as an event filter of the application after every other
// event filter that acts on these keys, as it must see them first.
class BlockedWindowKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Qt::Key_F1 … Qt::Key_F35; other keys are not watched.
    explicit BlockedWindowKeys(const QList<int>& qtKeys, QObject* parent = nullptr);
    ~BlockedWindowKeys() override;

    // Installs both filters when the program runs on an X server; elsewhere it does nothing.
    void install();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void pressed(int qtKey);

private:
    struct Press {
        QPointer<QWindow> target;
        quint32 time = 0;
        int key = 0;
        bool reported = false;
    };
    void readKeyboardMapping();
    bool isBlocked(const QWindow* window) const;
    void report(Press& press);
    bool keyDelivered(QKeyEvent* key);

    QList<int> m_keys;
    QHash<quint8, int> m_keyOfCode;
    QHash<quint8, quint32> m_down; // the keys held, with the time of their latest press
    quint32 m_latest = 0;
    quint8 m_releasedCode = 0;
    quint32 m_releasedTime = 0;
    QList<Press> m_presses;
    QList<QPointer<QWindow>> m_blocked;
    bool m_installed = false;
};
