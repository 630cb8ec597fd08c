#pragma once

#include "desk/LiveResults.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QThread;
class QObject;

// The live results page on the local network: a small read-only HTTP server with three routes, the
// page itself ("/"), the results as JSON ("/results.json") and a stream of server-sent events
// ("/events") that carries the version number of every new snapshot. It serves nothing else: no file
// of the disk, no route that writes. The server runs in a thread of its own, so that no number of
// readers or requests ever holds up the thread that publishes the snapshots.
class ResultsWebServer : public LiveResults::Server {
public:
    // A phone that follows the page holds two connections: its event stream and the kept-alive
    // connection on which it fetches the results after each event.
    struct Limits {
        // Connections held at once (fewer when the process has fewer descriptors): when full, the one
        // idle for longest, else the oldest event stream, makes room for a new one.
        int maxConnections = 4000;
        int maxStreams = 2000;            // event streams among them: a new one makes the oldest go
        int maxPerAddress = 16;           // of one client address: its own oldest idle one makes room
        int maxHeaderBytes = 8192;        // a request line and headers longer than this: dropped
        int headerMs = 10000;             // a request line and headers that have not come whole by then
        int idleMs = 10000;               // a kept-alive connection without a new request for this long
        int heartbeatMs = 15000;          // a comment line on every event stream
        qint64 maxPendingBytes = 1 << 20; // a reader that takes nothing while this much waits: dropped
    };

    ResultsWebServer();
    explicit ResultsWebServer(const Limits& limits);
    ~ResultsWebServer() override;
    ResultsWebServer(const ResultsWebServer&) = delete;
    ResultsWebServer& operator=(const ResultsWebServer&) = delete;

    // Listens on the address (empty: every interface) and port (0: any free port). Returns the
    // Slovak reason when it cannot, otherwise an empty text. A running server is stopped first.
    QString start(const QString& address, int port) override;
    void stop();
    bool listening() const;
    // The port it listens on; 0 when stopped.
    int port() const override;

    // The new snapshot (the JSON of /results.json) and its version; every event stream is told.
    // May be called from any thread.
    void publish(qint64 version, const QByteArray& json) override;

    // The connections held now, and the event streams among them (for tests and the benchmark).
    int connections() const;
    int streams() const;

    // The addresses under which other PCs and phones of the network reach the page on this port:
    // http://a.b.c.d:port/ for each IPv4 address of this PC's running interfaces (loopback only when
    // there is no other, or when the server listens on one address only).
    static QStringList PageAddresses(const QString& listenAddress, int port);
    QStringList pageAddresses(const QString& listenAddress) const override {
        return PageAddresses(listenAddress, port());
    }
    // The built-in page, with its script and style.
    static QByteArray Page();

private:
    class Worker;
    Limits m_limits;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
};
