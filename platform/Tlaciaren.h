#pragma once

#include "foundation/PagePrinter.h"

#include <QFont>
#include <QPainter>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPrinter;
namespace SafeFile {
class Writer;
}

// The program's printer: documents in whole millimetres from the sheet's physical top-left corner,
// drawn with a painter on the printer chosen in the system's print dialog or into a PDF file. One
// instance serves the whole program; its font and orientation stay from one job to the next.
class TTlaciaren : public PagePrinter {
public:
    TTlaciaren();
    ~TTlaciaren() override;
    TTlaciaren(const TTlaciaren&) = delete;
    TTlaciaren& operator=(const TTlaciaren&) = delete;

    // The one instance of the run: the installed one (start-up installs its own, which ends before
    // the application does), or one made and installed on the first call.
    static TTlaciaren& SharedPrinter();

    // While a file is set, each job is written into it as a PDF file (A4) without a dialog; empty:
    // each job asks the system's print dialog for the printer.
    void setPdfFile(const QString& fileName) { m_pdfFile = fileName; }
    const QString& pdfFile() const { return m_pdfFile; }

    // Device coordinates of a position in millimetres from the sheet's corner: the resolution of the
    // axis times mm / 25.4, less the offset of the printable area.
    int MmToX(int mm) const;
    int MmToY(int mm) const;

    bool StartDocument(const QString& title, Orientation orientation) override;
    void FrameMm(int x1, int y1, int x2, int y2, int penWidth) override;
    void RoundFrameMm(int x1, int y1, int x2, int y2, int rx, int ry) override;
    void TextMm(int x, int y, const QString& text, int size, int style) override;
    void TextInMm(int x, int y, int widthMm, const QString& text, int size, int style) override;
    double TextWidthMm(const QString& text, int size, int style) const override;
    void NewPage() override;
    void EndDocument() override;

    QString fontName() const override { return m_fontName; }
    void setFontName(const QString& family) override { m_fontName = family; }
    QString defaultFontName() const override;
    Orientation orientation() const override { return m_orientation; }
    void setOrientation(Orientation orientation) override { m_orientation = orientation; }

private:
    // Ends a job left open by a failure, without keeping its output.
    void abandon();
    QPainter& painter();
    // The family of the texts, or the font with its widths that stands in for it here.
    static QString installedFamily(const QString& family);
    QFont fontOf(int size, int style) const;
    // The painter with the font of a text; widthMm 0: no cell.
    void drawText(int x, int y, int widthMm, const QString& text, int size, int style);

    QString m_pdfFile;
    QString m_fontName;
    Orientation m_orientation = Orientation::Portrait;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<SafeFile::Writer> m_file;
    std::unique_ptr<QPagedPaintDevice> m_pdf;
    QPagedPaintDevice* m_device = nullptr;
    QPainter m_painter;
    double m_offsetX = 0;
    double m_offsetY = 0;
};
