#pragma once

#include "foundation/Database.h"
#include "racedata/TDM.h"
#include "tests/support/TestSupport.h"
#include "timing/Beeper.h"

#include <QList>
#include <optional>
#include <sqlite3.h>
#include <utility>

// Counts the statements the database runs while it lives, so a test sees which steps query.
class QueryCounter {
public:
    explicit QueryCounter(Database& db)
        : m_db(db.handle()) {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &QueryCounter::traced, this);
    }
    ~QueryCounter() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    QueryCounter(const QueryCounter&) = delete;
    QueryCounter& operator=(const QueryCounter&) = delete;
    // Statements run since the last call.
    int take() { return std::exchange(m_count, 0); }

private:
    static int traced(unsigned, void* self, void*, void*) {
        ++static_cast<QueryCounter*>(self)->m_count;
        return 0;
    }
    sqlite3* m_db;
    int m_count = 0;
};

// The tones asked for, in order.
struct RecordingBeeper : Beeper {
    void beep(int hz, int ms) override { tones.append({hz, ms}); }
    QList<std::pair<int, int>> tones;
};

inline double seconds(double s) {
    return s / 86400.0;
}

// A result row written directly: race, category, start number, surname, time in seconds (none for
// no time), places.
inline void addResult(TDM& dm, const QString& race, const QString& category, int number,
                      const QString& surname, std::optional<double> time, int overall = 0, int inCategory = 0,
                      const QString& sex = QStringLiteral("M")) {
    insertRow(dm.DB, QStringLiteral("vysllist"),
              {{QStringLiteral("kolmary"), SqlValue::text(race)},
               {QStringLiteral("kategoria"), SqlValue::text(category)},
               {QStringLiteral("start_cislo"), SqlValue::integer(number)},
               {QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
               {QStringLiteral("pohlavie"), SqlValue::text(sex)},
               {QStringLiteral("cas"), time ? SqlValue::dateTime(seconds(*time)) : SqlValue::null()},
               {QStringLiteral("poradie_cel"), SqlValue::integer(overall)},
               {QStringLiteral("poradie_kat"), SqlValue::integer(inCategory)}});
    dm.CommitWork();
}
