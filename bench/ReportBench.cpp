// P7: the results report of 10,000 results in 20 races (category view: a group per race and one per
// category) written as a PDF file: the report query, the layout by the template and the painting into
// a QPdfWriter, as "Uložiť ako PDF" and kolmary-cli print-results do it. The baseline is a bare loop
// that draws the same texts and lines at the same places, with the same fonts and flags, with QPainter
// into a QPdfWriter (in memory, then written to the file at once, as the report does): what any
// program must spend to put that report on paper.

#include "bench/Bench.h"
#include "bench/BenchFixture.h"
#include "desk/reports/ResultsReport.h"
#include "racedata/TDM.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace {

constexpr int Races = 20;
constexpr int CategoriesPerRace = 10;

// Races with ten categories each and their results with placings; every 97th row DSQ, every 89th DNF.
void fillResults(Database& db, int results) {
    db.connect();
    db.exec(QStringLiteral(
                "WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i + 1 < :races) "
                "INSERT INTO kolmary (kolmary, nazov, miesto, termin) SELECT printf('R%02d', i), "
                "printf('Beh Kolmarskou dolinou %d km', 5 + i), 'Štrbské Pleso', 2460400.5 + 10 / 24.0 "
                "FROM r"),
            {{QStringLiteral("races"), SqlValue::integer(Races)}});
    db.exec(QStringLiteral(
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i + 1 < :cats) "
                "INSERT INTO kategorie (kolmary, kategoria, pohlavie, vek_od, vek_do, nazov) "
                "SELECT kolmary, printf('K%d', i), CASE i % 2 WHEN 0 THEN 'M' ELSE 'F' END, "
                "10 * (i / 2) + 15, 10 * (i / 2) + 24, CASE i % 2 WHEN 0 THEN printf('Muži %d', i / 2) "
                "ELSE printf('Ženy %d', i / 2) END FROM kolmary, c"),
            {{QStringLiteral("cats"), SqlValue::integer(CategoriesPerRace)}});
    // Net times between 0:30:00 and 0:40:00 in tenths; every 97th row DSQ, every 89th DNF.
    db.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :rows) "
                "INSERT INTO vysllist (rok, kolmary, kategoria, start_cislo, priezvisko, meno, pohlavie, "
                "d_narodenia, stat, klub, cas_start, cas_ciel, cas, stav) SELECT 2025, "
                "printf('R%02d', i % :races), printf('K%d', i / :races % :cats), i, "
                "printf('Kováčová-Šťastná %d', i), CASE i % 3 WHEN 0 THEN 'Ľubomír' WHEN 1 THEN 'Žofia' "
                "ELSE 'Ján' END, CASE i / :races % :cats % 2 WHEN 0 THEN 'M' ELSE 'F' END, "
                "2415018.5 + 25000 + i % 9000, 'SVK', printf('Lyžiarsky klub Tatran %d', i % 50), "
                "2415018.5 + 10 / 24.0, CASE WHEN i % 89 = 0 THEN NULL ELSE 2415018.5 + 10 / 24.0 + t "
                "END, "
                "CASE WHEN i % 97 = 0 OR i % 89 = 0 THEN NULL ELSE t END, "
                "CASE WHEN i % 97 = 0 THEN 1 WHEN i % 89 = 0 THEN 2 ELSE 0 END "
                "FROM (SELECT i, (18000 + i * 2654435761 % 4294967296 % 6000) / 864000.0 AS t FROM n)"),
            {{QStringLiteral("rows"), SqlValue::integer(results)},
             {QStringLiteral("races"), SqlValue::integer(Races)},
             {QStringLiteral("cats"), SqlValue::integer(CategoriesPerRace)}});
    db.exec(
        QStringLiteral("UPDATE vysllist SET poradie_cel = r.pc, poradie_kat = r.pk FROM (SELECT rowid AS id, "
                       "rank() OVER (PARTITION BY kolmary, pohlavie ORDER BY cas) AS pc, "
                       "rank() OVER (PARTITION BY kolmary, kategoria ORDER BY cas) AS pk FROM vysllist "
                       "WHERE cas IS NOT NULL) AS r WHERE vysllist.rowid = r.id"));
    db.commitWork();
}

