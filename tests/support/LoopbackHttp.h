#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// A small HTTP server on 127.0.0.1 for the tests of downloads: it answers every request with the
// reply it is given (status line, headers and body as bytes) and keeps each request it read. It
// serves while an event loop runs in the test's thread.
class LoopbackHttp : public QObject {
public:
    explicit LoopbackHttp(QByteArray reply = {})
        : m_reply(std::move(reply)) {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("no port on 127.0.0.1");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    requests.append(m_pending.take(socket));
                    socket->write(m_reply);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    void setReply(QByteArray reply) { m_reply = std::move(reply); }
    quint16 port() const { return m_server.serverPort(); }
    // The value of the setting RegistrationHost that reaches this server.
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // A whole reply with a status ("200 OK") and a body.
    static QByteArray reply(const QByteArray& status, const QByteArray& body) {
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    QByteArray m_reply;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// A server on 127.0.0.1 that answers slowly: the status line and headers at once, then one byte of
// the body now and then, so that a transfer never falls silent long enough for a timeout of silence.
class TricklingHttp : public QObject {
public:
    explicit TricklingHttp(int everyMs = 100) {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("no port on 127.0.0.1");
        connect(&m_server, &QTcpServer::newConnection, this, [this, everyMs] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++requests;
                connect(socket, &QTcpSocket::readyRead, socket, [socket, everyMs] {
                    socket->readAll();
                    if (socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000\r\n\r\n");
                    auto* timer = new QTimer(socket);
                    connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                    timer->start(everyMs);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int requests = 0;

private:
    QTcpServer m_server;
};
