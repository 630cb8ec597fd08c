#include "exchange/MailMessage.h"

#include <QUuid>

namespace MailMessage {

namespace {

// Control characters (line breaks among them) become blanks, so that a value stays on its header.
QString OneLine(const QString& text) {
    QString line = text;
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c.unicode() == 0x85)
            c = QLatin1Char(' ');
    return line;
}

bool PrintableAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// The longest start of the UTF-8 bytes from `from` on that has at most `limit` bytes and ends on a
// character's boundary.
int Utf8Chunk(const QByteArray& utf8, int from, int limit) {
    int end = std::min<int>(utf8.size(), from + limit);
    if (end < utf8.size())
        while (end > from && (uchar(utf8.at(end)) & 0xC0) == 0x80)
            --end;
    return end - from;
}

const char Hex[] = "0123456789ABCDEF";

} // namespace

bool IsPlainAddress(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1 || address.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return false;
    if (address.size() > 254)
        return false;
    for (QChar c : address) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7f || c.isSpace())
            return false;
        if (QStringView(u"<>\"(),;:[]\\").contains(c))
            return false;
    }
    return true;
}

QByteArray EncodeHeaderText(const QString& text, int headerNameLength) {
    const QString line = OneLine(text);
    if (PrintableAscii(line) && headerNameLength + line.size() <= 76)
        return line.toLatin1();
    // Encoded words, one per line, each line at most 76 characters with its frame of 12 and the
    // header's name or the blank before it; a reader joins them without the blanks between them.
    const QByteArray utf8 = line.toUtf8();
    QByteArray out;
    int from = 0;
    do {
        const int room = 76 - 12 - (out.isEmpty() ? headerNameLength : 1);
        const int length = Utf8Chunk(utf8, from, std::max(3, room / 4 * 3));
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(from, length).toBase64() + "?=";
        from += length;
    } while (from < utf8.size());
    return out;
}

QByteArray QuotedPrintable(const QString& text) {
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QList<QByteArray> lines = normalised.toUtf8().split('\n');
    QByteArray out;
    for (const QByteArray& line : lines) {
        int column = 0;
        for (int i = 0; i < line.size(); ++i) {
            const uchar c = uchar(line.at(i));
            const bool last = i == line.size() - 1;
            QByteArray piece;
            // A blank at the end of a line would be dropped by the way; a full stop alone at the start
            // of a line is encoded too, so no server mistakes it for the end of the message.
            if ((c >= 33 && c <= 126 && c != '=' && !(c == '.' && column == 0)) ||
                ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = QByteArray("=") + Hex[c >> 4] + Hex[c & 15];
            // A soft line break keeps every line within 76 characters with its "=".
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
                if (piece == ".")
                    piece = "=2E";
            }
            out += piece;
            column += int(piece.size());
        }
        out += "\r\n";
    }
    return out;
}

QByteArray Compose(const Letter& letter, const QDateTime& date) {
    const QString domain = letter.fromAddress.mid(letter.fromAddress.indexOf(QLatin1Char('@')) + 1);
    const QByteArray messageId =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + OneLine(domain).toUtf8();
    // A name of printable ASCII goes in quotes (its quotes and backslashes escaped), any other as
    // encoded words.
    QByteArray name;
    const QString fromName = OneLine(letter.fromName);
    if (PrintableAscii(fromName)) {
        QString quoted = fromName;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
        name = '"' + quoted.toLatin1() + '"';
    } else {
        name = EncodeHeaderText(fromName, 6);
    }
    QByteArray m;
    m += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: " + name + " <" + OneLine(letter.fromAddress).toUtf8() + ">\r\n";
    m += "To: <" + OneLine(letter.toAddress).toUtf8() + ">\r\n";
    m += "Subject: " + EncodeHeaderText(letter.subject, 9) + "\r\n";
    m += "Message-ID: <" + messageId + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: quoted-printable\r\n";
    m += "\r\n";
    m += QuotedPrintable(letter.body);
    return m;
}

} // namespace MailMessage
