#pragma once

#include "timing/ComPort.h"

#include <QStringList>
#include <memory>

class QSerialPort;

// The timing device on a serial port: 4800 baud, 8 data bits, no parity, one stop bit, no flow
// control, opened exclusively. It lives and is used in the stopwatch's worker thread only.
class SerialComPort : public ComPort {
public:
    explicit SerialComPort(const Clock& clock);
    ~SerialComPort() override;

    QString open(const QString& name) override;
    void close() override;
    bool isOpen() const override;
    ReadResult read() override;

    static constexpr int ReadWaitMs = 1000;
    // The factory the stopwatch is given.
    static ComPortFactory factory();

private:
    const Clock& m_clock;
    std::unique_ptr<QSerialPort> m_port;
};

// The serial ports of the system; one that exists but is in use by another program has a leading "-".
QStringList ListComPorts();
