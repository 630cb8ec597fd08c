#pragma once

#include <QString>
#include <QStringList>

class Dataset;

// Writes the rows of a dataset as a UTF-8 CSV file with CR LF line ends: a header of the quoted
// column names, then one line per row with the values separated by ';'. Variable-length text is
// quoted (quotes inside are not doubled); everything else is written bare in the forms of the
// locale. An empty list of names writes every column. The dataset is left after its last row. The
// file replaces an older one of the name only once it is complete; a failure leaves the older file.
void ExportCsv(Dataset& ds, const QStringList& names, const QString& fileName);

// A value as it goes into one line of a listing or a CSV file: every line break and every other control
// character (a tab, a form feed, a NUL, the line and paragraph separators) becomes a blank, so that a
// value never breaks its line or shifts the columns after it.
QString OneLine(const QString& text);

// The value plus the Julian offset as the shortest decimal text with a full stop, for SQL text
// that compares with stored date-time values ("2415018.5" for 0).
QString DateToJulianText(double value);
int YearOf(double value);
