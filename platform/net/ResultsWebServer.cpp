#include "platform/net/ResultsWebServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {

QByteArray statusText(int status) {
    switch (status) {
    case 200:
        return "200 OK";
    case 404:
        return "404 Not Found";
    case 405:
        return "405 Method Not Allowed";
    default:
        return "400 Bad Request";
    }
}

// Headers every answer carries: nothing is cached, sniffed or framed, and the page may reach
// only its own server.
const QByteArray CommonHeaders = "Cache-Control: no-store\r\n"
                                 "X-Content-Type-Options: nosniff\r\n"
                                 "X-Frame-Options: DENY\r\n"
                                 "Referrer-Policy: no-referrer\r\n"
                                 "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
                                 "style-src 'unsafe-inline'; connect-src 'self'; img-src 'self'\r\n";

QByteArray eventOf(qint64 version) {
    const QByteArray v = QByteArray::number(version);
    return "id: " + v + "\ndata: " + v + "\n\n";
}

} // namespace

class ResultsWebServer::Worker : public QTcpServer {
public:
    explicit Worker(const Limits& limits)
        : m_limits(limits) {
        m_clock.start();
        // Children, so that they move into the server's thread with it.
        m_sweep.setParent(this);
        m_heartbeat.setParent(this);
        m_sweep.setInterval(std::max(50, std::min(1000, m_limits.idleMs / 4)));
        QObject::connect(&m_sweep, &QTimer::timeout, this, [this] { sweep(); });
        m_heartbeat.setInterval(m_limits.heartbeatMs);
        QObject::connect(&m_heartbeat, &QTimer::timeout, this, [this] { heartbeat(); });
    }

    QString startListening(const QString& address, int port) {
        stopListening();
        QHostAddress host(QHostAddress::Any);
        if (!address.isEmpty() && !host.setAddress(address))
            return QStringLiteral("Adresa \"%1\" nie je IP adresa tohto počítača.").arg(address);
        if (!listen(host, quint16(port)))
            return QStringLiteral("Výsledky na webe nie je možné zverejniť na porte %1.\nPodrobnosti: %2")
                .arg(QString::number(port), errorString());
        m_sweep.start();
        m_heartbeat.start();
        return {};
    }

    void stopListening() {
        close();
        m_sweep.stop();
        m_heartbeat.stop();
        const QList<QTcpSocket*> sockets = m_clients.keys();
        for (QTcpSocket* socket : sockets)
            drop(socket);
    }

    void publish(qint64 version, const QByteArray& json) {
        m_version = version;
        m_json = json;
        const QByteArray event = eventOf(version);
        const QList<QTcpSocket*> sockets = m_clients.keys();
        for (QTcpSocket* socket : sockets)
            if (m_clients.value(socket).streaming)
                send(socket, event);
    }

    std::atomic<int> held{0};
    std::atomic<int> port{0};

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (m_clients.size() >= m_limits.maxConnections) {
            // Refused at once: the readers already held go on undisturbed.
            socket->abort();
            socket->deleteLater();
            return;
        }
        m_clients.insert(socket, Client{{}, m_clock.elapsed(), false});
        held = int(m_clients.size());
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { drop(socket); });
    }

