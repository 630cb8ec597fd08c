// libFuzzer target: the requests of one connection of the live results page on any bytes. The bytes
// cut into pieces (their sizes taken from the bytes themselves) give the same requests as the bytes
// at once; no head is longer than the limit; a request taken has a method and a path without blanks.

#include "platform/net/HttpRequestReader.h"

#include <QList>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int MaxHeader = 512;

// The heads taken, and whether the reader gave up on a head over the limit.
struct Outcome {
    QList<QByteArray> heads;
    bool tooLong = false;
    bool operator==(const Outcome&) const = default;
};

bool take(HttpRequestReader& reader, Outcome& outcome) {
    for (;;) {
        QByteArray head;
        switch (reader.next(head)) {
        case HttpRequestReader::Status::NeedMore:
            return true;
        case HttpRequestReader::Status::TooLong:
            outcome.tooLong = true;
            return false;
        case HttpRequestReader::Status::Request:
            if (head.size() > MaxHeader)
                std::abort();
            outcome.heads.append(head);
            const HttpRequest request = ParseHttpRequest(head);
            if (request.valid && (request.method.isEmpty() || request.method.contains(' ') ||
                                  request.path.contains(' ') || request.path.contains('?')))
                std::abort();
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    HttpRequestReader whole(MaxHeader);
    Outcome atOnce;
    whole.feed(bytes);
    take(whole, atOnce);

    HttpRequestReader pieces(MaxHeader);
    Outcome inPieces;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype piece = qMin<qsizetype>(1 + uchar(bytes.at(at)) % 37, bytes.size() - at);
        pieces.feed(bytes.sliced(at, piece));
        at += piece;
        if (!take(pieces, inPieces))
            break;
    }
    if (!(atOnce == inPieces))
        std::abort();
    return 0;
}
