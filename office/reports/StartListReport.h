#pragma once

#include "office/StartListPrint.h"
#include "reports/ReportEngine.h"

#include <QSizeF>

class TDM;

// The start-list report ("Štartovná listina"): the report query of the print dialog's choices,
// laid out by the template frStartList with the grouping of the chosen ordering.
namespace StartListReport {

inline constexpr const char* TemplateResource = ":/reports/startlist.report";

// Builds the report query and lays the report out for pages of the size (millimetres). The query
// stays open until Close.
Report::Document Build(TDM& dm, const StartListPrint::Options& options, const QSizeF& pageMm = {210, 297});
// Closes the report query and commits, after the preview.
void Close(TDM& dm);
// The report as an A4 PDF file.
void WritePdf(TDM& dm, const StartListPrint::Options& options, const QString& fileName);

} // namespace StartListReport
