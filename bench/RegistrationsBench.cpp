// P5: the web registrations import. 10,000 registrations of a registrations file (read from its
// bytes in memory) imported into an empty start list through the record rules, as "Import" does,
// against bare sqlite3 inserts of the same rows (every value the import stores) in one transaction
// into a copy of the same database file. Emptying the start list and giving back the registrations
// read before each run is not timed.

#include "bench/Bench.h"
#include "bench/BenchFixture.h"
#include "exchange/RegistrationsImport.h"
#include "foundation/DateTime.h"
#include "racedata/DemoData.h"
#include "racedata/TDM.h"

#include <QSet>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int Columns = 20; // every column of startlist

QString dateText(const QVariant& v) {
    return v.isNull() ? QString()
                      : DateTime::toDate(DateTime::fromStoredNumber(v.toDouble()))
                            .toString(QStringLiteral("yyyy-MM-dd"));
}

// The sample event's races and categories, and a registrations file made of its registrations
// (each person once); the start list is then emptied. The clock is a month before the event of
// season 2025 (8 February 2025).
class Fixture {
public:
    explicit Fixture(int registrations)
        : m_folder(QStringLiteral("P5"), [this, registrations](Database& db) { fill(db, registrations); }) {}

    QString databaseFile() const { return m_folder.databaseFile(); }
    QString baselineFile() const { return m_folder.baselineFile(); }
    TDM& dm() { return m_folder.dm(); }
    const QByteArray& file() const { return m_file; }

private:
    void fill(Database& db, int registrations) {
        DemoData::Options options;
        options.competitors = registrations + registrations / 5;
        options.seed = 5;
        options.seasonYear = 2025;
        options.historySeasons = 0;
        DemoData::generate(db, options);
        Statement st(db, QStringLiteral("SELECT priezvisko, meno, pohlavie, d_narodenia, ulica, mesto, psc, "
                                        "stat, email, klub, kolmary, d_zapisu, uhrada FROM startlist"));
        QSet<QString> people;
        int lines = 0;
        while (lines < registrations && st.step()) {
            const QString person =
                st.columnText(0) + QLatin1Char('|') + st.columnText(1) + QLatin1Char('|') + st.columnText(3);
            if (people.contains(person))
                continue;
            people.insert(person);
            const QVariant paid = st.columnValue(12);
            m_file += RegistrationLine({st.columnText(0), st.columnText(1).toLower(), st.columnText(2),
                                        dateText(st.columnValue(3)), st.columnText(4), st.columnText(5),
                                        st.columnText(6), st.columnText(7), QStringLiteral("0905 123 456"),
                                        st.columnText(8), st.columnText(9), st.columnText(10),
                                        dateText(st.columnValue(11)),
                                        paid.isNull() ? QString() : QString::number(paid.toDouble())}) +
                      "\r\n";
            ++lines;
        }
        if (lines < registrations)
            Bench::fail(QStringLiteral("P5: len %1 rôznych prihlášok").arg(lines));
        st.reset();
        db.exec(QStringLiteral("DELETE FROM startlist"));
        db.commitWork();
    }

    QByteArray m_file; // filled before the folder's data module is made
    BenchFolder m_folder;
};

// The bare engine: the rows as the import stored them, inserted by one prepared statement in one
// transaction.
class Baseline {
public:
    Baseline(const QString& file, const QString& imported)
        : m_db(file, QStringLiteral("P5")) {
        BareDatabase source(imported, QStringLiteral("P5"), true);
        sqlite3_stmt* read = source.prepare("SELECT * FROM startlist ORDER BY rowid");
        while (sqlite3_step(read) == SQLITE_ROW) {
            std::vector<Value> row(Columns);
            for (int c = 0; c < Columns; ++c) {
                row[size_t(c)].type = sqlite3_column_type(read, c);
                if (row[size_t(c)].type == SQLITE_TEXT)
                    row[size_t(c)].text = reinterpret_cast<const char*>(sqlite3_column_text(read, c));
                else
                    row[size_t(c)].number = sqlite3_column_double(read, c);
            }
            m_rows.push_back(std::move(row));
        }
        sqlite3_finalize(read);
        m_begin = m_db.prepare("BEGIN IMMEDIATE");
        m_commit = m_db.prepare("COMMIT");
        m_delete = m_db.prepare("DELETE FROM startlist");
        m_insert = m_db.prepare(
            "INSERT INTO startlist VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    }
    ~Baseline() {
        for (sqlite3_stmt* st : {m_begin, m_commit, m_delete, m_insert})
            sqlite3_finalize(st);
    }
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;

    void clear() { m_db.step(m_delete); }
    void insertAll() {
        m_db.step(m_begin);
        for (const std::vector<Value>& row : m_rows) {
            for (int c = 0; c < Columns; ++c) {
                const Value& v = row[size_t(c)];
                if (v.type == SQLITE_NULL)
                    sqlite3_bind_null(m_insert, c + 1);
                else if (v.type == SQLITE_TEXT)
                    sqlite3_bind_text(m_insert, c + 1, v.text.constData(), int(v.text.size()), SQLITE_STATIC);
                else if (v.type == SQLITE_INTEGER)
                    sqlite3_bind_int64(m_insert, c + 1, qint64(v.number));
                else
                    sqlite3_bind_double(m_insert, c + 1, v.number);
            }
            m_db.step(m_insert);
        }
        m_db.step(m_commit);
    }
    size_t rowCount() const { return m_rows.size(); }

private:
    struct Value {
        int type = SQLITE_NULL;
        double number = 0;
        QByteArray text;
    };

    BareDatabase m_db;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    std::vector<std::vector<Value>> m_rows;
};

Bench::Result registrationsImport(bool quick) {
    const int registrations = quick ? 1000 : 10000;
    const int repetitions = quick ? 3 : 7;
    Fixture fx(registrations);
    TDM& dm = fx.dm();
    int imported = 0;
    // The registrations read from the file stay with the dialog after the import (it keeps them
    // until the next load): giving them back is no part of importing, and is done untimed before the
    // next run, as the baseline keeps its rows.
    std::optional<RegistrationsParse> parse;
    auto import = [&] {
        parse = ParseRegistrations(fx.file());
        const RegistrationsImport::Result r =
            RegistrationsImport::Import(dm, parse->rows, [](const QString& notice) {
                Bench::fail(QStringLiteral("P5: %1").arg(notice));
            });
        imported = r.added;
    };
    auto empty = [&] {
        parse.reset();
        dm.Qstartlist.close();
        dm.DB.exec(QStringLiteral("DELETE FROM startlist"));
        dm.CommitWork();
    };
    // Once untimed: the rows the baseline inserts are the ones the import stores.
    import();
    if (imported != registrations)
        Bench::fail(QStringLiteral("P5: naimportovaných %1 z %2").arg(imported).arg(registrations));
    Baseline baseline(fx.baselineFile(), fx.databaseFile());
    if (baseline.rowCount() != size_t(registrations))
        Bench::fail(QStringLiteral("P5: základ má %1 riadkov").arg(baseline.rowCount()));

    return Bench::compare(
        repetitions, empty, import, [&] { baseline.clear(); }, [&] { baseline.insertAll(); });
}

const Bench::Registration p5(QStringLiteral("P5"),
                             QStringLiteral("web registrations import through the record rules"),
                             registrationsImport);

} // namespace
