#include "app/ProgramArguments.h"
#include "app/Startup.h"
#include "app/services/PlatformServices.h"
#include "app/ui/Kolmary1.h"
#include "app/ui/Kolmary2.h"
#include "foundation/Clock.h"
#include "foundation/FormatSettings.h"
#include "foundation/KolmaryError.h"
#include "platform/BlockedWindowKeys.h"
#include "platform/Tlaciaren.h"
#include "racedata/TDM.h"
#include "timing/StopkyLink.h"
#include "timing/ui/MeranieTab.h"
#include "widgets/KolmaryApplication.h"
#include "widgets/QtPrompts.h"
#include "widgets/WidgetMap.h"

#include <QDir>
#include <QLibraryInfo>
#include <cstdio>
#include <exception>

#include "KolmaryVersion.h"

int main(int argc, char** argv) {
    // --help, --version and a wrong option answer without a display, before the application exists
    // (which would need one); a single-dash option may still be one of Qt's own (-platform …).
    QStringList given;
    bool qtOptions = false;
    for (int i = 1; i < argc; ++i) {
        given.append(QString::fromLocal8Bit(argv[i]));
        qtOptions = qtOptions || (given.last().size() > 2 && given.last().at(0) == QLatin1Char('-') &&
                                  given.last().at(1) != QLatin1Char('-'));
    }
    for (const QString& arg : std::as_const(given)) {
        const ProgramArguments::Parsed asked = ProgramArguments::Parse({arg});
        if (asked.help || asked.version) {
            std::fputs(
                (asked.help ? ProgramArguments::HelpText() : ProgramArguments::VersionText()).toLocal8Bit(),
                stdout);
            return 0;
        }
    }
    if (const ProgramArguments::Parsed early = ProgramArguments::Parse(given);
        !early.error.isEmpty() && !qtOptions) {
        std::fputs((early.error + QLatin1Char('\n')).toLocal8Bit(), stderr);
        return 2;
    }
    KolmaryApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolmary"));
    QApplication::setApplicationVersion(QLatin1String(KolmaryVersion));
    // File dialogs and standard buttons speak Slovak; without the translations they stay English.
    if (!app.loadQtTranslations())
        qWarning("Slovak Qt translations not found in %s",
                 qUtf8Printable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));

    QtPrompts prompts;
    app.setPrompts(&prompts);
    // Only for the operator tests, which find the controls on the screen through it.
    WidgetMap::startFromEnvironment(&app);

    const ProgramArguments::Parsed arguments = ProgramArguments::Parse(QApplication::arguments().mid(1));
    if (!arguments.error.isEmpty()) {
        std::fputs((arguments.error + QLatin1Char('\n')).toLocal8Bit(), stderr);
        return 2;
    }
    // The data folder holds the database and the settings file; every relative path refers to it.
    const QString dir = arguments.dataDir.isEmpty()
                            ? ProgramArguments::DefaultDataFolder(QDir::currentPath(), QDir::homePath())
                            : arguments.dataDir;
    if (!QDir().mkpath(dir) || !QDir::setCurrent(dir)) {
        prompts.error(QStringLiteral("Priečinok s údajmi \"%1\" nie je možné použiť.").arg(dir));
        return 1;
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
            // serial ports of the timing device, the web download, the mail sender, the live results
            // server, and the network and the system clock of the stopwatch link.
            PlatformServices platform;
            const FrameServices services = platform.frameServices();
            // The one printer of the run: the documents reach it through PagePrinter.
            TTlaciaren printer;
            PagePrinter::install(&printer);
            TKolmary1Form mainForm(dm, services);
            prompts.setParentWidget(&mainForm);
            TKolmary2Form settingsForm(dm, services, &mainForm);
            settingsForm.stopkyLink()->setTransport(&platform.network());
            settingsForm.stopkyLink()->setClockSetter(&platform.systemClock());
            mainForm.setSettingsForm(&settingsForm);
            // The lap key pressed while a box blocks the window it came to still takes its lap.
            BlockedWindowKeys blockedKeys({Qt::Key_F1});
            QObject::connect(&blockedKeys, &BlockedWindowKeys::pressed, mainForm.meranieTab(),
                             &TMeranieTab::LapKeyOfBlockedWindow);
            blockedKeys.install();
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
