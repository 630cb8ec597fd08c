#include "platform/net/ResultsWebServer.h"

#include "platform/net/HttpRequestReader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <sys/resource.h>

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

// How many connections the descriptors of the process allow: the limit is raised as far as the system
// lets a process raise it, and some are left for the program's other files.
int DescriptorsForConnections() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024 - 128;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return int(std::min<rlim_t>(limit.rlim_cur, 65536)) - 128;
}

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
        m_sweep.setInterval(std::max(20, std::min(500, std::min(m_limits.idleMs, m_limits.headerMs) / 4)));
        QObject::connect(&m_sweep, &QTimer::timeout, this, [this] { sweep(); });
        m_heartbeat.setInterval(m_limits.heartbeatMs);
        QObject::connect(&m_heartbeat, &QTimer::timeout, this, [this] { heartbeat(); });
        // A connection that cannot be taken (no descriptor left) makes the server stop taking any:
        // it takes them again a moment later, when the sweep has freed some.
        QObject::connect(this, &QTcpServer::acceptError, this, [this] {
            evictOne(nullptr);
            QTimer::singleShot(100, this, [this] {
                if (isListening())
                    resumeAccepting();
            });
        });
    }

    QString startListening(const QString& address, int port) {
        stopListening();
        QHostAddress host(QHostAddress::Any);
        if (!address.isEmpty() && !host.setAddress(address))
            return QStringLiteral("Adresa \"%1\" nie je IP adresa tohto počítača.").arg(address);
        m_maxConnections = std::max(1, std::min(m_limits.maxConnections, DescriptorsForConnections()));
        // Phones that come at once wait in the queue of the system instead of being turned away.
        setListenBacklogSize(std::max(50, std::min(4096, m_maxConnections)));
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
        for (QTcpSocket* socket : streamSockets())
            send(socket, event);
    }

    std::atomic<int> held{0};
    std::atomic<int> streams{0};
    std::atomic<int> port{0};

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const QString address = clientAddress(socket->peerAddress());
        // One device holds at most its share of the connections: its oldest idle one makes room,
        // and when all of its connections are busy the new one is closed at once. Everybody else's
        // go on undisturbed.
        if (m_perAddress.value(address) >= m_limits.maxPerAddress && !evictOne(&address)) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        // When the server is full, the connection idle for longest makes room.
        if (m_clients.size() >= m_maxConnections && !evictOne(nullptr)) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        const qint64 now = m_clock.elapsed();
        Client client(m_limits.maxHeaderBytes);
        client.address = address;
        client.since = now;
        client.requestStart = now;
        client.lastActive = now;
        m_clients.insert(socket, std::move(client));
        ++m_perAddress[address];
        counted();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { drop(socket); });
    }

