// P1: the finish entry during the race. FinishEntry for new finishers into a results list that
// already holds 10,000 rows, each entry committed as the timing tab commits it, against a bare sqlite3
// INSERT and COMMIT of one results row into a copy of the same database file (same journal mode, same
// synchronous setting: the defaults of both connections). The start list holds every finisher with a
// start number; the lists are open before timing starts, as they are during a race.
// P1s: the cost of an entry does not grow with the event: FinishEntry into 100,000 results against
// FinishEntry into 10,000 (10,000 and 1,000 with --quick), each in a data folder of its own.

#include "bench/Bench.h"
#include "bench/BenchFixture.h"
#include "foundation/DateTime.h"
#include "racedata/DemoData.h"
#include "racedata/TDM.h"

#include <sqlite3.h>
#include <vector>

namespace {

constexpr int ResultRows = 10000;

// The finish reading of a start number: 0:30:00 and up to an hour more, spread over the field.
double readingOf(qint64 number) {
    return DateTime::fromMs(30 * 60 * 1000 + (number * 7919 % 36000) * 100);
}

// A data folder with the sample event's races and categories, registrations all holding start numbers,
// and the results of the first resultRows numbers with their places; and a copy of the file for the
// baseline.
void fillResults(Database& db, int resultRows, int newFinishers) {
    DemoData::Options options;
    options.competitors = resultRows + newFinishers;
    options.seed = 1;
    options.seasonYear = 2025;
    GenerateEvent(db, options);
    db.exec(QStringLiteral("UPDATE startlist SET start_cislo = rowid"));
    // cas_ciel and cas as Julian day numbers: 2415018.5 + days, in tenths of a second.
    db.exec(
        QStringLiteral("INSERT INTO vysllist (rok, kolmary, kategoria, start_cislo, osobne_cislo, "
                       "priezvisko, meno, "
                       "pohlavie, d_narodenia, ulica, mesto, psc, stat, klub, email, poznamka, cas_start, "
                       "cas_ciel, cas, "
                       "stav) SELECT rok, kolmary, kategoria, start_cislo, osobne_cislo, priezvisko, meno, "
                       "pohlavie, "
                       "d_narodenia, ulica, mesto, psc, stat, klub, email, poznamka, NULL, t, t, 0 FROM "
                       "(SELECT *, "
                       "2415018.5 + (18000 + start_cislo * 7919 % 36000) / 864000.0 AS t FROM startlist "
                       "WHERE start_cislo <= :n ORDER BY start_cislo)"),
        {{QStringLiteral("n"), SqlValue::integer(resultRows)}});
    db.exec(
        QStringLiteral("UPDATE vysllist SET poradie_cel = r.pc, poradie_kat = r.pk FROM (SELECT rowid AS id, "
                       "rank() OVER (PARTITION BY kolmary, pohlavie ORDER BY cas) AS pc, "
                       "rank() OVER (PARTITION BY kolmary, kategoria ORDER BY cas) AS pk FROM vysllist) AS r "
                       "WHERE vysllist.rowid = r.id"));
    db.commitWork();
    if (db.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toLongLong() != resultRows)
        Bench::fail(QStringLiteral("P1: výsledková listina nemá %1 riadkov").arg(resultRows));
}

// The bare engine: one prepared INSERT of a whole results row, in its own transaction.
class Baseline : public BareDatabase {
public:
    explicit Baseline(const QString& file)
        : BareDatabase(file, QStringLiteral("P1")) {
        m_begin = prepare("BEGIN IMMEDIATE");
        m_commit = prepare("COMMIT");
        m_insert =
            prepare("INSERT INTO vysllist (rok, kolmary, kategoria, start_cislo, osobne_cislo, priezvisko, "
                    "meno, pohlavie, d_narodenia, ulica, mesto, psc, stat, klub, email, poznamka, "
                    "cas_start, cas_ciel, cas, stav, poradie_cel, poradie_kat) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)");
        // The identity of every registration, read before anything is timed.
        sqlite3_stmt* read = prepare("SELECT rok, kolmary, kategoria, start_cislo, osobne_cislo, priezvisko, "
                                     "meno, pohlavie, d_narodenia, ulica, mesto, psc, stat, klub, email, "
                                     "poznamka FROM startlist ORDER BY start_cislo");
        while (sqlite3_step(read) == SQLITE_ROW) {
            std::vector<QByteArray> row;
            for (int c = 0; c < 16; ++c)
                row.push_back(sqlite3_column_type(read, c) == SQLITE_NULL
                                  ? QByteArray()
                                  : QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, c))));
            m_identity.push_back(std::move(row));
        }
        sqlite3_finalize(read);
    }
    ~Baseline() {
        for (sqlite3_stmt* st : {m_begin, m_commit, m_insert})
            sqlite3_finalize(st);
    }

    void insert(qint64 number) {
        const std::vector<QByteArray>& identity = m_identity.at(size_t(number - 1));
        step(m_begin);
        for (int c = 0; c < 16; ++c) {
            if (identity[size_t(c)].isNull())
                sqlite3_bind_null(m_insert, c + 1);
            else
                sqlite3_bind_text(m_insert, c + 1, identity[size_t(c)].constData(),
                                  int(identity[size_t(c)].size()), SQLITE_STATIC);
        }
        const double finish = DateTime::toJulian(readingOf(number));
        sqlite3_bind_null(m_insert, 17);
        sqlite3_bind_double(m_insert, 18, finish);
        sqlite3_bind_double(m_insert, 19, finish);
        sqlite3_bind_int(m_insert, 20, 1);
        sqlite3_bind_int(m_insert, 21, 1);
        step(m_insert);
        step(m_commit);
    }
    qint64 rows() { return count("SELECT count(*) FROM vysllist"); }

