/*
 * Turns the report template into a finished document: the options become a layout, the layout is
 * written into the group bands and memos, and the engine then runs over the rows of QTlac. Build
 * leaves that dataset open, so whoever shows the document calls Close afterwards, while WritePdf
 * does both itself.
 */
#include "office/reports/StartListReport.h"

#include "racedata/TDM.h"
#include "reports/ReportTemplate.h"
#include "reports/RowSource.h"

namespace StartListReport {

Report::Document Build(TDM& dm, const StartListPrint::Options& options, const QSizeF& pageMm) {
    Report::Template report = Report::Template::load(QLatin1String(TemplateResource));
    const StartListPrint::Layout layout = StartListPrint::LayoutOf(options);
    Report::Band& group = report.band(QStringLiteral("GroupHeader1"));
    group.visible = !layout.groupExpression.isEmpty();
    // Without grouping, the condition becomes a pair of quotes, a constant that does not change
    // from row to row; the memo prints the same expression in square brackets.
    group.condition = layout.groupExpression.isEmpty() ? QStringLiteral("''") : layout.groupExpression;
    group.newPage = layout.pageBreak;
    report.memo(QStringLiteral("GroupHeader1Memo")).text =
        QLatin1Char('[') +
        (layout.groupExpression.isEmpty() ? QStringLiteral("''") : layout.groupExpression) + QLatin1Char(']');
    report.band(QStringLiteral("GroupFooter1")).visible = layout.groupFooter && group.visible;
    report.memo(QStringLiteral("mUHRADA")).visible = layout.amounts;
    report.memo(QStringLiteral("GroupFooter1Uhrada")).visible = layout.amounts;

    StartListPrint::OpenReportQuery(dm, options);
    const Report::DatasetRowSource rows(dm.QTlac);
    Report::RunSettings settings;
    settings.formats = &dm.formats();
    settings.now = dm.clock().now();
    settings.pageSizeMm = pageMm;
    return Report::Run(report, rows, settings);
}

void Close(TDM& dm) {
    dm.QTlac.close();
    dm.CommitWork();
}

void WritePdf(TDM& dm, const StartListPrint::Options& options, const QString& fileName) {
    const Report::Document document = Build(dm, options);
    // The document is already laid out, so the query is released before the file is written.
    Close(dm);
    Report::WritePdf(document, fileName);
}

} // namespace StartListReport