private:
    enum class Phase {
        Request, // a request under way (or awaited on a new connection): its head must come whole in time
        Idle,    // answered, waiting for the next request of a kept-alive connection
        Stream,  // an event stream: only listens
        Closing, // answered with "Connection: close"; held until the reader has taken the answer
    };

    struct Client {
        explicit Client(int maxHeaderBytes)
            : reader(maxHeaderBytes) {}
        HttpRequestReader reader;
        QString address;
        Phase phase = Phase::Request;
        qint64 since = 0;        // accepted at
        qint64 requestStart = 0; // the request under way began at
        qint64 lastActive = 0;   // the last answer (of an idle or closing connection)
    };

    static QString clientAddress(const QHostAddress& peer) {
        bool v4 = false;
        const quint32 ipv4 = peer.toIPv4Address(&v4);
        return v4 ? QHostAddress(ipv4).toString() : peer.toString();
    }

    void counted() {
        held = int(m_clients.size());
        streams = m_streams;
    }

    void drop(QTcpSocket* socket) {
        const auto it = m_clients.find(socket);
        if (it == m_clients.end())
            return;
        if (it->phase == Phase::Stream)
            --m_streams;
        if (--m_perAddress[it->address] <= 0)
            m_perAddress.remove(it->address);
        m_clients.erase(it);
        counted();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }

    // Closes one connection to make room: the one idle for longest (among those of the address, when
    // one is given), else the oldest that is closing, else the oldest event stream, whose page comes
    // back by itself. A connection in the middle of a request is never taken. False when none could go.
    bool evictOne(const QString* address) {
        QTcpSocket* best = nullptr;
        int bestRank = 3;
        qint64 bestTime = 0;
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
            const Client& c = it.value();
            if (address && c.address != *address)
                continue;
            const int rank = c.phase == Phase::Idle      ? 0
                             : c.phase == Phase::Closing ? 1
                             : c.phase == Phase::Stream  ? 2
                                                         : 3;
            const qint64 time = c.phase == Phase::Stream ? c.since : c.lastActive;
            if (rank < bestRank || (rank == bestRank && rank < 3 && time < bestTime)) {
                best = it.key();
                bestRank = rank;
                bestTime = time;
            }
        }
        if (!best)
            return false;
        drop(best);
        return true;
    }

    void send(QTcpSocket* socket, const QByteArray& bytes) {
        if (socket->bytesToWrite() > m_limits.maxPendingBytes) {
            // A reader that takes nothing holds no memory of ours.
            drop(socket);
            return;
        }
        // The bytes are shared with the snapshot, not copied.
        socket->write(bytes);
    }

    void read(QTcpSocket* socket) {
        auto it = m_clients.find(socket);
        if (it == m_clients.end())
            return;
        const QByteArray bytes = socket->readAll();
        if (it->phase == Phase::Stream || it->phase == Phase::Closing)
            return; // an event stream only listens; a closing connection has had its answer
        if (it->phase == Phase::Idle && !bytes.isEmpty()) {
            // A new request of a kept-alive connection: its head has the whole deadline.
            it->phase = Phase::Request;
            it->requestStart = m_clock.elapsed();
        }
        it->reader.feed(bytes);
        for (;;) {
            QByteArray head;
            const HttpRequestReader::Status status = it->reader.next(head);
            if (status == HttpRequestReader::Status::NeedMore)
                return;
            if (status == HttpRequestReader::Status::TooLong) {
                drop(socket);
                return;
            }
            if (!answer(socket, head))
                return;
            it = m_clients.find(socket);
            if (it == m_clients.end())
                return;
            // Answered: the connection waits for the next request, or that request has begun already.
            const qint64 now = m_clock.elapsed();
            it->lastActive = now;
            it->phase = it->reader.midRequest() ? Phase::Request : Phase::Idle;
            it->requestStart = now;
        }
    }

    // Answers one request; false when the connection is closed, dropped or turned into a stream after it.
    bool answer(QTcpSocket* socket, const QByteArray& head) {
        const HttpRequest request = ParseHttpRequest(head);
        if (!request.valid) {
            respond(socket, 400, "text/plain; charset=utf-8", "Zlá požiadavka\n", false, false);
            return false;
        }
        const bool headOnly = request.method == "HEAD";
        if (request.method != "GET" && !headOnly) {
            respond(socket, 405, "text/plain; charset=utf-8", "Stránka výsledkov sa dá len čítať.\n", false,
                    false, "Allow: GET, HEAD\r\n");
            return false;
        }
        if (request.path == "/")
            return respond(socket, 200, "text/html; charset=utf-8", Page(), request.keepAlive, headOnly);
        if (request.path == "/results.json")
            return respond(socket, 200, "application/json; charset=utf-8",
                           m_json.isEmpty() ? EmptyJson : m_json, request.keepAlive, headOnly);
        if (request.path == "/events")
            return beginStream(socket, headOnly);
        return respond(socket, 404, "text/plain; charset=utf-8", "Stránka neexistuje.\n", request.keepAlive,
                       headOnly);
    }

    bool beginStream(QTcpSocket* socket, bool headOnly) {
        const QByteArray bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n" +
                                 CommonHeaders + "Connection: keep-alive\r\nX-Accel-Buffering: no\r\n\r\n";
        if (headOnly) {
            send(socket, bytes);
            closeAfterAnswer(socket);
            return false;
        }
        // Event streams have a share of their own: a new one makes the oldest one go (its page
        // connects again by itself), so streams never keep a request out.
        while (m_streams >= m_limits.maxStreams && evictOldestStream()) {
        }
        const auto it = m_clients.find(socket);
        if (it == m_clients.end())
            return false;
        it->phase = Phase::Stream;
        it->reader.clear();
        ++m_streams;
        counted();
        // The stream begins with the version the reader should have, and how soon to come back.
        send(socket, bytes + "retry: 2000\n\n" + (m_version > 0 ? eventOf(m_version) : QByteArray()));
        return false;
    }

    bool evictOldestStream() {
        QTcpSocket* oldest = nullptr;
        qint64 since = 0;
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
            if (it->phase == Phase::Stream && (!oldest || it->since < since)) {
                oldest = it.key();
                since = it->since;
            }
        if (!oldest)
            return false;
        drop(oldest);
        return true;
    }

    bool respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                 bool keepAlive, bool headOnly, const QByteArray& extra = {}) {
        const QByteArray head =
            "HTTP/1.1 " + statusText(status) + "\r\nContent-Type: " + type +
            "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + CommonHeaders + extra +
            (keepAlive ? "Connection: keep-alive\r\nKeep-Alive: timeout=" +
                             QByteArray::number(std::max(1, m_limits.idleMs / 1000)) + "\r\n\r\n"
                       : QByteArray("Connection: close\r\n\r\n"));
        send(socket, head);
        if (!headOnly && m_clients.contains(socket))
            send(socket, body);
        if (!m_clients.contains(socket))
            return false;
        if (!keepAlive) {
            closeAfterAnswer(socket);
            return false;
        }
        return true;
    }

    // Closes the connection once the reader has its answer. It stays counted until then, and a
    // reader that never takes the answer does not keep it: the sweep drops it after the idle time.
    void closeAfterAnswer(QTcpSocket* socket) {
        const auto it = m_clients.find(socket);
        if (it == m_clients.end())
            return;
        if (it->phase == Phase::Stream)
            --m_streams;
        it->phase = Phase::Closing;
        it->lastActive = m_clock.elapsed();
        it->reader.clear();
        counted();
        socket->disconnectFromHost();
    }

    void sweep() {
        const qint64 now = m_clock.elapsed();
        QList<QTcpSocket*> late;
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
            const Client& c = it.value();
            // A request head must come whole in time, however slowly its bytes trickle in; an idle
            // connection and a closing one are held only so long.
            if ((c.phase == Phase::Request && now - c.requestStart > m_limits.headerMs) ||
                ((c.phase == Phase::Idle || c.phase == Phase::Closing) &&
                 now - c.lastActive > m_limits.idleMs))
                late.append(it.key());
        }
        for (QTcpSocket* socket : std::as_const(late))
            drop(socket);
    }

    void heartbeat() {
        for (QTcpSocket* socket : streamSockets())
            send(socket, ": \n\n");
    }

    // The event streams held now (a send may drop one, so they are listed first).
    QList<QTcpSocket*> streamSockets() const {
        QList<QTcpSocket*> sockets;
        sockets.reserve(m_streams);
        for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
            if (it->phase == Phase::Stream)
                sockets.append(it.key());
        return sockets;
    }

    static inline const QByteArray EmptyJson = "{}";

    Limits m_limits;
    int m_maxConnections = 1;
    QHash<QTcpSocket*, Client> m_clients;
    QHash<QString, int> m_perAddress;
    int m_streams = 0;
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

int ResultsWebServer::streams() const {
    return m_worker->streams;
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
