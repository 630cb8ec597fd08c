#pragma once

#include "desk/ResultsExport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDM;

// The ski federation's results XML: one file per category (one federation race, named by its codex),
// with the race penalty and every finisher's race points, which are also stored into the results list
// (column body).
//
// Penalties and race points are whole hundredths computed in exact decimal arithmetic, rounded half to
// even; binary floating point never decides a rounded value.
namespace FisExport {

struct Result {
    // The files written, in the order of the categories.
    QStringList files;
    // Categories left out and other problems the operator must know of, one Slovak sentence each.
    QStringList problems;
};

// Writes the files of every category of the report query in category view (the race filter and
// "1.-3." of the options count, the view mode does not) into the folder, stores the race points of
// every finisher of the categories written and commits. A file is named FIS_<category>_<codex>.xml;
// where categories of several races would share that name, FIS_<race>_<category>_<codex>.xml. Its
// header names the event, place and day of the category's own race.
//
// A category whose first finisher has no time, or whose race has no F-value, is left out with a
// problem; the others are written. Each file is written under a temporary name and renamed when
// complete, and then told to fileWritten. A file that cannot be named or written stops the export
// with KolmaryError naming the file; the files of the categories before it stay, and so do their
// stored race points.
Result Write(TDM& dm, const ResultsExport::Options& options, const QString& folder,
             const std::function<void(const QString& file)>& fileWritten = {});

// The season of the files: the year of the day 31 days after today.
int Season(const QDate& today);
// The codex of a category: the first four characters of its name when they are digits followed by a
// space, otherwise the category code.
QString Codex(const QString& categoryName, const QString& category);
// "L" for a woman (Z, F or L), otherwise "M".
QString GenderLetter(const QString& sex);

// The calculated penalty in hundredths from the best (lowest) points found in the latest points
// list, at most three, in order: each capped at 176, 176 for each one missing; the sum divided by
// 3.75. A value is taken as the decimal it was written as (up to six decimals).
qint64 PenaltyHundredths(const QList<double>& points);
// Race points in hundredths, without the penalty: ((time / winner time) - 1) x F-value x 100, rounded
// to a whole number half to even. Times in milliseconds; the winner time must be above 0.
qint64 RacePointsHundredths(qint64 timeMs, qint64 winnerMs, double fValue);
// Bonus points of a category place: 100, 80, 60, 50, 45, 40, 36, 32, 29, 26, 24, 22, 20, 18, 16 for
// the first fifteen, then one less a place down to 1 for 30th; 0 for any other place.
int BonusPoints(qint64 place);
// Hundredths as a number with two decimals and a full stop (140.80, -0.05).
QString HundredthsText(qint64 hundredths);
// A time as hours, two-digit minutes and seconds and three-digit milliseconds (0:45:12.300).
QString TimeText(qint64 ms);
// The F-value rounded half to even to a whole number.
QString FValueText(double fValue);

} // namespace FisExport
