// kolmary-cli publish: the results on the club's web server, as the program publishes them.

#include "cli/Cli.h"
#include "desk/WebPublish.h"
#include "desk/reports/PublishedReport.h"
#include "racedata/TDM.h"

#include <QDateTime>
#include <QThread>
#include <csignal>

namespace {

// Written by the signal handler and polled by the publishing loop and by its waits between rounds.
// volatile sig_atomic_t is the type a handler may write while the interrupted code reads it.
volatile std::sig_atomic_t stopRequested = 0;
// Not owned: it points at the uploader held by runPublish while rounds repeat. With --once it
// stays null and no handler is installed, so Ctrl+C keeps its default effect.
WebUploader* running = nullptr;

void stopOnSignal(int) {
    stopRequested = 1;
    // Only an atomic flag is set: a transfer under way ends at once.
    if (running)
        running->cancel();
}

QString timeText(const QDateTime& when) {
    return when.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

int runPublish(CliContext& context, const QStringList& arguments) {
    QStringList args = arguments;
    // Taken out before parsing because parseOptions is called with no option names at all. A
    // repeated --once counts as one.
    const bool once = args.removeAll(QStringLiteral("--once")) > 0;
    parseOptions(args, {});
    TDM& dm = context.dataModule();
    const WebPublish::Settings settings = WebPublish::Settings::Read(dm.Settings, dm.dataDir());
    if (!settings.error.isEmpty()) {
        printErr(settings.error + QLatin1Char('\n'));
        return 1;
    }
    if (!settings.enabled()) {
        printErr(QStringLiteral("V nastaveniach chýba adresa servera: UploadUrl v časti [Web] súboru %1.\n")
                     .arg(dm.dataFile(QString::fromLatin1(TDM::SettingsFileName))));
        return 1;
    }
    const std::unique_ptr<WebUploader> uploader = MakeCurlUploader();
    WebPublish::Publisher publisher(
        dm.dataDir(), settings, *uploader, StaticResultsPage(),
        [&dm](const QString& race, const QString& file) { PublishedReport::WriteRacePdf(dm, race, file); });
    QString password;
    bool asked = false;
    // A password from the environment counts as already asked for, even an empty one, so a denied
    // login then fails without a prompt.
    if (qEnvironmentVariableIsSet("KOLMARY_UPLOAD_PASSWORD")) {
        password = qEnvironmentVariable("KOLMARY_UPLOAD_PASSWORD");
        asked = true;
    }
    if (!once) {
        running = uploader.get();
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        printOut(QStringLiteral("Výsledky sa zverejňujú na %1 každých %2 s (Ctrl+C zastaví).\n")
                     .arg(settings.shownUrl())
                     .arg(settings.intervalSeconds) +
                 (settings.visitorUrl.isEmpty()
                      ? QString()
                      : QStringLiteral("Návštevníci ich nájdu na %1\n").arg(settings.visitorUrl)));
    }
    int exitCode = 0;
    while (!stopRequested) {
        WebPublish::Round round = publisher.run(password, QDateTime::currentDateTime());
        if (round.failed && round.failure.kind == UploadResult::Kind::LoginDenied && !asked) {
            // The server wants a password that neither ~/.netrc nor a key gave: asked once per run.
            asked = true;
            const std::optional<QString> typed = TerminalPassword(
                "KOLMARY_UPLOAD_PASSWORD", QStringLiteral("Heslo pre %1: ").arg(settings.shownUrl()));
            if (typed && !typed->isEmpty()) {
                password = *typed;
                // The round is run again at once, and its result replaces the denied one, so the
                // messages and the exit code below describe the second attempt. The typed password
                // also serves the later rounds.
                round = publisher.run(password, QDateTime::currentDateTime());
            }
        }
        if (!round.uploaded.isEmpty())
            printOut(QStringLiteral("%1 odoslané: %2\n")
                         .arg(timeText(round.at), round.uploaded.join(QStringLiteral(", "))));
        else if (once && !round.failed)
            printOut(QStringLiteral("Výsledky sa od posledného zverejnenia nezmenili, nič sa neodoslalo.\n"));
        if (round.failed && round.newMessage)
            printErr(timeText(round.at) + QLatin1Char(' ') + round.message + QLatin1Char('\n'));
        if (round.recovered)
            printOut(QStringLiteral("%1 zverejňovanie opäť funguje.\n").arg(timeText(round.at)));
        // The last round decides: a failure followed by a good round ends with 0.
        exitCode = round.failed ? 1 : 0;
        if (once || round.stop)
            break;
        // The wait is cut into 100 ms slices so that a stop request is noticed quickly: an
        // interval of 60 s is 600 slices, and the flag is checked before each.
        for (int waited = 0; waited < settings.intervalSeconds * 1000 && !stopRequested; waited += 100)
            QThread::msleep(100);
    }
    running = nullptr;
    // Stopping the repeating mode by a signal is its normal end and gives 0, even when the last
    // round failed because its transfer was cancelled.
    return stopRequested && !once ? 0 : exitCode;
}
