#pragma once

#include "foundation/Clock.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The serial timing device as the stopwatch's worker sees it: every byte it sends is one finish
// impulse. The program's port is platform/SerialComPort; tests use a pseudo-terminal or a fake.
// Every method is called in the worker's thread.
class ComPort {
public:
    struct ReadResult {
        bool ok = false; // false: the read failed (errorCode tells why)
        int errorCode = 0;
        QByteArray bytes;          // empty on a time-out
        qint64 arrivalTick = 0;    // monotonic tick at which the first of the bytes arrived
        qint64 arrivalTickUs = -1; // the same moment in microseconds (-1: not known)
    };
    virtual ~ComPort() = default;
    // Opens the device exclusively and sets 4800 8N1 without flow control. On failure returns the
    // log message of the step that failed (empty on success).
    virtual QString open(const QString& name) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Waits at most about one second for bytes and returns as soon as some arrived.
    virtual ReadResult read() = 0;
};

// Makes the port in the worker's thread; the clock stamps the bytes as they arrive.
using ComPortFactory = std::function<std::unique_ptr<ComPort>(const Clock&)>;
