/*
 * Turns the result list into FIS XML files, one for each race and category that passes the checks,
 * and stores the finishers' race points in vysllist. Write copies the report query into Row
 * values, cuts them into runs of one category, and computes each penalty from the points history.
 * Amounts are calculated in whole numbers and rounded to hundredths, so file and database get the
 * same points. FisFile gathers text in memory; a category's points are queued after its file is
 * committed. The queue reaches the database at the end, also when an exception stops the export.
 */
#include "desk/FisExport.h"

#include "foundation/Rounding.h"

#include "desk/ResultsDesk.h"
#include "desk/StartListExport.h"
#include "foundation/DateTime.h"
#include "foundation/SafeFile.h"
#include "racedata/TDM.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cmath>
#include <optional>

namespace FisExport {

namespace {

using Rounding::Wide;

// Decimal values are whole millionths.
constexpr qint64 Micro = 1000000;
// The cap of a competitor's points in the penalty, in millionths.
constexpr Wide PointsCap = Wide(176) * Micro;

// A number read as the decimal it was written as, in whole millionths: the shortest correctly rounded
// six-decimal text of the binary value, read digit by digit. Empty for a value that is not finite or is
// too large to be a number of this export.
std::optional<Wide> micros(double value) {
    // Infinity and NaN have no digits to read, and the limit keeps the later products small.
    // Callers choose their own substitute for the empty result: the cap, zero points or a skipped
    // category.
    if (!std::isfinite(value) || std::fabs(value) > 1e12)
        return std::nullopt;
    // Exactly six decimals are printed, so running all digits together gives millionths: 35.25
    // becomes "35.250000" and then 35250000. The decimal point is neither a digit nor a minus and
    // falls through.
    const QString text = QString::number(value, 'f', 6);
    Wide units = 0;
    bool negative = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('-'))
            negative = true;
        else if (c.isDigit())
            units = units * 10 + c.digitValue();
    }
    return negative ? -units : units;
}

// One row of the report query, as the export reads it.
struct Row {
    QString race;
    QString category;
    QString categoryName;
    // The upper age limit of the category; Write applies the calculated penalty from 19 up.
    qint64 upperAge = 0;
    QString sex;
    qint64 place = 0;
    // True for a stored time above zero. While it is false, timeMs is 0 and must not be used as a
    // result.
    bool hasTime = false;
    qint64 timeMs = 0;
    qint64 status = 0;
    qint64 number = 0;
    // The federation code; 0 means the competitor has none and is left out of the XML, though a
    // finisher's points are still stored.
    qint64 code = 0;
    QString surname;
    QString name;
    QString birthYear;
    QString country;
    QString fisCategory;
    QString discipline;
    // Kept as a QVariant so that Write can still see a missing F-value as null.
    QVariant fValue;
    // The race's name, place and day (of the file's header).
    QString eventName;
    QString eventPlace;
    std::optional<QDate> eventDate;
};

