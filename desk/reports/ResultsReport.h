#pragma once

#include "desk/ResultsExport.h"
#include "reports/ReportEngine.h"

#include <QSizeF>

class TDM;

// The results report ("Výsledková listina") of the results tab: the report query of the view mode
// and race filter, laid out by the template frVyslList with the subgroup band of the view mode.
namespace ResultsReport {

// The template, as kept among the program's resources.
inline constexpr const char* TemplateResource = ":/reports/vysllist.report";

// Builds the report query and lays the report out for pages of the size (millimetres). The query
// stays open until the next print or export.
Report::Document Build(TDM& dm, const ResultsExport::Options& options, const QSizeF& pageMm = {210, 297});
// The report as an A4 PDF file, as the preview's "Uložiť ako PDF" writes it.
void WritePdf(TDM& dm, const ResultsExport::Options& options, const QString& fileName);

} // namespace ResultsReport
