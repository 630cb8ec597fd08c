#pragma once

#include "foundation/Clock.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// A listener on the port of the stopwatch link, running in a thread of its own. Destroying it closes
// the port at once and waits for its thread to end, so the port can be opened again right away.
class LinkListener {
public:
    virtual ~LinkListener() = default;
};

// The network between the stopwatches of several PCs as the link sees it: datagrams sent to an
// address and a port, and listeners on a port. The program's transport is platform/UdpLink (UDP
// datagrams); tests use it on 127.0.0.1.
class LinkTransport {
public:
    // Called in the listener's thread for each datagram, with the tick of the stopwatch's clock at
    // which it arrived, in microseconds (Clock::tickUs). It must not block: the next datagram waits
    // for it.
    using Arrived = std::function<void(const QByteArray& datagram, qint64 tickUs)>;
    // Called in the listener's thread as its last act when it ends by itself, with the reason.
    using Ended = std::function<void(const QString& error)>;
    struct Listening {
        std::unique_ptr<LinkListener> listener; // none when the port could not be opened
        QString error;                          // why not
    };

    virtual ~LinkTransport() = default;
    // Sends one datagram; empty on success, otherwise what went wrong.
    virtual QString send(const QString& address, quint16 port, const QByteArray& datagram) = 0;
    // Opens the port and listens on it; the datagrams are stamped with the clock's tick.
    virtual Listening listen(quint16 port, const Clock& clock, Arrived arrived, Ended ended) = 0;
};
