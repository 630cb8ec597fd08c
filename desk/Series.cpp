/*
 * Computes the standings of a race series for one year from the history and writes them as a text
 * listing and a CSV file. Run asks for the year and the number of rounds and passes the raw
 * answers to Write, which opens both files, converts the answers and runs the SQL from Statement.
 * One pass over the rows fills both files, and places restart with each sex. Output collects the
 * lines and writes them on close().
 */
#include "desk/Series.h"

#include "foundation/CsvExport.h"
#include "foundation/KolmaryError.h"
#include "foundation/SafeFile.h"
#include "foundation/TextCodec.h"
#include "foundation/WholeNumber.h"
#include "racedata/TDM.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace {

// Text cut or padded with blanks on the right to exactly width characters.
QString fixed(const QString& text, int width) {
    // Cutting matters as much as padding: a longer name would push the birth year and points out
    // of their columns.
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

class Output {
public:
    Output(const QString& path, const QString& codePage)
        : m_file(path)
        , m_codePage(codePage) {}
    bool open() { return m_file.open(); }
    // A line of values: a line break or another control character in a name becomes a blank.
    void line(const QString& text) {
        m_bytes += Utf8ToAnsi(OneLine(text), m_codePage);
        m_bytes += "\r\n";
    }
    // The file takes its name only when whole.
    bool close() { return m_file.device()->write(m_bytes) == m_bytes.size() && m_file.commit(); }

private:
    SafeFile::Writer m_file;
    QString m_codePage;
    QByteArray m_bytes;
};

} // namespace

// Builds the standings query from the inside out. The innermost select finds the best time per
// race and sex in the year, for races with obtiaznost above 0. Each result then earns 100 +
// obtiaznost * (2 - time / best): with obtiaznost 100, best 3600 s and time 4320 s that is 100 +
// 100 * 0.8 = 180, and the winner gets 200. Races sharing the first two characters of their code
// count as one round, of which only the best score stays. The outer select sums the rounds and
// keeps people with at least :kolo of them.
QString Series::Statement(bool restricted) {
    const QString restriction =
        restricted
            ? QStringLiteral("where exists(select * from startlist where meno collate utf8_ci_ai=b.meno "
                             "and priezvisko collate utf8_ci_ai=b.priezvisko and "
                             "strftime('%Y',d_narodenia)=b.rok_nar)")
            : QString();
    return QStringLiteral(
               "select pohlavie, meno, priezvisko, rok_nar, sum(body) as body from (select pohlavie, meno, "
               "priezvisko, rok_nar, max(body) as body from ( select substr(a.kolmary,1,2) as kolmary2, "
               "a.pohlavie, meno collate utf8_ci_ai, priezvisko collate utf8_ci_ai, "
               "strftime('%Y',d_narodenia) as rok_nar,100+(obtiaznost*(2-(strftime('%H',cas)*3600.0+"
               "strftime('%M',cas)*60.0+strftime('%S',cas))/(strftime('%H',cas1)*3600.0+"
               "strftime('%M',cas1)*60.0+strftime('%S',cas1)))) as body from vyslhist a join (select "
               "h.kolmary, obtiaznost, pohlavie, min(cas) as cas1 from vyslhist h join kolmary p on "
               "h.kolmary=p.kolmary where rok=:rok and obtiaznost>0 group by h.kolmary, obtiaznost, pohlavie "
               ") as p on a.kolmary=p.kolmary and a.pohlavie=p.pohlavie where rok=:rok ) as vysl group by "
               "kolmary2, pohlavie, meno, priezvisko, rok_nar ) as b ") +
           restriction +
           QStringLiteral(
               " group by pohlavie, meno collate utf8_ci_ai, priezvisko collate utf8_ci_ai, rok_nar "
               "having count(*) >= :kolo order by pohlavie DESC, body DESC");
}

QStringList Series::Run(TDM& dm, const QString& folder) {
    const std::optional<QString> year =
        dm.prompts().input(QStringLiteral("Serial"), QStringLiteral("Rok"), QString::number(dm.SeasonYear));
    // Cancelling either prompt returns before Write is called, so no file is touched.
    if (!year)
        return {};
    const std::optional<QString> rounds =
        dm.prompts().input(QStringLiteral("Serial"), QStringLiteral("Kolo"), QStringLiteral("2"));
    if (!rounds)
        return {};
    return Write(dm, folder, *year, *rounds);
}

