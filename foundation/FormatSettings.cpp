/*
 * Writes numbers and date-time values in the locale's form and reads typed text back. The
 * separators and masks of the struct drive both directions: formatDate and formatTime hand their
 * mask to formatDateTime, and parseDate takes the order of day, month and year from the same short
 * date mask. fromSystemLocale fills these fields from Qt, and what it cannot take keeps the Slovak
 * default. The parse methods answer nullopt for text they cannot read and leave the settings as
 * they are.
 */
#include "foundation/FormatSettings.h"

#include "foundation/DateTime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

FormatSettings FormatSettings::slovak() {
    return FormatSettings{};
}

FormatSettings FormatSettings::fromSystemLocale() {
    FormatSettings f;
    const QLocale loc = QLocale::system();
    if (loc.language() == QLocale::C)
        return f;
    f.decimalSeparator = loc.decimalPoint().isEmpty() ? QLatin1Char(',') : loc.decimalPoint().at(0);
    // Qt's short date uses d, M, y; keep the order and the separator in our letters.
    const QString qtDate = loc.dateFormat(QLocale::ShortFormat);
    // The letters are gathered without anything between them, and the first other character that
    // is not a blank becomes the separator: "d. M. yyyy" gives "dmyyyy" and a point.
    QString mask;
    QChar sep;
    for (QChar c : qtDate) {
        if (c == QLatin1Char('d') || c == QLatin1Char('y'))
            mask += c;
        else if (c == QLatin1Char('M'))
            mask += QLatin1Char('m');
        else if (!c.isSpace() && sep.isNull())
            sep = c;
    }
    // The mask and its separator are taken together or not at all. With one of the three letters
    // missing, parseDate would find no full order and refuse every text.
    if (!sep.isNull() && mask.contains(QLatin1Char('d')) && mask.contains(QLatin1Char('m')) &&
        mask.contains(QLatin1Char('y'))) {
        f.dateSeparator = sep;
        QString out;
        QChar prev;
        for (QChar c : mask) {
            // A change of letter marks the border of two parts: "ddmmyyyy" becomes "dd/mm/yyyy",
            // and then "dd.mm.yyyy" when the separator is a point.
            if (!out.isEmpty() && c != prev)
                out += QLatin1Char('/');
            out += c;
            prev = c;
        }
        out.replace(QLatin1Char('/'), sep);
        f.shortDateFormat = out;
    }
    const QString qtTime = loc.timeFormat(QLocale::ShortFormat);
    for (QChar c : qtTime) {
        if (!c.isLetter() && !c.isSpace()) {
            f.timeSeparator = c;
            break;
        }
    }
    // The locale gives just the separator here; hours run from 0 to 23 without a leading zero, and
    // the seconds are added.
    f.longTimeFormat =
        QStringLiteral("h") + f.timeSeparator + QStringLiteral("nn") + f.timeSeparator + QStringLiteral("ss");
    return f;
}

// Walks the mask run by run: a run of the same letter, in either case, is one field, and its
// length chooses the padding. Minutes are n because m is the month. Smaller units left out of the
// mask are cut, not rounded: 12:00:00.900 with "h:nn:ss" gives 12:00:00.
QString FormatSettings::formatDateTime(const QString& mask, double value) const {
    const QDateTime dt = DateTime::toDateTime(value);
    const QDate d = dt.date();
    const QTime t = dt.time();
    // A duration of a day or more keeps counting hours only within the day, as a clock would.
    QString out;
    const int n = int(mask.size());
    auto runOf = [&](int i) {
        int j = i;
        const QChar c = mask.at(i).toLower();
        while (j < n && mask.at(j).toLower() == c)
            ++j;
        return j - i;
    };
    for (int i = 0; i < n;) {
        const QChar c = mask.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = int(mask.indexOf(c, i + 1));
            // A quote that is not closed takes the rest of the mask; i then passes n and ends the
            // loop.
            const int stop = end < 0 ? n : end;
            out += mask.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const int run = runOf(i);
        auto pad = [](int v, int w) {
            return QString::number(v).rightJustified(w, QLatin1Char('0'));
        };
        if (lc == QLatin1Char('y')) {
            // One or two letters give the last two digits of the year (2024 gives 24), three or
            // more give four.
            out += run <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
        } else if (lc == QLatin1Char('m')) {
            out += run >= 2 ? pad(d.month(), 2) : QString::number(d.month());
        } else if (lc == QLatin1Char('d')) {
            out += run >= 2 ? pad(d.day(), 2) : QString::number(d.day());
        } else if (lc == QLatin1Char('h')) {
            out += run >= 2 ? pad(t.hour(), 2) : QString::number(t.hour());
        } else if (lc == QLatin1Char('n')) {
            out += run >= 2 ? pad(t.minute(), 2) : QString::number(t.minute());
        } else if (lc == QLatin1Char('s')) {
            out += run >= 2 ? pad(t.second(), 2) : QString::number(t.second());
        } else if (lc == QLatin1Char('z')) {
            out += run >= 3 ? pad(t.msec(), 3) : QString::number(t.msec());
        } else if (c == QLatin1Char(':')) {
            out += QString(run, timeSeparator);
        } else if (c == QLatin1Char('/')) {
            out += QString(run, dateSeparator);
        } else {
            // runOf ignores letter case, but the text is copied from the mask, so its case stays.
            out += mask.mid(i, run);
        }
        i += run;
    }
    return out;
}

