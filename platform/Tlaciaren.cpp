/*
 * Draws jobs in whole millimetres with a QPainter, either into an A4 PDF file or on a printer
 * picked in the print dialog. StartDocument picks the device, opens the painter and stores the
 * printable area's offset, which the conversions to device dots subtract. The frame, text and page
 * calls work only between a successful StartDocument and EndDocument, as they go through
 * painter(), which throws otherwise. For a PDF file, EndDocument commits the output, while
 * abandon() drops it.
 */
#include "platform/Tlaciaren.h"

#include "foundation/SafeFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace {

// A PDF file gets the resolution of a common laser printer.
constexpr int PdfResolution = 600;

} // namespace

// During construction the virtual call runs this class's own defaultFontName(), not an override in
// a derived class.
TTlaciaren::TTlaciaren()
    : m_fontName(defaultFontName()) {}

TTlaciaren::~TTlaciaren() {
    abandon();
    // Withdraws the installed pointer so that it does not outlive this object; another installed
    // printer stays in place.
    if (PagePrinter::installed() == this)
        PagePrinter::install(nullptr);
}

TTlaciaren& TTlaciaren::SharedPrinter() {
    if (auto* installed = dynamic_cast<TTlaciaren*>(PagePrinter::installed()))
        return *installed;
    // Reached when nothing is installed or the installed printer is of another type, which is then
    // replaced.
    static TTlaciaren printer;
    PagePrinter::install(&printer);
    return printer;
}

QString TTlaciaren::defaultFontName() const {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

int TTlaciaren::MmToX(int mm) const {
    const int dpi = m_device ? m_device->logicalDpiX() : PdfResolution;
    // With no open job the PDF resolution stands in. At 600 dpi, 210 mm gives 4960.6, so 4961
    // dots; a printable area starting at dot 100 makes it 4861.
    return int(std::lround(dpi * mm / 25.4) - std::lround(m_offsetX));
}

int TTlaciaren::MmToY(int mm) const {
    const int dpi = m_device ? m_device->logicalDpiY() : PdfResolution;
    return int(std::lround(dpi * mm / 25.4) - std::lround(m_offsetY));
}

void TTlaciaren::abandon() {
    // The order matters: the painter draws on the device, and the PDF writer writes into the
    // file's device, so each user goes before what it uses.
    if (m_painter.isActive())
        m_painter.end();
    m_pdf.reset();
    m_file.reset(); // an uncommitted file is discarded
    m_device = nullptr;
}

QPainter& TTlaciaren::painter() {
    if (!m_painter.isActive())
        throw KolmaryError(QStringLiteral("Tlač nebola začatá."));
    return m_painter;
}

// Returns false only when the print dialog is not accepted; no job is open then, and drawing calls
// throw. Other failures throw KolmaryError. The orientation is kept even when the job does not
// start.
bool TTlaciaren::StartDocument(const QString& title, Orientation orientation) {
    abandon();
    m_orientation = orientation;
    const QPageLayout::Orientation pageOrientation =
        orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (!m_pdfFile.isEmpty()) {
        m_file = std::make_unique<SafeFile::Writer>(m_pdfFile);
        if (!m_file->open()) {
            const QString reason = m_file->errorString();
            m_file.reset();
            throw KolmaryError(QStringLiteral("Súbor \"%1\" nie je možné zapísať: %2")
                                   .arg(QFileInfo(m_pdfFile).fileName(), reason));
        }
        auto writer = std::make_unique<QPdfWriter>(m_file->device());
        writer->setResolution(PdfResolution);
        writer->setTitle(title);
        writer->setCreator(QStringLiteral("Kolmary"));
        writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), pageOrientation, QMarginsF(0, 0, 0, 0),
                                          QPageLayout::Millimeter));
        m_pdf = std::move(writer);
        m_device = m_pdf.get();
    } else {
        // The print dialog is a widget and needs a QApplication; a console or plain
        // QGuiApplication run ends here.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw KolmaryError(QStringLiteral("Tlačiareň nie je k dispozícii."));
        // The printer object is kept between jobs, so the next dialog starts from the same
        // QPrinter.
        if (!m_printer)
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setDocName(title);
        m_printer->setPageOrientation(pageOrientation);
        QPrintDialog dialog(m_printer.get(), QApplication::activeWindow());
        dialog.setWindowTitle(QStringLiteral("Tlač"));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (!m_printer->isValid())
            throw KolmaryError(
                QStringLiteral("Tlačiareň \"%1\" nie je k dispozícii.").arg(m_printer->printerName()));
        m_device = m_printer.get();
    }
    if (!m_painter.begin(m_device)) {
        // Taken before abandon() clears m_device. A printer left from an earlier job may exist
        // during a PDF job, hence the comparison with the current device.
        const QString name = m_printer && m_device == m_printer.get() ? m_printer->printerName() : m_pdfFile;
        abandon();
        throw KolmaryError(QStringLiteral("Tlačiareň \"%1\" sa nepodarilo otvoriť.").arg(name));
    }
    // The painter starts at the printable area's corner; positions count from the sheet's.
    const QRect printable = m_device->pageLayout().paintRectPixels(m_device->logicalDpiX());
    m_offsetX = printable.left();
    // paintRectPixels takes a single resolution for both axes, so the top edge is asked for again
    // with the vertical one.
    m_offsetY = m_device->pageLayout().paintRectPixels(m_device->logicalDpiY()).top();
    m_painter.setPen(QPen(Qt::black, 1));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    return true;
}

