/*
 * Turns times and grids into file content and back. A grid goes through GridToCsv on its way to
 * disk and through ParseCsv on its way in, and the two have to agree on quoting and line ends. The
 * recovery file is separate: one double stored as eight bytes in a fixed order. Failures are
 * reported by return values: false, an empty list or no value.
 */
#include "timing/TimesFiles.h"

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstring>

namespace TimesFiles {

QString FinishTimeText(double reading, const FormatSettings& formats) {
    const qint64 ms = DateTime::toMs(reading);
    // The remainder of a negative number is negative in C++, so it is moved into 0 to 999: -300
    // gives 700, and 300 stays 300.
    const qint64 fraction = (ms % 1000 + 1000) % 1000;
    return formats.formatDateTime(QStringLiteral("hh:nn:ss"), reading) + formats.decimalSeparator +
           QString::number(fraction);
}

QString AutosaveFileName(const QDateTime& when) {
    // In Qt's format MM is the month and mm the minute. Two calls within the same minute give the
    // same name.
    return QStringLiteral("stopky_") + when.toString(QStringLiteral("yyyyMMdd_hhmm")) +
           QStringLiteral(".csv");
}

namespace {

bool needsQuotes(const QString& cell) {
    for (const QChar c : cell) {
        // Codes below 0x20 include CR and LF, so a cell with a line break is quoted and ParseCsv
        // reads it back as one cell.
        if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('"') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

QByteArray GridToCsv(const QList<QStringList>& rows) {
    QString out;
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            const QString& cell = row.at(i);
            if (needsQuotes(cell)) {
                QString inner = cell;
                // Doubling lets ParseCsv tell an inner quote from the closing one: the cell a"b is
                // written as "a""b".
                inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                out += QLatin1Char('"') + inner + QLatin1Char('"');
            } else {
                out += cell;
            }
        }
        // A row without cells, or with one empty cell, leaves a bare line end, which ParseCsv
        // skips; two empty cells leave a comma and are read back as a row.
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

bool SaveGrid(const QString& path, const QList<QStringList>& rows) {
    // The grid goes to a temporary file beside the target, which is then renamed over the old file:
    // a crash in the middle of a save leaves the previous complete file.
    return SafeFile::TryWrite(path, GridToCsv(rows));
}

QList<QStringList> ParseCsv(const QByteArray& content) {
    const QString text = QString::fromUtf8(content);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    // Set by any character of the line, quotes and commas included, so a line holding only ""
    // still counts as a row with one empty cell.
    bool lineHasText = false;
    const auto endLine = [&] {
        if (lineHasText) {
            row.append(cell);
            rows.append(row);
        }
        row.clear();
        cell.clear();
        lineHasText = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row inside quotes stand for one; the second is skipped so that
                // it does not close the cell.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            lineHasText = true;
        } else if (c == QLatin1Char(',')) {
            row.append(cell);
            cell.clear();
            lineHasText = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR and LF each end a line. In a CR LF pair the LF finds lineHasText false and adds
            // no row.
            endLine();
        } else {
            cell += c;
            lineHasText = true;
        }
    }
    // Takes in a last line that has no line end, or whose quote was never closed.
    endLine();
    return rows;
}

QList<QStringList> LoadGrid(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseCsv(file.readAll());
}

QString RecoveryFilePath() {
    QString dir = qEnvironmentVariable("TEMP");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TMP");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QLatin1String(RecoveryFileName));
}

bool WriteRecoveryFile(const QString& path, double zeroMoment) {
    quint64 bits = 0;
    // Copies the bit pattern, not the number, so the double comes back exactly, whatever the byte
    // order of the PC.
    std::memcpy(&bits, &zeroMoment, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    return SafeFile::TryWrite(path, QByteArray(bytes, 8));
}

std::optional<double> ReadRecoveryFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(8);
    // A file cut short gives no value rather than a number made from part of the bytes.
    if (bytes.size() != 8)
        return std::nullopt;
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace TimesFiles
