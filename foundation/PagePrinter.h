#pragma once

#include "foundation/KolmaryError.h"

#include <QString>

// A page printer in whole millimetres from the sheet's physical top-left corner: the registration
// form, the receipt, the ticket sheets and the diplomas draw through it. The program's one printer
// (platform/Tlaciaren) sends each job to the printer chosen in the system's print dialog or into a
// PDF file; the windows and the command-line tool reach it through this interface.
//
// A job runs from StartDocument to EndDocument. A printer that cannot be opened raises KolmaryError
// with a Slovak message, before anything is drawn.
class PagePrinter {
public:
    enum class Orientation { Portrait = 0, Landscape = 1 };
    // Sums of text styles.
    enum Style { Regular = 0, Bold = 1, Italic = 2, Underline = 4 };

    virtual ~PagePrinter() = default;

    // Begins a job with its title and orientation; black pen, no fill, transparent text background.
    // False when the operator cancelled the print dialog (nothing is printed then).
    virtual bool StartDocument(const QString& title, Orientation orientation) = 0;
    // An unfilled rectangle with a pen of penWidth device pixels.
    virtual void FrameMm(int x1, int y1, int x2, int y2, int penWidth) = 0;
    // A rectangle with rounded corners of the radii (millimetres).
    virtual void RoundFrameMm(int x1, int y1, int x2, int y2, int rx, int ry) = 0;
    // A text with its top-left corner at (x, y): size in points (10 when 0 or less), style a sum of
    // Style values.
    virtual void TextMm(int x, int y, const QString& text, int size, int style) = 0;
    // The same within a cell of widthMm: a longer text is cut and ends with "…".
    virtual void TextInMm(int x, int y, int widthMm, const QString& text, int size, int style) = 0;
    // How wide a text comes out in millimetres, in the font, size and style it would be drawn with.
    virtual double TextWidthMm(const QString& text, int size, int style) const = 0;
    virtual void NewPage() = 0;
    virtual void EndDocument() = 0;

    // The font of the texts; it stays from one job to the next.
    virtual QString fontName() const = 0;
    virtual void setFontName(const QString& family) = 0;
    // The font the printer starts with.
    virtual QString defaultFontName() const = 0;
    virtual Orientation orientation() const = 0;
    virtual void setOrientation(Orientation orientation) = 0;

    // The printer of the program, installed at start-up (nullptr before); the documents raise
    // KolmaryError when none is installed.
    static PagePrinter* installed();
    static void install(PagePrinter* printer);
    static PagePrinter& shared();

    // The documents are laid out in millimetres for the widths of Arial (the registration form, the
    // receipt, the tickets, the reports). Where that font is not installed, a font with the same
    // widths stands in for it: Liberation Sans (Debian fonts-liberation2) for Arial, and likewise
    // for Times New Roman and Courier New. Any other family is its own; so is one that is installed.
    static QString MetricCompatibleFamily(const QString& family);
    // The font the documents are laid out for.
    static QString DocumentFamily() { return QStringLiteral("Arial"); }
};
