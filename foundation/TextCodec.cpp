#include "foundation/TextCodec.h"

#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from)
        : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }
    // Converts one piece; false when a character has no form in the target.
    bool convert(const char* in, size_t n, QByteArray& out) {
        char buf[64];
        auto* src = const_cast<char*>(in);
        size_t left = n;
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t rc = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buf, qsizetype(sizeof buf - room));
            if (rc == size_t(-1) && errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray Utf8ToAnsi(const QString& text, const QString& codePage) {
    if (text.isEmpty())
        return {};
    const QByteArray cp =
        IsEightBitCodePage(codePage) ? codePage.trimmed().toLatin1() : QByteArray(DefaultCodePage);
    Iconv cd(cp.constData(), "UTF-8");
    if (!cd.ok())
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size());
    // Character by character, so that one without a form costs only itself.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray ch = text.mid(i, len).toUtf8();
        QByteArray piece;
        if (cd.convert(ch.constData(), size_t(ch.size()), piece))
            out.append(piece);
        else
            out.append('?');
        i += len - 1;
    }
    return out;
}

QString AnsiToUtf8(const QByteArray& text, const QString& codePage) {
    if (text.isEmpty())
        return {};
    const QByteArray cp =
        IsEightBitCodePage(codePage) ? codePage.trimmed().toLatin1() : QByteArray(DefaultCodePage);
    Iconv cd("UTF-8", cp.constData());
    if (!cd.ok())
        return QString::fromLatin1(text);
    QByteArray out;
    for (char c : text) {
        QByteArray piece;
        if (cd.convert(&c, 1, piece))
            out.append(piece);
        else
            out.append('?');
    }
    return QString::fromUtf8(out);
}

namespace {

// Whether the code page turns each byte on its own into at most one character, ASCII into itself,
// and each ASCII character back into its own byte.
bool checkEightBit(const QByteArray& name) {
    Iconv decode("UTF-8", name.constData());
    Iconv encode(name.constData(), "UTF-8");
    if (!decode.ok() || !encode.ok())
        return false;
    for (int b = 0; b < 256; ++b) {
        iconv(decode.handle(), nullptr, nullptr, nullptr, nullptr);
        char in = char(b);
        char* src = &in;
        size_t left = 1;
        char out[16];
        char* dst = out;
        size_t room = sizeof out;
        const size_t rc = iconv(decode.handle(), &src, &left, &dst, &room);
        if (rc == size_t(-1)) {
            // A byte the code page lacks is fine above ASCII; a byte that begins a longer sequence
            // (EINVAL) means a multi-byte code page.
            if (errno != EILSEQ || b < 0x80)
                return false;
            continue;
        }
        const QString character = QString::fromUtf8(out, qsizetype(sizeof out - room));
        if (character.size() > 2 || (character.size() == 2 && !character.at(0).isHighSurrogate()) ||
            (b < 0x80 && character != QString(QChar(b))))
            return false;
    }
    for (int c = 0; c < 0x80; ++c) {
        iconv(encode.handle(), nullptr, nullptr, nullptr, nullptr);
        char in = char(c);
        char* src = &in;
        size_t left = 1;
        char out[16];
        char* dst = out;
        size_t room = sizeof out;
        if (iconv(encode.handle(), &src, &left, &dst, &room) == size_t(-1))
            return false;
        // What a stateful code page still has to write at the end.
        iconv(encode.handle(), nullptr, nullptr, &dst, &room);
        if (sizeof out - room != 1 || out[0] != char(c))
            return false;
    }
    return true;
}

} // namespace

bool IsEightBitCodePage(const QString& codePage) {
    const QString name = codePage.trimmed();
    if (name.isEmpty() || name.size() > 64 ||
        !std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; }))
        return false;
    static QMutex mutex;
    static QHash<QString, bool> known;
    const QMutexLocker lock(&mutex);
    const auto it = known.constFind(name);
    if (it != known.constEnd())
        return *it;
    const bool eightBit = checkEightBit(name.toLatin1());
    known.insert(name, eightBit);
    return eightBit;
}
