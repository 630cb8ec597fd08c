/*
 * Follows each press of a watched function key along two paths and reports the ones a modal box
 * keeps from the windows. The native filter sees the press as it comes from the X server and
 * records it in m_presses; the application's event filter sees it again when it is delivered and
 * finds the record by time stamp and key. A press is reported when its target window is blocked
 * already, or becomes blocked while the record is still waiting. Delivery removes the record, and
 * swallows the key if it was reported before.
 */
#include "platform/BlockedWindowKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <xcb/xcb.h>

namespace {

// The keysym of F1; the other function keys follow it.
constexpr quint32 KeysymF1 = 0xffbe;
constexpr int Remembered = 32;
// A press still undelivered this long after the latest key is not on its way any more.
constexpr quint32 StillQueuedMs = 5000;
// Repeats of a held key come faster than this.
constexpr quint32 RepeatMs = 1000;
// Caps Lock is not in the mask, nor is Mod2, where Num Lock usually sits, so a lock left on does
// not hide a press.
constexpr quint16 Modifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

BlockedWindowKeys::BlockedWindowKeys(const QList<int>& qtKeys, QObject* parent)
    : QObject(parent) {
    for (const int key : qtKeys)
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            m_keys.append(key);
}

BlockedWindowKeys::~BlockedWindowKeys() {
    if (m_installed) {
        qGuiApp->removeNativeEventFilter(this);
        qGuiApp->removeEventFilter(this);
    }
}

void BlockedWindowKeys::install() {
    if (m_installed || !xConnection())
        return;
    // The native filter looks keys up by keycode, so the table has to be filled before events
    // arrive.
    readKeyboardMapping();
    qGuiApp->installNativeEventFilter(this);
    qGuiApp->installEventFilter(this);
    m_installed = true;
}

void BlockedWindowKeys::readKeyboardMapping() {
    xcb_connection_t* connection = xConnection();
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    if (!setup)
        return;
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)), nullptr);
    if (!reply)
        return;
    // Cleared only once a reply is there: a failed request keeps the former table.
    m_keyOfCode.clear();
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    // The reply holds perCode keysyms for each keycode in turn: with 7 per code, the block of
    // offset 59 starts at index 413. The length check stops before an incomplete block.
    for (int code = 0; code < count && perCode > 0 && (code + 1) * perCode <= length; ++code) {
        const xcb_keysym_t sym = syms[code * perCode]; // unshifted
        // Both numberings run on without gaps, so F5 is 0xffbe + 4 = 0xffc2.
        for (const int key : std::as_const(m_keys))
            if (sym == KeysymF1 + quint32(key - Qt::Key_F1))
                m_keyOfCode.insert(quint8(first + code), key);
    }
    free(reply);
}

bool BlockedWindowKeys::isBlocked(const QWindow* window) const {
    for (const QPointer<QWindow>& blocked : m_blocked)
        if (window && blocked == window)
            return true;
    return false;
}

void BlockedWindowKeys::report(Press& press) {
    if (press.reported)
        return;
    // Marked before the signal, so that a slot which opens a box, and so blocks the window, does
    // not get the same press reported again.
    press.reported = true;
    emit pressed(press.key);
}

bool BlockedWindowKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client; without it the type compares directly.
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        readKeyboardMapping();
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const auto watched = m_keyOfCode.constFind(key->detail);
    if (watched == m_keyOfCode.cend())
        return false;
    m_latest = key->time;
    if (type == XCB_KEY_RELEASE) {
        m_down.remove(key->detail);
        m_releasedCode = key->detail;
        m_releasedTime = key->time;
        return false;
    }
    // A held key repeats as presses without releases, or as a release and a press of the same time.
    const bool repeated =
        (m_down.contains(key->detail) && key->time - m_down.value(key->detail) < RepeatMs) ||
        (key->detail == m_releasedCode && key->time == m_releasedTime);
    // Stored after the test and for repeats too, so the gap is measured from the latest press:
    // with no release between, presses at 1000, 1500 and 2200 ms count as one.
    m_down.insert(key->detail, key->time);
    if (repeated || (key->state & Modifiers) != 0)
        return false;
    // The toolkit gives the key to the window that has its keyboard, else to the one it came to.
    QWindow* target = QGuiApplication::focusWindow();
    if (!target) {
        const auto windows = QGuiApplication::allWindows();
        // handle() is asked first because winId() would create a native window where there is none
        // yet.
        for (QWindow* window : windows)
            if (window->handle() && window->winId() == key->event)
                target = window;
    }
    if (!target)
        return false;
    if (m_presses.size() >= Remembered)
        m_presses.removeFirst();
    // A press reported at once is recorded as well, so that keyDelivered can swallow it should it
    // still arrive.
    m_presses.append({target, key->time, *watched, false});
    if (isBlocked(target))
        report(m_presses.last());
    return false;
}

bool BlockedWindowKeys::keyDelivered(QKeyEvent* key) {
    if (!key->spontaneous() || !m_keys.contains(key->key()))
        return false;
    for (int i = 0; i < m_presses.size(); ++i) {
        if (m_presses[i].time != key->timestamp() || m_presses[i].key != key->key())
            continue;
        // The first event to arrive, normally the ShortcutOverride, removes the record; the
        // KeyPress after it then finds none and passes through.
        if (!m_presses[i].reported) {
            m_presses.removeAt(i); // the windows have it
            return false;
        }
        // Reported already: the shortcut is overridden, so it comes as a key, and the key goes
        // nowhere.
        if (key->type() == QEvent::KeyPress)
            m_presses.removeAt(i);
        key->accept();
        return true;
    }
    return false;
}

bool BlockedWindowKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        return keyDelivered(static_cast<QKeyEvent*>(event));
    // From here on new presses for this window are reported as they come. Of the waiting ones,
    // with the latest key at 9000 ms, a press at 4500 is reported and one at 3500 is not. The
    // unsigned difference stays right when the server's 32-bit time wraps around.
    case QEvent::WindowBlocked:
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            m_blocked.removeAll(nullptr);
            if (!isBlocked(window))
                m_blocked.append(window);
            // Keys on their way to it will be dropped.
            for (Press& press : m_presses)
                if (press.target == window && m_latest - press.time < StillQueuedMs)
                    report(press);
        }
        break;
    case QEvent::WindowUnblocked:
        if (auto* window = qobject_cast<QWindow*>(watched))
            m_blocked.removeAll(window);
        m_blocked.removeAll(nullptr);
        break;
    default:
        break;
    }
    return false;
}
