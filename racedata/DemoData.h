#pragma once

#include <QString>
#include <QStringList>

class Database;

// A sample event for a first look at the program and for the benchmarks: the races of one event day
// with their men's and women's age categories, the registrations of the season and a few seasons
// of past results. The same seed and season give the same data on every machine.
namespace DemoData {

struct Options {
    int competitors = 200;
    quint32 seed = 1;
    // The season the registrations belong to (TDM::SeasonYearOf of today's date).
    int seasonYear = 0;
    // Past seasons written into the history, the latest first.
    int historySeasons = 3;
};

struct Summary {
    int races = 0;
    int categories = 0;
    int registrations = 0;
    int withStartNumber = 0;
    int paid = 0;
    int historyRows = 0;
};

inline constexpr int MaxCompetitors = 90000;

// Writes the sample event into an empty database in one transaction and commits it. Throws
// KolmaryError when the database already holds races, registrations or results.
Summary generate(Database& db, const Options& options);

// The men's surnames the generator draws from, the most frequent first; the women's forms end in -OVÁ.
QStringList surnames();

} // namespace DemoData
