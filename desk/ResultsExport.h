#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TDM;

// The results published after a race: the report query that the printed report, the text listing and
// the XML data packet read, and the three files of the export dialog (fixed-width text listing, CSV,
// XML data packet).
namespace ResultsExport {

// The view mode, from the radio buttons of the results tab at the moment of printing or exporting.
enum class ViewMode { Category, Time, Overall, None };

struct Options {
    ViewMode mode = ViewMode::None;
    // The text of the race filter edit: a prefix of the race code.
    QString racePrefix;
    // "1.-3." ticked: only placings 1 to 3 (of the category in category mode, else overall), and only
    // together with a race filter.
    bool topThree = false;
    // One race only, by its whole code (the PDF of a race on the club's web server); empty: as the
    // race filter says.
    QString race;
};

// The ordering of the report query ("ORDER BY ...").
QString OrderOf(ViewMode mode);
// The condition and caption of the report's subgroup band; empty in time mode (no subgroup).
QString SubgroupCondition(ViewMode mode);
QString SubgroupCaption(ViewMode mode);
// The column whose change starts a group of the text listing.
QString TextGroupKey(ViewMode mode);

// Builds and opens the report query QTlac: every results row with its race (inner join) and its
// category (left join), narrowed by the race filter (a bound value) and the top three, ordered by the
// view mode; then commits.
void OpenReportQuery(TDM& dm, const Options& options);

// Sets the results view Qvysllist as the results tab shows it after the ordering of the view mode was
// chosen, the race filter typed and "1.-3." ticked (there the top three apply also without a race
// filter). For kolmary-cli, whose CSV file is the view's.
void ShowInResultsView(TDM& dm, const Options& options);

// The time text of the listing: hours, two-digit minutes and seconds, the decimal separator and the
// tenths (1:23:45,6). Every hour digit is kept (10:02:03,4); only a leading zero of the hour goes.
QString TimeText(double value, QChar decimalSeparator);
// The time of the XML data packet: 1:23:45.600, and 0:00:00.0 for no time.
QString PacketTime(double value);
// The class of a performance: "I." up to 10 % behind the leader, "II." up to 15 %, "III." up to
// 30 %, otherwise none (also when the leader has no time).
QString PerformanceClass(double time, double leaderTime);

// The file proposed by the export dialog: "vysllist_" and the date as yyyymmdd.
QString ProposedFileName(const QDate& today);

// The files of the export dialog, in the order the dialog offers them; the fourth, the federation
// XML, writes one file per category into the folder of the chosen name.
enum class Format { Text, Csv, Xml, FisXml };
struct FileType {
    Format format;
    QString filter; // as the dialog lists it, e.g. "Textový súbor (*.txt)"
};
QList<FileType> FileTypes();

// The columns of the CSV file, in their order.
QStringList CsvColumns();

// Each writes the whole file or leaves an older file of the name as it was: a file that cannot be
// created or written raises KolmaryError with a Slovak message.
//
// The fixed-width listing in the 8-bit code page of the settings, CR LF line ends; with
// intervalStart (the race settings' interval start) it carries start and finish times.
void WriteText(TDM& dm, const Options& options, bool intervalStart, const QString& fileName);
// The 15 columns of the results view Qvysllist as the tab shows it, through ExportCsv.
void WriteCsv(TDM& dm, const QString& fileName);
// The XML data packet for a results web site, UTF-8.
void WriteXml(TDM& dm, const Options& options, const QString& fileName);
// The file of the chosen type. The federation XML (FisExport::Write) writes its files into the folder
// of the name and raises KolmaryError with its problems when it left a category out.
void Write(TDM& dm, Format format, const Options& options, bool intervalStart, const QString& fileName);

} // namespace ResultsExport
