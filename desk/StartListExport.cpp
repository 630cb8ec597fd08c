/*
 * Turns the start list into CSV, XML and HTML files. The CSV export reads the live Qstartlist, so
 * the filter and order in force apply, while the XML and HTML writers each load a statement of
 * their own into the shared dataset QTlac and walk it to its end. Both gather their lines in an
 * OutFile, which commits to disk only on close, after the last row. Stored text passes through the
 * escaping on its way into a line. Because QTlac is shared, one writer must finish before another
 * use of that dataset begins.
 */
#include "desk/StartListExport.h"

#include "foundation/CsvExport.h"
#include "foundation/DateTime.h"
#include "foundation/SafeFile.h"
#include "racedata/TDM.h"

namespace StartListExport {

namespace {

// Added by OutFile::line, so callers pass text without a line end.
const QString Crlf = QStringLiteral("\r\n");

// A text file written at once, replacing the old one only when complete (a query failing half-way
// leaves the previous file); a failing write raises KolmaryError with the file's name.
class OutFile {
public:
    explicit OutFile(const QString& name)
        : m_file(name) {}
    void line(const QString& text) { m_text += text + Crlf; }
    // The whole text is encoded as UTF-8 here, which is what the XML declaration in WriteXml
    // promises. Lines gathered without this call are never committed.
    void close() { m_file.commit(m_text.toUtf8()); }

private:
    SafeFile::Output m_file;
    QString m_text;
};

// Whether XML 1.0 can carry the UTF-16 unit at i of the text: not the control characters other than
// tab, line feed and carriage return, not the non-characters U+FFFE and U+FFFF, and no half of a
// surrogate pair without its other half.
bool xmlCarries(const QString& text, qsizetype i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c == 0xFFFE || c == 0xFFFF)
        return false;
    // Each half of a pair is tested on its own: for a pair at 4 and 5, the unit at 4 looks forward
    // and the one at 5 looks back, and both pass. The bounds tests make a lone half at either end
    // of the text fail instead of reading past it.
    if (QChar::isHighSurrogate(c))
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (QChar::isLowSurrogate(c))
        return i > 0 && text.at(i - 1).isHighSurrogate();
    return true;
}

// Works in one pass over the source, so the ampersand of an inserted entity is not escaped again.
// Text that is already escaped would be escaped a second time, so apply it once per value.
QString escapeMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character the file cannot carry (an imported control character) is left out, so that the
        // file stays well-formed whatever the stored text.
        if (!xmlCarries(text, i))
            continue;
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        // Needed where the result stands inside a double-quoted attribute, as the category code
        // does in the anchor name of WriteHtml.
        case '"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The default text of a column: empty for null, the number as written for whole numbers.
QString plain(const Dataset& ds, const QString& field) {
    const QVariant v = ds.value(field);
    if (v.isNull())
        return {};
    return ds.asString(field);
}

// Replaces the whole statement of QTlac and drops parameters left by an earlier use. Afterwards
// the dataset stands on the first row, or at the end when there are no rows, so callers can loop
// on eof at once.
void load(TDM& dm, const QString& sql) {
    dm.QTlac.close();
    dm.QTlac.clearParams();
    dm.QTlac.setSql({sql});
    dm.QTlac.open();
    dm.QTlac.first();
}

} // namespace

// The apostrophe is left as it is, so attribute values built from the result must stand in double
// quotes.
QString EscapeXml(const QString& text) {
    return escapeMarkup(text);
}

QString EscapeHtml(const QString& text) {
    return escapeMarkup(text);
}

QStringList ShortCsvColumns() {
    return {QStringLiteral("kolmary"),      QStringLiteral("kategoria"),   QStringLiteral("start_cislo"),
            QStringLiteral("osobne_cislo"), QStringLiteral("priezvisko"),  QStringLiteral("meno"),
            QStringLiteral("pohlavie"),     QStringLiteral("d_narodenia"), QStringLiteral("klub"),
            QStringLiteral("stat")};
}

