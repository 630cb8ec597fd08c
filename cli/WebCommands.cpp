// The live results page from the database file alone: a second PC or a small server publishes the
// results on the local network while the office works on the file.

#include "cli/Cli.h"
#include "desk/LiveResults.h"
#include "foundation/IniFile.h"
#include "platform/net/ResultsWebServer.h"
#include "racedata/TDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <csignal>

namespace {

// The only link between the signal handler and the event loop; the timer in runServe polls it.
volatile std::sig_atomic_t stopRequested = 0;

void stopOnSignal(int) {
    // Only a flag may be touched here; the event loop looks at it a few times a second.
    stopRequested = 1;
}

} // namespace

// Reads the settings file directly and creates no data module; the watcher supplies the results as
// JSON and the server publishes them until a signal arrives.
int runServe(CliContext& context, const QStringList& args) {
    const QHash<QString, QString> options =
        parseOptions(args, {QStringLiteral("port"), QStringLiteral("address")});
    const QFileInfo file(context.dbFile());
    if (!file.isFile()) {
        printErr(QStringLiteral("Databáza \"%1\" neexistuje.\n").arg(context.dbFile()));
        return 1;
    }
    // The settings file is looked for beside the database, not in the current directory.
    const LiveResults::WebSettings settings = LiveResults::WebSettings::Read(
        IniFile(file.absoluteDir().filePath(QString::fromLatin1(TDM::SettingsFileName))));
    // The order is --port, then a port above 0 from the settings, then DefaultPort. --port 0 is
    // accepted, which is why the addresses below use server.port() and not this value.
    const int port = int(intOption(options, QStringLiteral("port"), 0, 65535,
                                   settings.port > 0 ? settings.port : LiveResults::DefaultPort));
    const QString address = options.value(QStringLiteral("address"), settings.address);

    LiveResults::Watcher watcher(file.absoluteFilePath());
    ResultsWebServer server;
    // Both signals are connected before the watcher starts, so its first result or error is not
    // lost.
    QObject::connect(&watcher, &LiveResults::Watcher::changed, &watcher,
                     [&server](qint64 version, const QByteArray& json) { server.publish(version, json); });
    QObject::connect(&watcher, &LiveResults::Watcher::failed, &watcher,
                     [](const QString& message) { printErr(message + QLatin1Char('\n')); });
    watcher.start();
    const QString error = server.start(address, port);
    if (!error.isEmpty()) {
        printErr(error + QLatin1Char('\n'));
        return 1;
    }
    QString text = QStringLiteral("Výsledky naživo (Ctrl+C zastaví):\n");
    const QStringList addresses = ResultsWebServer::PageAddresses(address, server.port());
    for (const QString& a : addresses)
        text += QStringLiteral("  ") + a + QLatin1Char('\n');
    // With no address given, the loopback page is listed too, unless PageAddresses already named
    // it.
    const QString local = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    if (address.isEmpty() && !addresses.contains(local))
        text += QStringLiteral("  ") + local + QLatin1Char('\n');
    printOut(text);
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    // The handler must not call into Qt, so this timer turns the flag into quit(). A signal that
    // arrives before exec() is not lost either: the flag stays set until the first tick, 200 ms
    // into the loop.
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &stopCheck, [] {
        if (stopRequested)
            QCoreApplication::quit();
    });
    stopCheck.start(200);
    QCoreApplication::exec();
    server.stop();
    watcher.stop();
    return 0;
}
