#pragma once

// A results list after a race, for the report and the export tests.
//
// Race 10KM "Beh na 10 km" at Štrbské Pleso, 1.6.2024 10:00, categories M20 (men 20-29, "Muži 20") and
// Z20 (women); its men M20 finish 0 %, 9 %, 12 %, 25 % and 31 % behind the leader, one is DSQ and one DNF;
// a woman needs over ten hours; a man runs in category M40, which the category table lacks. Race 5KM
// has one finisher, race DETI only disqualified children. Season 2024: born 2005 is 19, 2004 is 20.

#include "foundation/DateTime.h"
#include "racedata/TDM.h"
#include "tests/support/TestSupport.h"

namespace ResultsFixture {

struct Row {
    const char* race;
    const char* category;
    const char* sex;
    int number;
    const char* surname;
    const char* name;
    int birthYear; // 0: no birth date
    const char* club;
    double seconds; // net time; below 0: none
    int status;
    int placeCategory; // 0: none
    int placeOverall;
    bool finished = true; // has a finish time (a DNF has none)
};

inline double days(double seconds) {
    return seconds / 86400.0;
}

inline void addRow(TDM& dm, const Row& r) {
    const double start = DateTime::fromTime(10, 0, 0);
    const auto orNull = [](int v) {
        return v ? SqlValue::integer(v) : SqlValue::null();
    };
    const auto text = [](const char* t) {
        return SqlValue::text(QString::fromUtf8(t));
    };
    insertRow(
        dm.DB, QStringLiteral("vysllist"),
        {{QStringLiteral("rok"), SqlValue::integer(2024)},
         {QStringLiteral("kolmary"), text(r.race)},
         {QStringLiteral("kategoria"), r.category ? text(r.category) : SqlValue::null()},
         {QStringLiteral("pohlavie"), text(r.sex)},
         {QStringLiteral("start_cislo"), SqlValue::integer(r.number)},
         {QStringLiteral("priezvisko"), text(r.surname)},
         {QStringLiteral("meno"), text(r.name)},
         {QStringLiteral("d_narodenia"),
          r.birthYear ? SqlValue::dateTime(DateTime::fromDate(QDate(r.birthYear, 3, 15))) : SqlValue::null()},
         {QStringLiteral("stat"), SqlValue::text(QStringLiteral("SVK"))},
         {QStringLiteral("klub"), text(r.club)},
         {QStringLiteral("cas_start"), SqlValue::dateTime(start)},
         {QStringLiteral("cas_ciel"),
          r.finished ? SqlValue::dateTime(start + days(std::max(0.0, r.seconds)) + 0.0) : SqlValue::null()},
         {QStringLiteral("cas"), r.seconds >= 0 ? SqlValue::dateTime(days(r.seconds)) : SqlValue::null()},
         {QStringLiteral("stav"), SqlValue::integer(r.status)},
         {QStringLiteral("poradie_kat"), orNull(r.placeCategory)},
         {QStringLiteral("poradie_cel"), orNull(r.placeOverall)}});
}

inline void fill(TDM& dm) {
    const double termin = DateTime::fromDate(QDate(2024, 6, 1)) + DateTime::fromTime(10, 0, 0);
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"), termin);
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Beh na 5 km"), termin);
    addRace(dm, QStringLiteral("DETI"), QStringLiteral("Detský beh"), termin);
    dm.DB.exec(QStringLiteral("UPDATE kolmary SET miesto = 'Štrbské Pleso'"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 29,
                QStringLiteral("Muži 20"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 29,
                QStringLiteral("Ženy 20"));
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 29,
                QStringLiteral("Muži"));
    addCategory(dm, QStringLiteral("DETI"), QStringLiteral("D10"), QStringLiteral("M"), 0, 10,
                QStringLiteral("Deti"));
    const Row rows[] = {
        {"10KM", "M20", "M", 1, "ADAM", "Peter", 1990, "Klub A & \"B\" <Tatry>", 3600, 0, 1, 1, true},
        {"10KM", "M20", "M", 2, "Kováčik-Bartolomej", "Ján", 2005, "Lyžiarsky klub Štrbské Pleso", 3924, 0, 2,
         2, true},
        {"10KM", "M20", "M", 3, "CYRIL", "Cyril", 2004, "", 4032, 0, 3, 3, true},
        {"10KM", "M20", "M", 4, "DUŠAN", "Ďurica", 2006, "Ski Ďumbier", 4500, 0, 4, 5, true},
        {"10KM", "M20", "M", 5, "EMIL", "Emil", 2003, "", 4716, 0, 5, 6, true},
        {"10KM", "M20", "M", 6, "FERO", "Fero", 1990, "", -1, 1, 0, 0, true},
        {"10KM", "M20", "M", 7, "GUSTÁV", "Gusto", 0, "", -1, 2, 0, 0, false},
        {"10KM", "Z20", "F", 8, "ZUZANA", "Zuzana", 1995, "", 36123.4, 0, 1, 1, true},
        {"10KM", "M40", "M", 9, "IVAN", "Igor", 1985, "Tatran Poprad", 4200, 0, 1, 4, true},
        {"5KM", "M20", "M", 10, "JOZEF", "Jozef", 1999, "", 1500, 0, 1, 1, true},
        {"DETI", "D10", "M", 11, "KAROL", "Karol", 2016, "", -1, 1, 0, 0, true},
        {"DETI", "D10", "M", 12, "LUKÁŠ", "Lukáš", 2017, "", -1, 1, 0, 0, true},
    };
    for (const Row& r : rows)
        addRow(dm, r);
    dm.DB.exec(QStringLiteral("UPDATE vysllist SET osobne_cislo = 1234, body = 12.5 WHERE start_cislo = 1"));
    dm.CommitWork();
}

} // namespace ResultsFixture
