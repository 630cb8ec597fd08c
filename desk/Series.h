#pragma once

#include <QString>
#include <QStringList>

class TDM;

// The series standings ("Seriál"): the season's rounds scored from the history, one text file and
// one CSV file in the 8-bit code page of listings with CRLF line ends.
namespace Series {

// Asks for the year (pre-filled with the season) and the number of rounds (pre-filled "2") and
// writes the standings into folder. Returns the names of the files written; empty when a question
// was cancelled.
QStringList Run(TDM& dm, const QString& folder);

// Writes "vysllist_serial_<year>_<rounds>.txt" and ".csv" into folder, year and rounds as typed.
// A file that cannot be created is reported through the prompts and ends the command (the names
// written so far are returned). A year or number of rounds that is not a whole number throws,
// after both files have their first lines. When nobody has the rounds, this is announced and the
// registered competitors of the start list with one round fewer are listed instead.
QStringList Write(TDM& dm, const QString& folder, const QString& year, const QString& rounds);

// The standings statement; restricted to the persons of the start list when asked.
QString Statement(bool restricted);

} // namespace Series
