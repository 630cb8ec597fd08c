/*
 * Turns the command line into a Parsed value and supplies the texts and the default folder that go
 * with it. Nothing here prints, exits or creates a folder: parsing reports a problem through the
 * error field, and the caller acts on the result.
 */
#include "app/ProgramArguments.h"

#include "KolmaryVersion.h"

#include <QDir>
#include <QFileInfo>

namespace ProgramArguments {

// Scans from left to right and stops at the first unusable argument, so fields set before it stay
// set: "-h --foo" yields both help and an error. A repeated --data overrides the earlier one.
Parsed Parse(const QStringList& arguments) {
    Parsed parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            parsed.help = true;
        } else if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            parsed.version = true;
        } else if (arg == QLatin1String("--data") || arg.startsWith(QLatin1String("--data="))) {
            const bool inline_ = arg.startsWith(QLatin1String("--data="));
            if (!inline_ && i + 1 >= arguments.size()) {
                parsed.error = QStringLiteral("Voľba --data potrebuje názov priečinka.");
                return parsed;
            }
            // "--data=" has 7 characters, so mid(7) is the rest of the argument. In the separate
            // form ++i consumes the next argument whatever it looks like: "--data -h" names a
            // folder "-h".
            parsed.dataDir = inline_ ? arg.mid(7) : arguments.at(++i);
            if (parsed.dataDir.isEmpty()) {
                parsed.error = QStringLiteral("Voľba --data potrebuje názov priečinka.");
                return parsed;
            }
        } else {
            parsed.error = QStringLiteral("Neznáma voľba \"%1\". Voľby vypíše kolmary --help.").arg(arg);
            return parsed;
        }
    }
    return parsed;
}

QString HelpText() {
    return QStringLiteral(
        "Použitie: kolmary [--data PRIEČINOK]\n"
        "\n"
        "Kolmary, kancelária pretekov v behu na lyžiach: preteky a kategórie, prihlášky, štartové čísla a\n"
        "časy, meranie času, výsledky, tlač a exporty.\n"
        "\n"
        "Voľby:\n"
        "  --data PRIEČINOK  dátový priečinok s databázou Kolmary.sqlite a nastaveniami kolmary.ini\n"
        "                    (vytvorí sa, ak chýba); bez voľby aktuálny priečinok, a ak je ním domovský\n"
        "                    priečinok bez databázy (spustenie z ponuky aplikácií), priečinok ~/Kolmary\n"
        "  -h, --help        vypíše tento návod\n"
        "  -v, --version     vypíše verziu programu\n");
}

QString VersionText() {
    return QStringLiteral("Kolmary %1\n").arg(QLatin1String(KolmaryVersion));
}

QString DefaultDataFolder(const QString& current, const QString& home) {
    const QDir here(current);
    // Cleaned absolute paths are compared, so "/home/a/" equals "/home/a". With both there and no
    // Kolmary.sqlite, the result is "/home/a/Kolmary"; from any other folder, current is returned
    // unchanged.
    if (QDir::cleanPath(here.absolutePath()) != QDir::cleanPath(QDir(home).absolutePath()) ||
        QFileInfo::exists(here.filePath(QStringLiteral("Kolmary.sqlite"))))
        return current;
    return QDir(home).filePath(QStringLiteral("Kolmary"));
}

} // namespace ProgramArguments
