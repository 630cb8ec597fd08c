/*
 * Compares texts with two ICU collators of one locale, which differ only in strength, or by
 * folding both texts to ASCII through an ICU transliterator. The QString overloads convert to
 * UTF-8 and pass on to the byte versions, so both kinds of caller get the same order. The
 * collators and the transliterator are opened once in the constructor and closed in the
 * destructor. If ICU reports an error, the comparisons fall back to plain bytes and the folding to
 * '?' characters, so nothing here throws.
 */
#include "foundation/Collations.h"

#include <unicode/ucol.h>
#include <unicode/utrans.h>

#include <algorithm>
#include <vector>

namespace {

// An unusable locale falls back to ICU's root collation; the result is null only when that cannot
// be opened either. The caller owns the collator.
UCollator* openCollator(const QString& locale, UColAttributeValue strength) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale.toUtf8().constData(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        c = ucol_open("", &status);
    }
    if (c) {
        status = U_ZERO_ERROR;
        ucol_setStrength(c, strength);
    }
    return c;
}

// Byte comparison promises only the sign of its result, so this brings it to the same -1, 0 or 1
// that icuResult gives.
int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int icuResult(UCollationResult r) {
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

bool isAscii(const char* s, int n) {
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

TextCollations::TextCollations(const QString& locale) {
    m_case = openCollator(locale, UCOL_TERTIARY);
    // Secondary strength still tells accents apart but not letter case.
    m_noCase = openCollator(locale, UCOL_SECONDARY);
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string id = u"Any-Latin; Latin-ASCII";
    m_latinAscii = utrans_openU(reinterpret_cast<const UChar*>(id.data()), int32_t(id.size()), UTRANS_FORWARD,
                                nullptr, 0, nullptr, &status);
    if (U_FAILURE(status))
        m_latinAscii = nullptr;
}

TextCollations::~TextCollations() {
    if (m_case)
        ucol_close(m_case);
    if (m_noCase)
        ucol_close(m_noCase);
    if (m_latinAscii)
        utrans_close(static_cast<UTransliterator*>(m_latinAscii));
}

int TextCollations::compareUtf8(const char* a, int na, const char* b, int nb) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(m_case, a, na, b, nb, &status);
    // The raw views copy nothing and live only for this expression, so the caller's buffers
    // suffice.
    if (U_FAILURE(status))
        return sign(QByteArray::fromRawData(a, na).compare(QByteArray::fromRawData(b, nb)));
    return icuResult(r);
}

int TextCollations::compareUtf8CaseInsensitive(const char* a, int na, const char* b, int nb) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(m_noCase, a, na, b, nb, &status);
    if (U_FAILURE(status))
        return sign(
            QByteArray::fromRawData(a, na).compare(QByteArray::fromRawData(b, nb), Qt::CaseInsensitive));
    return icuResult(r);
}

QByteArray TextCollations::asciiOfUtf8(const char* s, int n) {
    if (isAscii(s, n))
        return QByteArray(s, n);
    return toAscii(QString::fromUtf8(s, n));
}

QByteArray TextCollations::toAscii(const QString& text) {
    // Works on a copy because the transliterator rewrites its buffer in place.
    std::vector<UChar> buf(text.utf16(), text.utf16() + text.size());
    if (m_latinAscii && !buf.empty()) {
        int32_t len = int32_t(buf.size());
        int32_t limit = len;
        // The text may grow (one letter can become several), so room is made first: 20 units get
        // 96, while 5 would get 36 and are raised to 64. On an error the buffer may be half
        // rewritten, so the original text is put back.
        buf.resize(std::max<size_t>(buf.size() * 4 + 16, 64));
        UErrorCode status = U_ZERO_ERROR;
        utrans_transUChars(static_cast<UTransliterator*>(m_latinAscii), buf.data(), &len, int32_t(buf.size()),
                           0, &limit, &status);
        if (U_SUCCESS(status))
            buf.resize(size_t(len));
        else
            buf.assign(text.utf16(), text.utf16() + text.size());
    }
    QByteArray out;
    out.reserve(qsizetype(buf.size()));
    for (size_t i = 0; i < buf.size(); ++i) {
        const UChar c = buf[i];
        if (c < 0x80) {
            out.append(char(c));
        } else {
            // A surrogate pair is one character.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < buf.size())
                ++i;
            out.append('?');
        }
    }
    return out;
}

int TextCollations::compareUtf8AsciiFolded(const char* a, int na, const char* b, int nb) {
    QByteArray x = asciiOfUtf8(a, na);
    QByteArray y = asciiOfUtf8(b, nb);
    // A text that folds to nothing is compared by its original bytes, so it does not equal an
    // empty one.
    if (x.isEmpty())
        x = QByteArray(a, na);
    if (y.isEmpty())
        y = QByteArray(b, nb);
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        int cx = static_cast<unsigned char>(x.at(i));
        int cy = static_cast<unsigned char>(y.at(i));
        if (cx >= 'a' && cx <= 'z')
            cx -= 32;
        if (cy >= 'a' && cy <= 'z')
            cy -= 32;
        if (cx != cy)
            return cx - cy;
    }
    // With a common prefix the shorter text sorts first: "Žaba" and "zabak" agree on ZABA, then 4
    // - 5 gives -1.
    return int(x.size() - y.size());
}

int TextCollations::compare(const QString& a, const QString& b) const {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return compareUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()));
}

int TextCollations::compareCaseInsensitive(const QString& a, const QString& b) const {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return compareUtf8CaseInsensitive(x.constData(), int(x.size()), y.constData(), int(y.size()));
}

int TextCollations::compareAsciiFolded(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return compareUtf8AsciiFolded(x.constData(), int(x.size()), y.constData(), int(y.size()));
}

QString stripAccents(const QString& text) {
    // One instance per thread spares reopening ICU on each call and needs no lock; the locale has
    // no effect on toAscii.
    static thread_local TextCollations collations;
    return QString::fromLatin1(collations.toAscii(text));
}