// Copies the whole report in query order, which the grouping in Write depends on. The dataset must
// be open; afterwards it can be closed, because no Row refers back to it.
std::vector<Row> readRows(Dataset& q) {
    std::vector<Row> rows;
    for (q.first(); !q.eof(); q.next()) {
        Row r;
        r.race = q.asString(QStringLiteral("kolmary"));
        r.category = q.asString(QStringLiteral("kategoria"));
        r.categoryName = q.asString(QStringLiteral("nazov_kategorie"));
        r.upperAge = q.asInt(QStringLiteral("vek_do"));
        r.sex = q.asString(QStringLiteral("pohlavie"));
        r.place = q.asInt(QStringLiteral("poradie_kat"));
        // Null and zero both mean "no time". Without this a zero would count as the fastest time
        // and would become the divisor of the points formula.
        r.hasTime = !q.isNull(QStringLiteral("cas")) && q.asFloat(QStringLiteral("cas")) > 0;
        r.timeMs = r.hasTime ? DateTime::toMs(q.asFloat(QStringLiteral("cas"))) : 0;
        r.status = q.asInt(QStringLiteral("stav"));
        r.number = q.asInt(QStringLiteral("start_cislo"));
        r.code = q.asInt(QStringLiteral("osobne_cislo"));
        r.surname = q.asString(QStringLiteral("priezvisko"));
        r.name = q.asString(QStringLiteral("meno"));
        // Without a birth date the text stays empty, and the file gets an empty Yearofbirth
        // element instead of a made-up year.
        if (!q.isNull(QStringLiteral("d_narodenia")))
            r.birthYear = QString::number(DateTime::yearOf(q.asDateTime(QStringLiteral("d_narodenia"))));
        r.country = q.asString(QStringLiteral("stat"));
        r.fisCategory = q.asString(QStringLiteral("category"));
        r.discipline = q.asString(QStringLiteral("discipline"));
        r.fValue = q.value(QStringLiteral("obtiaznost"));
        r.eventName = q.asString(QStringLiteral("nazov"));
        r.eventPlace = q.asString(QStringLiteral("miesto"));
        if (!q.isNull(QStringLiteral("termin")))
            r.eventDate = DateTime::toDate(q.asDateTime(QStringLiteral("termin")));
        rows.push_back(r);
    }
    return rows;
}

