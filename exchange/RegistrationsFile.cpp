#include "exchange/RegistrationsFile.h"

#include "foundation/DateTime.h"
#include "foundation/Money.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte positions (from 1) and widths of the fields, in the order of the file.
struct FieldPlace {
    int start;
    int width;
    QString Registration::*member;
};

const FieldPlace Places[] = {
    {1, 20, &Registration::surname},      {21, 20, &Registration::firstName}, {41, 1, &Registration::sex},
    {42, 10, &Registration::birthDate},   {52, 40, &Registration::street},    {92, 30, &Registration::town},
    {122, 10, &Registration::postcode},   {132, 30, &Registration::country},  {162, 20, &Registration::phone},
    {182, 50, &Registration::email},      {232, 30, &Registration::club},     {262, 5, &Registration::race},
    {267, 10, &Registration::registered}, {277, 3, &Registration::amount},
};

// The bytes of a field, trimmed of blanks and control characters (bytes below 33) at both ends.
QByteArrayView cut(QByteArrayView line, const FieldPlace& place) {
    const qsizetype from = place.start - 1;
    if (from >= line.size())
        return {};
    const char* begin = line.data() + from;
    const char* end = begin + std::min<qsizetype>(place.width, line.size() - from);
    while (begin != end && uchar(*begin) < 33)
        ++begin;
    // Fields are padded with blanks: eight of them at a time first.
    constexpr quint64 blanks = 0x2020202020202020ULL;
    while (end - begin >= 8) {
        quint64 w;
        std::memcpy(&w, end - 8, 8);
        if (w != blanks)
            break;
        end -= 8;
    }
    while (end != begin && uchar(end[-1]) < 33)
        --end;
    return QByteArrayView(begin, end - begin);
}

// Whether every byte is ASCII other than NUL; eight bytes at a time.
bool plainAscii(QByteArrayView bytes) {
    constexpr quint64 high = 0x8080808080808080ULL, ones = 0x0101010101010101ULL;
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        // No byte with its high bit set; then a byte is zero exactly when subtracting one borrows
        // into its high bit.
        if ((w & high) != 0 || ((w - ones) & ~w & high) != 0)
            return false;
    }
    for (; n > 0; ++p, --n)
        if (uchar(*p) == 0 || uchar(*p) >= 0x80)
            return false;
    return true;
}

