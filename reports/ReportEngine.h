#pragma once

#include "reports/ReportTemplate.h"
#include "reports/RowSource.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

class QPagedPaintDevice;
class QPainter;
struct FormatSettings;

// The banded report engine: a template and its rows laid out on pages, then drawn once per page into
// any paged paint device (a PDF file, the printer, the print preview).
namespace Report {

struct Style {
    QString family;
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    int flags = 0; // Qt alignment and word-wrap flags of a text
    QColor color;
    double pen = 0; // thickness of a line, in template units
};

// One text or line of a page, in template units from the paper's top-left corner.
struct Item {
    QRectF rect; // a line runs from the top-left to the bottom-right corner
    QString text;
    int style = 0;
    bool line = false;
};

struct Page {
    QVector<Item> items;
};

// The laid-out report.
class Document {
public:
    QString title;
    QSizeF pageSizeMm{210, 297};
    QVector<Style> styles;
    QVector<Page> pages;

    // Draws one page with a painter whose device starts at the paper's top-left corner.
    void paintPage(QPainter& painter, int page) const;
    // Every page, each after the first on a new page of the device.
    void paint(QPainter& painter, QPagedPaintDevice& device) const;
    // The texts of a page in the order they are drawn.
    QStringList texts(int page) const;
};

// Writes the pages into a PDF file. The file is replaced only when it is complete: a failure leaves
// an older file as it was and raises KolmaryError with a Slovak message.
void WritePdf(const Document& document, const QString& fileName);

struct RunSettings {
    // The number, date and time forms; the system's when none are given.
    const FormatSettings* formats = nullptr;
    // What DATE and TIME print.
    QDateTime now;
    QSizeF pageSizeMm{210, 297};
};

// Lays the rows out on pages as the template says: title on the first page, page header and footer on
// every page, group headers when the value of their condition changes from one row to the next (a
// header with newpage starts a page for each group after the first; a group's headers are kept on the
// page of its first row), a master header above the first row and its group headers, a data band per
// row, group footers after the last row of their group and the summary after the last row.
// count(Band) and sum(...) count and add up within the group of the footer that prints them, or
// within the whole report in the summary. TOTALPAGES is known in a second pass over the memos that
// print it, once every page is laid out; such a memo does not grow. A memo that grows makes its band
// taller; a band taller than a page is cut at the page's end.
//
// A fault of the template (a bad expression, a name that stands for nothing) raises KolmaryError
// naming the template and the memo, before any page is laid out.
Document Run(const Template& report, const RowSource& rows, const RunSettings& settings);

} // namespace Report
