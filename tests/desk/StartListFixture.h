#pragma once

#include "desk/StartListDesk.h"
#include "foundation/DateTime.h"
#include "racedata/TDM.h"
#include "tests/support/TestSupport.h"

// A small start list of two races for the desk tests (the clock stands on 1 June 2024):
// 10KM was held on 31 May, 5KM is held today. Rows in stored order:
//  ŠŤASTNÝ Ján   10KM M20  #12  paid, club with markup characters
//  HUBER Max     10KM M20  #0   paid, Austrian, "DNS" in the middle of the note
//  NOVÁ Eva      10KM Z20  none unpaid, note "DNS"
//  O'BRIEN Pat   5KM  M20  #3   paid
//  šimková Ida   XX   Z20  none unpaid, a race code that is not in the race table
inline void addStartListRow(TDM& dm, const QString& race, const QString& category, const QVariant& number,
                            const QVariant& code, const QString& surname, const QString& name,
                            const QString& sex, const QDate& birth, const QVariant& nation,
                            const QVariant& club, const QVariant& note, const QVariant& payment) {
    auto v = [](const QVariant& x) {
        return SqlValue::fromVariant(x);
    };
    insertRow(dm.DB, QStringLiteral("startlist"),
              {{QStringLiteral("rok"), SqlValue::integer(2024)},
               {QStringLiteral("kolmary"), SqlValue::text(race)},
               {QStringLiteral("kategoria"), SqlValue::text(category)},
               {QStringLiteral("start_cislo"), v(number)},
               {QStringLiteral("osobne_cislo"), v(code)},
               {QStringLiteral("priezvisko"), SqlValue::text(surname)},
               {QStringLiteral("meno"), SqlValue::text(name)},
               {QStringLiteral("pohlavie"), SqlValue::text(sex)},
               {QStringLiteral("d_narodenia"), SqlValue::dateTime(DateTime::fromDate(birth))},
               {QStringLiteral("stat"), v(nation)},
               {QStringLiteral("klub"), v(club)},
               {QStringLiteral("poznamka"), v(note)},
               {QStringLiteral("uhrada"), v(payment)}});
    dm.CommitWork();
}

inline void fillStartList(TDM& dm) {
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Beh na 10 km"),
            DateTime::fromDate(QDate(2024, 5, 31)));
    addRace(dm, QStringLiteral("5KM"), QStringLiteral("Beh na 5 km"), DateTime::fromDate(QDate(2024, 6, 1)));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), QStringLiteral("F"), 20, 39);
    addCategory(dm, QStringLiteral("5KM"), QStringLiteral("M20"), QStringLiteral("M"), 20, 39);
    const QVariant none;
    addStartListRow(dm, QStringLiteral("10KM"), QStringLiteral("M20"), 12, 1234, QStringLiteral("ŠŤASTNÝ"),
                    QStringLiteral("Ján"), QStringLiteral("M"), QDate(1985, 6, 15), QStringLiteral("SVK"),
                    QStringLiteral("Klub <Bežec> & \"Spol\""), none, 15.0);
    addStartListRow(dm, QStringLiteral("10KM"), QStringLiteral("M20"), 0, none, QStringLiteral("HUBER"),
                    QStringLiteral("Max"), QStringLiteral("M"), QDate(1990, 1, 2), QStringLiteral("AUT"),
                    QStringLiteral("SC Wien"), QStringLiteral("platba DNS neskôr"), 20.0);
    addStartListRow(dm, QStringLiteral("10KM"), QStringLiteral("Z20"), none, none, QStringLiteral("NOVÁ"),
                    QStringLiteral("Eva"), QStringLiteral("F"), QDate(1995, 3, 4), QStringLiteral("CZE"),
                    none, QStringLiteral("DNS"), none);
    addStartListRow(dm, QStringLiteral("5KM"), QStringLiteral("M20"), 3, none, QStringLiteral("O'BRIEN"),
                    QStringLiteral("Pat"), QStringLiteral("M"), QDate(1988, 12, 31), QStringLiteral("SVK"),
                    QStringLiteral("TJ Velbora"), none, 10.0);
    addStartListRow(dm, QStringLiteral("XX"), QStringLiteral("Z20"), none, none, QStringLiteral("šimková"),
                    QStringLiteral("Ida"), QStringLiteral("F"), QDate(1999, 9, 9), QStringLiteral("SVK"),
                    none, none, none);
}

// Filter texts with one edit filled.
inline StartListDesk::FilterTexts filterOn(QString StartListDesk::FilterTexts::*edit, const QString& text) {
    StartListDesk::FilterTexts texts;
    texts.*edit = text;
    return texts;
}
