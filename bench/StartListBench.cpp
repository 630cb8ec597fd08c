// P4: the start list's type-ahead filter. Opening Qstartlist with a LIKE prefix on the surname into
// its grid model, against the bare sqlite3 query that returns the same rows; P4b the same without a
// filter. 50,000 registrations (2,000 with --quick). Closing the dataset before each open is not
// timed; preparing, binding, stepping and reading every column is, on both sides.
// P4s: the type-ahead grows at most linearly with the event: ours at 200,000 registrations against
// ours at 50,000 (8,000 and 2,000 with --quick).

#include "bench/Bench.h"
#include "bench/BenchFixture.h"
#include "racedata/DemoData.h"
#include "racedata/TDM.h"
#include "widgets/DatasetModel.h"

#include <map>
#include <memory>
#include <sqlite3.h>

namespace {

// A data folder with the sample event of the given size, made once per run.
class Fixture {
public:
    explicit Fixture(int competitors)
        : m_folder(
              QStringLiteral("P4"),
              [competitors](Database& db) {
                  DemoData::Options options;
                  options.competitors = competitors;
                  options.seed = 4;
                  options.seasonYear = 2025;
                  GenerateEvent(db, options);
              },
              false)
        , m_model(std::make_unique<DatasetModel>(m_folder.dm().Qstartlist)) {}

    static Fixture& forSize(int competitors) {
        static std::map<int, std::unique_ptr<Fixture>> fixtures;
        auto& f = fixtures[competitors];
        if (!f)
            f = std::make_unique<Fixture>(competitors);
        return *f;
    }

    QString databaseFile() const { return m_folder.databaseFile(); }
    TDM& dm() { return m_folder.dm(); }
    DatasetModel& model() { return *m_model; }

private:
    BenchFolder m_folder;
    std::unique_ptr<DatasetModel> m_model;
};

// The bare engine: prepare, bind, step over every row reading each column as its stored type.
class Baseline : public BareDatabase {
public:
    explicit Baseline(const QString& file)
        : BareDatabase(file, QStringLiteral("P4"), true) {}

    // The number of rows; the checksum keeps the reads from being optimised away.
    qint64 run(const char* sql, const QByteArray& pattern) {
        sqlite3_stmt* st = prepare(sql);
        if (!pattern.isNull())
            sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        qint64 rows = 0;
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    m_checksum += sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    m_checksum += qint64(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                    m_checksum += sqlite3_column_bytes(st, c) + *sqlite3_column_text(st, c);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(st);
        return rows;
    }
    qint64 checksum() const { return m_checksum; }

private:
    qint64 m_checksum = 0;
};

Bench::Result startListOpenOf(int competitors, bool quick, bool filtered) {
    const int repetitions = quick ? 3 : 7;
    Fixture& fx = Fixture::forSize(competitors);
    Dataset& ds = fx.dm().Qstartlist;
    DatasetModel& model = fx.model();
    Baseline baseline(fx.databaseFile());

    // A type-ahead of the first letters of the most frequent surname.
    const QString prefix = DemoData::surnames().first().left(3) + QLatin1Char('%');
    const QByteArray pattern = filtered ? prefix.toUtf8() : QByteArray();
    const char* bareSql =
        filtered ? "select * from startlist WHERE priezvisko LIKE ?" : "select * from startlist";

    int modelRows = -1;
    qint64 bareRows = -1;
    const Bench::Result r = Bench::compare(
        repetitions, [&] { ds.close(); },
        [&] {
            ds.setSqlLine(2, filtered ? QStringLiteral("WHERE priezvisko LIKE :f") : QString());
            ds.setSqlLine(3, QString());
            ds.clearParams();
            if (filtered)
                ds.setParam(QStringLiteral("f"), prefix);
            ds.open();
            modelRows = model.rowCount();
        },
        [] {}, [&] { bareRows = baseline.run(bareSql, pattern); });
    if (modelRows != bareRows || modelRows <= 0)
        Bench::fail(
            QStringLiteral("P4: model ukazuje %1 riadkov, dotaz vrátil %2").arg(modelRows).arg(bareRows));
    return r;
}

Bench::Result startListOpen(bool quick, bool filtered) {
    return startListOpenOf(quick ? 2000 : 50000, quick, filtered);
}

Bench::Result typeAheadScaled(bool quick) {
    const int small = quick ? 2000 : 50000;
    const double large = startListOpenOf(small * 4, quick, true).oursMs;
    return {large, startListOpenOf(small, quick, true).oursMs};
}

const Bench::Registration p4(QStringLiteral("P4"),
                             QStringLiteral("start list type-ahead filter into its grid model"),
                             [](bool quick) { return startListOpen(quick, true); });
const Bench::Registration p4b(QStringLiteral("P4b"),
                              QStringLiteral("start list open without filter into its grid model"),
                              [](bool quick) { return startListOpen(quick, false); });
const Bench::Registration p4s(QStringLiteral("P4s"),
                              QStringLiteral("start list type-ahead at 200000 registrations against 50000"),
                              typeAheadScaled);

} // namespace
