// P8: start numbers in bulk. 10,000 paid registrations without a number get 1 to 10,000 in the
// database's own order, every row through the start-list rules (race and category look-ups, the
// duplicate-number check) and all of them applied and committed together, as the start-numbers tab
// does; against one bare UPDATE that gives the same numbers to the same rows and its COMMIT, on a
// copy of the same file.

#include "bench/Bench.h"
#include "bench/BenchFixture.h"
#include "racedata/DemoData.h"
#include "racedata/TDM.h"
#include "timing/StartAllocation.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int Registrations = 10000;
constexpr int QuickRegistrations = 1000;

// The condition of the allocation (paid, without a number, not DNS), for the baseline's UPDATE.
const char* const NumberingUpdate =
    "UPDATE startlist SET start_cislo = n.r FROM (SELECT rowid AS id, row_number() OVER (ORDER BY rowid) AS "
    "r "
    "FROM startlist WHERE coalesce(start_cislo,0)=0 AND (poznamka IS NULL OR poznamka NOT LIKE 'DNS%') AND "
    "(uhrada IS NOT NULL OR d_uhrady IS NOT NULL)) AS n WHERE startlist.rowid = n.id";

// The bare engine's side, on the copy of the file.
class Baseline : public BareDatabase {
public:
    explicit Baseline(const QString& file)
        : BareDatabase(file, QStringLiteral("P8")) {}

    // Every registration's start number (0 for none), in stored order.
    QString numbers() {
        sqlite3_stmt* st =
            prepare("SELECT group_concat(coalesce(start_cislo,0)) FROM (SELECT start_cislo FROM "
                    "startlist ORDER BY rowid)");
        sqlite3_step(st);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return text;
    }
};

Bench::Result allocate(bool quick) {
    const int rows = quick ? QuickRegistrations : Registrations;
    QTemporaryDir dir;
    if (!dir.isValid())
        Bench::fail(QStringLiteral("dočasný priečinok sa nedá vytvoriť"));
    const QString file = dir.filePath(QLatin1String(TDM::DatabaseFileName));
    const QString baselineFile = dir.filePath(QStringLiteral("baseline.sqlite"));
    {
        EventDatabase db(file);
        DemoData::Options options;
        options.competitors = rows;
        options.seed = 1;
        options.seasonYear = 2025;
        DemoData::generate(db, options);
        // Every registration paid, none marked DNS, none numbered.
        db.exec(QStringLiteral(
            "UPDATE startlist SET start_cislo=NULL, poznamka=NULL, uhrada=coalesce(uhrada,20)"));
        db.commitWork();
    }
    ScriptedPrompts prompts;
    TestClock clock{QDateTime(QDate(2025, 1, 15), QTime(10, 0))};
    auto dm = std::make_unique<TDM>(dir.path(), prompts, clock, FormatSettings::slovak());
    StartAllocation::NumbersRequest request;
    request.from = QStringLiteral("1");
    auto ours = [&] {
        if (StartAllocation::AllocateStartNumbers(*dm, request) != rows)
            Bench::fail(QStringLiteral("P8: nie všetky prihlášky dostali číslo"));
    };
    auto clearOurs = [&] {
        dm->DB.exec(QStringLiteral("UPDATE startlist SET start_cislo=NULL"));
        dm->CommitWork();
    };
    // Once untimed: the rules fill in what registrations lack (payment day, club), as they would
    // have on entry; then both sides start from the same file.
    ours();
    clearOurs();
    dm->Shutdown();
    if (!QFile::copy(file, baselineFile))
        Bench::fail(QStringLiteral("P8: kópia databázy sa nedá vytvoriť"));
    dm = std::make_unique<TDM>(dir.path(), prompts, clock, FormatSettings::slovak());
    Baseline baseline(baselineFile);

    const Bench::Result r = Bench::compare(
        quick ? 3 : 7, clearOurs, ours, [&] { baseline.exec("UPDATE startlist SET start_cislo=NULL"); },
        [&] {
            baseline.exec("BEGIN IMMEDIATE");
            baseline.exec(NumberingUpdate);
            baseline.exec("COMMIT");
        });

    const QString mine = dm->DB
                             .scalar(QStringLiteral(
                                 "SELECT group_concat(coalesce(start_cislo,0)) FROM (SELECT start_cislo FROM "
                                 "startlist ORDER BY rowid)"))
                             .toString();
    if (mine != baseline.numbers() || mine.startsWith(QLatin1Char('0')))
        Bench::fail(QStringLiteral("P8: čísla sa líšia od čísel základného UPDATE"));
    return r;
}

const Bench::Registration p8(QStringLiteral("P8"),
                             QStringLiteral("start numbers for %1 paid registrations").arg(Registrations),
                             allocate);

} // namespace
