#include "exchange/DelimitedReader.h"

#include "foundation/Dataset.h"
#include "foundation/Prompts.h"
#include "foundation/TextCodec.h"

#include <QFile>
#include <QScopeGuard>

DelimitedReader::DelimitedReader(Prompts& prompts, QString codePage)
    : m_prompts(prompts)
    , m_codePage(std::move(codePage)) {}

namespace {

// Takes the next field off the rest of a line as NextField does; the rest only moves on, so a line of
// many fields is split in one pass.
QStringView takeField(QStringView& rest, QChar delimiter) {
    QStringView field;
    const qsizetype at = rest.indexOf(delimiter);
    if (at >= 0) {
        field = rest.first(at);
        rest = rest.sliced(at + 1);
    } else {
        field = rest;
        rest = {};
    }
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        field = field.sliced(1, field.size() - 2);
    return field;
}

} // namespace

QString DelimitedReader::NextField() {
    QStringView rest(Line);
    const QString field = takeField(rest, Delimiter).toString();
    // What is left of the line is its end: cut off from the front, which moves no characters.
    Line.remove(0, Line.size() - rest.size());
    return field;
}

QString DelimitedReader::decode(const QByteArray& raw, bool first) const {
    QByteArray line = raw;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A NUL byte is no text in any encoding: it never reaches a stored text.
    line.removeIf([](char c) { return c == '\0'; });
    if (Encoding == 1) {
        if (first && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        return QString::fromUtf8(line);
    }
    return AnsiToUtf8(line, m_codePage);
}

QStringList DelimitedReader::readLines() const {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw KolmaryError(
            QStringLiteral("Súbor \"%1\" nie je možné otvoriť: %2").arg(FileName, file.errorString()));
    QStringList lines;
    bool first = true;
    while (!file.atEnd()) {
        lines.append(decode(file.readLine(), first));
        first = false;
    }
    if (file.error() != QFileDevice::NoError)
        throw KolmaryError(
            QStringLiteral("Chyba pri čítaní súboru \"%1\": %2").arg(FileName, file.errorString()));
    return lines;
}

void DelimitedReader::ReadLineFields(int n, QStringList& list) {
    const QStringList lines = readLines();
    list.clear();
    const QString line = n >= 1 && n <= lines.size() ? lines.at(n - 1) : QString();
    if (line.isEmpty())
        return;
    const QChar quote = QLatin1Char('"');
    qsizetype i = 0;
    const qsizetype len = line.size();
    while (true) {
        QString item;
        if (i < len && line.at(i) == quote) {
            ++i;
            while (i < len) {
                if (line.at(i) == quote) {
                    if (i + 1 < len && line.at(i + 1) == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += line.at(i++);
            }
        }
        while (i < len && line.at(i) != Delimiter)
            item += line.at(i++);
        list.append(item);
        if (i >= len)
            break;
        ++i; // the delimiter
        if (i >= len) {
            list.append(QString());
            break;
        }
    }
}

void DelimitedReader::ReadHeader(QStringList& list) {
    ReadLineFields(1, list);
    if (!HasHeader)
        for (int i = 0; i < list.size(); ++i)
            list[i] = QStringLiteral("Stlpec%1").arg(i + 1);
}

void DelimitedReader::SetColumnMap(const QStringList* names) {
    ColumnMap.clear();
    if (!names)
        return;
    for (const QString& n : *names)
        ColumnMap.append(n.isEmpty() || !Dataset ? -1 : Dataset->fieldIndex(n));
}

void DelimitedReader::Import() {
    Imported = 0;
    Errors = 0;
    ErrorText.clear();
    if (!Dataset)
        return;
    TargetDataset& ds = *Dataset;
    {
        const ControlsDetached detached(ds);
        // The column mapping belongs to this one import.
        const auto forgetMapping = qScopeGuard([this] { ColumnMap.clear(); });
        const QStringList lines = readLines();
        int next = 0;
        if (HasHeader && next < lines.size()) {
            Line = lines.at(next++);
            if (ColumnMap.isEmpty()) {
                QStringView rest(Line);
                while (!rest.isEmpty()) {
                    const QStringView name = takeField(rest, Delimiter);
                    ColumnMap.append(name.isEmpty() ? -1 : ds.fieldIndex(name.toString()));
                }
                Line.clear();
            }
        }
        while (next < lines.size()) {
            Line = lines.at(next++);
            try {
                ds.append();
                // The fields are taken off the line one after another, as NextField takes them.
                QStringView rest(Line);
                for (int target : std::as_const(ColumnMap)) {
                    // Past the end of the line every field is empty: a short line costs no more than
                    // its fields, whatever the number of columns.
                    if (rest.isEmpty())
                        break;
                    const QStringView field = takeField(rest, Delimiter);
                    if (!field.isEmpty() && target >= 0)
                        ds.setText(ds.fieldDef(target).name, field.toString());
                }
                Line = rest.toString();
                ds.post();
                ++Imported;
            } catch (const KolmaryError& e) {
                ds.cancel();
                ++Errors;
                if (ErrorText.size() < 400)
                    ErrorText += QStringLiteral("\r\n") + e.message();
            }
        }
    }
    if (Errors > 0)
        m_prompts.error(QStringLiteral("%1 chyb(y) pri importe!%2").arg(Errors).arg(ErrorText));
    if (Imported > 0)
        m_prompts.information(QStringLiteral("%1 naimportovaných.").arg(Imported));
}