// The calculated penalty of the category from its first row: the federation codes of its places 1
// to 5 (up to the first row placed lower or without a place), their three best positive points of
// the latest points list.
qint64 calculatedPenalty(TDM& dm, const std::vector<Row>& rows, size_t first, size_t end) {
    // The codes are bound as values, one parameter each.
    QStringList names;
    // Two forms of each parameter are kept: ":kod0" goes into the SQL text and "kod0" with its
    // value is bound later.
    QList<std::pair<QString, qint64>> codes;
    // Counts rows by place, not by number: with places 1, 2, 3, 4, 5, 5 six codes are taken. It
    // stops at the first row outside 1 to 5, so the rows must come in order of place.
    for (size_t i = first; i < end && rows[i].place >= 1 && rows[i].place <= 5; ++i) {
        const QString name = QStringLiteral("kod%1").arg(names.size());
        names.append(QLatin1Char(':') + name);
        codes.append({name, rows[i].code});
    }
    QList<double> points;
    // With nobody placed the IN list would be empty, so the query is skipped. The empty list of
    // points then gives the highest penalty, 140.80.
    if (!names.isEmpty()) {
        // This dataset belongs to dm and is shared, so its old parameters are cleared before use
        // and the ones bound here are cleared afterwards.
        Dataset& q = dm.Query;
        q.close();
        q.clearParams();
        // Lower points are better, so ascending order with LIMIT 3 takes the best three. The year
        // is the newest of the whole list, not of each competitor: someone with points just in an
        // older year adds nothing. Code 0 is shut out because it marks people without a code, not
        // one person.
        q.setSql({QStringLiteral("SELECT body FROM vyslhist h WHERE kolmary in ('','BODY') AND body>0 AND "
                                 "rok=(SELECT MAX(rok) FROM vyslhist WHERE kolmary in ('','BODY')) AND "
                                 "osobne_cislo<>0 AND osobne_cislo IN (") +
                  names.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY body LIMIT 3")});
        for (const auto& [name, code] : codes)
            q.setParam(name, SqlValue::integer(code));
        q.open();
        for (q.first(); !q.eof(); q.next())
            points.append(q.asFloat(QStringLiteral("body")));
        q.close();
        q.clearParams();
    }
    // Fewer than three values are fine; PenaltyHundredths fills the gaps with the cap.
    return PenaltyHundredths(points);
}

// A character that a file name of the export cannot hold, here or on the PCs the files go to.
bool fitsFileName(const QString& part) {
    // Refuses control characters and the characters Windows reserves, even where the local system
    // would accept them. A slash in a race code would otherwise turn part of the name into a
    // folder.
    for (const QChar c : part)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    return true;
}

// Collects one file in memory and writes it in commit(). An exception before that leaves nothing
// on disk from this category.
class FisFile {
public:
    explicit FisFile(const QString& name)
        : m_name(name) {}
    // Takes the text as it is, without escaping, so it suits fixed markup and numbers. Text from
    // the database belongs in element(). The UTF-8 bytes match the encoding named in the XML
    // declaration.
    void line(const QString& text) {
        m_bytes += text.toUtf8();
        m_bytes += "\r\n";
    }
    // An element whose text passes through the escaper.
    void element(const QString& indent, const QString& tag, const QString& text) {
        line(indent + QLatin1Char('<') + tag + QLatin1Char('>') + StartListExport::EscapeXml(text) +
             QStringLiteral("</") + tag + QLatin1Char('>'));
    }
    // The file is made only now: a refused export leaves no file behind.
    void commit() { SafeFile::Write(m_name, m_bytes); }

private:
    QString m_name;
    QByteArray m_bytes;
};

// Shared by the ranked and the unranked section, which keeps the block the same in both. Both
// callers pass rows with a nonzero federation code.
void competitor(FisFile& out, const Row& r) {
    out.line(QStringLiteral("    <Competitor>"));
    out.element(QStringLiteral("     "), QStringLiteral("Fiscode"), QString::number(r.code));
    out.element(QStringLiteral("     "), QStringLiteral("Firstname"), r.name);
    out.element(QStringLiteral("     "), QStringLiteral("Lastname"), r.surname);
    out.element(QStringLiteral("     "), QStringLiteral("Gender"), GenderLetter(r.sex));
    out.element(QStringLiteral("     "), QStringLiteral("Yearofbirth"), r.birthYear);
    out.element(QStringLiteral("     "), QStringLiteral("Nation"), r.country);
    out.line(QStringLiteral("    </Competitor>"));
}

} // namespace

// December already belongs to the next year's season: 30 November 2026 plus 31 days is 31 December
// 2026 and gives 2026, while 1 December 2026 becomes 1 January 2027 and gives 2027.
int Season(const QDate& today) {
    return today.addDays(31).year();
}

// "1234 Muži 20" gives 1234. "Muži 20" also has a space at index 4, but its first four characters
// are not digits, so the category code is returned. The range test accepts ASCII digits alone,
// which isDigit() would not ensure.
QString Codex(const QString& categoryName, const QString& category) {
    // A codex is four digits: a name such as "Muži 20" gives none.
    if (categoryName.size() >= 5 && categoryName.at(4) == QLatin1Char(' ')) {
        bool digits = true;
        for (int i = 0; i < 4; ++i)
            digits =
                digits && categoryName.at(i) >= QLatin1Char('0') && categoryName.at(i) <= QLatin1Char('9');
        if (digits)
            return categoryName.left(4);
    }
    return category;
}

// Z, F and L all give L; anything else, including an empty value, gives M.
QString GenderLetter(const QString& sex) {
    return sex == QLatin1String("Z") || sex == QLatin1String("F") || sex == QLatin1String("L")
               ? QStringLiteral("L")
               : QStringLiteral("M");
}

// Works with three values whatever the list holds: a missing, unreadable or too high one counts as
// 176. Points 20, 30 and 200 add up to 20 + 30 + 176 = 226, and 226 x 80 / 3 = 6026.67 becomes
// 6027, that is 60.27.
qint64 PenaltyHundredths(const QList<double>& points) {
    Wide sum = 0;
    for (int i = 0; i < 3; ++i) {
        const std::optional<Wide> value = i < points.size() ? micros(points.at(i)) : std::nullopt;
        sum += value ? std::min(*value, PointsCap) : PointsCap;
    }
    // sum / 3.75 x 100 = sum x 80 / 3
    return Rounding::HalfEven(sum * 80, Wide(3) * Micro);
}

// The gap to the winner as a share of the winner's time, times the F-value. With a winner at
// 1800000 ms, a finisher at 1890000 ms and F 800 it is 0.05 x 800 = 40 points, returned as 4000.
// The penalty is not included; Write adds it.
qint64 RacePointsHundredths(qint64 timeMs, qint64 winnerMs, double fValue) {
    const std::optional<Wide> f = micros(fValue);
    // Guards the division below, since winnerMs is the divisor.
    if (winnerMs <= 0 || !f)
        return 0;
    // Multiplies everything before the single division, in the Wide type, so no fraction is lost
    // on the way. The 100 gives hundredths and Micro cancels the scale of the F-value.
    return Rounding::HalfEven(Wide(timeMs - winnerMs) * *f * 100, Wide(winnerMs) * Micro);
}

// Places 1 to 15 come from the table and places 16 to 30 count down from 15 to 1. Place 0,
// negative places and places from 31 on give 0.
int BonusPoints(qint64 place) {
    static const int top[] = {100, 80, 60, 50, 45, 40, 36, 32, 29, 26, 24, 22, 20, 18, 16};
    if (place >= 1 && place <= 15)
        return top[place - 1];
    if (place >= 16 && place <= 30)
        return int(31 - place);
    return 0;
}

// 6027 gives "60.27" and 5 gives "0.05". The sign is written separately because -5 / 100 is 0 and
// would lose its minus.
QString HundredthsText(qint64 hundredths) {
    const qint64 whole = std::llabs(hundredths);
    return (hundredths < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1.%2").arg(whole / 100).arg(whole % 100, 2, 10, QLatin1Char('0'));
}

// 5025678 ms gives "1:23:45.678"; hours are not padded. The sign matters for a gap, which is
// negative if a row is faster than the first one of its category.
QString TimeText(qint64 ms) {
    const qint64 whole = std::llabs(ms);
    return (ms < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("%1:%2:%3.%4")
                                                            .arg(whole / 3600000)
                                                            .arg(whole / 60000 % 60, 2, 10, QLatin1Char('0'))
                                                            .arg(whole / 1000 % 60, 2, 10, QLatin1Char('0'))
                                                            .arg(whole % 1000, 3, 10, QLatin1Char('0'));
}

// The file shows the F-value as a whole number, while the race points are calculated from the
// value with its decimals.
QString FValueText(double fValue) {
    const std::optional<Wide> f = micros(fValue);
    return QString::number(f ? Rounding::HalfEven(*f, Micro) : 0);
}

// Problems of single categories are collected in the result and the export goes on. An exception
// stops it, after the points of the files already written have been stored. fileWritten may be
// empty; otherwise it is called after each committed file.
Result Write(TDM& dm, const ResultsExport::Options& options, const QString& folder,
             const std::function<void(const QString& file)>& fileWritten) {
    ResultsExport::Options category = options;
    // The caller's view order is overridden on a copy: the grouping below compares neighbouring
    // rows, so each category has to arrive in one piece with its winner first.
    category.mode = ResultsExport::ViewMode::Category;
    ResultsExport::OpenReportQuery(dm, category);
    Dataset& q = dm.QTlac;
    const std::vector<Row> rows = readRows(q);
    Result result;
    if (rows.empty()) {
        q.close();
        result.problems.append(QStringLiteral("Vo výsledkovej listine nie je nikto na export."));
        return result;
    }
    // The season is the same for every file; the event's name, place and day are those of the race
    // of each file.
    const QString season = QString::number(Season(dm.clock().now().date()));
    // The rows are copied by now, so the report dataset is not held open while the files are
    // written.
    q.close();

    // A category is a run of rows of one race and one category code. Its file is named after the
    // category and its codex; where categories of several races would give the same name (M20 of
    // 10KM and of 20KM), the race code goes in front of the category, so that every category of
    // every race is written.
    struct Run {
        size_t from;
        size_t end;
        QString codex;
        QString baseName;
    };
    std::vector<Run> runs;
    QHash<QString, int> namesUsed;
    for (size_t first = 0; first < rows.size();) {
        size_t end = first + 1;
        while (end < rows.size() && rows[end].race == rows[first].race &&
               rows[end].category == rows[first].category)
            ++end;
        const QString codex = Codex(rows[first].categoryName, rows[first].category);
        const QString baseName = QStringLiteral("FIS_%1_%2.xml").arg(rows[first].category, codex);
        // Names are counted for all runs before the first file is written. Categories M20 of 10KM
        // and 20KM, both called "Muži 20", give FIS_M20_M20.xml twice, so both get their race
        // code: FIS_10KM_M20_M20.xml and FIS_20KM_M20_M20.xml.
        ++namesUsed[baseName];
        runs.push_back({first, end, codex, baseName});
        first = end;
    }

    // The race points are written after the files of their categories and committed together.
    QList<std::pair<qint64, qint64>> points;
    // Writes the queued points, turning hundredths back into points (10027 is stored as 100.27),
    // and commits. Clearing the queue means that a second call does not repeat the updates.
    const auto store = [&] {
        for (const auto& [number, hundredths] : points)
            dm.DB.exec(QStringLiteral("UPDATE vysllist SET body=:body WHERE start_cislo=:start_cislo"),
                       {{QStringLiteral("body"), SqlValue::real(double(hundredths) / 100)},
                        {QStringLiteral("start_cislo"), SqlValue::integer(number)}});
        dm.CommitWork();
        points.clear();
    };

    QSet<QString> written;
    try {
        for (const Run& run : runs) {
            const size_t from = run.from;
            const size_t end = run.end;
            const Row& head = rows[from];
            const QString label =
                QStringLiteral("Kategória \"%1\" pretekov %2").arg(head.category, head.race);
            // The first row speaks for the category: if it is not a finisher, the classified
            // section stays empty and no winner's time is needed.
            const bool hasFinishers = head.status == ResultsDesk::Finished;
            // The first finisher's time is the base of all the points in the category, so without
            // it the whole category is skipped. A later finisher without a time loses just their
            // own entry.
            if (hasFinishers && !head.hasTime) {
                result.problems.append(
                    label + QStringLiteral(" sa neexportovala: prvý pretekár v cieli (štartovné číslo %1) "
                                           "nemá čas, body sa z neho nedajú vypočítať.")
                                .arg(head.number));
                continue;
            }
            // Null, zero, negative, NaN and oversized values are all refused here, so the
            // calculations below can rely on a positive F-value that micros can read.
            if (head.fValue.isNull() || !(head.fValue.toDouble() > 0) || !micros(head.fValue.toDouble())) {
                result.problems.append(label + QStringLiteral(" sa neexportovala: preteky nemajú zadanú "
                                                              "obtiažnosť (F-hodnotu)."));
                continue;
            }
            const QString& codex = run.codex;
            const bool shared = namesUsed.value(run.baseName) > 1;
            const QString fileName =
                shared ? QStringLiteral("FIS_%1_%2_%3.xml").arg(head.race, head.category, codex)
                       : run.baseName;
            const QString path = QDir(folder).filePath(fileName);
            // Unlike the problems above, this ends the whole export. The race code is checked just
            // when it is part of the name.
            if (!fitsFileName(head.category) || !fitsFileName(codex) || (shared && !fitsFileName(head.race)))
                throw KolmaryError(
                    QStringLiteral("Súbor \"%1\" nie je možné vytvoriť: kód pretekov, kategórie "
                                   "alebo codex obsahuje znak, ktorý nemôže byť v názve súboru.")
                        .arg(path));
            // Two separate runs with the same race and category would get the same name even with
            // the race code in it. The second is reported, so it does not overwrite the first
            // one's file.
            if (written.contains(fileName)) {
                result.problems.append(label + QStringLiteral(" sa neexportovala: súbor \"%1\" už v tomto "
                                                              "exporte patrí inej kategórii.")
                                                   .arg(fileName));
                continue;
            }
            // A remark, not a refusal: there is no continue, and the file is written with the
            // empty elements.
            if (head.fisCategory.isEmpty() || head.discipline.isEmpty())
                result.problems.append(QStringLiteral("Preteky %1 nemajú zadanú kategóriu alebo disciplínu "
                                                      "FIS: súbor \"%2\" ich má prázdne.")
                                           .arg(head.race, fileName));

            const qint64 calculated = calculatedPenalty(dm, rows, from, end);
            // Below an upper age of 19 no penalty is added to the points, yet the calculated one
            // still appears in the file beside an applied 0.00.
            const qint64 applied = head.upperAge >= 19 ? calculated : 0;
            const double fValue = head.fValue.toDouble();
            const qint64 winnerMs = head.timeMs;

            FisFile out(path);
            out.line(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
            out.line(QStringLiteral("<Fisresults>"));
            out.line(QStringLiteral(" <Raceheader Sector=\"CC\" Gender=\"%1\">").arg(GenderLetter(head.sex)));
            out.element(QStringLiteral("  "), QStringLiteral("Season"), season);
            out.element(QStringLiteral("  "), QStringLiteral("Codex"), codex);
            out.line(QStringLiteral("  <Nation>SVK</Nation>"));
            out.element(QStringLiteral("  "), QStringLiteral("Discipline"), head.discipline);
            out.element(QStringLiteral("  "), QStringLiteral("Category"), head.fisCategory);
            out.line(QStringLiteral("  <Type>Official</Type>"));
            out.element(QStringLiteral("  "), QStringLiteral("Eventname"), head.eventName);
            out.element(QStringLiteral("  "), QStringLiteral("Place"), head.eventPlace);
            out.line(QStringLiteral("  <Racedate>"));
            // A race without a day keeps the three date elements, but empty.
            const std::optional<QDate>& date = head.eventDate;
            out.element(QStringLiteral("   "), QStringLiteral("Day"),
                        date ? QString::number(date->day()) : QString());
            out.element(QStringLiteral("   "), QStringLiteral("Month"),
                        date ? QString::number(date->month()) : QString());
            out.element(QStringLiteral("   "), QStringLiteral("Year"),
                        date ? QString::number(date->year()) : QString());
            out.line(QStringLiteral("  </Racedate>"));
            out.line(QStringLiteral("  <TD Function=\"Delegate\">"));
            out.line(QStringLiteral("   <Tdnumber></Tdnumber>"));
            out.line(QStringLiteral("   <Firstname></Firstname>"));
            out.line(QStringLiteral("   <Lastname></Lastname>"));
            out.line(QStringLiteral("   <Nation>SVK</Nation>"));
            out.line(QStringLiteral("  </TD>"));
            out.line(QStringLiteral(" </Raceheader>"));
            out.line(QStringLiteral(" <CC_race>"));
            out.line(QStringLiteral("  <CC_raceinfo>"));
            out.element(QStringLiteral("   "), QStringLiteral("Appliedpenalty"), HundredthsText(applied));
            out.element(QStringLiteral("   "), QStringLiteral("Calculatedpenalty"),
                        HundredthsText(calculated));
            out.element(QStringLiteral("   "), QStringLiteral("Fvalue"), FValueText(fValue));
            out.line(QStringLiteral("   <Softwarename>Kolmary</Softwarename>"));
            out.line(QStringLiteral("  </CC_raceinfo>"));
            out.line(QStringLiteral("  <CC_classified>"));
            // Kept apart from the main queue until the file is committed, so a category whose file
            // fails leaves no points behind.
            QList<std::pair<qint64, qint64>> categoryPoints;
            // One index runs through both sections: the first loop stops at the first row that is
            // not a finisher, and the second continues from there to the end of the run.
            size_t i = from;
            for (; i < end && rows[i].status == ResultsDesk::Finished; ++i) {
                const Row& r = rows[i];
                if (!r.hasTime) {
                    result.problems.append(label + QStringLiteral(": pretekár so štartovným číslom %1 nemá "
                                                                  "čas, do súboru ani k bodom sa nezapísal.")
                                                       .arg(r.number));
                    // The index has already passed this row, so it does not turn up in the
                    // unranked section either.
                    continue;
                }
                // The winner's own gap is 0, so the winner gets exactly the applied penalty. A gap
                // worth 4000 and a penalty of 6027 give 10027, written as 100.27.
                const qint64 racePoints = RacePointsHundredths(r.timeMs, winnerMs, fValue) + applied;
                // Someone without a code leaves a hole in the list: if place 2 has none, the file
                // goes from rank 1 to rank 3, as the places are not renumbered.
                if (r.code != 0) {
                    out.line(QStringLiteral("   <CC_ranked Status=\"QLF\">"));
                    out.line(QStringLiteral("    <Rank>%1</Rank>").arg(r.place));
                    out.line(QStringLiteral("    <Order></Order>"));
                    out.line(QStringLiteral("    <Bib>%1</Bib>").arg(r.number));
                    competitor(out, r);
                    out.line(QStringLiteral("    <CC_result>"));
                    out.line(QStringLiteral("     <Totaltime>%1</Totaltime>").arg(TimeText(r.timeMs)));
                    out.line(QStringLiteral("     <Diff>%1</Diff>").arg(TimeText(r.timeMs - winnerMs)));
                    out.line(
                        QStringLiteral("     <Racepoints>%1</Racepoints>").arg(HundredthsText(racePoints)));
                    out.line(QStringLiteral("     <Bonuspoints>%1</Bonuspoints>")
                                 .arg(HundredthsText(qint64(BonusPoints(r.place)) * 100)));
                    out.line(QStringLiteral("    </CC_result>"));
                    out.line(QStringLiteral("   </CC_ranked>"));
                }
                // With a federation code or without, the finisher's race points are stored.
                categoryPoints.append({r.number, racePoints});
            }
            out.line(QStringLiteral("  </CC_classified>"));
            out.line(QStringLiteral("  <CC_notclassified>"));
            for (; i < end; ++i) {
                const Row& r = rows[i];
                if (r.code == 0)
                    continue;
                out.line(QStringLiteral("   <CC_notranked Status=\"%1\">")
                             .arg(r.status == ResultsDesk::Disqualified   ? QStringLiteral("DSQ")
                                  : r.status == ResultsDesk::DidNotFinish ? QStringLiteral("DNF")
                                                                          : QStringLiteral("QLF")));
                out.line(QStringLiteral("    <Bib>%1</Bib>").arg(r.number));
                competitor(out, r);
                out.line(QStringLiteral("   </CC_notranked>"));
            }
            out.line(QStringLiteral("  </CC_notclassified>"));
            out.line(QStringLiteral(" </CC_race>"));
            out.line(QStringLiteral("</Fisresults>"));
            // The points below are queued after this line, so an exception here keeps the category
            // out of the database and out of the list of files.
            out.commit();
            written.insert(fileName);
            result.files.append(path);
            points.append(categoryPoints);
            if (fileWritten)
                fileWritten(path);
        }
    } catch (...) {
        // The files written stay; so do their race points.
        store();
        // The caller still gets the original error; storing first keeps the database in step with
        // the files already on disk.
        throw;
    }
    // The normal end of the export. With every category skipped the queue is empty, and just the
    // commit remains.
    store();
    return result;
}

} // namespace FisExport
