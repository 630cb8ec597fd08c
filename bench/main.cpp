// kolmary-bench: every benchmark at full size, one line each:
//   <id> <name>: ours=<ms> baseline=<ms> ratio=<ours/baseline>
// --quick runs small sizes; ids given as arguments run only those benchmarks. --json prints the same
// figures as one JSON object a line: {"id", "name", "ours_ms", "baseline_ms", "ratio"}. A benchmark of
// delays in microseconds prints its p99s in µs on its line (with its p50s), and in JSON adds
// "ours_p99_us", "baseline_p99_us", "ours_p50_us" and "baseline_p50_us".

#include "bench/Bench.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <tuple>

int main(int argc, char* argv[]) {
    // The report benchmark paints into PDF files: fonts need a GUI application, offscreen by default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool quick = false;
    bool json = false;
    QStringList only;
    const QStringList args = QGuiApplication::arguments().mid(1);
    for (const QString& arg : args) {
        if (arg == QLatin1String("--quick")) {
            quick = true;
        } else if (arg == QLatin1String("--json")) {
            json = true;
        } else if (!arg.startsWith(QLatin1Char('-'))) {
            only.append(arg);
        } else {
            std::fprintf(stderr, "Použitie: kolmary-bench [--quick] [--json] [ID...]\n");
            return 2;
        }
    }
    for (const QString& id : std::as_const(only)) {
        bool known = false;
        for (const Bench::Benchmark& b : std::as_const(Bench::registry()))
            known = known || b.id.compare(id, Qt::CaseInsensitive) == 0;
        if (!known) {
            std::fprintf(stderr, "kolmary-bench: neznámy benchmark %s\n", id.toUtf8().constData());
            return 2;
        }
    }

    // By id in natural order: P2 before P10, P4 before P4b.
    QList<Bench::Benchmark> benchmarks = Bench::registry();
    const auto key = [](const QString& id) {
        qsizetype digits = 0;
        while (digits < id.size() && !id.at(digits).isDigit())
            ++digits;
        qsizetype end = digits;
        while (end < id.size() && id.at(end).isDigit())
            ++end;
        return std::tuple(id.left(digits), id.mid(digits, end - digits).toInt(), id.mid(end));
    };
    std::stable_sort(
        benchmarks.begin(), benchmarks.end(),
        [&](const Bench::Benchmark& a, const Bench::Benchmark& b) { return key(a.id) < key(b.id); });

    for (const Bench::Benchmark& b : std::as_const(benchmarks)) {
        if (!only.isEmpty() && !only.contains(b.id, Qt::CaseInsensitive))
            continue;
        const Bench::Result r = b.run(quick);
        const double ratio = r.baselineMs > 0 ? r.oursMs / r.baselineMs : 0;
        if (json && r.microseconds) {
            // The same keys in milliseconds, and the figures in microseconds beside them.
            const QJsonObject line{{QStringLiteral("id"), b.id},
                                   {QStringLiteral("name"), b.name},
                                   {QStringLiteral("ours_ms"), r.oursMs / 1000},
                                   {QStringLiteral("baseline_ms"), r.baselineMs / 1000},
                                   {QStringLiteral("ratio"), ratio},
                                   {QStringLiteral("ours_p99_us"), r.oursMs},
                                   {QStringLiteral("baseline_p99_us"), r.baselineMs},
                                   {QStringLiteral("ours_p50_us"), r.oursP50},
                                   {QStringLiteral("baseline_p50_us"), r.baselineP50}};
            std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        } else if (json) {
            const QJsonObject line{{QStringLiteral("id"), b.id},
                                   {QStringLiteral("name"), b.name},
                                   {QStringLiteral("ours_ms"), r.oursMs},
                                   {QStringLiteral("baseline_ms"), r.baselineMs},
                                   {QStringLiteral("ratio"), ratio}};
            std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        } else if (r.microseconds) {
            std::printf("%s %s: ours=%.0f baseline=%.0f ratio=%.2f µs (p99; p50 ours=%.0f baseline=%.0f)\n",
                        b.id.toUtf8().constData(), b.name.toUtf8().constData(), r.oursMs, r.baselineMs, ratio,
                        r.oursP50, r.baselineP50);
        } else {
            std::printf("%s %s: ours=%.3f baseline=%.3f ratio=%.2f\n", b.id.toUtf8().constData(),
                        b.name.toUtf8().constData(), r.oursMs, r.baselineMs, ratio);
        }
        std::fflush(stdout);
    }
    return 0;
}
