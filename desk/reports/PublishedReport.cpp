#include "desk/reports/PublishedReport.h"

#include "desk/reports/ResultsReport.h"

namespace PublishedReport {

void WriteRacePdf(TDM& dm, const QString& race, const QString& fileName) {
    ResultsExport::Options options;
    // Visitors look for their category: a group per race and category, with its places.
    options.mode = ResultsExport::ViewMode::Category;
    options.race = race;
    ResultsReport::WritePdf(dm, options, fileName);
}

} // namespace PublishedReport
