#pragma once

#include "reports/ReportEngine.h"

#include <QPrintPreviewDialog>
#include <functional>

class Prompts;
class QAction;
class QPrinter;

// The preview window of a report: its pages on the printer's paper, with printing, page set-up and
// "Uložiť ako PDF". The pages are laid out again when the paper changes.
class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // Lays the report out for pages of the size in millimetres; may raise KolmaryError.
    using Builder = std::function<Report::Document(const QSizeF& pageMm)>;

    // Lays the report out for A4 at once, so that a fault shows before the window does. pdfName is
    // the file proposed by "Uložiť ako PDF".
    ReportPreview(Builder build, Prompts& prompts, QString pdfName, QWidget* parent = nullptr);
    ~ReportPreview() override;

    QAction* actUlozitPdf = nullptr;

    // The pages as laid out for the printer's current paper.
    const Report::Document& document() const { return m_document; }
    // Writes the pages for A4 into a PDF file after asking for its name; errors go to an error box.
    void savePdf();

private:
    void paintPages(QPrinter* printer);

    Builder m_build;
    Prompts& m_prompts;
    QString m_pdfName;
    Report::Document m_document;
};
