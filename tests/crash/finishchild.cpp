// The child of the crash-recovery test: enters finishes through the data module, as the timing tab
// does, until it is killed.
//
//   finishchild FOLDER FIRST LAST
//
// Opens the data module over FOLDER, prints "READY" once the start list and the results are open,
// then runs the finish entry for the start numbers FIRST..LAST in order and prints "OK <number>"
// after each entry that returned (each one is committed before it returns). The finish reading of
// number n is 0:30:00 plus n tenths of a second, so an entry repeated after a kill finds its row.

#include "foundation/DateTime.h"
#include "foundation/Prompts.h"
#include "racedata/TDM.h"
#include "tests/support/TestClock.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: finishchild FOLDER FIRST LAST\n");
        return 2;
    }
    const qint64 first = args.at(2).toLongLong();
    const qint64 last = args.at(3).toLongLong();
    try {
        ScriptedPrompts prompts;
        TestClock clock;
        TDM dm(args.at(1), prompts, clock, FormatSettings::slovak());
        dm.Qstartlist.open();
        dm.Qvysllist.open();
        std::printf("READY\n");
        std::fflush(stdout);
        for (qint64 n = first; n <= last; ++n) {
            TStartVyslInfo info;
            const double reading = DateTime::fromMs(30 * 60 * 1000 + n * 100);
            if (!dm.FinishEntry(n, false, reading, info)) {
                std::fprintf(stderr, "FAIL %lld %s\n", n, info.NameText.toUtf8().constData());
                return 1;
            }
            std::printf("OK %lld\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR %s\n", e.what());
        return 1;
    }
    return 0;
}
