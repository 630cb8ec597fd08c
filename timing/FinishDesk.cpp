/*
 * Turns the texts of a times grid row into calls on TDM and the answers back into texts. EnterRow
 * and DeleteTime call TDM first and write the new texts last, so an exception from TDM leaves the
 * row as it came in. StartReading and DuplicatedTime only compute from their arguments.
 */
#include "timing/FinishDesk.h"

#include "foundation/DateTime.h"
#include "foundation/KolmaryError.h"
#include "racedata/TDM.h"
#include "timing/TimesFiles.h"

#include <cmath>

namespace FinishDesk {

double StartReading(const QString& answer, double nowValue, const FormatSettings& formats) {
    QString text = answer;
    QChar sign;
    // The sign is taken off here and applied to the result below, because parseTime would read
    // "-0:10" as 0:10.
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        sign = text.at(0);
        text.remove(0, 1);
    }
    const std::optional<double> time = formats.parseTime(text.trimmed());
    if (!time)
        throw KolmaryError(QStringLiteral("\"%1\" nie je platný čas").arg(text));
    if (sign == QLatin1Char('-'))
        return -*time;
    if (sign == QLatin1Char('+'))
        return *time;
    // A time of day later than now gives a negative reading: at 10:00:00 the answer 10:05:00 gives
    // minus five minutes, a start still to come.
    if (DateTime::toMs(*time) != 0)
        return DateTime::timeOnly(nowValue) - *time;
    return 0;
}

namespace {

// Whether the operator confirms the change of a start number that had its finish entered.
bool numberChangeConfirmed(Prompts& prompts, const QString& former, const QString& number) {
    if (number.isEmpty())
        return prompts.question(QStringLiteral("Zmazanie"),
                                QStringLiteral("Naozaj zmazať štartovné číslo ") + former + QLatin1Char('?'),
                                Prompts::Icon::Question, Prompts::Default::No);
    return prompts.question(QStringLiteral("Zmena"),
                            QStringLiteral("Naozaj zmeniť štartovné číslo ") + former +
                                QStringLiteral(" na ") + number +
                                QStringLiteral(" ?\nZmazať staré a vložiť nové?"),
                            Prompts::Icon::Question, Prompts::Default::No);
}

} // namespace

RowOutcome EnterRow(TDM& dm, RowTexts& row, const QString& formerNumber, bool multiLap,
                    std::optional<EnteredFinish>* entered, QString* refusal) {
    if (entered)
        entered->reset();
    if (refusal)
        refusal->clear();
    if (row.number != formerNumber && !formerNumber.isEmpty()) {
        if (!numberChangeConfirmed(dm.prompts(), formerNumber, row.number)) {
            row.number = formerNumber;
            return RowOutcome::Kept;
        }
        QString time = row.time;
        double reading = 0;
        bool whole = false;
        const qint64 former = formerNumber.toLongLong(&whole);
        // The old finish is identified by the former number and the row's time. When either cannot
        // be read, as with a former "s12", nothing is deleted and the entry goes on.
        if (whole && dm.ParseFinishTime(time, reading))
            dm.DeleteFinish(former, reading);
    }

    QString entry = row.number;
    const bool startTimeEntry = entry.startsWith(QLatin1Char('-')) || entry.startsWith(QLatin1Char('s'));
    if (startTimeEntry)
        entry.remove(0, 1);
    QString time = row.time;
    double reading = 0;
    bool whole = false;
    const qint64 number = entry.toLongLong(&whole);
    // A number the operator emptied also ends here, after its former finish was deleted above.
    if (!dm.ParseFinishTime(time, reading) || !whole)
        return RowOutcome::Entered;

    TStartVyslInfo info;
    QString shownNumber = row.number;
    RowOutcome outcome = RowOutcome::Entered;
    if (startTimeEntry) {
        dm.StartTimeEntry(number, reading, info);
    } else if (!dm.FinishEntry(number, multiLap, reading, info)) {
        if (refusal)
            *refusal = info.NameText;
        // The caller's refusal text was copied before this, so it lacks the number that the name
        // cell gets in front.
        info.NameText = QStringLiteral("%1! (%2)").arg(number).arg(info.NameText);
        shownNumber.clear();
        outcome = RowOutcome::Refused;
    } else if (multiLap) {
        // Net times are compared: a net of 0:31:05 after a previous 0:30:00 shows +0:01:05, and an
        // equal time shows a plus.
        const double net = reading - info.StartTime;
        const double difference = net - info.PreviousTime;
        const QString sign = info.PreviousTime > net ? QStringLiteral("-") : QStringLiteral("+");
        info.NameText =
            QStringLiteral("%1 (%2%3)")
                .arg(info.NameText, sign,
                     dm.formats().formatDateTime(dm.formats().longTimeFormat, std::fabs(difference)));
    }
    // Only a finish that was taken is told: shownNumber is empty after a refusal, and a start-time
    // entry is excluded.
    if (entered && !startTimeEntry && !shownNumber.isEmpty())
        *entered = EnteredFinish{qint32(number),    info.NameText,      reading - info.StartTime,
                                 info.PlaceOverall, info.PlaceCategory, info.RaceCode,
                                 info.Category};
    row.time = time;
    row.number = shownNumber;
    row.name =
        QStringLiteral("%1 (%2./%3.)").arg(info.NameText).arg(info.PlaceCategory).arg(info.PlaceOverall);
    return outcome;
}

void DeleteTime(TDM& dm, RowTexts& row) {
    const std::optional<double> time = dm.formats().parseTime(row.time);
    bool whole = false;
    const qint64 number = row.number.toLongLong(&whole);
    // A number such as "s12" is no whole number, so that row is emptied without a call to
    // DeleteFinish.
    if (time && whole) {
        dm.DeleteFinish(number, *time);
        row.number.clear();
        row.name.clear();
    } else {
        row = RowTexts();
    }
}

std::optional<QString> DuplicatedTime(const QString& timeText, const FormatSettings& formats) {
    const std::optional<double> time = formats.parseTime(timeText);
    if (!time)
        return std::nullopt;
    return TimesFiles::FinishTimeText(*time + DateTime::fromMs(100), formats);
}

} // namespace FinishDesk
