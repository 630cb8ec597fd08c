// kolmary-cli: the operations that need no person at the screen, for scripts.

#include "cli/Cli.h"
#include "foundation/KolmaryError.h"
#include "foundation/PgConnection.h"

#include "KolmaryVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <cstring>
#include <exception>
#include <memory>

namespace {

// Add a command here; its handler lives in a file of this folder.
const Command Commands[] = {
    {"init", "", "vytvorí databázu s tabuľkami programu (existujúcu databázu nemení)", runInit},
    {"demo", "[--competitors N] [--seed S]",
     "naplní prázdnu databázu ukážkovými pretekmi sezóny: N prihlášok (predvolene 200, najviac 90000), "
     "S je semienko náhody (predvolene 1; rovnaké semienko dá rovnaké údaje)",
     runDemo},
    {"copy-db", "ZDROJ CIEĽ",
     "skopíruje celé podujatie (všetky tabuľky) zo súboru alebo servera ZDROJ do prázdneho súboru alebo "
     "servera CIEĽ (postgresql://…), vypíše počty riadkov a skontroluje ich",
     runCopyDb},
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
    {"add-race", "STĹPEC=HODNOTA...",
     "pridá preteky do tabuľky pretekov ako záložka Kolmary (napr. kolmary=B10 nazov=\"Beh 10\" "
     "miesto=Kremnica termin=2027-02-20 dlzka_trate=10) a vypíše ich kód a názov; kód sa píše veľkými "
     "písmenami",
     runAddRace},
    {"add-category", "STĹPEC=HODNOTA...",
     "pridá kategóriu pretekom kolmary=KÓD ako záložka Kolmary (napr. kolmary=B10 kategoria=M20 "
     "pohlavie=M vek_od=20 vek_do=39 nazov=\"Muži 20\"; pohlavie len M alebo F) a vypíše preteky a "
     "kategóriu",
     runAddCategory},
    {"export-startlist", "csv|xml|html [SÚBOR]",
     "zapíše štartovnú listinu: csv so všetkými stĺpcami do SÚBORU, xml do prihlasky.xml a html do "
     "prihlaska_zoznam.htm v dátovom priečinku",
     runExportStartList},
    {"import-startlist", "SÚBOR [--delimiter ZNAK] [--utf8] [--no-header]",
     "naimportuje oddelený text do štartovnej listiny (stĺpce rovnakého mena sa priradia samy; "
     "predvolene ';', ANSI, prvý riadok s názvami) a vypíše počet naimportovaných a chybných riadkov",
     runImportStartList},
    {"import-registrations", "[SÚBOR] [--download OD]",
     "naimportuje webové prihlášky (súbor s pevnými stĺpcami, predvolene prihlasky.txt v dátovom "
     "priečinku) do štartovnej listiny a vypíše počet nových, existujúcich a prihlášok na neznáme "
     "preteky; hlásenia k riadkom idú na chybový výstup. S --download najprv stiahne prihlášky od dňa OD "
     "(rrrr-mm-dd) zo servera RegistrationHost do prihlasky.txt. Naimportovaný prihlasky.txt sa "
     "premenuje na prihlasky_rrrrmmdd_hhmmss.txt",
     runImportRegistrations},
    {"import-payments", "SÚBOR [--pair-vs]",
     "načíta výpis úhrad z banky (uhrady.csv: text oddelený tabulátorom v UTF-16 so značkou alebo "
     "UTF-8) a vypíše zoznam úhrad; s --pair-vs ich spáruje so štartovnou listinou podľa variabilného "
     "symbolu (dátum narodenia) a vypíše súhrn",
     runImportPayments},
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
    {"export-results", "txt|csv|xml SÚBOR [--mode kat|cel|cas|none] [--race PREFIX] [--top3] [--interval]",
     "zapíše výsledkovú listinu ako v dialógu Export: txt pevné stĺpce v kódovej stránke nastavení, csv "
     "15 stĺpcov výsledkovej listiny, xml dátový paket; --mode je zoradenie záložky (Kategórie, Celkové, "
     "Čas, žiadne), --race filter pretekov, --top3 len 1.-3. (v txt a xml len spolu s --race), "
     "--interval pridá do txt štartové a cieľové časy (intervalový štart)",
     runExportResults},
    {"export-fis", "PRIEČINOK [--race PREFIX] [--top3]",
     "zapíše výsledky pre FIS (súbor FIS_kategória_codex.xml za každú kategóriu, s kódom pretekov "
     "FIS_preteky_kategória_codex.xml, keď by sa názov opakoval) do PRIEČINKA (chýbajúci vytvorí) ako "
     "štvrtý typ dialógu Export, uloží pretekárom v cieli FIS body a vypíše názvy zapísaných súborov; "
     "--race a --top3 ako filter pretekov a 1.-3. záložky; vynechané kategórie vypíše ako chyby "
     "(návratový kód 1)",
     runExportFis},
    {"print-results", "SÚBOR.pdf [--mode kat|cel|cas|none] [--race PREFIX] [--top3]",
     "zapíše tlačovú zostavu výsledkovej listiny do PDF súboru (ako \"Uložiť ako PDF\" v náhľade tlače)",
     runPrintResults},
    {"print", "form|receipt|tickets|startlist|diploma ... --pdf SÚBOR",
     "zapíše doklad do PDF súboru presne tak, ako ho dostane tlačiareň: form STC prihlášku, receipt STC "
     "príjmový doklad [--issued-by MENO] [--approved-by MENO], tickets lístky celej štartovnej listiny podľa "
     "štartových čísel, startlist [--order priezvisko|stc|kategoria|cas|klub] [--range all|today] "
     "[--present] "
     "[--page-per-group] štartovnú listinu, diploma STC diplom podľa nastavení [Diplom]",
     runPrint},
    {"allocate-bibs",
     "--from N [--to M] [--race PREDPONA] [--order kat|rank-a|rank-z|kat-rank-a|kat-rank-z] [--all]",
     "pridelí štartovné čísla od N (do M) prihláškam bez čísla a bez DNS v pretekoch s kódom začínajúcim "
     "PREDPONOU, v poradí podľa kategórií (v kategórii náhodne) alebo rankingu; bez --all len uhradeným; "
     "čísla z ChybajuceStartovneCisla preskočí; vypíše počet pridelených čísel",
     runAllocateBibs},
    {"open-gap", "N [--race PREDPONA]",
     "uvoľní štartovné číslo N: nepretržitý rad N, N+1, ... posunie o jedno vyššie a vypíše počet posunutých",
     runOpenGap},
    {"start-times",
     "--from N --to M [--first HH:MM] [--interval S] [--pause S] [--by-category] [--race PREDPONA] "
     "[--category PREDPONA]",
     "nastaví intervalový štart štartovným číslam N až M: prvý o HH:MM (predvolene 00:00), ďalší po S "
     "sekundách (predvolene 30), medzi vekovými kategóriami pauza (predvolene 150); s --by-category "
     "v poradí kategórií, inak čísel; 00:00 s intervalom 0 štartovné časy zmaže",
     runStartTimes},
    {"shift-start-times", "STC SEKUNDY",
     "posunie o SEKUNDY štartovné časy pretekára STC a všetkých, ktorí štartujú po ňom, v celej štartovnej "
     "listine",
     runShiftStartTimes},
    {"handicap", "--from N --to M [--k K]",
     "nastaví štartovné časy s handicapom z výsledkovej listiny čísel N až M: (čas - najlepší čas) x K "
     "(predvolene 4)",
     runHandicap},
    {"stats",
     "prihlaseni|uhradene|prezentovani|uhrady|na-trati|minule-registrovane|minule-vsetky [--by-race] "
     "[--by-category]",
     "vypíše štatistiku (riadky oddelené tabulátorom, prvý s názvami stĺpcov); --by-race a --by-category "
     "ju rozdelia podľa pretekov a kategórií",
     runStats},
    {"checks", "", "vypíše kontroly štartovnej listiny (pohlavie podľa mena a priezviska, kategória)",
     runChecks},
    {"link-send", "Hello|Time|Stop|Start ČÍTANIE|Lap ČÍTANIE",
     "odošle klientom stopiek jednu správu servera na LinkAddress a LinkPort z nastavení [Stopky] "
     "(ČÍTANIE v milisekundách, Time nesie aktuálny čas dňa) a vypíše ju",
     runLinkSend},
    {"link-listen", "[--seconds N] [--count N]",
     "počúva ako klient stopiek na LinkPort z nastavení [Stopky] a vypíše každú prijatú správu servera; "
     "skončí po N sekundách (predvolene 10) alebo po N správach",
     runLinkListen},
    {"backup", "[SÚBOR]",
     "uloží kópiu databázy do SÚBORU (nesmie existovať), bez neho do priečinka zalohy pri databáze ako "
     "Kolmary_rrrrmmdd_hhmmss.sqlite (najstaršie nad Pocet z [Zalohy] zmaže); vypíše názov kópie",
     runBackup},
    {"restore", "SÚBOR",
     "nahradí databázu kópiou zo SÚBORU; súčasnú databázu najprv uloží do priečinka zalohy; odmietne, kým "
     "databázu používa iný program",
     runRestore},
    {"serve", "[--port N] [--address A]",
     "zverejní výsledky naživo na webovej stránke v miestnej sieti (http://adresa-počítača:N/), kým ho "
     "nezastavíte (Ctrl+C); stránka sa obnoví do sekundy po každom zápise do databázy, aj z iného programu "
     "alebo počítača. Predvolene Port a Address z [Web] nastavení, inak port 8080 na všetkých rozhraniach; "
     "--port 0 vyberie voľný port",
     runServe},
    {"newsletter",
     "--recipients vsetci|neprihlaseni|prihlaseni [--list] [--export SÚBOR] [--send --subject PREDMET "
     "--text-file SÚBOR]",
     "adresáti newslettera (všetci z histórie posledných dvoch sezón, z nich neprihlásení, alebo "
     "prihlásení): --list ich vypíše, --export ich zapíše do CSV, --send pošle každému e-mail s predmetom "
     "a textom zo súboru v UTF-8 cez server SMTP z [Newsletter] (heslo z premennej "
     "KOLMARY_SMTP_PASSWORD alebo z terminálu) a vypíše počet odoslaných",
     runNewsletter},
    {"publish", "[--once]",
     "zverejní výsledky na webovom serveri klubu z [Web] UploadUrl (sftp://, ftps:// alebo https://): "
     "stránku index.html, výsledky results.json a po prepočítaní umiestnení PDF každých pretekov; odošle "
     "len to, čo sa zmenilo, každých UploadInterval sekúnd, kým ho nezastavíte (Ctrl+C), s --once raz. "
     "Heslo z ~/.netrc, agenta SSH, kľúča UploadKey, premennej KOLMARY_UPLOAD_PASSWORD alebo z terminálu",
     runPublish},
};

// Qt's messages, except its note that a session without a desktop has no runtime folder (it makes one
// of its own): it means nothing to a script.
QtMessageHandler qtMessages = nullptr;
// Filters one Qt warning and hands the rest to the handler that was active before. main installs
// it for painting commands alone; the other commands keep Qt's own handler.
void quietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Both the severity and the beginning of the text must match. The text is compared as a prefix
    // because Qt continues it with the folder it chose, which differs from one session to another.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // The pointer is null until main has stored what qInstallMessageHandler returned. A message
    // arriving in that short moment is dropped rather than sent through a null pointer.
    if (qtMessages)
        qtMessages(type, context, message);
}

