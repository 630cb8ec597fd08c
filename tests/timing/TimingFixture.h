#pragma once

#include "racedata/TDM.h"
#include "tests/support/TestSupport.h"

// The race of the timing tests: 10KM with one men's category M20 for every age, and two competitors
// without a start time (a mass start): 12 Novák Ján and 13 Kováč Ján.
inline void addTimedRace(TDM& dm) {
    addRace(dm, QStringLiteral("10KM"), QStringLiteral("Desiatka"));
    addCategory(dm, QStringLiteral("10KM"), QStringLiteral("M20"), QStringLiteral("M"), 0, 99);
    for (const auto& [number, surname] : {std::pair{12, "Novák"}, std::pair{13, "Kováč"}})
        insertRow(dm.DB, QStringLiteral("startlist"),
                  {{QStringLiteral("kolmary"), SqlValue::text(QStringLiteral("10KM"))},
                   {QStringLiteral("kategoria"), SqlValue::text(QStringLiteral("M20"))},
                   {QStringLiteral("start_cislo"), SqlValue::integer(number)},
                   {QStringLiteral("priezvisko"), SqlValue::text(QString::fromUtf8(surname))},
                   {QStringLiteral("meno"), SqlValue::text(QStringLiteral("Ján"))},
                   {QStringLiteral("pohlavie"), SqlValue::text(QStringLiteral("M"))}});
    dm.CommitWork();
}
