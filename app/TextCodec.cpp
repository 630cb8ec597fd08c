/*
 * Converts text between Qt strings and an 8-bit code page through iconv, one character at a time,
 * so that a character that cannot be converted becomes one '?' and the rest survives. Both
 * functions open a converter for the call, collect the converted pieces and fall back to Latin-1
 * when iconv does not know the code page.
 */
#include "app/TextCodec.h"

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
    // iconv_open reports failure as the value -1, not as null; the destructor must not close that
    // value.
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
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
            // E2BIG only means that the 64 bytes of buf are full: what was written is kept and the
            // loop goes on with the remaining input.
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
    const QByteArray cp = codePage.toLatin1();
    Iconv cd(cp.constData(), "UTF-8");
    if (!cd.ok())
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size());
    // Character by character, so that one without a form costs only itself.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond U+FFFF takes two UTF-16 units; both go in together and i skips the
        // second, so it costs one '?', not two.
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
    const QByteArray cp = codePage.toLatin1();
    Iconv cd("UTF-8", cp.constData());
    if (!cd.ok())
        return QString::fromLatin1(text);
    QByteArray out;
    // One byte is one character here, which holds only for single-byte code pages.
    for (char c : text) {
        QByteArray piece;
        if (cd.convert(&c, 1, piece))
            out.append(piece);
        else
            out.append('?');
    }
    return QString::fromUtf8(out);
}