// One drawing call of the bare loop, in device pixels of a 1200 dpi PDF.
struct Draw {
    QRectF rect;
    QString text;
    int font = 0;
    int flags = 0;
    QColor color;
    double pen = 0; // a line when above 0
};

Bench::Result report(bool quick) {
    BenchFolder fx(
        QStringLiteral("P7"), [quick](Database& db) { fillResults(db, quick ? 1000 : 10000); }, false);
    TDM& dm = fx.dm();
    ResultsExport::Options options;
    options.mode = ResultsExport::ViewMode::Category;

    // What the report draws, taken once from its layout: the baseline draws exactly that.
    const Report::Document document = ResultsReport::Build(dm, options);
    constexpr double Dpi = 1200;
    const double scale = Dpi / 25.4 / Report::UnitsPerMm;
    QVector<QFont> fonts;
    for (const Report::Style& s : document.styles) {
        QFont f(s.family);
        f.setPointSizeF(s.pointSize);
        f.setBold(s.bold);
        f.setItalic(s.italic);
        fonts.append(f);
    }
    QVector<QVector<Draw>> pages;
    int texts = 0;
    for (const Report::Page& page : document.pages) {
        QVector<Draw> draws;
        for (const Report::Item& item : page.items) {
            const Report::Style& s = document.styles.at(item.style);
            const QRectF r(item.rect.left() * scale, item.rect.top() * scale, item.rect.width() * scale,
                           item.rect.height() * scale);
            draws.append(
                {r, item.text, item.style, s.flags, s.color, item.line ? std::max(1.0, s.pen * scale) : 0});
            texts += item.line ? 0 : 1;
        }
        pages.append(draws);
    }
    if (texts < (quick ? 10000 : 100000))
        Bench::fail(QStringLiteral("P7: zostava má len %1 textov").arg(texts));

    const QString oursFile = fx.file(QStringLiteral("vysllist.pdf"));
    const QString baselineFile = fx.file(QStringLiteral("baseline.pdf"));
    // As lean as a bare loop gets: the PDF made in memory and written at once, font and colour set only
    // when they change.
    const auto baseline = [&] {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&pdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(int(Dpi));
            QPainter painter(&writer);
            int font = -1;
            for (int p = 0; p < pages.size(); ++p) {
                if (p > 0)
                    writer.newPage();
                for (const Draw& d : pages.at(p)) {
                    if (d.pen > 0) {
                        painter.setPen(QPen(d.color, d.pen));
                        painter.drawLine(d.rect.topLeft(), d.rect.bottomRight());
                        font = -1;
                        continue;
                    }
                    if (d.font != font) {
                        painter.setFont(fonts.at(d.font));
                        painter.setPen(d.color);
                        font = d.font;
                    }
                    painter.drawText(d.rect, d.flags, d.text);
                }
            }
        }
        QFile file(baselineFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf.data()) != pdf.data().size())
            Bench::fail(QStringLiteral("P7: súbor sa nedá zapísať"));
    };
    const Bench::Result r = Bench::compare(
        quick ? 3 : 7, [] {}, [&] { ResultsReport::WritePdf(dm, options, oursFile); }, [] {}, baseline);
    if (QFileInfo(oursFile).size() == 0 || QFileInfo(baselineFile).size() == 0)
        Bench::fail(QStringLiteral("P7: PDF súbor je prázdny"));
    return r;
}

const Bench::Registration
    p7(QStringLiteral("P7"),
       QStringLiteral("results report of %1 results in %2 races as PDF").arg(10000).arg(Races), report);

} // namespace
