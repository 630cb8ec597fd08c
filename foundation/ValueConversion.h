#pragma once

#include "foundation/Database.h"
#include "foundation/FormatSettings.h"

#include <QString>
#include <QVariant>

// The kinds of a dataset's fields and the conversions of their values: from a column's declared
// type, to the one type a field's value has in a row (normalised), and to the value bound into SQL.
// Pure functions, no database.
enum class FieldKind { Text, FixedText, Integer, Float, Date, Time, DateTime };

namespace ValueConversion {

// The kind of a column from its declared type ("VARCHAR(30)", "INTEGER", "DATETIME", …); size is
// the declared length of a text column, 0 when none.
FieldKind KindOfDeclType(const QString& declType, int* size);

// Whether two values of a field are the same: nulls only with nulls, texts only with texts, numbers
// by their value.
inline bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.typeId() == b.typeId() &&
               *static_cast<const QString*>(a.constData()) == *static_cast<const QString*>(b.constData());
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
        return a.toLongLong() == b.toLongLong();
    return a.toDouble() == b.toDouble();
}

// The type of a field's values once normalised (when not null).
inline int NormalType(FieldKind kind) {
    switch (kind) {
    case FieldKind::Integer:
        return QMetaType::LongLong;
    case FieldKind::Float:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return QMetaType::Double;
    case FieldKind::Text:
    case FieldKind::FixedText:
        break;
    }
    return QMetaType::QString;
}

// A value as the field keeps it: a whole number, a real number (also the days of a date-time), or a
// text (a real number written with the formats' decimal separator); null for a null or no value.
QVariant Normalise(FieldKind kind, const QVariant& v, const FormatSettings& formats);

// A value to bind for the field's column.
SqlValue ToSql(FieldKind kind, const QVariant& v);

} // namespace ValueConversion