void WriteCsv(TDM& dm, const QString& fileName, bool allColumns) {
    if (!dm.Qstartlist.active())
        dm.Qstartlist.open();
    dm.Qstartlist.checkBrowseMode();
    // An empty column list stands for every column.
    ExportCsv(dm.Qstartlist, allColumns ? QStringList() : ShortCsvColumns(), fileName);
}

QString XmlFileName(const TDM& dm) {
    return dm.dataFile(QStringLiteral("prihlasky.xml"));
}

QString HtmlFileName(const TDM& dm) {
    return dm.dataFile(QStringLiteral("prihlaska_zoznam.htm"));
}

QString XmlDoneText() {
    return QStringLiteral("Súbor na odoslanie do Internetu bol úspešne vytvorený!");
}

QString HtmlDoneText() {
    return QStringLiteral("Súbory na odoslanie do Internetu boli úspešne vytvorené!");
}

QString WriteXml(TDM& dm) {
    const QString fileName = XmlFileName(dm);
    OutFile out(fileName);
    Dataset& q = dm.QTlac;
    load(dm, QStringLiteral("SELECT * FROM startlist s"));
    // The two-argument arg fills both places in a single pass, so a stored value that itself
    // contains "%1" is not taken for a placeholder. A null value gives an element without content,
    // not a missing element.
    auto element = [&](const char* tag, const QString& value) {
        const QString name = QLatin1String(tag);
        out.line(QStringLiteral("  <%1>%2</%1>").arg(name, EscapeXml(value)));
    };
    out.line(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    out.line(QStringLiteral("<StartList>"));
    while (!q.eof()) {
        // A missing birth date stays empty; it is not the day 0 of the date-time values.
        const bool born = !q.isNull(QStringLiteral("d_narodenia"));
        // Meaningful only when born is true; both uses below test that first.
        const double birth = q.asDateTime(QStringLiteral("d_narodenia"));
        out.line(QStringLiteral(" <Competitor>"));
        element("Year", plain(q, QStringLiteral("rok")));
        element("Eventid", plain(q, QStringLiteral("kolmary")));
        element("Category", plain(q, QStringLiteral("kategoria")));
        element("Bib", plain(q, QStringLiteral("start_cislo")));
        element("Firstname", plain(q, QStringLiteral("meno")));
        element("Lastname", plain(q, QStringLiteral("priezvisko")));
        element("Gender", plain(q, QStringLiteral("pohlavie")));
        element("Yearofbirth", born ? QString::number(DateTime::yearOf(birth)) : QString());
        element("Dateofbirth",
                born ? DateTime::toDate(birth).toString(QStringLiteral("yyyy-MM-dd")) : QString());
        element("Nation", plain(q, QStringLiteral("stat")));
        element("Clubname", plain(q, QStringLiteral("klub")));
        element("Fiscode", plain(q, QStringLiteral("osobne_cislo")));
        element("Maroveltpas", QString());
        // Any stored payment counts, whatever its value: not null gives 2, null gives 0.
        element("Payment", q.isNull(QStringLiteral("uhrada")) ? QStringLiteral("0") : QStringLiteral("2"));
        element("Startwave", QString());
        out.line(QStringLiteral(" </Competitor>"));
        q.next();
    }
    out.line(QStringLiteral("</StartList>"));
    // Frees the shared dataset before the file is committed.
    q.close();
    out.close();
    return fileName;
}

QString WriteHtml(TDM& dm) {
    const QString fileName = HtmlFileName(dm);
    OutFile out(fileName);
    Dataset& q = dm.QTlac;
    // The left joins keep competitors whose race or category has no row of its own. The separate
    // null test is needed because NOT LIKE on a null note is not true, which would drop everyone
    // without a note. The order must begin with race and category, since the loop finds a new
    // group only by comparing a row with the one before it.
    load(
        dm,
        QStringLiteral(
            "SELECT s.kolmary, s.kategoria, priezvisko, meno, s.pohlavie, d_narodenia, klub, stat, uhrada, "
            "start_cislo,p.nazov, vek_od, vek_do FROM startlist s LEFT JOIN kolmary p ON s.kolmary=p.kolmary "
            "LEFT JOIN kategorie k ON s.kolmary=k.kolmary and s.kategoria=k.kategoria WHERE poznamka is null "
            "OR poznamka not like 'DNS%' ORDER BY s.kolmary, s.kategoria, priezvisko, meno"));
    // Forces the headings of the first row even when its race or category is empty and so equals
    // the initial strings below.
    bool firstRow = true;
    QString race;
    QString category;
    while (!q.eof()) {
        const QString rowRace = plain(q, QStringLiteral("kolmary"));
        const QString rowCategory = plain(q, QStringLiteral("kategoria"));
        // A new race closes the table of the previous one before opening its own; the last table
        // is closed after the loop.
        if (firstRow || rowRace != race) {
            if (!firstRow)
                out.line(QStringLiteral("</table>"));
            out.line(QStringLiteral("<table class=\"startlist\"><caption>%1</caption>")
                         .arg(EscapeHtml(plain(q, QStringLiteral("nazov")))));
            out.line(QStringLiteral("<tr><th>Priezvisko</th><th>Meno</th><th>Rok nar.</th><th>Klub</th>"
                                    "<th>Stát</th><th>Platba</th><th>Start.<br />cislo</th></tr>"));
        }
        // The category is compared on its own: a race that begins with the category the previous
        // race ended with gets no category line.
        if (firstRow || rowCategory != category) {
            // Escaped once and used twice, as the anchor name and as the visible text.
            const QString code = EscapeHtml(rowCategory);
            out.line(QStringLiteral("<tr><td colspan=\"5\">&nbsp;</td></tr>"));
            out.line(
                QStringLiteral("<tr><td colspan=\"5\"><b>Kategória <a name=\"%1\">%1 - %2 %3 r.-%4 r.</a></b>"
                               "</td></tr>")
                    .arg(code,
                         q.asString(QStringLiteral("pohlavie")) == QLatin1String("M")
                             ? QStringLiteral("Muži")
                             : QStringLiteral("Ženy"),
                         QString::number(q.asInt(QStringLiteral("vek_od"))),
                         QString::number(q.asInt(QStringLiteral("vek_do")))));
        }
        // Remembered only after both comparisons, so that they still see the values of the
        // previous row.
        race = rowRace;
        category = rowCategory;
        firstRow = false;

        const QString nation = plain(q, QStringLiteral("stat"));
        QString payment;
        // Any payment that is not null shows as paid, in the local word for SVK and CZE and in
        // English for other nations; null leaves the cell empty.
        if (!q.isNull(QStringLiteral("uhrada")))
            payment = (nation == QLatin1String("SVK") || nation == QLatin1String("CZE"))
                          ? QStringLiteral("Ano")
                          : QStringLiteral("Yes");
        const qint64 number = q.asInt(QStringLiteral("start_cislo"));
        const QString birthYear =
            q.isNull(QStringLiteral("d_narodenia"))
                ? QString()
                : QString::number(DateTime::yearOf(q.asDateTime(QStringLiteral("d_narodenia"))));
        QString line = QStringLiteral("<tr>");
        // The order of the cells must match the seven headings above. Birth year, payment and
        // number are built here from digits or fixed words and need no escaping; a start number of
        // 0 gives an empty cell.
        for (const QString& cell : {EscapeHtml(plain(q, QStringLiteral("priezvisko"))),
                                    EscapeHtml(plain(q, QStringLiteral("meno"))), birthYear,
                                    EscapeHtml(plain(q, QStringLiteral("klub"))), EscapeHtml(nation), payment,
                                    number == 0 ? QString() : QString::number(number)})
            line += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        out.line(line + QStringLiteral("</tr>"));
        q.next();
    }
    out.line(QStringLiteral("</table>"));
    // The date comes from the clock of dm, the same source DeleteAll of the start-list desk uses
    // for today.
    out.line(QStringLiteral("<p style=\"font-size:smaller\">Aktualizované: %1</p>")
                 .arg(dm.formats().formatDate(DateTime::fromDate(dm.clock().now().date()))));
    q.close();
    out.close();
    return fileName;
}

} // namespace StartListExport
