#pragma once

#include <QList>
#include <QString>
#include <functional>

// A small harness: each benchmark measures our code and a baseline in the same run and reports both.
namespace Bench {

struct Result {
    double oursMs = 0;
    double baselineMs = 0;
    // A benchmark of short delays gives them in microseconds: oursMs and baselineMs then hold the
    // p99s in microseconds, and the p50s stand beside them.
    bool microseconds = false;
    double oursP50 = 0;
    double baselineP50 = 0;
};

// The p-th percentile (0 < p <= 100) of the values, the nearest rank.
double percentile(QList<double> values, double p);

struct Benchmark {
    QString id;
    QString name;
    // quick: small sizes, for a smoke run.
    std::function<Result(bool quick)> run;
};

// Every benchmark, in the order they are printed.
QList<Benchmark>& registry();

struct Registration {
    Registration(const QString& id, const QString& name, std::function<Result(bool quick)> run) {
        registry().append({id, name, std::move(run)});
    }
};

// Runs ours and the baseline alternately, each after its untimed preparation, and gives the median
// time of each in milliseconds.
Result compare(int repetitions, const std::function<void()>& prepareOurs, const std::function<void()>& ours,
               const std::function<void()>& prepareBaseline, const std::function<void()>& baseline);

// A benchmark that cannot be measured (its check failed) reports through this.
[[noreturn]] void fail(const QString& message);

} // namespace Bench
