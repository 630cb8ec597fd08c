/*
 * Turns a column's declared type into a field kind, and that kind then steers how a value is kept
 * in a row and bound into SQL. KindOfDeclType is the starting point; Normalise and ToSql switch on
 * its result. ToSql expects what Normalise returns, since it reads the date kinds as plain day
 * numbers.
 */
#include "foundation/ValueConversion.h"

#include "foundation/DateTime.h"

#include <QRegularExpression>
#include <cmath>

namespace ValueConversion {

FieldKind KindOfDeclType(const QString& declType, int* size) {
    const QString t = declType.toUpper();
    *size = 0;
    // Only a single number in brackets counts: VARCHAR(30) gives 30, while NUMERIC(10,2) leaves
    // the size 0.
    static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+)\\)"));
    const QRegularExpressionMatch m = sizeRe.match(t);
    if (m.hasMatch())
        *size = m.captured(1).toInt();
    // The longer names go first: DATETIME also starts with DATE and TIMESTAMP with TIME, so the
    // later tests would take them.
    if (t.startsWith(QLatin1String("DATETIME")) || t.startsWith(QLatin1String("TIMESTAMP")))
        return FieldKind::DateTime;
    if (t.startsWith(QLatin1String("DATE")))
        return FieldKind::Date;
    if (t.startsWith(QLatin1String("TIME")))
        return FieldKind::Time;
    if (t.contains(QLatin1String("INT")))
        return FieldKind::Integer;
    // Tested before the looser CHAR search below, which would turn CHAR(5) into Text; VARCHAR(30)
    // fails this prefix test and becomes Text.
    if (t.startsWith(QLatin1String("CHAR")) || t.startsWith(QLatin1String("NCHAR")))
        return FieldKind::FixedText;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) ||
        t.contains(QLatin1String("CLOB")))
        return FieldKind::Text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUM")) ||
        t.contains(QLatin1String("DEC")))
        return FieldKind::Float;
    return FieldKind::Text;
}

QVariant Normalise(FieldKind kind, const QVariant& v, const FormatSettings& formats) {
    if (v.isNull() || !v.isValid())
        return {};
    switch (kind) {
    case FieldKind::Integer:
        // Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        if (v.typeId() == QMetaType::Double)
            return QVariant(qint64(std::llround(v.toDouble())));
        return QVariant(v.toLongLong());
    case FieldKind::Float:
        return QVariant(v.toDouble());
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (v.typeId() == QMetaType::QDate)
            return QVariant(DateTime::fromDate(v.toDate()));
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant(DateTime::fromDateTime(v.toDateTime()));
        return QVariant(v.toDouble());
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    if (v.typeId() == QMetaType::QString)
        return v;
    if (v.typeId() == QMetaType::Double)
        return QVariant(formats.formatFloat(v.toDouble()));
    return QVariant(v.toString());
}

SqlValue ToSql(FieldKind kind, const QVariant& v) {
    if (v.isNull())
        return SqlValue::null();
    switch (kind) {
    case FieldKind::Integer:
        return SqlValue::integer(v.toLongLong());
    case FieldKind::Float:
        return SqlValue::real(v.toDouble());
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return SqlValue::dateTime(v.toDouble());
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    // Here the value's own type decides what is bound, not the field kind.
    return SqlValue::fromVariant(v);
}

} // namespace ValueConversion
