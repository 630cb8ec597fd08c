#pragma once

#include "foundation/Prompts.h"
#include "racedata/TDM.h"
#include "tests/support/TestClock.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QLineEdit;
class QTableView;
class QWidget;

// A data folder of its own with a data module over a real database file, scripted prompts, a
// settable clock and the Slovak number and date forms.
struct TestEnv {
    explicit TestEnv(const QString& ini = {}, QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates the data module (again), e.g. after the settings file was written.
    TDM& reopen();
    void writeFile(const QString& name, const QByteArray& content) const;

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    TestClock clock;
    std::unique_ptr<TDM> dm;
};

// The values of a row by column name, for insertRow.
using RowValues = QList<std::pair<QString, SqlValue>>;
// Inserts one row into a table directly, past the record rules, with its values bound; commits
// nothing.
void insertRow(Database& db, const QString& table, const RowValues& values);

// Inserts a race and its categories directly.
void addRace(TDM& dm, const QString& code, const QString& name, double termin = 0);
void addCategory(TDM& dm, const QString& race, const QString& category, const QString& sex, int from, int to,
                 const QString& name = {});

// One run of the built kolmary-cli (it lies beside the tests' folder); exitCode is -1 when it did
// not end normally.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};
// With "NAME=value" pairs added to the environment; standard input is empty.
CliRun runCli(const QString& workDir, const QStringList& args, const QStringList& environment = {});
// The same on Kolmary.sqlite of the folder: "--db Kolmary.sqlite" goes before the arguments.
CliRun runCliOnDb(const QString& workDir, const QStringList& args);
QString cliPath();

// Types the text key by key into a widget as the operator would, accented letters included.
void typeKeys(QWidget* w, const QString& text);

// Damages a database file as a failing disk would: the root page of the table is overwritten with
// bytes that are no page. The file must not be open. False when the table or the file was not found.
bool damageTable(const QString& databaseFile, const QString& table);
// The bytes of a file (empty when it cannot be read).
QByteArray fileBytes(const QString& name);
// Every file below the folder (hidden ones too) whose bytes contain the text.
QStringList filesContaining(const QString& folder, const QByteArray& text);
// The column titles of a grid in the order the operator sees them; empty when the grid shows no
// titles (a hidden header, or one without height).
QStringList ShownTitles(const QTableView* grid);

// Empty when the filter edit stands right above the cells of the grid column (a logical index),
// exactly as wide as the column; otherwise where it stands and where the column is.
QString FilterEditMisplacement(const QTableView* grid, const QLineEdit* edit, int column);

// The parts of a UTF-8 text separated by "|".
QStringList SplitList(const char* utf8);