// The bytes of a field without the pieces of a character that the server cut in two: it counts the
// field's bytes, so a letter of two or more bytes at the end of a field may lose its last bytes, which
// then begin the next field. Unchanged when nothing was cut.
QByteArrayView withoutCutCharacter(QByteArrayView bytes) {
    qsizetype from = 0;
    while (from < bytes.size() && from < 3 && (uchar(bytes.at(from)) & 0xC0) == 0x80)
        ++from;
    qsizetype to = bytes.size();
    for (qsizetype back = 1; back <= 3 && to - back >= from; ++back) {
        const uchar c = uchar(bytes.at(to - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        // Only a byte that can begin a character of UTF-8 begins a cut one.
        const qsizetype length = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length > back)
            to -= back; // the lead of a character whose last bytes are missing
        break;
    }
    return bytes.sliced(from, to - from);
}

// The text of a field; nullopt when the bytes are not UTF-8. A NUL byte is no text and is dropped;
// so is a byte-order mark at the start, and the blanks it hid are trimmed as well. A character cut in
// two at either end of the field is dropped and noted in cutCharacter.
std::optional<QString> decode(QByteArrayView bytes, bool& cutCharacter) {
    // Most fields are plain ASCII without NUL: their bytes are their characters, and cut() has
    // trimmed them already.
    if (plainAscii(bytes))
        return QString::fromLatin1(bytes);
    if (!bytes.isValidUtf8()) {
        const QByteArrayView whole = withoutCutCharacter(bytes);
        if (whole.size() == bytes.size() || !whole.isValidUtf8())
            return std::nullopt;
        cutCharacter = true;
        bytes = whole;
    }
    QString text = QString::fromUtf8(bytes);
    if (bytes.contains('\0'))
        text.remove(QChar(0));
    qsizetype from = 0, to = text.size();
    while (from < to && (text.at(from).unicode() < 33 || text.at(from) == QChar::ByteOrderMark))
        ++from;
    while (to > from && text.at(to - 1).unicode() < 33)
        --to;
    return from == 0 && to == text.size() ? text : text.sliced(from, to - from);
}

bool isBlankLine(QByteArrayView line) {
    for (char c : line)
        if (uchar(c) >= 33)
            return false;
    return true;
}

QString problem(int line, const QString& text) {
    return QStringLiteral("riadok %1: %2").arg(line).arg(text);
}

// The names of the fields in the order of the file, for the notices.
const char* const FieldNames[] = {
    "Priezvisko", "Meno", "M/Z",     "D.narodenia",       "Ulica", "Mesto", "PSC", "Stat", "Telefon",
    "E-mail",     "Klub", "Kolmary", "dátum prihlásenia", "úhrada"};

// The reading of one line; the problem text when it cannot be read. The fields in which a character
// cut in two was dropped go to cutFields.
std::optional<QString> readLine(QByteArrayView bytes, Registration& r, QStringList& cutFields) {
    int index = 0;
    for (const FieldPlace& place : Places) {
        bool cutCharacter = false;
        std::optional<QString> text = decode(cut(bytes, place), cutCharacter);
        if (!text)
            return QStringLiteral("text nie je v kódovaní UTF-8");
        if (cutCharacter)
            cutFields.append(QString::fromUtf8(FieldNames[index]));
        r.*place.member = std::move(*text);
        ++index;
    }
    const std::optional<double> birth = ReadFileDate(r.birthDate);
    if (!birth)
        return QStringLiteral("dátum narodenia \"%1\" nie je platný dátum v tvare rrrr-mm-dd")
            .arg(r.birthDate);
    r.birthDateValue = *birth;
    const std::optional<double> registered = ReadFileDate(r.registered);
    if (!registered)
        return QStringLiteral("dátum prihlásenia \"%1\" nie je platný dátum v tvare rrrr-mm-dd")
            .arg(r.registered);
    r.registeredValue = *registered;
    if (!r.amount.isEmpty()) {
        const std::optional<qint64> cents = Money::Parse(r.amount, QLatin1Char(','));
        if (!cents)
            return QStringLiteral("úhrada \"%1\" nie je číslo").arg(r.amount);
        if (*cents != 0)
            r.amountCents = cents;
    }
    return std::nullopt;
}

} // namespace

QStringList Registration::fields() const {
    QStringList out;
    for (const FieldPlace& place : Places)
        out.append(this->*place.member);
    return out;
}

QByteArray RegistrationLine(const QStringList& fields) {
    QByteArray line;
    for (int i = 0; i < int(std::size(Places)); ++i) {
        QByteArray field = i < fields.size() ? fields.at(i).toUtf8() : QByteArray();
        const int width = Places[i].width;
        if (field.size() > width) {
            field.truncate(width);
            // A character cut in two is left out whole: drop the continuation bytes and their lead.
            qsizetype end = field.size();
            while (end > 0 && (uchar(field.at(end - 1)) & 0xC0) == 0x80)
                --end;
            if (end > 0 && uchar(field.at(end - 1)) >= 0xC0) {
                const uchar lead = uchar(field.at(end - 1));
                const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                if (field.size() - (end - 1) < length)
                    field.truncate(end - 1);
            }
        }
        line += field + QByteArray(width - field.size(), ' ');
    }
    return line;
}

