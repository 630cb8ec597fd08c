#pragma once

#include "timing/LinkTransport.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>

// The stopwatch link over UDP: each message is one datagram. The server sends to the address of the
// settings (by default the broadcast address, so every PC of the network segment hears it); a client
// listens on the port on all interfaces. The port is shared, so several clients on one PC can listen
// on it (each gets its copy of a broadcast). The listener is a socket in a thread of its own with its
// own event loop: a datagram is stamped the moment that thread is woken for it. Only datagrams of
// this PC and of the networks it is attached to are heard, as far as a broadcast reaches: one from
// farther away is dropped before it is read as a message.
class UdpLinkTransport : public LinkTransport {
public:
    // Tests listen on 127.0.0.1 only.
    explicit UdpLinkTransport(QHostAddress listenOn = QHostAddress(QHostAddress::AnyIPv4));

    QString send(const QString& address, quint16 port, const QByteArray& datagram) override;
    Listening listen(quint16 port, const Clock& clock, Arrived arrived, Ended ended) override;

    // Why a socket could not be bound to the port, in Slovak (a port another program holds, no right
    // to it).
    static QString BindErrorText(const QAbstractSocket& socket, quint16 port);
    // Whether a datagram from sender comes from this PC or from one of the networks of its interfaces.
    static bool FromLocalNetwork(const QHostAddress& sender, const QList<QNetworkAddressEntry>& networks);

    // More than a message of the link: a longer datagram stays longer, so it is never taken for one.
    static constexpr qint64 MaxDatagram = 256;

private:
    QHostAddress m_listenOn;
};
