/*
 * Writes race results as a fixed-width text listing, a CSV file or an XML data packet, and hands
 * the federation XML to FisExport. WriteText and WriteXml open the report query QTlac through
 * OpenReportQuery, walk its rows once and collect the bytes in an OutFile until commit(). WriteCsv
 * reads the results view Qvysllist instead, so its rows depend on the filter and ordering set
 * there, for example by ShowInResultsView. The view mode picks the ordering, the grouping and the
 * placing used for the top three, and the group headings of WriteText rely on the ordering from
 * OrderOf.
 */
#include "desk/ResultsExport.h"

#include "desk/FisExport.h"
#include "desk/ResultsDesk.h"
#include "desk/StartListExport.h"
#include "foundation/CsvExport.h"
#include "foundation/DateTime.h"
#include "foundation/PrefixFilter.h"
#include "foundation/SafeFile.h"
#include "foundation/TextCodec.h"
#include "racedata/TDM.h"

#include <QFileInfo>
#include <cmath>

namespace ResultsExport {

namespace {

const QString RaceParam = QStringLiteral("tlac_kolmary");

// A file written at once: it replaces an older file of the name only when complete, so that a
// failure never leaves a torn file where a good one was. The bytes go out in one unbuffered write, so
// that a disk that takes only part of them is noticed (a buffered write reports success then).
class OutFile {
public:
    explicit OutFile(const QString& name)
        : m_file(name) {}
    void line(const QByteArray& bytes) {
        m_bytes += bytes;
        m_bytes += "\r\n";
    }
    void raw(const QByteArray& bytes) { m_bytes += bytes; }
    // The only place where the collected bytes reach the file. An exception thrown while the rows
    // are being read skips it, and nothing of the unfinished listing is written.
    void commit() { m_file.commit(m_bytes); }

private:
    SafeFile::Output m_file;
    QByteArray m_bytes;
};

// printf's %-w.ws (cut) and %-ws (not cut) on code-page bytes, one byte a character.
QByteArray leftField(const QByteArray& text, int width, bool cut) {
    // leftJustified pads but does not shorten, so an uncut text longer than width pushes the rest
    // of its line to the right.
    return (cut ? text.left(width) : text).leftJustified(width, ' ');
}
// %ws and %wd: right-aligned, never cut.
QByteArray rightField(const QByteArray& text, int width) {
    return text.rightJustified(width, ' ');
}
QByteArray number(qint64 value, int width) {
    return rightField(QByteArray::number(value), width);
}

// Two nulls form one group, and a null differs from any value, even from an empty string that
// toString() would make look equal.
bool sameGroup(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}

} // namespace

// Equal places and times keep the order in which the finishes were entered, on every engine.
QString OrderOf(ViewMode mode) {
    // The rows of a group must come out next to each other, because WriteText starts a new heading
    // whenever the key changes. Status sorts before placing or time, so finishers (0) precede
    // disqualified (1) and unfinished (2) rows, and the first row of a group can serve as its
    // leader. Category mode sorts by vek_do before the category code, which lists the categories
    // by their upper age limit.
    switch (mode) {
    case ViewMode::Category:
        return QStringLiteral("ORDER BY v.kolmary, vek_do, v.kategoria, v.stav, poradie_kat, v.rowid");
    case ViewMode::Time:
        return QStringLiteral("ORDER BY v.kolmary, v.stav, cas, v.rowid");
    case ViewMode::Overall:
    case ViewMode::None:
        break;
    }
    return QStringLiteral("ORDER BY v.kolmary, v.pohlavie DESC, v.stav, poradie_cel, v.rowid");
}

QString SubgroupCondition(ViewMode mode) {
    // Must stay in step with SubgroupCaption: both are empty in time mode, and both treat None
    // like Overall.
    switch (mode) {
    case ViewMode::Category:
        return QStringLiteral("kolmary+kategoria");
    case ViewMode::Time:
        return {};
    case ViewMode::Overall:
    case ViewMode::None:
        break;
    }
    return QStringLiteral("kolmary+pohlavie");
}

QString SubgroupCaption(ViewMode mode) {
    switch (mode) {
    case ViewMode::Category:
        return QStringLiteral(
            "Kategória [kolmary] / [kategoria] ([vek_od] - [vek_do] r.) / [nazov_kategorie]");
    case ViewMode::Time:
        return {};
    case ViewMode::Overall:
    case ViewMode::None:
        break;
    }
    return QStringLiteral("[kolmary] / [if(pohlavie='M', 'Muži', 'Ženy')]");
}

QString TextGroupKey(ViewMode mode) {
    // None goes with Time here and gives one group per race, although OrderOf and the subgroup
    // functions treat it like Overall.
    switch (mode) {
    case ViewMode::Category:
        return QStringLiteral("kategoria");
    case ViewMode::Overall:
        return QStringLiteral("pohlavie");
    case ViewMode::Time:
    case ViewMode::None:
        break;
    }
    return QStringLiteral("kolmary");
}

void OpenReportQuery(TDM& dm, const Options& options) {
    Dataset& q = dm.QTlac;
    q.close();
    // Must come before PrefixLike and setParam below, which bind the values for this run;
    // afterwards it would wipe them.
    q.clearParams();
    QStringList sql{QStringLiteral(
        "SELECT v.*,p.nazov, termin, miesto, obtiaznost, category, discipline,vek_od, vek_do, k.nazov AS "
        "nazov_kategorie FROM vysllist v JOIN kolmary p ON v.kolmary=p.kolmary LEFT JOIN kategorie k ON "
        "v.kolmary=k.kolmary AND v.kategoria=k.kategoria ")};
    // The race filter is a bound value; the top three count only together with it.
    const QString race = PrefixLike(q, QStringLiteral("v.kolmary"), RaceParam, options.racePrefix);
    // The top-three term continues this WHERE with AND, so it has to stay inside the block.
    if (!race.isEmpty()) {
        sql.append(QStringLiteral("WHERE ") + race);
        if (options.topThree)
            sql.append(options.mode == ViewMode::Category ? QStringLiteral("AND poradie_kat<=3")
                                                          : QStringLiteral("AND poradie_cel<=3"));
    }
    if (!options.race.isEmpty()) {
        q.setParam(QStringLiteral("tlac_jedny_preteky"), SqlValue::text(options.race));
        // The exact race opens the WHERE clause or continues it. With prefix "B", topThree,
        // category mode and race "B1" the conditions read "WHERE v.kolmary LIKE :tlac_kolmary AND
        // poradie_kat<=3 AND v.kolmary = :tlac_jedny_preteky".
        sql.append((race.isEmpty() ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) +
                   QStringLiteral("v.kolmary = :tlac_jedny_preteky"));
    }
    sql.append(OrderOf(options.mode));
    q.setSql(sql);
    q.open();
    dm.CommitWork();
}

void ShowInResultsView(TDM& dm, const Options& options) {
    using ResultsDesk::Ordering;
    const Ordering ordering = options.mode == ViewMode::Category  ? Ordering::Category
                              : options.mode == ViewMode::Time    ? Ordering::Time
                              : options.mode == ViewMode::Overall ? Ordering::Overall
                                                                  : Ordering::None;
    // Ordering and filter sit on separate SQL lines, so the SetFilter call below keeps this
    // ordering. Each of the two calls reopens the view.
    ResultsDesk::SetOrderLine(dm, ResultsDesk::OrderingOfRadio(ordering));
    // Only the race text is filled in. The other three stay empty, so SetFilter drops any start
    // number, category or surname filter that was set before.
    ResultsDesk::FilterTexts texts;
    texts.kolmary = options.racePrefix;
    texts.topThree = options.topThree;
    texts.byCategory = options.mode == ViewMode::Category;
    ResultsDesk::SetFilter(dm, texts);
}

QString TimeText(double value, QChar decimalSeparator) {
    qint64 ms = DateTime::toMs(value);
    // The sign is taken off first, because division and remainder of a negative number would put a
    // minus into every part. It returns in front at the end: -5000 ms becomes "-0:00:05,0".
    const bool negative = ms < 0;
    ms = std::llabs(ms);
    const qint64 hours = ms / 3600000;
    const QString full = QStringLiteral("%1:%2:%3")
                             .arg(hours, 2, 10, QLatin1Char('0'))
                             .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0')) +
                         decimalSeparator + QString::number(ms % 1000);
    // hh:nn:ss and one digit of the fraction; a leading zero of the hour goes (1:23:45,6), any other
    // hour digit stays (10:02:03,4).
    const qsizetype hourDigits = QString::number(hours).size();
    // With 5025600 ms, full is "01:23:45,600" and mid(1, 9) skips the padding zero and ends after
    // one fraction digit. From ten hours on nothing is skipped: two hour digits plus 8 characters
    // for ":mm:ss", the separator and one digit.
    const QString text = hours < 10 ? full.mid(1, 9) : full.left(hourDigits + 8);
    return negative ? QLatin1Char('-') + text : text;
}

QString PacketTime(double value) {
    // Unlike in TimeText the sign is dropped, not printed. The hour is not padded, and the
    // separator is a dot whatever the settings say.
    const qint64 ms = std::llabs(DateTime::toMs(value));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000)
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000);
}

