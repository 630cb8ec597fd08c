/*
 * Loads the report template, fits its subgroup band to the view mode and runs it over the report
 * query; the preview and the PDF file share this one path.
 */
#include "desk/reports/ResultsReport.h"

#include "racedata/TDM.h"
#include "reports/ReportTemplate.h"
#include "reports/RowSource.h"

namespace ResultsReport {

Report::Document Build(TDM& dm, const ResultsExport::Options& options, const QSizeF& pageMm) {
    Report::Template report = Report::Template::load(QLatin1String(TemplateResource));
    // The subgroup: race and category, or race and sex; none in time view.
    const QString condition = ResultsExport::SubgroupCondition(options.mode);
    // The template is loaded anew on each call, so a band hidden for one view mode does not stay
    // hidden in the next report.
    Report::Band& subgroup = report.band(QStringLiteral("GroupHeader2"));
    subgroup.visible = !condition.isEmpty();
    subgroup.condition = condition;
    report.memo(QStringLiteral("GroupHeader2Memo")).text = ResultsExport::SubgroupCaption(options.mode);

    ResultsExport::OpenReportQuery(dm, options);
    const Report::DatasetRowSource rows(dm.QTlac);
    Report::RunSettings settings;
    settings.formats = &dm.formats();
    settings.now = dm.clock().now();
    settings.pageSizeMm = pageMm;
    return Report::Run(report, rows, settings);
}

void WritePdf(TDM& dm, const ResultsExport::Options& options, const QString& fileName) {
    // No page size is passed, so Build's default of 210 x 297 mm applies.
    Report::WritePdf(Build(dm, options), fileName);
}

} // namespace ResultsReport