// Commands that paint (PDF files) need a GUI application; the others start without one.
const char* const PaintingCommands[] = {"print-results", "print", "publish"};

// The command named on the command line, read before the application exists: the first argument
// that is not an option (--db takes the next one as its value).
bool paints(int argc, char* argv[]) {
    // Trace for "--db a.sqlite print form 12": --db and its value are skipped, "print" is the
    // first plain word and matches, so the result is true. Index 0 is the program's own name.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // These are the global options that main parses with a value. A new one must be added here
        // too, or its value would pass for the command: with "--data print stats" the folder
        // "print" would start a GUI application for a command that paints nothing.
        if (std::strcmp(arg, "--db") == 0 || std::strcmp(arg, "--data") == 0 ||
            std::strcmp(arg, "--server") == 0) {
            // Steps over the value. When the option is the last argument, the index passes argc,
            // the loop ends and the answer is false; main reports the missing value later.
            ++i;
            continue;
        }
        // Options such as --help or an unknown -x do not decide anything here. An empty argument
        // has no dash, so it counts as the command and matches no name.
        if (arg[0] == '-')
            continue;
        for (const char* name : PaintingCommands)
            if (std::strcmp(arg, name) == 0)
                return true;
        // The first plain word settles it, whatever follows: in "stats print" the command is
        // stats, so no GUI application is needed.
        return false;
    }
    return false;
}