QString PerformanceClass(double time, double leaderTime) {
    // Written as a negated comparison so that a NaN leader time is refused as well as zero and
    // negative ones; the division below then has a positive divisor.
    if (!(leaderTime > 0) || !std::isfinite(time))
        return {};
    // A ratio, so the unit does not matter as long as both times share it. A leader at 100 and a
    // time of 112 give 0.12, which is over 0.1 and within 0.15: "II.". The limits themselves
    // belong to the better class.
    const double behind = (time - leaderTime) / leaderTime;
    if (behind <= 0.1)
        return QStringLiteral("I.");
    if (behind <= 0.15)
        return QStringLiteral("II.");
    if (behind <= 0.3)
        return QStringLiteral("III.");
    return {};
}

QString ProposedFileName(const QDate& today) {
    return QStringLiteral("vysllist_") + today.toString(QStringLiteral("yyyyMMdd"));
}

QList<FileType> FileTypes() {
    return {
        {Format::Text, QStringLiteral("Textový súbor (*.txt)")},
        {Format::Csv, QStringLiteral("Datový súbor (CSV) (*.csv)")},
        {Format::Xml, QStringLiteral("XML súbor (XML) (*.xml)")},
        // The federation results XML: only the folder of the chosen name counts.
        {Format::FisXml, QStringLiteral("FIS XML (XML) (*.xml)")},
    };
}

