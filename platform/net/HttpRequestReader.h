#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The requests of one connection, read as their bytes arrive: each request is a request line and
// header lines up to an empty line (lines end with CR LF or a bare LF); a request of the results page
// has no body. Every byte is looked at once, however the bytes are cut into pieces and however many
// requests follow each other in one piece.
class HttpRequestReader {
public:
    explicit HttpRequestReader(int maxHeaderBytes = 8192)
        : m_max(maxHeaderBytes) {}

    enum class Status {
        NeedMore, // no whole request yet
        Request,  // a whole request: its head (request line and headers, without the empty line)
        TooLong,  // the request line and headers are longer than the limit, or would be
    };

    void feed(QByteArrayView bytes);
    // The next whole request; once TooLong, always TooLong.
    Status next(QByteArray& head);
    // Whether bytes of a request that is not whole yet have arrived.
    bool midRequest() const { return m_buffer.size() > m_start; }
    void clear();

private:
    QByteArray m_buffer;
    qsizetype m_start = 0;     // where the request under way begins
    qsizetype m_lineStart = 0; // where its line being read begins
    qsizetype m_scan = 0;      // the bytes before this have been looked at
    int m_max;
    bool m_tooLong = false;
};

// A request of the results page: its method, its path without the query, and whether the connection
// stays open after the answer.
struct HttpRequest {
    bool valid = false; // a request line "METHOD PATH HTTP/1.x"
    QByteArray method;
    QByteArray path;
    bool keepAlive = false;
};

HttpRequest ParseHttpRequest(QByteArrayView head);
