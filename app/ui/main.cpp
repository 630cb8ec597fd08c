#include "app/Clock.h"
#include "app/FormatSettings.h"
#include "app/KolmaryError.h"
#include "app/Startup.h"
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

    SystemClock clock;
    // Every box of the start comes before any window is made: a database that is locked for long,
    // damaged, no database or another program's is dealt with first, and a window is only built
    // over a connected database.
    QString failure;
    for (;;) {
        const std::optional<QString> folder =
            Startup::PrepareDataFolder(QDir::currentPath(), prompts, clock, {}, failure);
        if (!folder)
            return 1;
        if (!QDir::setCurrent(*folder)) {
            prompts.error(QStringLiteral("Priečinok s údajmi \"%1\" nie je možné použiť.").arg(*folder));
            return 1;
        }
        try {
            TDM dm(QDir::currentPath(), prompts, clock, FormatSettings::fromSystemLocale());
            // Connect now, so that a database that cannot be used is dealt with before the window and
            // not at the first tab that needs it. A lock is waited for without a box here: the start
            // asks about a lock that lasts.
            dm.DB.setPrompts(nullptr);
            try {
                dm.DB.connect();
            } catch (const KolmaryError& e) {
                failure = e.message();
                continue;
            }
            dm.DB.setPrompts(&prompts);
            // The platform's services go to the windows from here: the tone of the stopwatch, the
            // serial port of the timing device, and the network and the system clock of the stopwatch
            // link.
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
            return app.exec();
        } catch (const KolmaryError& e) {
            prompts.error(e.message());
        } catch (const std::exception& e) {
            prompts.error(QString::fromUtf8(e.what()));
        }
        return 1;
    }
}
