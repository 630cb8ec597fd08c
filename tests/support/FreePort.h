#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>

// A loopback port that was free a moment ago, for a server a test starts afterwards. It is taken
// below the system's range of ephemeral ports: a port the system hands out there (port 0) may go to
// the client connections of another test running at the same time before this test binds it.
inline quint16 FreeLoopbackPort(bool udp = false) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (udp) {
            QUdpSocket probe;
            if (probe.bind(QHostAddress(QHostAddress::LocalHost), port))
                return port;
        } else {
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, port))
                return port;
        }
    }
    return 0;
}
