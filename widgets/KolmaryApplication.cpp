#include "widgets/KolmaryApplication.h"

#include "foundation/KolmaryError.h"
#include "foundation/Prompts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTranslator>
#include <QtGlobal>
#include <exception>

KolmaryApplication::KolmaryApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

namespace {

// Qt 6 looks some texts up under contexts of its own, while the Slovak catalogue still keeps them
// where Qt 5 looked: the standard buttons (OK, Cancel, Yes, No, Save, Open ...) under
// "QDialogButtonBox" instead of "QPlatformTheme", and the kinds of the files of a file dialog
// ("Folder", "Drive", "File") under "QFileDialog" instead of "QAbstractFileIconProvider". This
// looks them up there, so that the buttons and the file lists of the file dialogs and of Qt's
// questions are Slovak too.
class StandardButtonTexts : public QTranslator {
public:
    StandardButtonTexts(const QTranslator& catalogue, QObject* parent)
        : QTranslator(parent)
        , m_catalogue(catalogue) {}

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        const char* old = qstrcmp(context, "QPlatformTheme") == 0              ? "QDialogButtonBox"
                          : qstrcmp(context, "QAbstractFileIconProvider") == 0 ? "QFileDialog"
                                                                               : nullptr;
        if (!old)
            return {};
        const QString text = m_catalogue.translate(old, sourceText, disambiguation, n);
        return text.isEmpty() && disambiguation ? m_catalogue.translate(old, sourceText, nullptr, n) : text;
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator& m_catalogue;
};

} // namespace

bool KolmaryApplication::loadQtTranslations() {
    // Qt's own dialogs describe files in the language of the default locale (the kinds of the files
    // of a file dialog): Slovak, whatever the system's.
    QLocale::setDefault(QLocale(QLocale::Slovak, QLocale::Slovakia));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_sk" gathers the catalogues of Qt's modules ("qtbase_sk" and the others installed); where
    // it is missing, the base catalogue alone still covers the dialogs and buttons.
    for (const QString& name : {QStringLiteral("qt_sk"), QStringLiteral("qtbase_sk")}) {
        auto* catalogue = new QTranslator(this);
        if (catalogue->load(name, folder) && installTranslator(catalogue)) {
            // Installed after the catalogue, so asked first; a catalogue that has the texts under
            // the new context answers them itself.
            if (catalogue->translate("QPlatformTheme", "Cancel").isEmpty())
                installTranslator(new StandardButtonTexts(*catalogue, catalogue));
            return true;
        }
        delete catalogue;
    }
    return false;
}

bool KolmaryApplication::notify(QObject* receiver, QEvent* event) {
    const bool show = event->type() == QEvent::Show;
    if (show)
        ++m_showing;
    const auto shown = qScopeGuard([this, show] {
        if (show)
            --m_showing;
    });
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
