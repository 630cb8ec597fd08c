#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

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
