#pragma once

#include "app/DateTime.h"
#include "app/TDM.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QVariant>

// Registrations for the start-number and start-time tests. The clock stands on 1 June 2024 (season
// 2024); the races 10KM and 5KM are held that day with these categories:
//   10KM: M20 (M 20-39), Z20 (F 20-39), M40 (M 40-59), Z40 (F 40-59)
//   5KM:  M20 (M 20-39), Z20 (F 20-39)
struct Entry {
    QString race;
    QString category;
    QString surname;
    QString sex = QStringLiteral("M");
    int birthYear = 1990;
    QVariant number = {};
    QVariant paid = {};
    QVariant note = {};
    QVariant start = {}; // a reading in seconds
    QVariant paidDay = {};
    QVariant personalNumber = {};
};

inline void addRaces(TDM& dm) {
    const double day = DateTime::fromDate(QDate(2024, 6, 1)) + DateTime::fromTime(10, 0, 0);
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"), day);
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Beh na 5 km"), day);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 39);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M40"), QStringLiteral("M"), 40, 59);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z40"), QStringLiteral("F"), 40, 59);
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 39);
}

// Inserts a registration directly (first name "Meno" + surname's first letter, so persons differ).
inline void addEntry(TDM& dm, const Entry& e) {
    auto v = [](const QVariant& x) {
        return SqlValue::fromVariant(x);
    };
    dm.DB.exec(
        QStringLiteral("INSERT INTO startlist (rok, kolmary, kategoria, start_cislo, osobne_cislo, "
                       "priezvisko, meno, pohlavie, d_narodenia, stat, klub, poznamka, uhrada, d_uhrady, "
                       "cas_start) VALUES (2024, :k, :c, :n, :o, :p, :m, :s, :d, 'SVK', 'Klub', :po, :u, "
                       ":du, :cs)"),
        {{QStringLiteral("k"), SqlValue::text(e.race)},
         {QStringLiteral("c"), SqlValue::text(e.category)},
         {QStringLiteral("n"), v(e.number)},
         {QStringLiteral("o"), v(e.personalNumber)},
         {QStringLiteral("p"), SqlValue::text(e.surname)},
         {QStringLiteral("m"), SqlValue::text(QStringLiteral("Meno") + e.surname.left(1))},
         {QStringLiteral("s"), SqlValue::text(e.sex)},
         {QStringLiteral("d"), SqlValue::dateTime(DateTime::fromDate(QDate(e.birthYear, 5, 5)))},
         {QStringLiteral("po"), v(e.note)},
         {QStringLiteral("u"), v(e.paid)},
         {QStringLiteral("du"),
          e.paidDay.isNull() ? SqlValue::null() : SqlValue::dateTime(DateTime::fromDate(e.paidDay.toDate()))},
         {QStringLiteral("cs"), e.start.isNull()
                                    ? SqlValue::null()
                                    : SqlValue::dateTime(DateTime::fromMs(e.start.toLongLong() * 1000))}});
    dm.CommitWork();
}

// What another program reading the file sees (only committed rows): one line per row of the query,
// its cells joined by "=". Date-time cells (Julian numbers) are shown as h:mm:ss readings.
inline QStringList committed(const TestEnv& env, const QString& sql) {
    Database other(env.path(QString::fromLatin1(TDM::DatabaseFileName)));
    Statement st(other, sql);
    QStringList rows;
    while (st.step()) {
        QStringList cells;
        for (int c = 0; c < st.columnCount(); ++c) {
            if (st.isNull(c))
                cells.append(QString());
            else if (st.columnType(c) == 2 /* SQLITE_FLOAT */) {
                const qint64 ms = DateTime::toMs(DateTime::fromStoredNumber(st.columnDouble(c)));
                cells.append(QStringLiteral("%1:%2:%3")
                                 .arg(ms / 3600000)
                                 .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0')));
            } else
                cells.append(st.columnText(c));
        }
        rows.append(cells.join(QLatin1Char('=')));
    }
    return rows;
}

// Each registration's surname and start number, in stored order, as committed.
inline QStringList numbers(const TestEnv& env) {
    return committed(env, QStringLiteral("SELECT priezvisko, start_cislo FROM startlist ORDER BY rowid"));
}

// Each registration's surname and start time, in stored order, as committed.
inline QStringList startTimes(const TestEnv& env) {
    return committed(env, QStringLiteral("SELECT priezvisko, cas_start FROM startlist ORDER BY rowid"));
}
