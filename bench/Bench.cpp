/*
 * Collects benchmarks that register themselves during static initialisation, and times two bodies
 * in turn. Only the bodies are inside the timer, and medians damp a stray slow run. A failed check
 * exits the process with status 1, so no later benchmark runs.
 */
#include "bench/Bench.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Bench {

QList<Benchmark>& registry() {
    // Built on the first call, so Registration objects in other source files can append whatever
    // order their static initialisation takes.
    static QList<Benchmark> list;
    return list;
}

namespace {

double timeMs(const std::function<void()>& body) {
    QElapsedTimer timer;
    timer.start();
    body();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

Result compare(int repetitions, const std::function<void()>& prepareOurs, const std::function<void()>& ours,
               const std::function<void()>& prepareBaseline, const std::function<void()>& baseline) {
    std::vector<double> oursMs;
    std::vector<double> baselineMs;
    for (int i = 0; i < repetitions; ++i) {
        prepareBaseline();
        baselineMs.push_back(timeMs(baseline));
        prepareOurs();
        oursMs.push_back(timeMs(ours));
    }
    return {median(oursMs), median(baselineMs)};
}

double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // The rank counts from one: 20 values at p = 99 give ceil(19.8) = 20, so index 19, the
    // largest.
    const qsizetype rank = qsizetype(std::ceil(double(values.size()) * p / 100.0));
    return values.at(std::clamp<qsizetype>(rank - 1, 0, values.size() - 1));
}

void fail(const QString& message) {
    std::fprintf(stderr, "kolmary-bench: %s\n", message.toUtf8().constData());
    std::exit(1);
}

} // namespace Bench
