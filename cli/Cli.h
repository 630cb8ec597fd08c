#pragma once

#include "foundation/Clock.h"
#include "foundation/Database.h"
#include "foundation/Prompts.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class TDM;

// A wrong command line. The tool prints the message and its usage and ends with exit code 2.
struct UsageError {
    QString message;
};

// What every command works on: the database file named by --db, or Kolmary.sqlite of the data folder
// named by --data (Kolmary.sqlite in the current folder when neither is named).
//
// Commands that only write tables open the file itself through database(). Commands that need the
// program's rules use dataModule(): a data module whose data folder is the folder of the file, so
// that the settings file kolmary.ini beside it applies. The data module always opens the file
// Kolmary.sqlite of its folder, so such commands need the file to bear that name.
class CliContext {
public:
    explicit CliContext(QString dbFile);
    ~CliContext();
    CliContext(const CliContext&) = delete;
    CliContext& operator=(const CliContext&) = delete;

    const QString& dbFile() const { return m_dbFile; }
    // The event on a database server (--server) in place of the file; the data folder (settings, times
    // files) stays the folder of the file.
    void setServer(const QString& address) { m_server = address; }
    const QString& server() const { return m_server; }
    // Where the commands work: the server's address as it may be shown, or the file.
    QString location() const;
    // The connection to the file; a new file gets the tables.
    Database& database();
    // The data module over the folder of the file; throws UsageError when the file is not named
    // Kolmary.sqlite.
    TDM& dataModule();
    // Answers every question of the rules with No and keeps every box shown, for the report.
    ScriptedPrompts& prompts() { return m_prompts; }
    const Clock& clock() const { return m_clock; }
    // Whether the integrity check found the opened file damaged (nothing is written to it then).
    bool damaged() const;
    QString damagedMessage() const;

private:
    QString m_dbFile;
    QString m_server;
    std::unique_ptr<Database> m_db;
    ScriptedPrompts m_prompts;
    SystemClock m_clock;
    std::unique_ptr<TDM> m_dm;
};

using CommandHandler = int (*)(CliContext& context, const QStringList& args);

struct Command {
    const char* name;
    const char* synopsis; // the arguments after the name, as the usage text shows them
    const char* description;
    CommandHandler run;
};

// The one parser of the command line's arguments. What a command (or the part before the command)
// takes: options with a value ("--name value" or "--name=value"), flags without one ("--name"), each
// at most once, and up to a number of positional arguments in any place between them.
struct ArgumentRules {
    // What an option's value is, for the message of an option without one: "voľba --name potrebuje
    // <wants>" ("hodnotu" when not given). With stopAtPositional, the first positional argument ends
    // the parsing: it and what follows are left in rest (the program's options before the command).
    ArgumentRules(QStringList options = {}, QStringList flags = {}, int positionals = 0,
                  QHash<QString, QString> wants = {}, bool stopAtPositional = false)
        : options(std::move(options))
        , flags(std::move(flags))
        , positionals(positionals)
        , wants(std::move(wants))
        , stopAtPositional(stopAtPositional) {}
    QStringList options;
    QStringList flags;
    int positionals;
    QHash<QString, QString> wants;
    bool stopAtPositional;
};
struct ParsedArguments {
    QHash<QString, QString> options;
    QSet<QString> flags;
    QStringList positionals;
    QStringList rest;
    bool has(const QString& flag) const { return flags.contains(flag); }
};
// Anything the rules do not take is a UsageError with its Slovak message.
ParsedArguments parseArguments(const QStringList& args, const ArgumentRules& rules);
// Only options: "--name value" or "--name=value", each at most once.
QHash<QString, QString> parseOptions(const QStringList& args, const QStringList& names);
// A whole number option within [low, high]; the default when absent.
qint64 intOption(const QHash<QString, QString>& options, const QString& name, qint64 low, qint64 high,
                 qint64 defaultValue);

// Output in UTF-8. A carriage return inside an error message is printed as a line break.
void printOut(const QString& text);
void printErr(const QString& text);
// Whether this text was already printed on the error output in this run.
bool errorPrinted(const QString& text);
// A server's password: from the environment variable when it is set, else typed on the terminal
// after the prompt without echo; nothing when neither is possible.
std::optional<QString> TerminalPassword(const char* environmentVariable, const QString& prompt);

// The commands.
int runInit(CliContext& context, const QStringList& args);
int runDemo(CliContext& context, const QStringList& args);
int runCopyDb(CliContext& context, const QStringList& args);
int runFinish(CliContext& context, const QStringList& args);
int runStartTime(CliContext& context, const QStringList& args);
int runDeleteFinish(CliContext& context, const QStringList& args);
int runAddCompetitor(CliContext& context, const QStringList& args);
int runAddRace(CliContext& context, const QStringList& args);
int runAddCategory(CliContext& context, const QStringList& args);
int runExportStartList(CliContext& context, const QStringList& args);
int runImportStartList(CliContext& context, const QStringList& args);
int runImportRegistrations(CliContext& context, const QStringList& args);
int runImportPayments(CliContext& context, const QStringList& args);
int runPlacings(CliContext& context, const QStringList& args);
int runToHistory(CliContext& context, const QStringList& args);
int runSeries(CliContext& context, const QStringList& args);
int runLinkSend(CliContext& context, const QStringList& args);
int runLinkListen(CliContext& context, const QStringList& args);
int runExportResults(CliContext& context, const QStringList& args);
int runExportFis(CliContext& context, const QStringList& args);
// Paints: main() starts it with a GUI application (offscreen unless QT_QPA_PLATFORM says otherwise).
int runPrintResults(CliContext& context, const QStringList& args);
int runPrint(CliContext& context, const QStringList& args);
int runAllocateBibs(CliContext& context, const QStringList& args);
int runOpenGap(CliContext& context, const QStringList& args);
int runStartTimes(CliContext& context, const QStringList& args);
int runShiftStartTimes(CliContext& context, const QStringList& args);
int runHandicap(CliContext& context, const QStringList& args);
int runStats(CliContext& context, const QStringList& args);
int runChecks(CliContext& context, const QStringList& args);
int runBackup(CliContext& context, const QStringList& args);
int runRestore(CliContext& context, const QStringList& args);
// Runs until it is stopped (Ctrl+C or a TERM signal).
int runServe(CliContext& context, const QStringList& args);
int runNewsletter(CliContext& context, const QStringList& args);
// Paints (the PDFs of the races); without --once runs until it is stopped.
int runPublish(CliContext& context, const QStringList& args);
