#pragma once

#include <QString>
#include <optional>

class Clock;
class Prompts;

// What the program finds in the database file of its data folder before it makes any window, and
// the boxes of the start that follow from it. The file is only read here: a file that is no
// database, or the database of another program, is never written to.
namespace Startup {

enum class State {
    Usable,       // the program's sound database
    New,          // no file yet, or an empty one: the program creates its tables in it
    Damaged,      // the engine's quick check finds it damaged: it can be read, but is never written
    Locked,       // another program or PC holds it locked for longer than the wait
    NotADatabase, // not a database of the engine at all (another file under its name)
    Foreign,      // a database without the program's tables (another program's)
    CannotOpen,   // it cannot be read: no access, a folder of that name, a disk error
};

struct Finding {
    State state = State::Usable;
    // The Slovak sentence for the operator; the engine's own text, if any, on a last line
    // "Podrobnosti: ". Empty for a usable or a new file.
    QString message;
};

// Reads the file without writing anything into it (nor creating it), waiting up to lockWaitMs for
// another program's lock.
Finding Examine(const QString& databaseFile, int lockWaitMs);

// How long the start waits without a box for a lock, and then after each "wait" of the operator.
struct Waits {
    int silentMs = 2000;
    int afterAnswerMs = 10000;
};

// The boxes of the start, before any window: for a file that is locked for long, the question whether
// to wait for it or to end; for a damaged file, the offer to restore the newest sound copy of
// "zalohy" (or the message that nothing will be written to it); for a file that is no database of the
// program or cannot be read, the message and the question whether to choose another data folder or to
// end. `failure` is the message of a connection that failed after an earlier look found the file
// usable: it is asked about as for a file that cannot be read. Returns the data folder to work in (an
// absolute path), or nothing when the operator chose to end the program.
std::optional<QString> PrepareDataFolder(const QString& dataDir, Prompts& prompts, const Clock& clock,
                                         const Waits& waits = {}, const QString& failure = {});

} // namespace Startup
