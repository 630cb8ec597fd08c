/*
 * Catches what event handlers throw and shows it in an error box, or writes it to the log when no
 * box can be used.
 */
#include "app/ui/KolmaryApplication.h"

#include "app/KolmaryError.h"
#include "app/Prompts.h"

#include <QtGlobal>
#include <exception>

KolmaryApplication::KolmaryApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool KolmaryApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const KolmaryError& e) {
        reportError(e.message());
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    }
    return false;
}

void KolmaryApplication::reportError(const QString& text) {
    // A box may run events whose handlers throw in turn; m_reporting sends such an error to the
    // log instead of opening a box over a box.
    if (m_reporting || !m_prompts) {
        qCritical("%s", qUtf8Printable(text));
        return;
    }
    m_reporting = true;
    try {
        m_prompts->error(text);
    } catch (...) {
        qCritical("%s", qUtf8Printable(text));
    }
    m_reporting = false;
}
