/*
 * Shows a report in Qt's print preview and saves it as PDF. The constructor sets up the printer
 * and has the builder lay out the pages; from then on paintPages() draws the kept document,
 * building it anew only when the paper size differs. savePdf() works from the same document but
 * does not replace it.
 */
#include "reports/ui/ReportPreview.h"

#include "foundation/KolmaryError.h"
#include "foundation/Prompts.h"

#include <QAction>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>

namespace {

QSizeF paperMm(const QPrinter& printer) {
    return printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
}

} // namespace

ReportPreview::ReportPreview(Builder build, Prompts& prompts, QString pdfName, QWidget* parent)
    : QPrintPreviewDialog(parent)
    , m_build(std::move(build))
    , m_prompts(prompts)
    , m_pdfName(std::move(pdfName)) {
    // The dialog's own printer, at the resolution of a printer: the report covers the whole A4 sheet,
    // its own positions keep clear of the edges.
    QPrinter* p = printer();
    p->setResolution(1200);
    p->setFullPage(true);
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageOrientation(QPageLayout::Portrait);
    // The printer must be set up first, because the layout takes its paper size. A KolmaryError
    // raised here leaves the constructor.
    m_document = m_build(paperMm(*p));
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(m_document.title);
    p->setDocName(m_document.title);
    resize(900, 800);
    actUlozitPdf = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                               QStringLiteral("Uložiť ako PDF"), this);
    actUlozitPdf->setObjectName(QStringLiteral("actUlozitPdf"));
    actUlozitPdf->setToolTip(QStringLiteral("Uložiť ako PDF"));
    connect(actUlozitPdf, &QAction::triggered, this, &ReportPreview::savePdf);
    // The button joins the toolbar that QPrintPreviewDialog made itself.
    if (auto* toolbar = findChild<QToolBar*>()) {
        toolbar->addSeparator();
        toolbar->addAction(actUlozitPdf);
    }
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::paintPages);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::paintPages(QPrinter* printer) {
    const QSizeF paper = paperMm(*printer);
    if (paper != m_document.pageSizeMm) {
        // Another paper from the page set-up: the pages are laid out for it.
        try {
            // If the builder throws, the assignment does not happen: the former document stays and
            // nothing is painted.
            m_document = m_build(paper);
        } catch (const KolmaryError& e) {
            m_prompts.error(e.message());
            return;
        }
    }
    QPainter painter(printer);
    if (painter.isActive())
        m_document.paint(painter, *printer);
}

void ReportPreview::savePdf() {
    const QString file = m_prompts.saveFileName(QStringLiteral("Uložiť ako PDF"),
                                                QStringLiteral("Súbor PDF (*.pdf)"), m_pdfName);
    if (file.isEmpty())
        return;
    try {
        const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
        // The PDF is always A4. Pages already laid out for A4 are reused; otherwise a temporary
        // layout is made and the previewed one stays.
        Report::WritePdf(m_document.pageSizeMm == a4 ? m_document : m_build(a4), file);
    } catch (const KolmaryError& e) {
        m_prompts.error(e.message());
    }
}
