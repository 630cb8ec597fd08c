// The results tab's printing and exports: the results report in its preview window ("Tlač", "&Tlač")
// and the export dialog ("Export"). The work is done by ResultsReport and ResultsExport; these
// handlers read the tab's choices and ask for the file.

#include "desk/FisExport.h"
#include "desk/ResultsExport.h"
#include "desk/reports/ResultsReport.h"
#include "desk/ui/ResultsTab.h"
#include "racedata/TDM.h"
#include "reports/ui/ReportPreview.h"
#include "widgets/DatasetGrid.h"
#include "widgets/TabSupport.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

ResultsExport::Options ResultsTab::reportOptions() const {
    using ResultsExport::ViewMode;
    ResultsExport::Options options;
    options.mode = rbVLKat->isChecked()   ? ViewMode::Category
                   : rbVLCas->isChecked() ? ViewMode::Time
                   : rbVLCel->isChecked() ? ViewMode::Overall
                                          : ViewMode::None;
    options.racePrefix = fvKOLMARY->text();
    options.topThree = cbVL123->isChecked();
    return options;
}

void ResultsTab::mnuVLTlacClick() {
    ReportErrors(m_dm.prompts(), [this] {
        DBgVYSLLIST->finishCellEditing();
        const ResultsExport::Options options = reportOptions();
        ReportPreview preview(
            [this, options](const QSizeF& pageMm) { return ResultsReport::Build(m_dm, options, pageMm); },
            m_dm.prompts(),
            m_dm.dataFile(ResultsExport::ProposedFileName(m_dm.clock().now().date()) +
                          QStringLiteral(".pdf")),
            window());
        preview.exec();
    });
}

void ResultsTab::mnuVLExportClick() {
    ReportErrors(m_dm.prompts(), [this] {
        DBgVYSLLIST->finishCellEditing();
        const QString caption = QStringLiteral("Súbor s výsledkovou listinou:");
        const QList<ResultsExport::FileType> types = ResultsExport::FileTypes();
        QStringList filters;
        for (const ResultsExport::FileType& t : types)
            filters.append(t.filter);
        const QString proposed = m_dm.dataFile(ResultsExport::ProposedFileName(m_dm.clock().now().date()));
        Prompts::SaveChoice choice;
        for (;;) {
            choice = m_dm.prompts().saveFileOfType(caption, filters, proposed);
            if (choice.fileName.isEmpty())
                return;
            // No: the dialog again, for another name.
            if (!QFileInfo::exists(choice.fileName) ||
                m_dm.prompts().question(caption,
                                        QStringLiteral("Súbor \"%1\" už existuje.\r\nPrepísať ho?")
                                            .arg(QFileInfo(choice.fileName).fileName()),
                                        Prompts::Icon::Warning, Prompts::Default::No))
                break;
        }
        const ResultsExport::Format format = types.value(choice.type, types.first()).format;
        if (format == ResultsExport::Format::FisXml) {
            // The federation files go by category: the category view is selected as if clicked.
            if (!rbVLKat->isChecked())
                rbVLKat->click();
            const FisExport::Result result =
                FisExport::Write(m_dm, reportOptions(), QFileInfo(choice.fileName).absolutePath());
            // The stored race points show in the list.
            if (m_dm.Qvysllist.active())
                m_dm.Qvysllist.refresh();
            if (!result.problems.isEmpty())
                m_dm.prompts().error(result.problems.join(QLatin1Char('\n')));
            return;
        }
        ResultsExport::Write(m_dm, format, reportOptions(), intervalStart && intervalStart(),
                             choice.fileName);
    });
}
