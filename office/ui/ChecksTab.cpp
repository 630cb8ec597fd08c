#include "office/ui/ChecksTab.h"

#include "app/TDM.h"
#include "app/ui/TabSupport.h"
#include "office/Statistics.h"

#include <QPlainTextEdit>
#include <QShowEvent>
#include <QVBoxLayout>

ChecksTab::ChecksTab(TDM& dm, QWidget* page)
    : QWidget(page)
    , m_dm(dm) {
    setObjectName(QStringLiteral("ChecksTab"));
    FillPage(page, this);
    mKontroly = new QPlainTextEdit;
    mKontroly->setObjectName(QStringLiteral("mKontroly"));
    mKontroly->setReadOnly(true);
    mKontroly->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mKontroly);
}

void ChecksTab::tsKontrolyShow() {
    mKontroly->clear();
    QStringList lines;
    try {
        Statistics::RunChecks(m_dm, lines);
    } catch (const KolmaryError& e) {
        // What was found before the check stopped stays in the memo under the error.
        mKontroly->setPlainText(lines.join(QLatin1Char('\n')));
        m_dm.prompts().error(e.message());
        return;
    }
    mKontroly->setPlainText(lines.join(QLatin1Char('\n')));
}

void ChecksTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        tsKontrolyShow();
}
