#include "platform/SerialComPort.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

SerialComPort::SerialComPort(const Clock& clock)
    : m_clock(clock) {}

SerialComPort::~SerialComPort() = default;

QString SerialComPort::open(const QString& name) {
    // The port object is made here, in the worker's thread, which is the only one that uses it.
    if (!m_port)
        m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(name);
    if (!m_port->open(QIODevice::ReadWrite))
        return QStringLiteral("-Chyba pri otvoreni portu (CreateFile)!");
    // A configuration that is refused leaves the port open; reading goes on with what the driver has.
    if (!m_port->setBaudRate(4800) || !m_port->setDataBits(QSerialPort::Data8) ||
        !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop) ||
        !m_port->setFlowControl(QSerialPort::NoFlowControl))
        return QStringLiteral("-Chyba pri nastavovani portu (SetCommState)!");
    // DTR and RTS off; a line without them (a pseudo-terminal) refuses this harmlessly.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    return {};
}

void SerialComPort::close() {
    if (m_port && m_port->isOpen())
        m_port->close();
}

bool SerialComPort::isOpen() const {
    return m_port && m_port->isOpen();
}

ComPort::ReadResult SerialComPort::read() {
    ReadResult r;
    if (!isOpen()) {
        r.errorCode = QSerialPort::NotOpenError;
        return r;
    }
    // Stamped at once: the reading of a finish is the moment its byte arrived.
    qint64 tickUs = m_clock.tickUs();
    if (m_port->bytesAvailable() == 0) {
        // The thread waits on the device itself and stamps the moment it wakes, before the port
        // object reads the bytes; the port then reads what is there without waiting.
        int waitMs = ReadWaitMs;
#ifdef Q_OS_UNIX
        pollfd ready{int(m_port->handle()), POLLIN, 0};
        const int polled = ready.fd >= 0 ? ::poll(&ready, 1, ReadWaitMs) : -1;
        tickUs = m_clock.tickUs();
        if (polled == 0) {
            r.ok = true; // nothing arrived within the second
            return r;
        }
        // Only bytes to read are taken at once; a hang-up or an error is left to the port, as before.
        if (polled > 0 && (ready.revents & POLLIN))
            waitMs = 0;
#endif
        if (!m_port->waitForReadyRead(waitMs)) {
            const QSerialPort::SerialPortError e = m_port->error();
            m_port->clearError();
            if (e == QSerialPort::TimeoutError || e == QSerialPort::NoError) {
                r.ok = true; // nothing arrived within the second
                return r;
            }
            r.errorCode = int(e);
            return r;
        }
        if (waitMs > 0)
            tickUs = m_clock.tickUs();
    }
    r.arrivalTickUs = tickUs;
    r.arrivalTick = r.arrivalTickUs / 1000;
    r.bytes = m_port->readAll();
    r.ok = true;
    return r;
}

ComPortFactory SerialComPort::factory() {
    return [](const Clock& clock) -> std::unique_ptr<ComPort> {
        return std::make_unique<SerialComPort>(clock);
    };
}

QStringList ListComPorts() {
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        QSerialPort port(info);
        if (port.open(QIODevice::ReadWrite)) {
            port.close();
            names.append(info.portName());
        } else if (port.error() == QSerialPort::PermissionError) {
            names.append(QLatin1Char('-') + info.portName());
        }
    }
    return names;
}