QStringList CsvColumns() {
    // WriteCsv passes these names to ExportCsv together with Qvysllist, so each must be a field of
    // that view.
    return {QStringLiteral("kolmary"),      QStringLiteral("kategoria"),   QStringLiteral("start_cislo"),
            QStringLiteral("osobne_cislo"), QStringLiteral("priezvisko"),  QStringLiteral("meno"),
            QStringLiteral("pohlavie"),     QStringLiteral("d_narodenia"), QStringLiteral("klub"),
            QStringLiteral("stat"),         QStringLiteral("cas_start"),   QStringLiteral("cas_ciel"),
            QStringLiteral("cas"),          QStringLiteral("poradie_kat"), QStringLiteral("body")};
}

void WriteText(TDM& dm, const Options& options, bool intervalStart, const QString& fileName) {
    // The query is opened before the output is set up, so a failing statement ends the export
    // before any line is collected.
    OpenReportQuery(dm, options);
    OutFile out(fileName);
    Dataset& q = dm.QTlac;
    const FormatSettings& formats = dm.formats();
    const QString codePage = dm.codePage();
    // A name or a club with a line break or a tab in it keeps to its line and its columns.
    const auto ansi = [&](const QString& text) {
        // Texts are converted before they are padded or cut, because the field widths count bytes
        // of the code page, not characters of the QString.
        return Utf8ToAnsi(OneLine(text), codePage);
    };
    const QString key = TextGroupKey(options.mode);
    // The column titles match the row built at the end of the loop by position. The start and
    // finish titles are inserted at the same place where the row inserts its two times, so both
    // must change together.
    const QByteArray header =
        ansi(QStringLiteral("--#---------Meno----------------------Roč.-----Klub-----------------Št.č--")) +
        (intervalStart ? ansi(QStringLiteral("Štart---Cieľ-----")) : QByteArray()) +
        ansi(QStringLiteral("Čas---------Strata-------Kód----Body-----"));
    // Called before the heading of every race but the first, and once after the last row. A query
    // without rows therefore gives a file without a page break.
    const auto endOfRace = [&] {
        // Two empty lines and a page break.
        out.raw("\r\n\r\n\f");
        out.line({});
    };

    bool first = true;
    QString race;
    QVariant group;
    double leader = 0;
    for (q.first(); !q.eof(); q.next()) {
        const QString rowRace = q.asString(QStringLiteral("kolmary"));
        // The flag is needed besides the comparison: race starts out empty, so a first row with an
        // empty code would otherwise get no heading.
        const bool newRace = first || rowRace != race;
        if (newRace) {
            if (!first)
                endOfRace();
            out.line(ansi(QStringLiteral("Výsledková listina - ")) +
                     leftField(ansi(q.asString(QStringLiteral("nazov"))), 50, false));
            const QVariant termin = q.value(QStringLiteral("termin"));
            out.line(ansi(QStringLiteral("                     ")) +
                     ansi(q.asString(QStringLiteral("miesto"))) + ", " +
                     ansi(termin.isNull() ? QString() : formats.formatDateAndTime(termin.toDouble())));
        }
        const QVariant rowGroup = q.value(key);
        // A new race starts a new group even when the key stays the same. If one race ends with
        // "M" and the next begins with "M", the second still needs its own heading and leader.
        if (newRace || !sameGroup(rowGroup, group)) {
            // The first row of the group sets the time that the gaps and classes of the whole
            // group are measured against. This rests on OrderOf listing finishers by placing or
            // time ahead of the marked rows.
            leader = q.asFloat(QStringLiteral("cas"));
            out.line({});
            if (key == QLatin1String("pohlavie")) {
                out.line(ansi(QStringLiteral("Kategória: ")) +
                         leftField(ansi(q.asString(QStringLiteral("pohlavie"))), 2, false));
            } else if (key == QLatin1String("kategoria")) {
                out.line(ansi(QStringLiteral("Kategória: ")) +
                         leftField(ansi(q.asString(QStringLiteral("kategoria"))), 3, false) + " / " +
                         ansi(q.asString(QStringLiteral("pohlavie"))) + " " +
                         number(q.asInt(QStringLiteral("vek_od")), 2) + "-" +
                         number(q.asInt(QStringLiteral("vek_do")), 2) + " r. / " +
                         ansi(q.asString(QStringLiteral("nazov_kategorie"))));
            } else {
                // Grouped by race there is no category to name, so a second empty line takes the
                // place of the caption.
                out.line({});
            }
            out.line(header);
        }
        // Remembered only after the heading tests above, which compare the row with its
        // predecessor.
        race = rowRace;
        group = rowGroup;
        first = false;

        const qint64 status = q.asInt(QStringLiteral("stav"));
        // A marked row shows its mark instead of a time, blanks instead of a gap, and no class.
        const bool marked = status == ResultsDesk::Disqualified || status == ResultsDesk::DidNotFinish;
        const double time = q.asFloat(QStringLiteral("cas"));
        // The junior mark for an age of 19 or 20 in the season; a missing birth date has no year.
        const bool born = !q.isNull(QStringLiteral("d_narodenia"));
        const int birthYear = born ? DateTime::yearOf(q.asDateTime(QStringLiteral("d_narodenia"))) : 0;
        QString name =
            q.asString(QStringLiteral("priezvisko")) + QLatin1Char(' ') + q.asString(QStringLiteral("meno"));
        // In season 2020 a birth year of 2001 gives 19 and 2000 gives 20, both marked; 2002 gives
        // 18 and is not. Only the years count, not the day of birth.
        if (born && (dm.SeasonYear - birthYear == 19 || dm.SeasonYear - birthYear == 20))
            name += QStringLiteral(" (J)");

        // Name and club are cut to their width, since a long one would shift the columns after it.
        // Numbers are never cut, so a value wider than its field moves the rest of the line.
        QByteArray line = number(q.asInt(QStringLiteral("poradie_kat")), 3) + ". (" +
                          number(q.asInt(QStringLiteral("poradie_cel")), 3) + ".) " +
                          leftField(ansi(name), 25, true) + " " +
                          rightField(born ? QByteArray::number(birthYear) : QByteArray(), 4) + " " +
                          rightField(ansi(q.asString(QStringLiteral("stat"))), 3) + " " +
                          leftField(ansi(q.asString(QStringLiteral("klub"))), 20, true) + " " +
                          number(q.asInt(QStringLiteral("start_cislo")), 4) + "  ";
        if (intervalStart)
            line += ansi(q.displayText(QStringLiteral("cas_start")) + QLatin1Char('-') +
                         q.displayText(QStringLiteral("cas_ciel")) + QStringLiteral("  "));
        const QChar separator = formats.decimalSeparator;
        // The marks are padded to nine characters, the length of a time under ten hours such as
        // "1:23:45,6", and so is the blank gap below. The following columns stay aligned.
        line += status == ResultsDesk::Disqualified   ? QByteArray("DSQ      ")
                : status == ResultsDesk::DidNotFinish ? QByteArray("DNF      ")
                                                      : ansi(TimeText(time, separator));
        // The leader's own row shows a gap of "0:00:00,0".
        line += " (+" + (marked ? QByteArray(9, ' ') : ansi(TimeText(time - leader, separator))) + ")  ";
        line += number(q.asInt(QStringLiteral("osobne_cislo")), 4) + " " +
                rightField(ansi(formats.formatFixed(q.asFloat(QStringLiteral("body")), 2)), 7) + " " +
                (marked ? QByteArray() : ansi(PerformanceClass(time, leader)));
        out.line(line);
    }
    if (!first)
        endOfRace();
    q.close();
    out.commit();
}

