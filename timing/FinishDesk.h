#pragma once

#include <QString>
#include <optional>

class TDM;
struct FormatSettings;

// What the timing tab does with the texts of its times grid, without the grid: the answer to the
// start prompt, the entry of one row after an edit, and the deletion and duplication of a time. The
// tab reads the texts of a row, hands them here and writes back what comes out; the rules of the
// results list (TDM::FinishEntry and the others) do the rest.
namespace FinishDesk {

// The initial stopwatch reading for the answer to the start prompt: "+h:m:s" the race started that
// long ago, "-h:m:s" it starts in that long, a plain non-zero time is the time of day at which it
// started, zero starts now. nowValue is the local date-time. A text that is no time throws
// KolmaryError "\"…\" nie je platný čas" and nothing may start.
double StartReading(const QString& answer, double nowValue, const FormatSettings& formats);

// The texts of one row of the times grid.
struct RowTexts {
    QString time;   // finish time text, "hh:nn:ss" with the decimal separator and the milliseconds
    QString number; // the start number as typed; a leading "s" or "-" marks a start time
    QString name;   // what the entry wrote for the competitor: name and places, or the refusal
};

enum class RowOutcome {
    // The operator kept the former start number: row.number holds it again, nothing else changed.
    Kept,
    // The row was entered and row holds the texts to show. A row whose time or number is no number
    // is left as it was.
    Entered,
    // The rules refused the number (unknown, already finished): the name tells it, the number cell is
    // emptied, the time stays.
    Refused,
};

// Enters one row of the grid after one of its cells was edited. formerNumber is the start number the
// row held before the edit (the same as row.number when another cell was edited). A start number
// changed or deleted is first confirmed (captions "Zmena", "Zmazanie"; the default button No) and
// the former number's finish at the row's time deleted. Then a start-time entry ("s12", "-12") sets
// the start time of the number, any other number enters its finish at the row's time; with multiLap
// the name shows the difference to the number's former time ("+0:01:05", "-" for a better time). An
// unknown start number writes its refusal into the name and empties the number. A refusal of the
// rules (the start time of an unknown number, a database error) throws KolmaryError and the row
// keeps the texts it was given.
// A finish entered is told in entered (when given), for the results board; a refused number's
// message in refusal (when given), for the status line and the cell's tooltip.
struct EnteredFinish {
    qint32 number = 0;
    QString name; // as the name cell shows it, with the lap difference of a multi-lap race
    double netTime = 0;
    int placeOverall = 0;
    int placeCategory = 0;
    QString race;
    QString category;
};
RowOutcome EnterRow(TDM& dm, RowTexts& row, const QString& formerNumber, bool multiLap,
                    std::optional<EnteredFinish>* entered = nullptr, QString* refusal = nullptr);

// Deletes the time of a row (the question is the tab's): a row with a finish entered loses the
// finish and keeps its time, so the operator can type the right number; another row is emptied.
// A failure of the rules throws KolmaryError and the row keeps its texts.
void DeleteTime(TDM& dm, RowTexts& row);

// The time text of a duplicated row: the row's time plus a tenth of a second; none when the time
// text is no time.
std::optional<QString> DuplicatedTime(const QString& timeText, const FormatSettings& formats);

} // namespace FinishDesk
