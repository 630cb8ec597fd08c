#pragma once

#include <QHash>
#include <QString>

// A read-only ini file: [section] lines and key=value lines. Section and key names are compared
// without regard to letter case; a missing or unreadable file reads as empty. It is never written.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& path);

    QString read(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool contains(const QString& section, const QString& key) const;
    // A whole number, or the default when the value is missing or not a whole number.
    int readInt(const QString& section, const QString& key, int defaultValue) const;
    const QString& path() const { return m_path; }

private:
    static QString makeKey(const QString& section, const QString& key);
    QString m_path;
    QHash<QString, QString> m_values;
};