void WriteCsv(TDM& dm, const QString& fileName) {
    Dataset& view = dm.Qvysllist;
    // A view that is already open is used as it stands, with the filter and ordering last set.
    if (!view.active())
        view.open();
    view.checkBrowseMode();
    ExportCsv(view, CsvColumns(), fileName);
}

void WriteXml(TDM& dm, const Options& options, const QString& fileName) {
    OpenReportQuery(dm, options);
    OutFile out(fileName);
    Dataset& q = dm.QTlac;
    // These lines are UTF-8, not the code page of the text listing. The XML declaration names no
    // encoding, for which UTF-8 is the XML default.
    const auto line = [&](const QString& text) {
        out.line(text.toUtf8());
    };
    // For text fields, which may hold characters with a meaning in XML. Numbers go through whole()
    // and need no escaping.
    const auto attribute = [&](const QString& field) {
        return StartListExport::EscapeXml(q.asString(field));
    };
    const auto whole = [&](const QString& field) {
        return QString::number(q.asInt(field));
    };

    line(QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>"));
    line(QStringLiteral("<DATAPACKET Version=\"2.0\">"));
    line(QStringLiteral("<METADATA>"));
    line(QStringLiteral("<FIELDS>"));
    // The declared fields have the same names and order as the attributes of the ROW element
    // below. A field added or renamed here has to change there too.
    const std::pair<const char*, const char*> fields[] = {
        {"event", "String"},     {"EventId", "Integer"},   {"category", "String"}, {"genderpos", "Integer"},
        {"catpos", "Integer"},   {"status", "String"},     {"time", "String"},     {"lastname", "String"},
        {"firstname", "String"}, {"birthyear", "Integer"}, {"gender", "String"},   {"countrycode", "String"},
        {"club", "String"},      {"RaceNo", "Integer"},
    };
    for (const auto& [name, type] : fields)
        line(QStringLiteral("<FIELD FieldName=\"%1\" FieldType=\"%2\" FieldClass=\"TField\"/>")
                 .arg(QLatin1String(name), QLatin1String(type)));
    line(QStringLiteral("</FIELDS>"));
    line(QStringLiteral("</METADATA>"));
    line(QStringLiteral("<ROWDATA>"));
    for (q.first(); !q.eof(); q.next()) {
        const qint64 status = q.asInt(QStringLiteral("stav"));
        // A missing birth date stays empty rather than the year of day 0.
        const QString birthYear =
            q.isNull(QStringLiteral("d_narodenia"))
                ? QString()
                : QString::number(DateTime::yearOf(q.asDateTime(QStringLiteral("d_narodenia"))));
        // The multi-argument arg() fills the places in one pass, so a "%1" inside a name or club
        // stays as it is. genderpos carries the overall placing poradie_cel and catpos the
        // category placing. Any status other than disqualified or unfinished is written as "OK".
        line(QStringLiteral("<ROW event=\"%1\" EventId=\"0\" category=\"%2\" genderpos=\"%3\" catpos=\"%4\" "
                            "status=\"%5\" time=\"%6\" lastname=\"%7\" firstname=\"%8\" birthyear=\"%9\" ")
                 .arg(attribute(QStringLiteral("kolmary")), attribute(QStringLiteral("kategoria")),
                      whole(QStringLiteral("poradie_cel")), whole(QStringLiteral("poradie_kat")),
                      status == ResultsDesk::Disqualified   ? QStringLiteral("DSQ")
                      : status == ResultsDesk::DidNotFinish ? QStringLiteral("DNF")
                                                            : QStringLiteral("OK"),
                      PacketTime(q.asFloat(QStringLiteral("cas"))), attribute(QStringLiteral("priezvisko")),
                      attribute(QStringLiteral("meno")), birthYear) +
             QStringLiteral("gender=\"%1\" countrycode=\"%2\" club=\"%3\" RaceNo=\"%4\"/>")
                 .arg(attribute(QStringLiteral("pohlavie")), attribute(QStringLiteral("stat")),
                      attribute(QStringLiteral("klub")), whole(QStringLiteral("start_cislo"))));
    }
    line(QStringLiteral("</ROWDATA>"));
    line(QStringLiteral("</DATAPACKET>"));
    out.commit();
}

void Write(TDM& dm, Format format, const Options& options, bool intervalStart, const QString& fileName) {
    // Only the text listing uses intervalStart. The CSV branch does not pass the options on, so
    // its caller must have set up the results view beforehand.
    switch (format) {
    case Format::Text:
        WriteText(dm, options, intervalStart, fileName);
        return;
    case Format::Csv:
        WriteCsv(dm, fileName);
        return;
    case Format::Xml:
        WriteXml(dm, options, fileName);
        return;
    case Format::FisXml: {
        const FisExport::Result result = FisExport::Write(dm, options, QFileInfo(fileName).absolutePath());
        // Thrown after FisExport::Write has returned, so it reports the problems, one per line,
        // and undoes none of the files written.
        if (!result.problems.isEmpty())
            throw KolmaryError(result.problems.join(QLatin1Char('\n')));
        return;
    }
    }
}

} // namespace ResultsExport