private:
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    std::vector<std::vector<QByteArray>> m_identity;
};

// Ours and the bare baseline, in ms per entry, into a results list of resultRows rows.
Bench::Result finishEntryInto(int resultRows, bool quick) {
    const int repetitions = quick ? 3 : 7;
    const int perRepetition = quick ? 3 : 10; // entries timed together, each committed
    const int newFinishers = 1 + repetitions * perRepetition;
    BenchFolder fx(QStringLiteral("P1"), [=](Database& db) { fillResults(db, resultRows, newFinishers); });
    TDM& dm = fx.dm();
    Baseline baseline(fx.baselineFile());

    qint64 next = resultRows + 1;
    qint64 nextBaseline = resultRows + 1;
    auto enter = [&] {
        TStartVyslInfo info;
        const qint64 number = next++;
        if (!dm.FinishEntry(number, false, readingOf(number), info) || info.PlaceOverall < 1)
            Bench::fail(QStringLiteral("P1: cieľ čísla %1 sa nezapísal: %2").arg(number).arg(info.NameText));
    };
    // Opens the start list and the results, as they are open during a race.
    enter();
    baseline.insert(nextBaseline++);

    const Bench::Result r = Bench::compare(
        repetitions, [] {},
        [&] {
            for (int i = 0; i < perRepetition; ++i)
                enter();
        },
        [] {},
        [&] {
            for (int i = 0; i < perRepetition; ++i)
                baseline.insert(nextBaseline++);
        });

    const qint64 expected = resultRows + newFinishers;
    const qint64 ours = dm.DB.scalar(QStringLiteral("SELECT count(*) FROM vysllist")).toLongLong();
    if (ours != expected || baseline.rows() != expected)
        Bench::fail(
            QStringLiteral("P1: %1 a %2 výsledkov namiesto %3").arg(ours).arg(baseline.rows()).arg(expected));
    return {r.oursMs / perRepetition, r.baselineMs / perRepetition};
}

Bench::Result finishEntry(bool quick) {
    return finishEntryInto(ResultRows, quick);
}

// Finish entries into the results of a data folder of its own, the first one (which opens the lists)
// untimed.
class EntrySide {
public:
    EntrySide(int resultRows, int newFinishers)
        : m_folder(
              QStringLiteral("P1s"), [=](Database& db) { fillResults(db, resultRows, newFinishers); }, false)
        , m_next(resultRows + 1) {
        enter();
    }
    void enter() {
        TStartVyslInfo info;
        const qint64 number = m_next++;
        if (!m_folder.dm().FinishEntry(number, false, readingOf(number), info) || info.PlaceOverall < 1)
            Bench::fail(QStringLiteral("P1s: cieľ čísla %1 sa nezapísal: %2").arg(number).arg(info.NameText));
    }

private:
    BenchFolder m_folder;
    qint64 m_next;
};

// Ours at ten times the results against ours at the size of P1, the two sides taking turns.
Bench::Result finishEntryScaled(bool quick) {
    const int small = quick ? ResultRows / 10 : ResultRows;
    const int repetitions = quick ? 3 : 7;
    const int perRepetition = quick ? 3 : 10;
    const int newFinishers = 1 + repetitions * perRepetition;
    EntrySide large(small * 10, newFinishers);
    EntrySide smaller(small, newFinishers);
    const Bench::Result r = Bench::compare(
        repetitions, [] {},
        [&] {
            for (int i = 0; i < perRepetition; ++i)
                large.enter();
        },
        [] {},
        [&] {
            for (int i = 0; i < perRepetition; ++i)
                smaller.enter();
        });
    return {r.oursMs / perRepetition, r.baselineMs / perRepetition};
}

const Bench::Registration p1(QStringLiteral("P1"),
                             QStringLiteral("finish entry into %1 results").arg(ResultRows), finishEntry);
const Bench::Registration p1s(
    QStringLiteral("P1s"),
    QStringLiteral("finish entry into %1 results against one into %2").arg(ResultRows * 10).arg(ResultRows),
    finishEntryScaled);

} // namespace
