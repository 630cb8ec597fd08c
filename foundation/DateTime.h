#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <optional>

// A date-time value is a number of days since 1899-12-30 00:00; the fraction is the time of day.
// Durations and stopwatch readings use the same type. In the database it is stored as the Julian day
// number, the value plus JulianOffset.
namespace DateTime {

inline constexpr double JulianOffset = 2415018.5;
// A stored number above this is a Julian day number; a smaller one is taken as a value unchanged.
inline constexpr double JulianThreshold = 1721059.5;
inline constexpr double MsPerDay = 86400000.0;

double toJulian(double value);
double fromStoredNumber(double stored);
// Parses ISO text (date, time, or date and time) into a value.
std::optional<double> fromIsoText(const QString& text);

double fromDate(const QDate& date);
double fromTime(int hours, int minutes, int seconds, int ms = 0);
double fromDateTime(const QDateTime& dt);
std::optional<double> encodeDate(int year, int month, int day);

QDate toDate(double value);
QDateTime toDateTime(double value);
// Whole milliseconds of a value, rounded to the nearest.
qint64 toMs(double value);
double fromMs(qint64 ms);

int yearOf(double value);
double dateOnly(double value);
double timeOnly(double value);

} // namespace DateTime
