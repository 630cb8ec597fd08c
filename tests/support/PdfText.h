#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// The words of a PDF file as poppler's pdftotext -bbox reads them back: each with its page (from 0)
// and its box in points from the page's top-left corner.
struct PdfWord {
    int page = 0;
    QString text;
    QRectF box;
};
QList<PdfWord> PdfWords(const QString& pdfFile);
// The number of pages pdftotext sees; -1 when it cannot read the file.
int PdfPageCount(const QString& pdfFile);
// The words of one page joined by blanks, in reading order.
QString PdfPageText(const QList<PdfWord>& words, int page);
// The first word of the text on the page (any page when page is -1); a word with an empty text when
// there is none.
PdfWord PdfFind(const QList<PdfWord>& words, const QString& text, int page = -1);

// Template units (752 across a page of 210 mm) in PDF points.
inline double UnitsToPoints(double units) {
    return units * 210.0 / 752.0 / 25.4 * 72.0;
}
