/*
 * Converts strictly: text that fails to parse, numbers beyond 64 bits included, throws instead of
 * yielding zero.
 */
#include "foundation/WholeNumber.h"

#include "foundation/KolmaryError.h"

qint64 WholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw KolmaryError(QStringLiteral("\"%1\" is an invalid integer").arg(text));
    return n;
}
