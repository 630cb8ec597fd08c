// The stopwatch link from the command line: send one message of a server, or listen like a client
// and print what comes, so a club can script its start and check that the PCs hear each other.

#include "cli/Cli.h"
#include "foundation/IniFile.h"
#include "platform/UdpLink.h"
#include "racedata/TDM.h"
#include "timing/StopkyLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

// The link's settings lie in the folder of the event's database file, so sending and listening
// with the same database use the same settings.
LinkSettings linkSettings(const CliContext& context) {
    const QDir folder = QFileInfo(context.dbFile()).absoluteDir();
    return LinkSettings::Read(IniFile(folder.filePath(QString::fromLatin1(TDM::SettingsFileName))));
}

} // namespace

// Checks the word, the number and the finished message before the settings are read or the network
// is touched, so a wrong argument sends nothing.
int runLinkSend(CliContext& context, const QStringList& args) {
    if (args.isEmpty())
        throw UsageError{QStringLiteral("chýba správa (Hello, Time, Start, Lap alebo Stop)")};
    if (args.size() > 2)
        throw UsageError{QStringLiteral("nečakaný argument \"%1\"").arg(args.at(2))};
    const QString word = args.at(0);
    const QStringList words{QStringLiteral("Hello"), QStringLiteral("Time"), QStringLiteral("Start"),
                            QStringLiteral("Lap"), QStringLiteral("Stop")};
    if (!words.contains(word))
        throw UsageError{QStringLiteral("neznáma správa \"%1\"").arg(word)};
    // Start and Lap must have a number and the other words must not: "Lap 65000" passes, while
    // "Lap" alone and "Stop 5" are refused.
    const bool needsNumber = word == QLatin1String("Start") || word == QLatin1String("Lap");
    if (args.size() == 2 && !needsNumber)
        throw UsageError{QStringLiteral("správa %1 nemá číslo").arg(word)};
    if (args.size() == 1 && needsNumber)
        throw UsageError{QStringLiteral("správa %1 potrebuje čítanie stopiek v milisekundách").arg(word)};
    qint64 number = 0;
    // Time carries the time of day in milliseconds, so 08:00:00 gives 28800000.
    if (word == QLatin1String("Time"))
        number = context.clock().now().time().msecsSinceStartOfDay();
    if (needsNumber) {
        bool ok = false;
        number = args.at(1).toLongLong(&ok);
        // The reading must fit a signed 32-bit integer: 2147483647 passes, 2147483648 is refused.
        if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
            throw UsageError{QStringLiteral("\"%1\" nie je celé číslo milisekúnd").arg(args.at(1))};
    }
    const QByteArray message = StopkyMessage::Format(word, number);
    // What the clients refuse is not sent: a lap before the start, a start a day or more ahead.
    if (!StopkyMessage::Parse(message))
        throw UsageError{QStringLiteral("klienti správu %1 %2 odmietnu: %3")
                             .arg(word)
                             .arg(number)
                             .arg(word == QLatin1String("Lap")
                                      ? QStringLiteral("medzičas nemôže byť pred štartom (záporné čítanie)")
                                      : QStringLiteral("štart môže byť najviac deň pred čítaním 0"))};
    const LinkSettings settings = linkSettings(context);
    UdpLinkTransport network;
    // Send gets the word and the number again, not the text formatted above, which serves the
    // check and the final print. The number is fixed once, so a Time message does not read the
    // clock a second time.
    const QString error = StopkyLink::Send(network, settings, word, number);
    if (!error.isEmpty()) {
        printErr(error + QLatin1Char('\n'));
        return 1;
    }
    printOut(QString::fromLatin1(message) + QLatin1Char('\n'));
    return 0;
}

// Listens until the time runs out, enough messages have come or the listener ends by itself; each
// of these quits the event loop. The callbacks only queue work to the application object, so the
// count and the failure text are changed in the main thread alone and need no lock.
int runLinkListen(CliContext& context, const QStringList& args) {
    const QHash<QString, QString> options =
        parseOptions(args, {QStringLiteral("seconds"), QStringLiteral("count")});
    const qint64 seconds = intOption(options, QStringLiteral("seconds"), 1, 86400, 10);
    // The default equals the upper limit, so without --count it is normally the time that ends the
    // run.
    const qint64 count = intOption(options, QStringLiteral("count"), 1, 1000000, 1000000);
    const LinkSettings settings = linkSettings(context);
    UdpLinkTransport network;
    qint64 heard = 0;
    QString failure;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, qApp, &QCoreApplication::quit);
    // Each datagram that is a message of a server is printed as it came, in the main thread.
    LinkTransport::Arrived arrived = [&](const QByteArray& datagram, qint64) {
        // Anything else that reaches the port is dropped here and does not count towards --count.
        if (!StopkyMessage::Parse(datagram))
            return;
        // The datagram is captured by value because the queued call runs after this callback has
        // returned, when the reference it was given may no longer hold.
        QMetaObject::invokeMethod(
            qApp,
            [&, datagram] {
                printOut(QString::fromLatin1(datagram) + QLatin1Char('\n'));
                // The message is printed before it is counted, so with --count 3 the third one
                // still appears and then the loop quits.
                if (++heard >= count)
                    QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    };
    LinkTransport::Ended ended = [&](const QString& error) {
        QMetaObject::invokeMethod(
            qApp,
            [&, error] {
                // Only a text that is not empty marks a failure after the loop; an end without one
                // just stops the waiting.
                failure = error;
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    };
    LinkTransport::Listening listening = network.listen(settings.port, context.clock(), arrived, ended);
    if (!listening.listener) {
        printErr(QStringLiteral("Stopky klienta nemôžu počúvať na porte %1.\nPodrobnosti: %2\n")
                     .arg(QString::number(settings.port), listening.error));
        return 1;
    }
    // Started only once the port is open, so the whole time goes to listening. The limit of 86400
    // seconds gives 86400000 ms, which fits an int.
    deadline.start(int(seconds * 1000));
    QCoreApplication::exec();
    // The listener goes before the result is reported, and before the local variables that its
    // callbacks refer to.
    listening.listener.reset();
    if (!failure.isEmpty()) {
        printErr(QStringLiteral("Stopky klienta prestali počúvať na porte %1.\nPodrobnosti: %2\n")
                     .arg(QString::number(settings.port), failure));
        return 1;
    }
    // Hearing nothing until the time runs out also gives 0; a script has to look at the output to
    // know whether a message came.
    return 0;
}
