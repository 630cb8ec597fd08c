#pragma once

#include <QString>
#include <QStringList>

// The command line of the program kolmary: --data DIR, --help, --version.
namespace ProgramArguments {

struct Parsed {
    bool help = false;
    bool version = false;
    // The data folder named by --data; empty when none was named.
    QString dataDir;
    // A Slovak sentence for a command line that cannot be used; empty when it can.
    QString error;
};

// Reads the arguments after the program's name. Arguments of Qt's own (-platform, -style …) are
// taken out by QApplication before this.
Parsed Parse(const QStringList& arguments);

// The text of --help, in Slovak.
QString HelpText();

// The line of --version: the program's name and version.
QString VersionText();

// The data folder when no --data is given: the current folder, unless it is the home folder without a
// database (the program started from the desktop's menu), whose folder "Kolmary" is taken then.
QString DefaultDataFolder(const QString& current, const QString& home);

} // namespace ProgramArguments
