#include "platform/SerialComPort.h"

#include <QSerialPort>
#include <QSerialPortInfo>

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
    if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(ReadWaitMs)) {
        const QSerialPort::SerialPortError e = m_port->error();
        m_port->clearError();
        if (e == QSerialPort::TimeoutError || e == QSerialPort::NoError) {
            r.ok = true; // nothing arrived within the second
            return r;
        }
        r.errorCode = int(e);
        return r;
    }
    // Stamped at once: the reading of a finish is the moment its byte arrived.
    r.arrivalTick = m_clock.tickMs();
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
