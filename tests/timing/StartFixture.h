#pragma once

#include "foundation/DateTime.h"
#include "racedata/TDM.h"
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
    insertRow(
        dm.DB, QStringLiteral("startlist"),
        {{QStringLiteral("rok"), SqlValue::integer(2024)},
         {QStringLiteral("kolmary"), SqlValue::text(e.race)},
         {QStringLiteral("kategoria"), SqlValue::text(e.category)},
         {QStringLiteral("start_cislo"), v(e.number)},
         {QStringLiteral("osobne_cislo"), v(e.personalNumber)},
         {QStringLiteral("priezvisko"), SqlValue::text(e.surname)},
         {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Meno") + e.surname.left(1))},
         {QStringLiteral("pohlavie"), SqlValue::text(e.sex)},
         {QStringLiteral("d_narodenia"), SqlValue::dateTime(DateTime::fromDate(QDate(e.birthYear, 5, 5)))},
         {QStringLiteral("stat"), SqlValue::text(QStringLiteral("SVK"))},
         {QStringLiteral("klub"), SqlValue::text(QStringLiteral("Klub"))},
         {QStringLiteral("poznamka"), v(e.note)},
         {QStringLiteral("uhrada"), v(e.paid)},
         {QStringLiteral("d_uhrady"),
          e.paidDay.isNull() ? SqlValue::null() : SqlValue::dateTime(DateTime::fromDate(e.paidDay.toDate()))},
         {QStringLiteral("cas_start"),
          e.start.isNull() ? SqlValue::null()
                           : SqlValue::dateTime(DateTime::fromMs(e.start.toLongLong() * 1000))}});
    dm.CommitWork();
}

// What another program reading the file sees (only committed rows): one line per row of the query,
// its cells joined by "=". Date-time cells (Julian numbers) are shown as h:mm:ss readings.
inline QStringList committed(const TestEnv& env, const QString& sql) {
    EventDatabase other(env.path(QString::fromLatin1(TDM::DatabaseFileName)));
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