// A relative name, so without --db or --data the file is looked for in the current folder. With
// --data the same name is joined to that folder.
const char* const DefaultDatabase = "Kolmary.sqlite";

// Builds the help from the Commands table, so a new entry there shows up without a change here.
// The text goes to standard output for --help and to the error output after a wrong call.
QString usageText() {
    QString text =
        QStringLiteral("Použitie: kolmary-cli [--db SÚBOR | --data PRIEČINOK] [--server ADRESA] PRÍKAZ "
                       "[VOĽBY]\n\nPríkazy:\n");
    for (const Command& c : Commands) {
        // The table's texts are UTF-8 literals with Slovak letters; reading them as Latin-1 would
        // garble the synopsis and the description.
        QString line = QStringLiteral("  ") + QString::fromUtf8(c.name);
        // Commands without arguments, such as init or placings, have an empty synopsis. The test
        // saves them a trailing space after the name.
        if (*c.synopsis)
            line += QLatin1Char(' ') + QString::fromUtf8(c.synopsis);
        text += line + QStringLiteral("\n      ") + QString::fromUtf8(c.description) + QLatin1Char('\n');
    }
    // Unlike the command list, this part is written by hand. When a global option or an exit code
    // changes in main, the text here has to be changed with it.
    text += QStringLiteral(
        "\nVoľby:\n"
        "  --db SÚBOR        databázový súbor, predvolene Kolmary.sqlite v aktuálnom priečinku; nový\n"
        "                    súbor dostane tabuľky programu. Príkazy, ktoré pracujú s pravidlami\n"
        "                    programu, berú priečinok súboru ako dátový priečinok (nastavenia\n"
        "                    kolmary.ini) a vyžadujú, aby sa súbor volal Kolmary.sqlite.\n"
        "  --data PRIEČINOK  dátový priečinok ako pri programe (kolmary --data): databáza\n"
        "                    Kolmary.sqlite a nastavenia kolmary.ini v ňom; chýbajúci priečinok sa\n"
        "                    vytvorí.\n"
        "  --server ADRESA   podujatie na serveri PostgreSQL namiesto súboru, adresa v tvare\n"
        "                    postgresql://počítač:port/databáza?user=meno (bez hesla: heslo z\n"
        "                    ~/.pgpass, z PGPASSWORD, inak sa príkaz spýta bez zobrazenia znakov);\n"
        "                    nastavenia a súbory časov sú v dátovom priečinku.\n"
        "  -h, --help        vypíše tento návod\n"
        "  -v, --version     vypíše verziu programu\n"
        "\nZamknutú databázu (zapisuje iný program alebo počítač) príkaz čaká najviac 5 sekúnd.\n"
        "\nNávratový kód: 0 úspech, 1 chyba (správa na štandardnom chybovom výstupe), 2 nesprávne "
        "argumenty.\n");
    return text;
}

