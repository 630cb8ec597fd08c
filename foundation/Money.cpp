#include "foundation/Money.h"

#include <cmath>
#include <limits>

namespace Money {

std::optional<qint64> Parse(const QString& text, QChar decimalSeparator) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < t.size() && t.at(i) == QLatin1Char('-');
    // A sign: "-" for an amount paid back, "+" as banks write an incoming amount.
    if (negative || (i < t.size() && t.at(i) == QLatin1Char('+')))
        ++i;
    // Up to thirteen digits of euros: the amount stays exact as a decimal number in the database.
    qint64 euros = 0;
    int digits = 0;
    for (; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128; ++i, ++digits) {
        if (digits >= 13)
            return std::nullopt;
        euros = euros * 10 + (t.at(i).unicode() - '0');
    }
    qint64 cents = 0;
    int decimals = 0;
    if (i < t.size() && (t.at(i) == decimalSeparator || t.at(i) == QLatin1Char('.'))) {
        for (++i; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128; ++i, ++decimals) {
            // Decimals beyond the cents are allowed as zeros ("15,000"); any other is a part of a
            // cent that no payment has.
            if (decimals >= 2) {
                if (t.at(i) != QLatin1Char('0'))
                    return std::nullopt;
                continue;
            }
            cents = cents * 10 + (t.at(i).unicode() - '0');
        }
        if (decimals == 1)
            cents *= 10;
    }
    if (i != t.size() || (digits == 0 && decimals == 0))
        return std::nullopt;
    const qint64 total = euros * 100 + cents;
    return negative ? -total : total;
}

QString Format(qint64 cents, QChar decimalSeparator) {
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    QString s = QString::number(magnitude / 100);
    if (magnitude % 100 != 0)
        s += decimalSeparator + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + s : s;
}

qint64 FromEuros(double euros) {
    if (!std::isfinite(euros))
        return 0;
    const double cents = std::round(euros * 100.0);
    constexpr double limit = 1e15;
    return cents > limit ? qint64(limit) : cents < -limit ? -qint64(limit) : qint64(cents);
}

double ToEuros(qint64 cents) {
    return double(cents) / 100.0;
}

} // namespace Money
