#pragma once

#include <QHash>
#include <QString>

// A read-only ini file: [section] lines and key=value lines. Section and key names are compared
// without regard to letter case; a missing or unreadable file reads as empty. It is never written.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& path);
    // The settings of the bytes of a file (UTF-8, a byte-order mark allowed), without a file.
    static IniFile FromBytes(const QByteArray& bytes);

    QString read(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool contains(const QString& section, const QString& key) const;
    // A whole number, or the default when the value is missing or not a whole number.
    int readInt(const QString& section, const QString& key, int defaultValue) const;
    const QString& path() const { return m_path; }

private:
    void parse(QByteArray data);
    QString m_path;
    // The values by section and key, both in lower case.
    QHash<QString, QHash<QString, QString>> m_sections;
};
