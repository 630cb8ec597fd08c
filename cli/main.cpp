// kolmary-cli: the operations that need no person at the screen, for scripts.

#include "app/KolmaryError.h"
#include "cli/Cli.h"

#include <QCoreApplication>
#include <exception>

namespace {

// Add a command here; its handler lives in a file of this folder.
const Command Commands[] = {
    {"init", "", "vytvorí databázu s tabuľkami programu (existujúcu databázu nemení)", runInit},
    {"demo", "[--competitors N] [--seed S]",
     "naplní prázdnu databázu ukážkovými pretekmi sezóny: N prihlášok (predvolene 200, najviac 90000), "
     "S je semienko náhody (predvolene 1; rovnaké semienko dá rovnaké údaje)",
     runDemo},
    {"finish", "STC ČAS [--multi-lap]",
     "zapíše cieľový čas štartovného čísla STC do výsledkovej listiny a vypíše meno, čistý čas, celkové "
     "poradie a poradie v kategórii (oddelené tabulátorom); ČAS je 12345 (01:23:45), 1:23:45 alebo "
     "1:23:45.6 (aj 1:23:45,6); s --multi-lap ostane lepší z časov pretekára",
     runFinish},
    {"start-time", "STC ČAS",
     "zapíše štartový čas štartovného čísla STC do štartovnej listiny a vypíše preteky, kategóriu a meno",
     runStartTime},
    {"delete-finish", "STC ČAS", "zmaže výsledok štartovného čísla STC s týmto cieľovým časom",
     runDeleteFinish},
    {"add-competitor", "STĹPEC=HODNOTA...",
     "pridá prihlášku do štartovnej listiny (hodnoty ako napísané v tabuľke, napr. priezvisko=Novák "
     "pohlavie=M d_narodenia=1985 start_cislo=12) a vypíše jej štartovné číslo a kategóriu",
     runAddCompetitor},
    {"export-startlist", "csv|xml|html [SÚBOR]",
     "zapíše štartovnú listinu: csv so všetkými stĺpcami do SÚBORU, xml do prihlasky.xml a html do "
     "prihlaska_zoznam.htm v dátovom priečinku",
     runExportStartList},
    {"import-startlist", "SÚBOR [--delimiter ZNAK] [--utf8] [--no-header]",
     "naimportuje oddelený text do štartovnej listiny (stĺpce rovnakého mena sa priradia samy; "
     "predvolene ';', ANSI, prvý riadok s názvami) a vypíše počet naimportovaných a chybných riadkov",
     runImportStartList},
    {"placings", "",
     "prepočíta umiestnenia v kategóriách a celkové umiestnenia celej výsledkovej listiny (Aktualizuj "
     "umiestnenia) a vypíše počet výsledkov s časom",
     runPlacings},
    {"to-history", "[--replace]",
     "skopíruje výsledky s časom do histórie a vypíše ich počet; s --replace najprv zmaže riadky "
     "histórie s rovnakým rokom a pretekmi",
     runToHistory},
    {"series", "ROK KOLÁ",
     "zapíše poradie seriálu za ROK pretekárov s aspoň KOLÁ kolami do vysllist_serial_ROK_KOLÁ.txt a .csv v "
     "aktuálnom priečinku a vypíše názvy súborov",
     runSeries},
    {"link-send", "Hello|Time|Stop|Start ČÍTANIE|Lap ČÍTANIE",
     "odošle klientom stopiek jednu správu servera na LinkAddress a LinkPort z nastavení [Stopky] "
     "(ČÍTANIE v milisekundách, Time nesie aktuálny čas dňa) a vypíše ju",
     runLinkSend},
    {"link-listen", "[--seconds N] [--count N]",
     "počúva ako klient stopiek na LinkPort z nastavení [Stopky] a vypíše každú prijatú správu servera; "
     "skončí po N sekundách (predvolene 10) alebo po N správach",
     runLinkListen},
};

const char* const DefaultDatabase = "Kolmary.sqlite";

QString usageText() {
    QString text = QStringLiteral("Použitie: kolmary-cli [--db SÚBOR] PRÍKAZ [VOĽBY]\n\nPríkazy:\n");
    for (const Command& c : Commands) {
        QString line = QStringLiteral("  ") + QString::fromUtf8(c.name);
        if (*c.synopsis)
            line += QLatin1Char(' ') + QString::fromUtf8(c.synopsis);
        text += line + QStringLiteral("\n      ") + QString::fromUtf8(c.description) + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\nVoľby:\n"
        "  --db SÚBOR   databázový súbor, predvolene Kolmary.sqlite v aktuálnom priečinku; nový súbor\n"
        "               dostane tabuľky programu. Príkazy, ktoré pracujú s pravidlami programu, berú\n"
        "               priečinok súboru ako dátový priečinok (nastavenia kolmary.ini) a vyžadujú,\n"
        "               aby sa súbor volal Kolmary.sqlite.\n"
        "  -h, --help   vypíše tento návod\n"
        "\nZamknutú databázu (zapisuje iný program alebo počítač) príkaz čaká najviac 5 sekúnd.\n"
        "\nNávratový kód: 0 úspech, 1 chyba (správa na štandardnom chybovom výstupe), 2 nesprávne "
        "argumenty.\n");
    return text;
}

int usageError(const QString& message) {
    printErr(QStringLiteral("kolmary-cli: ") + message + QStringLiteral("\n") + usageText());
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    QString dbFile = QString::fromLatin1(DefaultDatabase);
    while (!args.isEmpty() && args.first().startsWith(QLatin1Char('-'))) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            printOut(usageText());
            return 0;
        }
        if (arg == QLatin1String("--db")) {
            if (args.isEmpty() || args.first().isEmpty())
                return usageError(QStringLiteral("voľba --db potrebuje názov súboru"));
            dbFile = args.takeFirst();
        } else if (arg.startsWith(QLatin1String("--db="))) {
            dbFile = arg.mid(5);
            if (dbFile.isEmpty())
                return usageError(QStringLiteral("voľba --db potrebuje názov súboru"));
        } else {
            return usageError(QStringLiteral("neznáma voľba %1").arg(arg));
        }
    }
    if (args.isEmpty())
        return usageError(QStringLiteral("chýba príkaz"));

    const QString name = args.takeFirst();
    for (const Command& c : Commands) {
        if (name != QLatin1String(c.name))
            continue;
        CliContext context(dbFile);
        int exitCode = 1;
        try {
            exitCode = c.run(context, args);
        } catch (const UsageError& e) {
            return usageError(e.message);
        } catch (const KolmaryError& e) {
            printErr(e.message() + QLatin1Char('\n'));
        } catch (const std::exception& e) {
            printErr(QString::fromLocal8Bit(e.what()) + QLatin1Char('\n'));
        }
        // A damaged file was only read: say so once, also when the command had nothing to write.
        if (context.damaged() && !errorPrinted(context.damagedMessage()))
            printErr(context.damagedMessage() + QLatin1Char('\n'));
        return exitCode;
    }
    return usageError(QStringLiteral("neznámy príkaz \"%1\"").arg(name));
}
