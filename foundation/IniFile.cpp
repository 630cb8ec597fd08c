/*
 * Reads settings once, from a file or from bytes, into a table of sections and keys, and answers
 * lookups from it. parse folds the names to lower case and the lookups fold their arguments in the
 * same way, so both sides must change together. When the file cannot be opened the table stays
 * empty and the lookups give their defaults.
 */
#include "foundation/IniFile.h"

#include <QFile>

IniFile::IniFile(const QString& path)
    : m_path(path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    parse(f.readAll());
}

IniFile IniFile::FromBytes(const QByteArray& bytes) {
    IniFile ini;
    ini.parse(bytes);
    return ini;
}

void IniFile::parse(QByteArray data) {
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    // The keys of the section being read: a section's name is folded once, however many keys follow.
    QHash<QString, QString>* section = nullptr;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            // An insertion may move the entries of m_sections, so the pointer is taken afresh in
            // the same step. A section that appears again goes on with its earlier keys.
            if (end > 0)
                section = &m_sections[line.sliced(1, end - 1).trimmed().toString().toLower()];
            continue;
        }
        // The first equals sign splits the line, so a value may hold others: "a=b=c" is key "a"
        // with value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || !section)
            continue;
        const QString key = line.first(eq).trimmed().toString().toLower();
        // The first value of a key wins: after "a=1" a later "A=2" changes nothing.
        if (!section->contains(key))
            section->insert(key, line.sliced(eq + 1).trimmed().toString());
    }
    // A section whose name is empty ("[]") or blank holds no key that can be read.
    m_sections.remove(QString());
}

QString IniFile::read(const QString& section, const QString& key, const QString& defaultValue) const {
    const auto keys = m_sections.constFind(section.toLower());
    if (keys == m_sections.constEnd())
        return defaultValue;
    return keys->value(key.toLower(), defaultValue);
}

bool IniFile::contains(const QString& section, const QString& key) const {
    const auto keys = m_sections.constFind(section.toLower());
    return keys != m_sections.constEnd() && keys->contains(key.toLower());
}

int IniFile::readInt(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int v = read(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}