private:
    struct Client {
        QByteArray buffer;
        qint64 lastHeard = 0;
        bool streaming = false;
    };

    void drop(QTcpSocket* socket) {
        if (m_clients.remove(socket) == 0)
            return;
        held = int(m_clients.size());
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }

    void send(QTcpSocket* socket, const QByteArray& bytes) {
        if (socket->bytesToWrite() > m_limits.maxPendingBytes) {
            // A reader that takes nothing holds no memory of ours.
            drop(socket);
            return;
        }
        socket->write(bytes);
    }

    void read(QTcpSocket* socket) {
        auto it = m_clients.find(socket);
        if (it == m_clients.end())
            return;
        it->lastHeard = m_clock.elapsed();
        it->buffer += socket->readAll();
        for (;;) {
            if (it->streaming) {
                it->buffer.clear(); // an event stream only listens
                return;
            }
            qsizetype end = it->buffer.indexOf("\r\n\r\n");
            qsizetype endLength = 4;
            if (const qsizetype bare = it->buffer.indexOf("\n\n"); bare >= 0 && (end < 0 || bare < end)) {
                end = bare;
                endLength = 2;
            }
            if (end < 0 ? it->buffer.size() > m_limits.maxHeaderBytes : end > m_limits.maxHeaderBytes) {
                drop(socket);
                return;
            }
            if (end < 0)
                return;
            const QByteArray head = it->buffer.left(end);
            it->buffer.remove(0, end + endLength);
            if (!answer(socket, head))
                return;
            it = m_clients.find(socket);
            if (it == m_clients.end())
                return;
        }
    }

    // Answers one request; false when the connection is closed or dropped after it.
    bool answer(QTcpSocket* socket, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        if (request.size() != 3 || !request.at(2).startsWith("HTTP/1.")) {
            respond(socket, 400, "text/plain; charset=utf-8", "Zlá požiadavka\n", false, false);
            return false;
        }
        const QByteArray& method = request.at(0);
        QByteArray path = request.at(1);
        if (const qsizetype query = path.indexOf('?'); query >= 0)
            path.truncate(query);
        bool keepAlive = request.at(2) == "HTTP/1.1";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed().toLower();
            if (line.startsWith("connection:"))
                keepAlive = line.contains("keep-alive") || (keepAlive && !line.contains("close"));
        }
        const bool headOnly = method == "HEAD";
        if (method != "GET" && !headOnly) {
            respond(socket, 405, "text/plain; charset=utf-8", "Stránka výsledkov sa dá len čítať.\n", false,
                    false, "Allow: GET, HEAD\r\n");
            return false;
        }
        if (path == "/") {
            return respond(socket, 200, "text/html; charset=utf-8", Page(), keepAlive, headOnly);
        }
        if (path == "/results.json") {
            return respond(socket, 200, "application/json; charset=utf-8", m_json.isEmpty() ? "{}" : m_json,
                           keepAlive, headOnly);
        }
        if (path == "/events") {
            auto it = m_clients.find(socket);
            QByteArray bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n" +
                               CommonHeaders + "Connection: keep-alive\r\nX-Accel-Buffering: no\r\n\r\n";
            if (headOnly) {
                send(socket, bytes);
                socket->disconnectFromHost();
                return false;
            }
            it->streaming = true;
            it->buffer.clear();
            // The stream begins with the version the reader should have, and how soon to come back.
            bytes += "retry: 2000\n\n";
            if (m_version > 0)
                bytes += eventOf(m_version);
            send(socket, bytes);
            return false;
        }
        return respond(socket, 404, "text/plain; charset=utf-8", "Stránka neexistuje.\n", keepAlive,
                       headOnly);
    }

    bool respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                 bool keepAlive, bool headOnly, const QByteArray& extra = {}) {
        QByteArray bytes = "HTTP/1.1 " + statusText(status) + "\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + CommonHeaders +
                           extra +
                           (keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n");
        if (!headOnly)
            bytes += body;
        send(socket, bytes);
        if (!m_clients.contains(socket))
            return false;
        if (!keepAlive) {
            m_clients.remove(socket);
            held = int(m_clients.size());
            socket->disconnect(this);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // A reader that never takes the last answer does not keep its connection either.
            QTimer::singleShot(m_limits.idleMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            socket->disconnectFromHost();
            return false;
        }
        return true;
    }

    void sweep() {
        const qint64 now = m_clock.elapsed();
        const QList<QTcpSocket*> sockets = m_clients.keys();
        for (QTcpSocket* socket : sockets) {
            const Client& c = m_clients[socket];
            if (!c.streaming && now - c.lastHeard > m_limits.idleMs)
                drop(socket);
        }
    }

    void heartbeat() {
        const QList<QTcpSocket*> sockets = m_clients.keys();
        for (QTcpSocket* socket : sockets)
            if (m_clients.value(socket).streaming)
                send(socket, ": \n\n");
    }

    Limits m_limits;
    QHash<QTcpSocket*, Client> m_clients;
    QElapsedTimer m_clock;
    QTimer m_sweep;
    QTimer m_heartbeat;
    qint64 m_version = 0;
    QByteArray m_json;
};

ResultsWebServer::ResultsWebServer()
    : ResultsWebServer(Limits{}) {}

ResultsWebServer::ResultsWebServer(const Limits& limits)
    : m_limits(limits)
    , m_thread(std::make_unique<QThread>()) {
    m_thread->setObjectName(QStringLiteral("ResultsWebServer"));
    m_worker = new Worker(m_limits);
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

ResultsWebServer::~ResultsWebServer() {
    stop();
    m_thread->quit();
    m_thread->wait();
}

QString ResultsWebServer::start(const QString& address, int port) {
    QString error;
    QMetaObject::invokeMethod(
        m_worker,
        [this, &error, address, port] {
            error = m_worker->startListening(address, port);
            m_worker->port = error.isEmpty() ? int(m_worker->serverPort()) : 0;
        },
        Qt::BlockingQueuedConnection);
    return error;
}

void ResultsWebServer::stop() {
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->stopListening();
            m_worker->port = 0;
        },
        Qt::BlockingQueuedConnection);
}

bool ResultsWebServer::listening() const {
    return m_worker->port != 0;
}

int ResultsWebServer::port() const {
    return m_worker->port;
}

int ResultsWebServer::connections() const {
    return m_worker->held;
}

void ResultsWebServer::publish(qint64 version, const QByteArray& json) {
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, version, json] { worker->publish(version, json); },
        Qt::QueuedConnection);
}

QStringList ResultsWebServer::PageAddresses(const QString& listenAddress, int port) {
    const QString suffix = QStringLiteral(":%1/").arg(port);
    QHostAddress listen;
    if (!listenAddress.isEmpty() && listen.setAddress(listenAddress) && listen != QHostAddress::Any &&
        listen != QHostAddress::AnyIPv4) {
        const QString host = listen.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + listen.toString() + QLatin1Char(']')
                                 : listen.toString();
        return {QStringLiteral("http://") + host + suffix};
    }
    QStringList addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        if (!(i.flags() & QNetworkInterface::IsUp) || !(i.flags() & QNetworkInterface::IsRunning) ||
            (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        const QList<QNetworkAddressEntry> entries = i.addressEntries();
        for (const QNetworkAddressEntry& e : entries)
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLinkLocal())
                addresses << QStringLiteral("http://") + e.ip().toString() + suffix;
    }
    if (addresses.isEmpty())
        addresses << QStringLiteral("http://127.0.0.1") + suffix;
    return addresses;
}
