/*
 * Runs the start-list checks each time the page is shown by the program and puts the resulting
 * lines into a read-only memo.
 */
#include "office/ui/ChecksTab.h"

#include "office/Statistics.h"
#include "racedata/TDM.h"
#include "widgets/TabSupport.h"
#include "widgets/WidgetHelpers.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

ChecksTab::ChecksTab(TDM& dm, QWidget* page)
    : QWidget(page)
    , m_dm(dm) {
    setObjectName(QStringLiteral("ChecksTab"));
    FillPage(page, this);
    mKontroly = named(new QPlainTextEdit, "mKontroly");
    mKontroly->setReadOnly(true);
    mKontroly->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mKontroly);
}

void ChecksTab::tsKontrolyShow() {
    // Emptied first, so that lines of an earlier run do not stand behind an error box of this one.
    mKontroly->clear();
    QStringList lines;
    ReportErrors(m_dm.prompts(), [&] {
        // What was found before a check stopped is in the memo under the error box.
        const auto show = qScopeGuard([&] { mKontroly->setPlainText(lines.join(QLatin1Char('\n'))); });
        Statistics::RunChecks(m_dm, lines);
    });
}

void ChecksTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they do not repeat the checks.
    if (!event->spontaneous())
        tsKontrolyShow();
}