void TTlaciaren::FrameMm(int x1, int y1, int x2, int y2, int penWidth) {
    QPainter& p = painter();
    // The pen width is in device dots, not millimetres, and is at least 1.
    p.setPen(QPen(Qt::black, std::max(penWidth, 1)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(MmToX(x1), MmToY(y1)), QPoint(MmToX(x2), MmToY(y2))));
}

void TTlaciaren::RoundFrameMm(int x1, int y1, int x2, int y2, int rx, int ry) {
    QPainter& p = painter();
    p.setBrush(Qt::NoBrush);
    // Radii are lengths: the printable area's offset is no part of them.
    const double dpiX = m_device->logicalDpiX();
    const double dpiY = m_device->logicalDpiY();
    // A radius of 3 mm at 600 dpi is 70.9 dots; AbsoluteSize keeps Qt from reading it as a
    // percentage of the rectangle.
    p.drawRoundedRect(QRectF(QPointF(MmToX(x1), MmToY(y1)), QPointF(MmToX(x2), MmToY(y2))), dpiX * rx / 25.4,
                      dpiY * ry / 25.4, Qt::AbsoluteSize);
}

void TTlaciaren::TextMm(int x, int y, const QString& text, int size, int style) {
    drawText(x, y, 0, text, size, style);
}

void TTlaciaren::TextInMm(int x, int y, int widthMm, const QString& text, int size, int style) {
    // A width of 0 means "no cell" to drawText, so an empty or negative cell becomes 1 mm and
    // still shortens its text.
    drawText(x, y, std::max(widthMm, 1), text, size, style);
}

QString TTlaciaren::installedFamily(const QString& family) {
    if (QFontDatabase::hasFamily(family))
        return family;
    const QString twin = MetricCompatibleFamily(family);
    // When neither family is installed the asked-for name is returned, and Qt chooses the
    // substitute.
    return twin != family && QFontDatabase::hasFamily(twin) ? twin : family;
}

QFont TTlaciaren::fontOf(int size, int style) const {
    QFont font(installedFamily(m_fontName));
    font.setPointSize(size <= 0 ? 10 : size);
    font.setBold(style & Bold);
    font.setItalic(style & Italic);
    font.setUnderline(style & Underline);
    return font;
}

// Needs no open job: a one-pixel image set to 600 dpi (23622 dots per metre) serves as the
// measuring device. An advance of 1200 dots is 50.8 mm.
double TTlaciaren::TextWidthMm(const QString& text, int size, int style) const {
    // Measured at the resolution of a PDF file of the printer.
    static const QImage measure = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMetre = int(std::lround(PdfResolution / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    const QFontMetricsF metrics(fontOf(size, style), &measure);
    return metrics.horizontalAdvance(text) / PdfResolution * 25.4;
}

void TTlaciaren::drawText(int x, int y, int widthMm, const QString& text, int size, int style) {
    QPainter& p = painter();
    QFont font = fontOf(size, style);
    p.setFont(font);
    p.setPen(Qt::black);
    // The cell's width is the difference of two positions, so the printable area's offset cancels
    // out. At 600 dpi, x 20 and width 50 give 1654 - 472 = 1182 dots.
    const QString shown =
        widthMm > 0 ? p.fontMetrics().elidedText(text, Qt::ElideRight, MmToX(x + widthMm) - MmToX(x)) : text;
    // Callers give the top of the text, while QPainter expects the baseline, so the ascent is
    // added.
    p.drawText(QPoint(MmToX(x), MmToY(y) + p.fontMetrics().ascent()), shown);
}

void TTlaciaren::NewPage() {
    // Called for its check alone: it throws before the null m_device of a closed job could be
    // used.
    painter();
    m_device->newPage();
}

void TTlaciaren::EndDocument() {
    painter();
    // Ending the painter completes the document, and the PDF writer goes before the commit, while
    // its target still exists.
    m_painter.end();
    m_device = nullptr;
    m_pdf.reset();
    if (m_file) {
        const bool written = m_file->commit();
        // The reason is copied before the writer is destroyed. The job is fully closed before the
        // throw, so a new one can start after a failed commit.
        const QString reason = m_file->errorString();
        m_file.reset();
        if (!written)
            throw KolmaryError(QStringLiteral("Súbor \"%1\" nie je možné zapísať: %2")
                                   .arg(QFileInfo(m_pdfFile).fileName(), reason));
    }
}
