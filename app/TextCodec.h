#pragma once

#include <QByteArray>
#include <QString>

// Conversions between the UTF-8 text of the system and the 8-bit code page of listings meant for
// people (windows-1250 unless the settings file names another). A character without a form in the
// code page becomes '?'.
QByteArray Utf8ToAnsi(const QString& text, const QString& codePage = QStringLiteral("windows-1250"));
QString AnsiToUtf8(const QByteArray& text, const QString& codePage = QStringLiteral("windows-1250"));
