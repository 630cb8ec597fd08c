#include "platform/net/HttpRequestReader.h"

#include <QList>
#include <cstring>

void HttpRequestReader::feed(QByteArrayView bytes) {
    if (m_tooLong)
        return;
    m_buffer.append(bytes.data(), bytes.size());
}

void HttpRequestReader::clear() {
    m_buffer.clear();
    m_start = m_lineStart = m_scan = 0;
    m_tooLong = false;
}

HttpRequestReader::Status HttpRequestReader::next(QByteArray& head) {
    if (m_tooLong)
        return Status::TooLong;
    // Lines are found from where the last look ended, so no byte is looked at twice.
    while (m_scan < m_buffer.size()) {
        const char* const base = m_buffer.constData();
        const auto* lineEnd =
            static_cast<const char*>(std::memchr(base + m_scan, '\n', size_t(m_buffer.size() - m_scan)));
        if (!lineEnd) {
            m_scan = m_buffer.size();
            break;
        }
        const qsizetype at = lineEnd - base;
        const qsizetype length = at - m_lineStart;
        const bool empty = length == 0 || (length == 1 && base[m_lineStart] == '\r');
        m_scan = at + 1;
        if (!empty) {
            m_lineStart = m_scan;
            if (m_lineStart - m_start > qsizetype(m_max) + 2) {
                m_tooLong = true;
                return Status::TooLong;
            }
            continue;
        }
        if (m_lineStart == m_start) {
            // Empty lines before a request line are no request.
            m_start = m_lineStart = m_scan;
            continue;
        }
        // The head without the line end of its last line.
        qsizetype end = m_lineStart - 1;
        if (end > m_start && base[end - 1] == '\r')
            --end;
        if (end - m_start > m_max) {
            m_tooLong = true;
            return Status::TooLong;
        }
        head = m_buffer.sliced(m_start, end - m_start);
        m_start = m_lineStart = m_scan;
        // The bytes of answered requests go once they are the larger part of the buffer.
        if (m_start > 4096 && m_start > m_buffer.size() / 2) {
            m_buffer.remove(0, m_start);
            m_scan -= m_start;
            m_lineStart -= m_start;
            m_start = 0;
        }
        return Status::Request;
    }
    // A head that has not ended yet and is already over the limit will not end under it.
    if (m_buffer.size() - m_start > qsizetype(m_max) + 4) {
        m_tooLong = true;
        return Status::TooLong;
    }
    return Status::NeedMore;
}

namespace {

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && uchar(text.front()) <= ' ')
        text = text.sliced(1);
    while (!text.isEmpty() && uchar(text.back()) <= ' ')
        text.chop(1);
    return text;
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix) {
    return text.size() >= prefix.size() && qstrnicmp(text.data(), prefix.data(), size_t(prefix.size())) == 0;
}

// Whether the comma list of a header holds the token, letter case aside.
bool hasToken(QByteArrayView list, QByteArrayView token) {
    while (!list.isEmpty()) {
        qsizetype comma = list.indexOf(',');
        if (comma < 0)
            comma = list.size();
        const QByteArrayView item = trimmed(list.first(comma));
        if (item.size() == token.size() && qstrnicmp(item.data(), token.data(), size_t(token.size())) == 0)
            return true;
        list = list.sliced(qMin(comma + 1, list.size()));
    }
    return false;
}

} // namespace

HttpRequest ParseHttpRequest(QByteArrayView head) {
    HttpRequest request;
    qsizetype lineEnd = head.indexOf('\n');
    const QByteArrayView requestLine = trimmed(lineEnd < 0 ? head : head.first(lineEnd));
    // METHOD SP PATH SP HTTP/1.x: exactly three parts.
    const qsizetype firstBlank = requestLine.indexOf(' ');
    const qsizetype lastBlank = requestLine.lastIndexOf(' ');
    if (firstBlank <= 0 || lastBlank <= firstBlank + 1)
        return request;
    const QByteArrayView target = requestLine.sliced(firstBlank + 1, lastBlank - firstBlank - 1);
    const QByteArrayView version = requestLine.sliced(lastBlank + 1);
    if (target.contains(' ') || !version.startsWith("HTTP/1."))
        return request;
    request.valid = true;
    request.method = requestLine.first(firstBlank).toByteArray();
    const qsizetype query = target.indexOf('?');
    request.path = (query < 0 ? target : target.first(query)).toByteArray();
    request.keepAlive = version == "HTTP/1.1";
    while (lineEnd >= 0) {
        const qsizetype from = lineEnd + 1;
        lineEnd = head.indexOf('\n', from);
        const QByteArrayView line = trimmed(head.sliced(from, (lineEnd < 0 ? head.size() : lineEnd) - from));
        if (!startsWithNoCase(line, "connection:"))
            continue;
        const QByteArrayView value = line.sliced(11);
        if (hasToken(value, "keep-alive"))
            request.keepAlive = true;
        else if (hasToken(value, "close"))
            request.keepAlive = false;
    }
    return request;
}
