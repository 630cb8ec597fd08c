/*
 * Turns dates, times and ISO text into day numbers counted from one epoch, and back again. On the
 * way back toMs rounds to whole milliseconds first, and toDate and toDateTime split the day from
 * that whole number, so a binary remainder cannot put them on different days. Nothing here keeps
 * state.
 */
#include "foundation/DateTime.h"

#include <cmath>

namespace DateTime {

namespace {
const QDate Epoch(1899, 12, 30);
}

double toJulian(double value) {
    return value + JulianOffset;
}

double fromStoredNumber(double stored) {
    // Stored 2460310.5 is above the threshold and gives 45292 (2024-01-01); stored 0.5 stays 0.5,
    // twelve hours.
    return stored > JulianThreshold ? stored - JulianOffset : stored;
}

std::optional<double> fromIsoText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        // Text with a blank between date and time gets the T of the ISO form and one more try.
        QString spaced = t;
        spaced.replace(QLatin1Char(' '), QLatin1Char('T'));
        dt = QDateTime::fromString(spaced, Qt::ISODateWithMs);
    }
    if (dt.isValid())
        return fromDate(dt.date()) + fromTime(0, 0, 0, dt.time().msecsSinceStartOfDay());
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return fromDate(d);
    QTime tm = QTime::fromString(t, Qt::ISODateWithMs);
    if (!tm.isValid())
        tm = QTime::fromString(t, Qt::ISODate);
    if (tm.isValid())
        return fromTime(0, 0, 0, tm.msecsSinceStartOfDay());
    return std::nullopt;
}

double fromDate(const QDate& date) {
    return static_cast<double>(Epoch.daysTo(date));
}

double fromTime(int hours, int minutes, int seconds, int ms) {
    const qint64 total = ((qint64(hours) * 60 + minutes) * 60 + seconds) * 1000 + ms;
    return static_cast<double>(total) / MsPerDay;
}

double fromDateTime(const QDateTime& dt) {
    return fromDate(dt.date()) + fromTime(0, 0, 0, dt.time().msecsSinceStartOfDay());
}

std::optional<double> encodeDate(int year, int month, int day) {
    const QDate d(year, month, day);
    if (!d.isValid())
        return std::nullopt;
    return fromDate(d);
}

qint64 toMs(double value) {
    return std::llround(value * MsPerDay);
}

double fromMs(qint64 ms) {
    return static_cast<double>(ms) / MsPerDay;
}

QDate toDate(double value) {
    // The whole days of a value; a time before the epoch still belongs to its own day.
    const qint64 ms = toMs(value);
    // Division cuts towards zero, so a negative value with a remainder needs one day less: -0.25
    // is -21600000 ms, days 0 becomes -1, which is 1899-12-29.
    qint64 days = ms / qint64(MsPerDay);
    if (ms < 0 && ms % qint64(MsPerDay) != 0)
        --days;
    return Epoch.addDays(days);
}

QDateTime toDateTime(double value) {
    const QDate d = toDate(value);
    // toDate rounds down, so this lies between 0 and 86399999 also before the epoch: -0.25 gives
    // 64800000, 18:00.
    const qint64 msOfDay = toMs(value) - qint64(Epoch.daysTo(d)) * qint64(MsPerDay);
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(msOfDay)));
}

int yearOf(double value) {
    return toDate(value).year();
}

double dateOnly(double value) {
    return fromDate(toDate(value));
}

double timeOnly(double value) {
    return value - dateOnly(value);
}

} // namespace DateTime
