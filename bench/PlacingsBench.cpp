// P3: "Aktualizuj umiestnenia" over 10,000 results in 20 races of 10 categories each, against one
// UPDATE that computes both placings with window functions (rank over race and category, rank over
// race and sex) and writes them, on a copy of the same database file through bare sqlite3.
//
// Both start each repetition from the state the recomputation meets after a race: the provisional
// placings of the finish entry, then a penalty of three seconds on every fiftieth finisher, which
// leaves those and their neighbours placed wrongly; the recomputation writes only the placings that
// change, the statement writes every row. The times are whole tenths, so the millisecond tolerance
// and the rank agree and both ways give the same placings; the benchmark checks that they do.

#include "bench/Bench.h"
#include "bench/BenchFixture.h"
#include "desk/Placings.h"
#include "racedata/TDM.h"

namespace {

constexpr int Races = 20;
constexpr int CategoriesPerRace = 10;

const char* const StalePlacings =
    "UPDATE vysllist SET poradie_cel = s.pc, poradie_kat = s.pk FROM stale AS s "
    "WHERE vysllist.rowid = s.id";
const char* const RankPlacings =
    "UPDATE vysllist SET poradie_cel = r.pc, poradie_kat = r.pk FROM (SELECT rowid AS id, "
    "rank() OVER (PARTITION BY kolmary, pohlavie ORDER BY cas) AS pc, "
    "rank() OVER (PARTITION BY kolmary, kategoria ORDER BY cas) AS pk FROM vysllist WHERE cas IS NOT NULL) "
    "AS r WHERE vysllist.rowid = r.id";

// The rows whose placings differ from the ranks of their times.
const char* const WrongPlacings = "SELECT count(*) FROM vysllist v JOIN (SELECT rowid AS id, "
                                  "rank() OVER (PARTITION BY kolmary, kategoria ORDER BY cas) AS pk, "
                                  "rank() OVER (PARTITION BY kolmary, pohlavie ORDER BY cas) AS pc "
                                  "FROM vysllist WHERE cas IS NOT NULL) r ON v.rowid = r.id "
                                  "WHERE v.poradie_kat IS NOT r.pk OR v.poradie_cel IS NOT r.pc";

// Races, categories and results with provisional placings, then the penalties that leave some of them
// wrong.
void fillResults(Database& db, int results) {
    db.connect();
    db.exec(
        QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i + 1 < :races) "
                       "INSERT INTO kolmary (kolmary, nazov) SELECT printf('R%02d', i), printf('Beh %d', i) "
                       "FROM r"),
        {{QStringLiteral("races"), SqlValue::integer(Races)}});
    db.exec(
        QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i + 1 < :cats) "
                       "INSERT INTO kategorie (kolmary, kategoria, pohlavie, vek_od, vek_do) "
                       "SELECT kolmary, printf('K%d', i), CASE i % 2 WHEN 0 THEN 'M' ELSE 'F' END, 10 * (i "
                       "/ 2), "
                       "10 * (i / 2) + 9 FROM kolmary, c"),
        {{QStringLiteral("cats"), SqlValue::integer(CategoriesPerRace)}});
    // Net times between 0:30:00 and 0:40:00 in tenths, scattered by a multiplicative hash; a few
    // are equal. Every 97th row is DSQ without a time.
    db.exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :rows) "
                       "INSERT INTO vysllist (rok, kolmary, kategoria, start_cislo, priezvisko, pohlavie, "
                       "cas_ciel, cas, stav) SELECT 2025, printf('R%02d', i % :races), "
                       "printf('K%d', i / :races % :cats), i, printf('P%d', i), "
                       "CASE i / :races % :cats % 2 WHEN 0 THEN 'M' ELSE 'F' END, t, "
                       "CASE WHEN i % 97 = 0 THEN NULL ELSE t END, CASE WHEN i % 97 = 0 THEN 1 ELSE 0 END "
                       "FROM (SELECT i, 2415018.5 + (18000 + i * 2654435761 % 4294967296 % 6000) / 864000.0 "
                       "AS t FROM n)"),
        {{QStringLiteral("rows"), SqlValue::integer(results)},
         {QStringLiteral("races"), SqlValue::integer(Races)},
         {QStringLiteral("cats"), SqlValue::integer(CategoriesPerRace)}});
    // The provisional placings, then the penalties.
    db.exec(QStringLiteral("CREATE TABLE stale AS SELECT rowid AS id, "
                           "rank() OVER (PARTITION BY kolmary, pohlavie ORDER BY cas) AS pc, "
                           "rank() OVER (PARTITION BY kolmary, kategoria ORDER BY cas) AS pk "
                           "FROM vysllist WHERE cas IS NOT NULL"));
    // Three seconds at full size, more in the sparser small field, so that some finishers pass.
    db.exec(QStringLiteral("UPDATE vysllist SET cas_ciel = cas_ciel + :s / 86400.0, "
                           "cas = cas + :s / 86400.0 WHERE start_cislo % 50 = 0 AND cas IS NOT NULL"),
            {{QStringLiteral("s"), SqlValue::integer(30000 / results)}});
    db.exec(QLatin1String(StalePlacings));
    db.commitWork();
    if (db.scalar(QLatin1String(WrongPlacings)).toLongLong() == 0)
        Bench::fail(QStringLiteral("P3: po penalizáciách nie je žiadne umiestnenie nesprávne"));
}

class Baseline : public BareDatabase {
public:
    explicit Baseline(const QString& file)
        : BareDatabase(file, QStringLiteral("P3")) {}

    void stale() {
        exec("BEGIN IMMEDIATE");
        exec(StalePlacings);
        exec("COMMIT");
    }
    void rank() {
        exec("BEGIN IMMEDIATE");
        exec(RankPlacings);
        exec("COMMIT");
    }
};

Bench::Result placings(bool quick) {
    const int results = quick ? 1000 : 10000;
    BenchFolder fx(QStringLiteral("P3"), [results](Database& db) { fillResults(db, results); });
    TDM& dm = fx.dm();
    Baseline baseline(fx.baselineFile());
    dm.Qvysllist.open();

    const auto staleOurs = [&] {
        dm.DB.exec(QLatin1String(StalePlacings));
        dm.CommitWork();
    };
    const Bench::Result r = Bench::compare(
        quick ? 3 : 7, staleOurs, [&] { Placings::Recompute(dm); }, [&] { baseline.stale(); },
        [&] { baseline.rank(); });

    // Both ways give the same placings: the window functions find no row placed otherwise.
    const qint64 wrong = dm.DB.scalar(QLatin1String(WrongPlacings)).toLongLong();
    const qint64 placed =
        dm.DB.scalar(QStringLiteral("SELECT count(poradie_kat) FROM vysllist")).toLongLong();
    if (wrong != 0 || placed == 0)
        Bench::fail(QStringLiteral("P3: %1 umiestnení sa líši od window funkcií").arg(wrong));
    return r;
}

const Bench::Registration p3(QStringLiteral("P3"),
                             QStringLiteral("placings of %1 results in %2 races").arg(10000).arg(Races),
                             placings);

} // namespace
