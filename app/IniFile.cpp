/*
 * Loads a whole ini file into one hash during construction; lookups afterwards consult only that
 * hash, so later changes on disk go unnoticed. Loading and lookup build their keys with the same
 * function and therefore fold letter case identically.
 */
#include "app/IniFile.h"

#include <QFile>

IniFile::IniFile(const QString& path)
    : m_path(path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            if (end > 0)
                section = line.mid(1, end - 1).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // An entry needs a non-empty name and a section: "=5" has eq 0 and is dropped, as is
        // anything before the first header.
        if (eq <= 0 || section.isEmpty())
            continue;
        const QString key = makeKey(section, line.left(eq).trimmed());
        // The first of several duplicates wins; later ones are ignored.
        if (!m_values.contains(key))
            m_values.insert(key, line.mid(eq + 1).trimmed());
    }
}

QString IniFile::makeKey(const QString& section, const QString& key) {
    // The separator keeps "ab" + "c" distinct from "a" + "bc".
    return section.toLower() + QChar(0x1F) + key.toLower();
}

QString IniFile::read(const QString& section, const QString& key, const QString& defaultValue) const {
    return m_values.value(makeKey(section, key), defaultValue);
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return m_values.contains(makeKey(section, key));
}

int IniFile::readInt(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int v = read(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}
