#pragma once

#include <QString>

class TDM;

// The start list as files: CSV for spreadsheets, the registrations XML for the web site of the
// race series, and the HTML list of registered competitors for the organiser's web page.
namespace StartListExport {

// The columns of the short CSV export, in their order.
QStringList ShortCsvColumns();
// The start list as the tab shows it (its filter and order) as CSV: every column, or the short set.
void WriteCsv(TDM& dm, const QString& fileName, bool allColumns);

// "prihlasky.xml" and "prihlaska_zoznam.htm" in the data folder; both cover the whole start list.
QString XmlFileName(const TDM& dm);
QString HtmlFileName(const TDM& dm);
// Each writes its file and returns its path; a file that cannot be written raises KolmaryError.
QString WriteXml(TDM& dm);
QString WriteHtml(TDM& dm);

// The success texts of the boxes shown after the XML and the HTML export.
QString XmlDoneText();
QString HtmlDoneText();

// Text for XML element content and attributes: & < > and " are replaced by their entities and
// characters XML cannot carry (control characters, NUL, broken surrogates) are left out, so a name
// can never break the file.
QString EscapeXml(const QString& text);
// Text for the HTML page fragment: the same, so that names and clubs typed on the web registration
// form stay plain text on the club's page.
QString EscapeHtml(const QString& text);

} // namespace StartListExport
