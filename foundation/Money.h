#pragma once

#include <QChar>
#include <QString>
#include <optional>

// Amounts of money in whole cents, so that parts of a payment add up exactly (40 split into 20 and
// 20 leaves 0, never a binary remainder). The database keeps amounts as decimal numbers of euros.
namespace Money {

// Text of an amount: an optional sign (- or +), digits, and decimals after the decimal separator (the
// locale's, or a full stop): two at most, or more when those after the second are zeros ("15,000");
// blanks around it are allowed. nullopt for anything else.
std::optional<qint64> Parse(const QString& text, QChar decimalSeparator);
// "20" for a whole amount, "12,50" otherwise (with the given separator).
QString Format(qint64 cents, QChar decimalSeparator);
// A stored amount (euros) in cents, rounded to the nearest cent; the value for the database.
qint64 FromEuros(double euros);
double ToEuros(qint64 cents);

} // namespace Money