// Returns the exit code instead of ending the process, so that callers can write "return
// usageError(...)" and main still unwinds normally. Message and help go to the error output, which
// leaves standard output to the results a script reads.
int usageError(const QString& message) {
    printErr(QStringLiteral("kolmary-cli: ") + message + QStringLiteral("\n") + usageText());
    return 2;
}

} // namespace

// Works in a fixed order: choose the application type, answer help and version, parse the global
// options, settle the database, then find the command and run it. Wrong arguments end with 2 and
// failures with 1; otherwise the command's own return value is the exit code.
int main(int argc, char* argv[]) {
    // Held through the base class because the type is chosen at run time. It lives until main
    // returns, so the command and its context are gone before the application is destroyed.
    std::unique_ptr<QCoreApplication> app;
    // The decision needs the raw argv: QCoreApplication::arguments() works only once an
    // application exists, and its type cannot be changed afterwards.
    if (paints(argc, argv)) {
        // Fonts and painting need a GUI application; the offscreen platform needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The handler has to be in place before the application is constructed, since Qt may write
        // its platform notes during that construction.
        qtMessages = qInstallMessageHandler(quietPlatformNotes);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The first entry is the program name; what remains is the global options, the command and the
    // command's arguments.
    QStringList args = QCoreApplication::arguments().mid(1);

    QString dbFile = QString::fromLatin1(DefaultDatabase);
    QString dataFolder;
    bool dbGiven = false;
    // Empty means that the event is in a file; the checks below and the context rely on this.
    QString server;
    // Help and version answer at once wherever they stand among the options before the command.
    for (const QString& arg : std::as_const(args)) {
        // The first argument without a dash ends this scan, so a -h or --help written after the
        // command is left to the command's own parsing.
        if (!arg.startsWith(QLatin1Char('-')))
            break;
        // Answered before the real parsing, so help appears even when a later option is wrong, and
        // no folder or database is touched.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            printOut(usageText());
            return 0;
        }
        if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            printOut(QStringLiteral("kolmary-cli %1\n").arg(QLatin1String(KolmaryVersion)));
            return 0;
        }
        // An unknown short option such as -x is refused here. Names with two dashes go on to
        // parseArguments, which knows the ones that take a value.
        if (!arg.startsWith(QLatin1String("--")))
            return usageError(QStringLiteral("neznáma voľba %1").arg(arg));
    }
    try {
        const QString db = QStringLiteral("db");
        const QString data = QStringLiteral("data");
        const QString serverOption = QStringLiteral("server");
        // Separates the global options from the rest of the line. The rest starts with the
        // command's name and keeps that command's own options untouched for its handler.
        const ParsedArguments global =
            parseArguments(args, {{db, data, serverOption},
                                  {},
                                  0,
                                  {{db, QStringLiteral("názov súboru")},
                                   {data, QStringLiteral("priečinok")},
                                   {serverOption, QStringLiteral("adresu servera")}},
                                  true});
        // A missing option also yields an empty string, so the next test asks contains() as well.
        // That tells "--server" with an empty value, for example from an unset shell variable,
        // from no --server at all.
        server = global.options.value(serverOption);
        if (global.options.contains(serverOption) && server.isEmpty())
            return usageError(QStringLiteral("voľba --server potrebuje adresu servera"));
        if (!server.isEmpty() && dbGiven)
            return usageError(QStringLiteral("voľby --db a --server sa nedajú zadať spolu"));
        // The form of the address is tested before anything connects, so a mistyped one ends with
        // code 2 and the help instead of a connection error.
        if (!server.isEmpty() && !ServerAddress::Is(server))
            return usageError(
                QStringLiteral("adresa servera má tvar postgresql://počítač:port/databáza?user=meno"));
        // From here on args holds the command and its arguments without the global options.
        args = global.rest;
        dbGiven = global.options.contains(db);
        if (dbGiven)
            dbFile = global.options.value(db);
        dataFolder = global.options.value(data);
        // An empty name is refused instead of falling back to the default, so a script with an
        // unset variable does not end up working on Kolmary.sqlite in the current folder.
        if (dbGiven && dbFile.isEmpty())
            return usageError(QStringLiteral("voľba --db potrebuje názov súboru"));
        if (global.options.contains(data) && dataFolder.isEmpty())
            return usageError(QStringLiteral("voľba --data potrebuje priečinok"));
    } catch (const UsageError& e) {
        // Parsing errors of the global options end here, before any command has been looked up.
        return usageError(e.message);
    }
    // Reached with options alone, for example "--db a.sqlite". The test also guards takeFirst()
    // below, which needs a list that is not empty.
    if (args.isEmpty())
        return usageError(QStringLiteral("chýba príkaz"));
    // Both options decide which file is the database, so giving the two together is an error and
    // neither quietly wins.
    if (!dataFolder.isEmpty()) {
        if (dbGiven)
            return usageError(QStringLiteral("voľby --db a --data sa nedajú zadať spolu"));
        // The data folder as the program takes it: made when it does not exist yet.
        if (!QDir().mkpath(dataFolder)) {
            // Code 1 and no help text: the arguments were well formed, but the file system refused
            // the folder. mkpath also succeeds when the folder already exists.
            printErr(QStringLiteral("Priečinok \"%1\" nie je možné vytvoriť.\n").arg(dataFolder));
            return 1;
        }
        // For "--data beh" the database becomes beh/Kolmary.sqlite, the file name that commands
        // working with the program's rules require.
        dbFile = QDir(dataFolder).filePath(QString::fromLatin1(DefaultDatabase));
    }

    // Removes the name, so a handler receives just its own arguments.
    const QString name = args.takeFirst();
    // Names are compared exactly, including case. A match returns from inside the loop, so the
    // line after the loop is reached for an unknown name alone.
    for (const Command& c : Commands) {
        if (name != QLatin1String(c.name))
            continue;
        // Created once the name is known, so a mistyped command fails before any context for the
        // database exists.
        CliContext context(dbFile);
        // Called in both cases; without --server the text is empty. It has to precede run, because
        // the handler works through this context.
        context.setServer(server);
        // A password the server wants and libpq did not find is typed on the terminal, without echo.
        PgConnection::SetPasswordSource([](const QString& shown, QString& password) {
            // An empty optional means that no password was obtained. The caller's variable is then
            // left as it was and the false result reports it, while an empty but entered password
            // still counts as an answer.
            const std::optional<QString> typed =
                TerminalPassword("PGPASSWORD", QStringLiteral("Heslo pre server %1: ").arg(shown));
            if (typed)
                password = *typed;
            return typed.has_value();
        });
        // Starts as failure: the two handlers below that just print a message leave it at 1, and a
        // run that returns normally overwrites it.
        int exitCode = 1;
        try {
            exitCode = c.run(context, args);
        } catch (const UsageError& e) {
            // A command's wrong arguments give the same help and code 2 as wrong global options.
            // This returns at once, so the notice about a damaged file below is not printed.
            return usageError(e.message);
        } catch (const KolmaryError& e) {
            // This message is already a QString and needs no conversion, unlike the bytes of
            // what() in the next handler.
            printErr(e.message() + QLatin1Char('\n'));
        } catch (const std::exception& e) {
            // what() gives plain bytes, read here in the system's local encoding before they are
            // printed.
            printErr(QString::fromLocal8Bit(e.what()) + QLatin1Char('\n'));
        }
        // A damaged file was only read: say so once, also when the command had nothing to write.
        if (context.damaged() && !errorPrinted(context.damagedMessage()))
            printErr(context.damagedMessage() + QLatin1Char('\n'));
        // The notice about a damaged file does not change the code: a command that returned 0
        // still ends with 0.
        return exitCode;
    }
    return usageError(QStringLiteral("neznámy príkaz \"%1\"").arg(name));
}
