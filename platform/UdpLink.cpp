#include "platform/UdpLink.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSemaphore>
#include <QThread>
#include <QUdpSocket>

namespace {

class UdpListenerThread : public QThread {
public:
    UdpListenerThread(QHostAddress address, quint16 port, const Clock& clock, LinkTransport::Arrived arrived,
                      LinkTransport::Ended ended)
        : m_address(std::move(address))
        , m_port(port)
        , m_clock(clock)
        , m_arrived(std::move(arrived))
        , m_ended(std::move(ended)) {}

    // Starts the thread and waits until its socket is bound; empty on success, else why not.
    QString startListening() {
        start();
        m_bound.acquire();
        return m_bindError;
    }

protected:
    void run() override {
        QUdpSocket socket;
        // Shared, so that several clients on one PC can listen on the port of the link.
        const bool bound =
            socket.bind(m_address, m_port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
        m_bindError = bound ? QString() : UdpLinkTransport::BindErrorText(socket, m_port);
        m_bound.release();
        if (!bound)
            return;
        QString failure;
        connect(&socket, &QUdpSocket::readyRead, &socket, [this, &socket] {
            while (socket.hasPendingDatagrams()) {
                // The stamp is taken before the datagram is read: this thread waits for nothing else.
                const qint64 tick = m_clock.tickUs();
                const QNetworkDatagram datagram = socket.receiveDatagram(UdpLinkTransport::MaxDatagram);
                if (!datagram.isValid())
                    break;
                if (!fromLocalNetwork(datagram.senderAddress()))
                    continue;
                m_arrived(datagram.data(), tick);
            }
        });
        connect(&socket, &QAbstractSocket::errorOccurred, &socket, [this, &socket, &failure] {
            // A socket that is no longer bound hears nothing more: the listener ends with the reason.
            if (socket.state() != QAbstractSocket::BoundState) {
                failure = socket.errorString();
                this->exit(1);
            }
        });
        const int result = exec();
        socket.close();
        if (result != 0 && m_ended)
            m_ended(failure);
    }

private:
    // The networks of the cards are read again when a sender is not on them (a card may have got its
    // address after the listener started), at most once a second, so a flood costs nothing.
    bool fromLocalNetwork(const QHostAddress& sender) {
        if (UdpLinkTransport::FromLocalNetwork(sender, m_networks))
            return true;
        if (m_networksRead.isValid() && m_networksRead.elapsed() < 1000)
            return false;
        m_networksRead.start();
        m_networks.clear();
        for (const QNetworkInterface& card : QNetworkInterface::allInterfaces())
            if (card.flags().testFlag(QNetworkInterface::IsUp))
                m_networks += card.addressEntries();
        return UdpLinkTransport::FromLocalNetwork(sender, m_networks);
    }

    QList<QNetworkAddressEntry> m_networks;
    QElapsedTimer m_networksRead;

    QHostAddress m_address;
    quint16 m_port;
    const Clock& m_clock;
    LinkTransport::Arrived m_arrived;
    LinkTransport::Ended m_ended;
    QSemaphore m_bound;
    QString m_bindError;
};

class UdpListener : public LinkListener {
public:
    explicit UdpListener(std::unique_ptr<UdpListenerThread> thread)
        : m_thread(std::move(thread)) {}
    ~UdpListener() override {
        // The event loop ends at once and the socket is closed with it.
        m_thread->quit();
        m_thread->wait();
    }

private:
    std::unique_ptr<UdpListenerThread> m_thread;
};

} // namespace

QString UdpLinkTransport::BindErrorText(const QAbstractSocket& socket, quint16 port) {
    switch (socket.error()) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("Port %1 už používa iný program; zatvorte ho alebo nastavte iný LinkPort.")
            .arg(port);
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("Na port %1 nemá program prístup (porty pod 1024 potrebujú práva správcu).")
            .arg(port);
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("Adresa, na ktorej sa má počúvať, nepatrí tomuto počítaču.");
    default:
        return QStringLiteral("Port %1 sa nedá otvoriť (%2).").arg(port).arg(socket.errorString());
    }
}

bool UdpLinkTransport::FromLocalNetwork(const QHostAddress& sender,
                                        const QList<QNetworkAddressEntry>& networks) {
    bool mapped = false;
    const QHostAddress v4(sender.toIPv4Address(&mapped));
    const QHostAddress from = mapped ? v4 : sender;
    if (from.isLoopback())
        return true;
    for (const QNetworkAddressEntry& network : networks)
        if (network.prefixLength() > 0 && network.ip().protocol() == from.protocol() &&
            from.isInSubnet(network.ip(), network.prefixLength()))
            return true;
    return false;
}

UdpLinkTransport::UdpLinkTransport(QHostAddress listenOn)
    : m_listenOn(std::move(listenOn)) {}

QString UdpLinkTransport::send(const QString& address, quint16 port, const QByteArray& datagram) {
    QHostAddress host;
    if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol)
        return QStringLiteral("\"%1\" nie je adresa IPv4.").arg(address);
    QUdpSocket socket;
    if (socket.writeDatagram(datagram, host, port) != datagram.size())
        return socket.errorString();
    return {};
}

LinkTransport::Listening UdpLinkTransport::listen(quint16 port, const Clock& clock, Arrived arrived,
                                                  Ended ended) {
    auto thread =
        std::make_unique<UdpListenerThread>(m_listenOn, port, clock, std::move(arrived), std::move(ended));
    const QString error = thread->startListening();
    if (!error.isEmpty()) {
        thread->wait();
        return {nullptr, error};
    }
    return {std::make_unique<UdpListener>(std::move(thread)), {}};
}
