#pragma once

#include <QByteArray>
#include <QString>

// Conversions between the UTF-8 text of the system and the 8-bit code page of listings meant for
// people (windows-1250 unless the settings file names another). A character without a form in the
// code page becomes '?'.
QByteArray Utf8ToAnsi(const QString& text, const QString& codePage = QStringLiteral("windows-1250"));
QString AnsiToUtf8(const QByteArray& text, const QString& codePage = QStringLiteral("windows-1250"));

// The code page of listings when the settings name none, or one that cannot be used.
inline constexpr char DefaultCodePage[] = "windows-1250";

// Whether the listings can be written in the code page: an 8-bit code page known to the system, in
// which every ASCII character is itself and every byte stands alone for at most one character
// (windows-1250, iso-8859-2, cp852 ...). UTF-8, UTF-16, multi-byte and stateful code pages are not.
bool IsEightBitCodePage(const QString& codePage);
