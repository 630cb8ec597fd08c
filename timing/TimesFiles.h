#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct FormatSettings;

// The files of the timing tab: the times grid's autosave and preset (CSV), and the crash-recovery
// file that lets a running stopwatch resume after the program ended unexpectedly.
namespace TimesFiles {

inline constexpr const char* PresetFileName = "stopky.csv";
inline constexpr const char* RecoveryFileName = "stopky.tmp";

// "hh:nn:ss", the decimal separator, then the milliseconds without leading zeros: 00:12:34,300.
QString FinishTimeText(double reading, const FormatSettings& formats);

// stopky_yyyymmdd_hhnn.csv for the local date-time of the first entry.
QString AutosaveFileName(const QDateTime& when);

// The grid as CSV: one line per row, cells separated by ","; a cell with a blank, a control
// character, a comma or a double quote is quoted with inner quotes doubled; CR LF after every line.
QByteArray GridToCsv(const QList<QStringList>& rows);
// Writes the grid to a temporary file and renames it over the old one, so that a crash in the
// middle of a save never leaves a torn or empty file. False when it could not be written.
bool SaveGrid(const QString& path, const QList<QStringList>& rows);
// Reads a grid file: every non-empty line is a row. Empty when the file cannot be read.
QList<QStringList> LoadGrid(const QString& path);
QList<QStringList> ParseCsv(const QByteArray& content);

// The recovery file in the temporary folder (TEMP, else TMP, else the system's temporary folder).
QString RecoveryFilePath();
// Eight bytes: the local date-time (days) at which the reading was zero, a little-endian double.
bool WriteRecoveryFile(const QString& path, double zeroMoment);
std::optional<double> ReadRecoveryFile(const QString& path);

} // namespace TimesFiles