QString FormatSettings::formatDate(double value) const {
    QString mask = shortDateFormat;
    // The locale's separator goes into the mask's general '/', which formatDateTime turns back:
    // "d.m.yyyy" passes as "d/m/yyyy" and comes out as 1.1.2024.
    mask.replace(dateSeparator, QLatin1Char('/'));
    return formatDateTime(mask, value);
}

QString FormatSettings::formatTime(double value) const {
    QString mask = longTimeFormat;
    mask.replace(timeSeparator, QLatin1Char(':'));
    return formatDateTime(mask, value);
}

QString FormatSettings::formatDateAndTime(double value) const {
    const QString date = formatDate(value);
    const qint64 ms = DateTime::toMs(value);
    // The test is on rounded milliseconds, so a remainder of less than half a millisecond around
    // midnight does not bring out a time.
    if (ms % qint64(DateTime::MsPerDay) == 0)
        return date;
    return date + QLatin1Char(' ') + formatTime(value);
}

QString FormatSettings::formatFloat(double value) const {
    if (std::isnan(value) || std::isinf(value))
        return QString::number(value);
    // Fifteen digits hide the binary remainder: 0.1 + 0.2 is written as 0.3 and not
    // 0.30000000000000004.
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // Exponents only for magnitudes outside what a race office ever stores.
        const double a = std::fabs(value);
        if (a >= 1e-4 && a < 1e15) {
            s = QString::number(value, 'f', 15);
            // The loop ends once the point itself is cut, so zeros of the whole part stay.
            while (s.contains(QLatin1Char('.')) &&
                   (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
                s.chop(1);
        } else {
            s.replace(QLatin1Char('e'), QLatin1Char('E'));
        }
    }
    s.replace(QLatin1Char('.'), decimalSeparator);
    return s;
}

QString FormatSettings::formatFixed(double value, int decimals) const {
    QString s = QString::number(value, 'f', decimals);
    s.replace(QLatin1Char('.'), decimalSeparator);
    return s;
}

std::optional<double> FormatSettings::parseDate(const QString& text) const {
    // Empty parts are kept so that toInt refuses them below; otherwise "1..2024" would read 2024
    // as the month.
    const QStringList parts = text.trimmed().split(dateSeparator, Qt::KeepEmptyParts);
    QString order;
    // The first place of each letter gives the order: "d.m.yyyy" is "dmy", "yyyy-mm-dd" is "ymd".
    for (QChar c : shortDateFormat.toLower())
        if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) && !order.contains(c))
            order += c;
    if (order.size() != 3 || parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int day = 0, month = 0, year = 0;
    bool yearGiven = false;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        const QChar what = order.at(i);
        if (what == QLatin1Char('d'))
            day = v;
        else if (what == QLatin1Char('m'))
            month = v;
        else {
            year = v;
            yearGiven = true;
            // The number of characters typed decides, not the number itself: "49" is 2049, "50" is
            // 1950, while "0049" stays the year 49.
            if (parts.at(i).trimmed().size() <= 2)
                year += year < 50 ? 2000 : 1900;
        }
    }
    if (!yearGiven) {
        if (parts.size() == 3)
            return std::nullopt;
        // Two parts in the order "dmy" are a day and a month of the current year. In a year-first
        // order they are a year and a month; the day stays 0 and encodeDate refuses it.
        year = QDate::currentDate().year();
    }
    return DateTime::encodeDate(year, month, day);
}

std::optional<double> FormatSettings::parseTime(const QString& text) const {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QString main = t;
    int ms = 0;
    // The fraction is cut off before the split, so the parts that remain are whole numbers.
    // "12:30,5" is 12 hours, 30 minutes and half a second, because seconds left out count as 0.
    const qsizetype frac = t.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    if (frac >= 0 && (t.at(frac) == decimalSeparator || t.at(frac) == QLatin1Char('.'))) {
        const QString digits = t.mid(frac + 1);
        if (digits.isEmpty() || digits.size() > 3)
            return std::nullopt;
        for (QChar c : digits)
            if (!c.isDigit())
                return std::nullopt;
        // The fraction is a decimal fraction of a second: ,5 and ,500 are both half a second.
        ms = digits.leftJustified(3, QLatin1Char('0')).toInt();
        main = t.left(frac);
    }
    const QStringList parts = main.split(timeSeparator);
    // Hours alone are no time: "12" is refused, "12:30" is accepted.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = parts.at(i).toInt(&ok);
        if (!ok || v[i] < 0 || parts.at(i).isEmpty())
            return std::nullopt;
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59)
        return std::nullopt;
    return DateTime::fromTime(v[0], v[1], v[2], ms);
}

std::optional<double> FormatSettings::parseFloat(const QString& text) const {
    QString t = text.trimmed();
    t.replace(decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}
