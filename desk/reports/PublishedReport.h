#pragma once

#include <QString>

class TDM;

// The results report of one race as it is published on the club's web server (vysledky_<race>.pdf):
// the report of the results tab in category view, A4.
namespace PublishedReport {

void WriteRacePdf(TDM& dm, const QString& race, const QString& fileName);

} // namespace PublishedReport
