#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <cstring>

// The cells of a fetched row packed into one buffer: one cell of CellSize bytes per field (a type
// byte, then a whole number, a real number, or the offset and length of UTF-8 text), the texts after
// the cells. Every write and read of a packed cell goes through here.
namespace PackedCells {

enum : char { Null = 0, Int = 1, Float = 2, Text = 3 };
constexpr qsizetype CellSize = 9;

inline char* cellAt(QByteArray& buffer, int field) {
    return buffer.data() + qsizetype(field) * CellSize;
}
inline const char* cellAt(const QByteArray& buffer, int field) {
    return buffer.constData() + qsizetype(field) * CellSize;
}

// Room for the n cells of the next row, without the texts of the one before; every cell is written.
inline void reset(QByteArray& buffer, int n) {
    buffer.resize(qsizetype(n) * CellSize);
}

inline void putNull(QByteArray& buffer, int field) {
    cellAt(buffer, field)[0] = Null;
}

inline void putInt(QByteArray& buffer, int field, qint64 i) {
    char* c = cellAt(buffer, field);
    c[0] = Int;
    memcpy(c + 1, &i, 8);
}

inline void putFloat(QByteArray& buffer, int field, double d) {
    char* c = cellAt(buffer, field);
    c[0] = Float;
    memcpy(c + 1, &d, 8);
}

inline void putText(QByteArray& buffer, int field, const char* utf8, qsizetype length) {
    const quint32 off = quint32(buffer.size()), len = quint32(length);
    char* c = cellAt(buffer, field);
    c[0] = Text;
    memcpy(c + 1, &off, 4);
    memcpy(c + 5, &len, 4);
    buffer.append(utf8, length); // moves the buffer: c is not used after this
}

// A value of any kind: null, whole number, real number, or text.
inline void put(QByteArray& buffer, int field, const QVariant& v) {
    if (v.isNull()) {
        putNull(buffer, field);
    } else if (v.typeId() == QMetaType::LongLong) {
        putInt(buffer, field, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        putFloat(buffer, field, v.toDouble());
    } else {
        const QByteArray utf8 = v.toString().toUtf8();
        putText(buffer, field, utf8.constData(), utf8.size());
    }
}

inline char typeAt(const QByteArray& buffer, int field) {
    return cellAt(buffer, field)[0];
}

inline qint64 intAt(const QByteArray& buffer, int field) {
    qint64 i;
    memcpy(&i, cellAt(buffer, field) + 1, 8);
    return i;
}

inline double floatAt(const QByteArray& buffer, int field) {
    double d;
    memcpy(&d, cellAt(buffer, field) + 1, 8);
    return d;
}

// The UTF-8 bytes of a text cell.
inline QByteArrayView textAt(const QByteArray& buffer, int field) {
    quint32 off, len;
    const char* c = cellAt(buffer, field);
    memcpy(&off, c + 1, 4);
    memcpy(&len, c + 5, 4);
    return QByteArrayView(buffer.constData() + off, qsizetype(len));
}

inline QVariant valueAt(const QByteArray& buffer, int field) {
    switch (typeAt(buffer, field)) {
    case Int:
        return QVariant(intAt(buffer, field));
    case Float:
        return QVariant(floatAt(buffer, field));
    case Text:
        return QVariant(QString::fromUtf8(textAt(buffer, field)));
    default:
        return {};
    }
}

} // namespace PackedCells
