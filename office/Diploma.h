#pragma once

#include "foundation/PagePrinter.h"

#include <QString>

class Dataset;
class TDM;

// A diploma on a pre-printed sheet: name, placing, category, time, edition and date of one
// competitor at the positions of the diploma settings (whole millimetres).
namespace Diploma {

// The texts of the position edits, as typed or loaded from the section "Diplom" of the settings.
struct Layout {
    QString rocnikX, rocnikY;
    QString menoX, menoY, menoSize;
    QString casX, casY;
    QString umX, umY, umSize;
    QString katX, katY;
    QString datumX, datumY;
    bool cas = false;
    bool um = true;
    bool kat = true;
    bool datum = false;
    QString fontName;
    PagePrinter::Orientation orientation = PagePrinter::Orientation::Landscape;
    QString edition; // the edition number, may be empty
};

// The layout of the settings file: positions from the section "Diplom" (x,y or x,y,size), the name
// 28 and the placing 24 points unless set, the edition from "1.rocnik", the font "Font" (fontName
// when missing), landscape, placing and category ticked.
Layout LayoutFromSettings(const TDM& dm, const QString& fontName);

// What a diploma says of the competitor.
struct Competitor {
    QString year;          // rok
    QString name;          // first name and surname
    QString time;          // the time as the results list shows it
    QString categoryPlace; // "3."
    QString overallPlace;  // "12."
    QString category;
};
// The competitor of the current row of the results list.
Competitor CompetitorOf(const Dataset& results);

// Prints one diploma. Every position and size the diploma needs is checked first: one that is not a
// whole number raises KolmaryError naming its settings key, and nothing is printed. False when the
// print dialog was cancelled. The printer's font and orientation are restored afterwards.
bool Print(PagePrinter& printer, const Layout& layout, const Competitor& competitor, const QString& dateText);

} // namespace Diploma