std::optional<double> ReadFileDate(const QString& text) {
    auto part = [&text](int from, int length) -> std::optional<int> {
        const QStringView digits = QStringView(text).mid(from, length);
        if (digits.isEmpty())
            return std::nullopt;
        int value = 0;
        for (QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    const std::optional<int> year = part(0, 4);
    const std::optional<int> month = part(5, 2);
    const std::optional<int> day = part(8, 2);
    if (!year || !month || !day || *year < 1)
        return std::nullopt;
    return DateTime::encodeDate(*year, *month, *day);
}

QString CapitaliseWords(const QString& text) {
    // ASCII maps to ASCII of the same length: written in place.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString out(text.size(), Qt::Uninitialized);
        QChar* to = out.data();
        bool afterBlank = true;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            *to++ =
                QChar(afterBlank ? (u >= 'a' && u <= 'z' ? u - 32 : u) : (u >= 'A' && u <= 'Z' ? u + 32 : u));
            afterBlank = u == ' ';
        }
        return out;
    }
    QString out;
    out.reserve(text.size());
    bool afterBlank = true; // the first character counts as one after a blank
    for (qsizetype i = 0; i < text.size();) {
        // One character, which may be a pair of UTF-16 units.
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            // ASCII maps to ASCII: no string for one character.
            out += afterBlank ? c.toUpper() : c.toLower();
            afterBlank = c == QLatin1Char(' ');
            ++i;
            continue;
        }
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        out += afterBlank ? character.toUpper() : character.toLower();
        afterBlank = character == QLatin1String(" ");
        i += length;
    }
    return out;
}

RegistrationsParse ParseRegistrations(const QByteArray& bytes) {
    RegistrationsParse result;
    QByteArrayView rest(bytes);
    // A byte-order mark would shift every field of the first line.
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    // Room for the rows of a file of whole lines at once, instead of growing the list row by row.
    result.rows.reserve(rest.size() / 280 + 1);
    int lineNumber = 0;
    // The next CR and the next LF at or after the start of the rest (null: none in the whole rest),
    // each searched for again only once the rest has passed it: every byte is looked at once per kind,
    // also in a file whose lines all end with CR alone.
    const char* const last = rest.data() + rest.size();
    const auto find = [last](const char* from, char byte) {
        return static_cast<const char*>(std::memchr(from, byte, size_t(last - from)));
    };
    const char* nextLf = rest.isEmpty() ? nullptr : find(rest.data(), '\n');
    const char* nextCr = rest.isEmpty() ? nullptr : find(rest.data(), '\r');
    while (!rest.isEmpty()) {
        // The line ends at the first CR or LF.
        const char* const begin = rest.data();
        if (nextLf && nextLf < begin)
            nextLf = find(begin, '\n');
        if (nextCr && nextCr < begin)
            nextCr = find(begin, '\r');
        const char* const lf = nextLf;
        const char* const cr = nextCr && (!lf || nextCr < lf) ? nextCr : nullptr;
        const qsizetype end = cr ? cr - begin : lf ? lf - begin : rest.size();
        const QByteArrayView line = rest.first(end);
        qsizetype next = end;
        if (next < rest.size())
            next += rest.at(next) == '\r' && next + 1 < rest.size() && rest.at(next + 1) == '\n' ? 2 : 1;
        rest = rest.sliced(next);
        ++lineNumber;
        if (isBlankLine(line))
            continue;
        Registration r;
        r.line = lineNumber;
        QStringList cutFields;
        if (const std::optional<QString> failure = readLine(line, r, cutFields)) {
            result.problems.append(problem(lineNumber, *failure));
        } else {
            if (!cutFields.isEmpty())
                result.notices.append(problem(
                    lineNumber, (cutFields.size() == 1 ? QStringLiteral("pole %1 bolo orezané")
                                                       : QStringLiteral("polia %1 boli orezané"))
                                        .arg(cutFields.join(QStringLiteral(", "))) +
                                    QStringLiteral(" uprostred znaku; neúplný znak sa vynechal, prihláška "
                                                   "sa načítala")));
            result.rows.append(std::move(r));
        }
    }
    return result;
}
