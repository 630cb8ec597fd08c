#include "app/Clock.h"
#include "app/FormatSettings.h"
#include "app/KolmaryError.h"
#include "app/TDM.h"
#include "app/ui/Kolmary1.h"
#include "app/ui/Kolmary2.h"
#include "platform/LocalClockSetter.h"
#include "platform/SerialComPort.h"
#include "platform/Tlaciaren.h"
#include "platform/Tone.h"
#include "platform/UdpLink.h"
#include "timing/StopkyLink.h"
#include "widgets/KolmaryApplication.h"
#include "widgets/QtPrompts.h"
#include "widgets/WidgetMap.h"

#include <QCommandLineParser>
#include <QDir>
#include <QLibraryInfo>
#include <exception>

int main(int argc, char** argv) {
    KolmaryApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolmary"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.6"));
    // File dialogs and standard buttons speak Slovak; without the translations they stay English.
    if (!app.loadQtTranslations())
        qWarning("Slovak Qt translations not found in %s",
                 qUtf8Printable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));

    QtPrompts prompts;
    app.setPrompts(&prompts);
    // Only for the operator tests, which find the controls on the screen through it.
    WidgetMap::startFromEnvironment(&app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kolmary"));
    parser.addHelpOption();
    const QCommandLineOption dataOption(
        QStringLiteral("data"),
        QStringLiteral("Priečinok s databázou a nastaveniami (predvolený je pracovný "
                       "priečinok)."),
        QStringLiteral("DIR"));
    parser.addOption(dataOption);
    parser.process(app);

    // The data folder holds the database and the settings file; every relative path refers to it.
    if (parser.isSet(dataOption)) {
        const QString dir = parser.value(dataOption);
        if (!QDir().mkpath(dir) || !QDir::setCurrent(dir)) {
            prompts.error(QStringLiteral("Priečinok s údajmi \"%1\" nie je možné použiť.").arg(dir));
            return 1;
        }
    }

    try {
        SystemClock clock;
        TDM dm(QDir::currentPath(), prompts, clock, FormatSettings::fromSystemLocale());
        // The platform's services go to the windows from here: the tone of the stopwatch, the
        // serial port of the timing device, and the network and the system clock of the stopwatch link.
        Tone tone;
        UdpLinkTransport network;
        LocalClockSetter systemClock;
        // The one printer of the run: the documents reach it through PagePrinter.
        TTlaciaren printer;
        PagePrinter::install(&printer);
        TKolmary1Form mainForm(dm, &tone, SerialComPort::factory());
        prompts.setParentWidget(&mainForm);
        TKolmary2Form settingsForm(dm, &mainForm);
        settingsForm.stopkyLink()->setTransport(&network);
        settingsForm.stopkyLink()->setClockSetter(&systemClock);
        mainForm.setSettingsForm(&settingsForm);
        mainForm.show();

        // Connect now, so that a database that cannot be used is reported at once and not at the
        // first tab that needs it.
        try {
            dm.DB.connect();
            // A damaged file can still be read, but the operator must know at once that nothing
            // will be stored in it, and is offered the newest sound copy.
            if (dm.DB.damaged())
                mainForm.OfferRestoreOfDamaged();
        } catch (const KolmaryError& e) {
            prompts.error(e.message());
        }
        return app.exec();
    } catch (const KolmaryError& e) {
        prompts.error(e.message());
    } catch (const std::exception& e) {
        prompts.error(QString::fromUtf8(e.what()));
    }
    return 1;
}
