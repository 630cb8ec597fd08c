/*
 * Turns typed text into a LIKE condition and binds its pattern on the dataset in the same call,
 * even for an empty text, so condition and parameter change together.
 */
#include "foundation/PrefixFilter.h"

#include "foundation/Dataset.h"

QString PrefixLike(Dataset& ds, const QString& column, const QString& param, const QString& text) {
    ds.setParam(param, text.isEmpty() ? SqlValue::null() : SqlValue::text(text + QLatin1Char('%')));
    return text.isEmpty() ? QString() : QStringLiteral("%1 LIKE :%2").arg(column, param);
}

QString PrefixLikeLiteral(Dataset& ds, const QString& column, const QString& param, const QString& text) {
    QString pattern;
    pattern.reserve(text.size() + 1);
    for (const QChar c : text) {
        // The backslash is escaped too, since it is the escape character itself: typed A_1 binds
        // A\_1%.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    ds.setParam(param, text.isEmpty() ? SqlValue::null() : SqlValue::text(pattern + QLatin1Char('%')));
    return text.isEmpty() ? QString() : QStringLiteral("%1 LIKE :%2 ESCAPE '\\'").arg(column, param);
}
