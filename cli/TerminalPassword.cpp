// A password for a server: from an environment variable, else typed on the terminal without echo.

#include "cli/Cli.h"

#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

// An empty result means that no password could be obtained, which differs from an empty password
// typed or set in the variable.
std::optional<QString> TerminalPassword(const char* environmentVariable, const QString& prompt) {
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    // With input from a pipe or a scheduled job there is nobody to ask, so nothing is read.
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    printErr(prompt);
    termios saved{};
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios noEcho = saved;
        noEcho.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    // Restored before the result is looked at, so the echo also comes back when reading failed.
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line is ended here.
    printErr(QStringLiteral("\n"));
    if (!read)
        return std::nullopt;
    QString password = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return password;
}
