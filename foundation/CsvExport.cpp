/*
 * Writes the rows of an open dataset to a semicolon-separated text file and holds small helpers
 * for single-line text and for date values in SQL. ExportCsv settles the columns, gathers the file
 * in memory while it walks the dataset from first() to eof(), and hands the bytes over in one
 * commit, so an exception on the way ends it before the commit. It moves the dataset's own cursor
 * and does not put it back.
 */
#include "foundation/CsvExport.h"
#include "foundation/SafeFile.h"

#include "foundation/Dataset.h"
#include "foundation/DateTime.h"

#include <algorithm>

namespace {

// Covers the C0 controls, DEL with the C1 controls up to U+009F, and the two Unicode separators.
// U+0085 falls into the middle range, while the no-break space U+00A0 stays as it is.
bool breaksLine(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029;
}

} // namespace

QString OneLine(const QString& text) {
    const auto first = std::find_if(text.begin(), text.end(), breaksLine);
    if (first == text.end())
        return text;
    QString out = text;
    for (QChar& c : out)
        if (breaksLine(c))
            c = QLatin1Char(' ');
    return out;
}

void ExportCsv(Dataset& ds, const QStringList& names, const QString& fileName) {
    QVector<int> fields;
    if (names.isEmpty()) {
        for (int f = 0; f < ds.fieldCount(); ++f)
            fields.append(f);
    } else {
        for (const QString& n : names) {
            const int f = ds.fieldIndex(n);
            if (f < 0)
                throw KolmaryError(QStringLiteral("%1: pole \"%2\" neexistuje.").arg(ds.name(), n));
            fields.append(f);
        }
    }
    // The file replaces an older one only when complete: a failure leaves the older file as it was. The
    // bytes go out in one unbuffered write, so that a disk that takes only part of them is noticed.
    SafeFile::Output file(fileName);

    QByteArray bytes;
    auto writeLine = [&](const QString& line) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    };

    QStringList header;
    for (int f : std::as_const(fields))
        header.append(QLatin1Char('"') + ds.fieldDef(f).name + QLatin1Char('"'));
    writeLine(header.join(QLatin1Char(';')));

    ds.first();
    while (!ds.eof()) {
        QStringList values;
        for (int f : std::as_const(fields)) {
            const FieldDef& def = ds.fieldDef(f);
            const QVariant v = ds.value(f);
            // Only this kind is quoted; FixedText takes the other branch. A null text therefore
            // gives a pair of quotes, a null of another kind nothing between its separators.
            if (def.kind == FieldKind::Text)
                values.append(QLatin1Char('"') + (v.isNull() ? QString() : OneLine(v.toString())) +
                              QLatin1Char('"'));
            else
                values.append(OneLine(ds.formatValue(f, v)));
        }
        writeLine(values.join(QLatin1Char(';')));
        ds.next();
    }
    file.commit(bytes);
}

QString DateToJulianText(double value) {
    QString s = QString::number(DateTime::toJulian(value), 'g', 17);
    // The shortest text that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString t = QString::number(DateTime::toJulian(value), 'f', precision);
        if (t.toDouble() == DateTime::toJulian(value)) {
            s = t;
            break;
        }
    }
    // The loop stops at the full stop, so zeros before it stay: 1.5 gives "2415020.0", then
    // "2415020." and at last "2415020".
    if (s.contains(QLatin1Char('.')))
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

int YearOf(double value) {
    return DateTime::yearOf(value);
}
