/*
 * Turns a filter text into a bound prefix term; an empty text binds null and yields no term.
 */
#include "desk/PrefixFilter.h"

#include "app/Dataset.h"

QString PrefixLike(Dataset& ds, const QString& column, const QString& param, const QString& text) {
    ds.setParam(param, text.isEmpty() ? SqlValue::null() : SqlValue::text(text + QLatin1Char('%')));
    return text.isEmpty() ? QString() : QStringLiteral("%1 LIKE :%2").arg(column, param);
}
