/*
 * Decodes the whole export to text once, then walks it with a view that shrinks from the front
 * line by line. Each data line passes from the encoding check through the split at tabs to the
 * date check. A failure at either check adds a message to problems and goes on, so a bad line
 * costs only itself.
 */
#include "exchange/PaymentsFile.h"

#include "foundation/FormatSettings.h"
#include "foundation/Money.h"

#include <QStringDecoder>

namespace {

// Column numbers count from 1, so 14 reads index 13; a line with too few fields gives an empty
// string instead of an index past the end.
QString column(const QList<QStringView>& fields, int number) {
    return number <= fields.size() ? fields.at(number - 1).trimmed().toString() : QString();
}

// Text that did not decode (a replacement character, half of a surrogate pair) or a NUL, which no
// bank writes: a UTF-16 file without its mark read as UTF-8 is full of them.
bool undecodable(QStringView line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QChar::ReplacementCharacter || c.isNull() || c.isLowSurrogate())
            return true;
        if (c.isHighSurrogate()) {
            if (i + 1 >= line.size() || !line.at(i + 1).isLowSurrogate())
                return true;
            // Steps over the low half of a whole pair; the next turn would otherwise take it for a
            // lone one and reject the line.
            ++i;
        }
    }
    return false;
}

} // namespace

PaymentsParse ParsePayments(const QByteArray& bytes, const FormatSettings& formats) {
    PaymentsParse result;
    const bool utf16 = bytes.startsWith("\xFF\xFE");
    QStringDecoder decoder(utf16 ? QStringDecoder::Utf16LE : QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes).sliced(utf16 ? 2 : 0));
    const QString encoding = utf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8");
    QStringView rest(text);
    int lineNumber = 0;
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && rest.at(end) != QLatin1Char('\r') && rest.at(end) != QLatin1Char('\n'))
            ++end;
        const QStringView line = rest.first(end);
        qsizetype next = end;
        // CR LF is consumed as one line end; taken as two, it would add an empty line and shift
        // the numbers in later messages.
        if (next < rest.size())
            next += rest.at(next) == QLatin1Char('\r') && next + 1 < rest.size() &&
                            rest.at(next + 1) == QLatin1Char('\n')
                        ? 2
                        : 1;
        rest = rest.mid(next);
        // Counted before the header and empty lines are skipped, so the number in a message is the
        // line's place in the file.
        ++lineNumber;
        // The first line is the header, whatever it says.
        if (lineNumber == 1 || line.isEmpty())
            continue;
        if (undecodable(line)) {
            result.problems.append(
                QStringLiteral("riadok %1: text nie je v kódovaní %2").arg(lineNumber).arg(encoding));
            continue;
        }
        const QList<QStringView> fields = line.split(QLatin1Char('\t'));
        Payment p;
        p.line = lineNumber;
        p.date = column(fields, 1);
        p.amount = column(fields, 2);
        p.account = column(fields, 4);
        p.vs = column(fields, 14);
        p.info = column(fields, 15);
        const std::optional<double> day = formats.parseDate(p.date);
        if (!day) {
            result.problems.append(QStringLiteral("riadok %1: dátum úhrady \"%2\" nie je platný dátum")
                                       .arg(lineNumber)
                                       .arg(p.date));
            continue;
        }
        p.dateValue = *day;
        // An amount that does not parse keeps its row with 0 cents; of the fields, only the date
        // can exclude a line.
        p.cents = Money::Parse(p.amount, formats.decimalSeparator).value_or(0);
        p.remainingCents = p.cents;
        result.rows.append(std::move(p));
    }
    return result;
}
