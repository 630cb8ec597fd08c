#pragma once

#include <QString>
#include <optional>

// Number, date and time forms of the locale. The program takes them from the system locale;
// tests use the Slovak forms so that results do not depend on the machine.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    // Short date in the letters d, m, y (d.m.yyyy); a separator stands for dateSeparator.
    QString shortDateFormat = QStringLiteral("d.m.yyyy");
    // Long time in the letters h, n, s (h:nn:ss).
    QString longTimeFormat = QStringLiteral("h:nn:ss");
    // The 8-bit code page of listings meant for people.
    QString codePage = QStringLiteral("windows-1250");

    static FormatSettings slovak();
    static FormatSettings fromSystemLocale();

    // Formats a date-time value with a mask of the letters yyyy yy mm m dd d hh h nn n ss s zzz z;
    // ':' is the time separator, '/' the date separator, text in double or single quotes is literal,
    // any other character stands for itself. "hh:nn:ss.zzz" gives 00:12:34.300.
    QString formatDateTime(const QString& mask, double value) const;
    QString formatDate(double value) const;
    QString formatTime(double value) const;
    // The short date, followed by a blank and the long time when the time of day is not midnight.
    QString formatDateAndTime(double value) const;
    // General format: up to 15 significant digits, the locale's decimal separator, no exponent for
    // ordinary magnitudes.
    QString formatFloat(double value) const;
    // A fixed number of decimals with the locale's decimal separator.
    QString formatFixed(double value, int decimals) const;

    // The standard conversions of typed text; nullopt when the text is not of that form.
    std::optional<double> parseDate(const QString& text) const;
    // Hours, minutes, optional seconds and an optional fraction after the decimal separator.
    std::optional<double> parseTime(const QString& text) const;
    std::optional<double> parseFloat(const QString& text) const;
};