QStringList Series::Write(TDM& dm, const QString& folder, const QString& year, const QString& rounds) {
    const QString base = QStringLiteral("vysllist_serial_") + year + QLatin1Char('_') + rounds;
    const QString txtName = base + QStringLiteral(".txt");
    const QString csvName = base + QStringLiteral(".csv");
    const QDir dir(folder);
    QStringList written;
    Output txt(dir.filePath(txtName), dm.codePage());
    if (!txt.open()) {
        dm.prompts().error(QStringLiteral("Nemôžem otvoriť súbor \"txt\" na zápis!"));
        return written;
    }
    written.append(txtName);
    Output csv(dir.filePath(csvName), dm.codePage());
    if (!csv.open()) {
        txt.close(); // named as written: it is there, empty
        dm.prompts().error(QStringLiteral("Nemôžem otvoriť súbor \"csv\" na zápis!"));
        return written;
    }
    written.append(csvName);
    txt.line(QStringLiteral("Výsledky seriálu pretekov za rok ") + year + QStringLiteral(" po ") + rounds +
             QStringLiteral(" kole"));
    csv.line(QStringLiteral("poradie;priezvisko;meno;body"));

    // A step that fails after the first lines (an answer that is not a whole number) leaves the files
    // with the lines made so far.
    try {
        Dataset& q = dm.Query;
        // The year is converted first, so an answer that is not a whole number is reported in that order.
        const qint64 rok = WholeNumber(year);
        const qint64 kolo = WholeNumber(rounds);
        // Both attempts share the year and differ in the restriction and the minimum, which is why
        // the minimum is a parameter and not kolo itself.
        const auto run = [&](bool restricted, qint64 minimum) {
            q.close();
            q.setSql({Statement(restricted)});
            q.clearParams();
            q.setParam(QStringLiteral("rok"), SqlValue::integer(rok));
            q.setParam(QStringLiteral("kolo"), SqlValue::integer(minimum));
            q.open();
        };
        run(false, kolo);
        if (q.isEmpty()) {
            dm.prompts().information(QStringLiteral("Žiadny pretekár neabsolvoval %1 kolá.").arg(rounds));
            // When nobody has enough rounds, one less is accepted, but only for people in
            // startlist. With 3 rounds asked and none found, those with 2 are listed.
            run(true, kolo - 1);
        }
        QString sex;
        int place = 1;
        for (q.first(); !q.eof(); q.next()) {
            const QString rowSex = q.asString(QStringLiteral("pohlavie"));
            // The record number covers a first row with an empty sex, which equals the initial
            // value of sex and would otherwise get no heading. The query sorts by sex first, so
            // each one forms a single block.
            if (q.recNo() == 0 || rowSex != sex) {
                sex = rowSex;
                place = 1;
                txt.line(QString());
                txt.line(QStringLiteral("--- Kategória: ") + rowSex.leftJustified(2, QLatin1Char(' ')) +
                         QStringLiteral(" ---------------------------------------------"));
            }
            const QString surname = q.asString(QStringLiteral("priezvisko"));
            const QString firstName = q.asString(QStringLiteral("meno"));
            // Rounded for display only. The query sorts by the exact sum, so two rows showing the
            // same points can still have a definite order.
            const QString points = QString::number(std::lround(q.asFloat(QStringLiteral("body"))));
            // A missing birth date leaves the year empty.
            const QString born = q.isNull(QStringLiteral("rok_nar"))
                                     ? QString()
                                     : QString::number(q.asString(QStringLiteral("rok_nar")).toLongLong());
            const QString number = QString::number(place);
            txt.line(number.rightJustified(3, QLatin1Char(' ')) + QStringLiteral(". ") + fixed(surname, 15) +
                     QLatin1Char(' ') + fixed(firstName, 12) + QLatin1Char(' ') +
                     born.rightJustified(4, QLatin1Char(' ')) + QStringLiteral("     ") +
                     points.rightJustified(4, QLatin1Char(' ')) + QStringLiteral(" b."));
            // The CSV line carries the full names, not cut to the widths of the listing, and no
            // sex; a new block shows only by the place starting at 1 again.
            csv.line(number + QLatin1Char(';') + surname + QLatin1Char(';') + firstName + QLatin1Char(';') +
                     points);
            // Counts rows, so equal points still get consecutive places.
            ++place;
        }
        q.close();
    } catch (...) {
        txt.close();
        csv.close();
        throw;
    }
    // A failed write of either file returns an empty list, even if the other file was completed.
    if (!txt.close() || !csv.close()) {
        dm.prompts().error(QStringLiteral("Chyba pri zápise výsledkov seriálu!"));
        return {};
    }
    return written;
}
