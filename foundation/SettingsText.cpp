/*
 * Turns raw setting text into numbers or items. applyPositionSetting hands its value to
 * scanPositionNumbers, which calls scanInt once per number, with one position moving along the
 * text between the calls; splitCommaText walks its text alone and shares only the test for a
 * blank. Malformed text raises no error: the number readers stop there and keep what they have,
 * and the list reader still makes items of it.
 */
#include "foundation/SettingsText.h"

#include <limits>

namespace {

// Control characters such as tab and line breaks count as blanks too; a no-break space (0xA0) does
// not.
bool isBlank(QChar c) {
    return c.unicode() <= 0x20;
}

// One "%d": leading blanks, an optional sign and at least one decimal digit.
bool scanInt(const QString& text, qsizetype& pos, int& value) {
    // A local index is moved, so that a failed scan leaves both pos and value as they were.
    qsizetype i = pos;
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype digitsStart = i;
    qint64 magnitude = 0;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        magnitude = magnitude * 10 + (text.at(i).unicode() - '0');
        // Checked after each digit, so the qint64 cannot overflow however long the number is. The
        // extra 1 lets 2147483648 through, which is valid only with a minus.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
        ++i;
    }
    if (i == digitsStart)
        return false;
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int>::max() || signedValue < std::numeric_limits<int>::min())
        return false;
    value = int(signedValue);
    pos = i;
    return true;
}

} // namespace

QList<int> scanPositionNumbers(const QString& text) {
    QList<int> numbers;
    qsizetype pos = 0;
    int value = 0;
    while (numbers.size() < 3) {
        if (!numbers.isEmpty()) {
            // The comma must follow the number directly: "10, 20" gives both numbers, "10 ,20"
            // only the 10.
            if (pos >= text.size() || text.at(pos) != QLatin1Char(','))
                break;
            ++pos;
        }
        if (!scanInt(text, pos, value))
            break;
        numbers.append(value);
    }
    return numbers;
}

void applyPositionSetting(const QString& value, QString& x, QString& y, QString* size) {
    const QList<int> numbers = scanPositionNumbers(value);
    if (numbers.size() < 2)
        return;
    x = QString::number(numbers.at(0));
    y = QString::number(numbers.at(1));
    if (size && numbers.size() == 3)
        *size = QString::number(numbers.at(2));
}

QStringList splitCommaText(const QString& text) {
    const QChar comma = QLatin1Char(',');
    const QChar quote = QLatin1Char('"');
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text.at(i) == quote) {
            ++i;
            while (i < n) {
                if (text.at(i) == quote) {
                    // "a""b" in quotes reads as a"b; a quote that is not closed takes the rest of
                    // the text.
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            // A quote that is not the first character of an item is kept as ordinary text.
            const qsizetype start = i;
            while (i < n && !isBlank(text.at(i)) && text.at(i) != comma)
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        skipBlanks();
        // The comma is optional after an item, so "a b" gives two items; "a,,b" gives three, the
        // middle one empty.
        if (i < n && text.at(i) == comma) {
            // A comma at the very end still closes an (empty) item.
            if (i + 1 == n)
                items.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return items;
}
