/*
 * Turns the text of a report template into bands with their memos and lines, and later finds a
 * band or memo by name. load() reads the text and hands it to parse(), which works line by line:
 * split() cuts the line into an Element, checkKeys() refuses keys and flags its kind does not
 * know, and the values are then converted into the fields of a Band, Memo or Line. The order of
 * lines matters, because a memo or line goes into the last band read. A fault ends the reading
 * with a KolmaryError, so a half-read template is never returned.
 */
#include "reports/ReportTemplate.h"

#include "foundation/KolmaryError.h"

#include <QFile>
#include <QHash>
#include <optional>

namespace Report {

namespace {

// One template line after split(), still as text. The kind, the keys and the flags are in lower
// case, so later comparisons can be exact; the name and the values keep their letter case. The
// name stays empty for a line element.
struct Element {
    QString kind;
    QString name;
    QHash<QString, QString> values;
    QStringList flags;
};

// Bound to a single template line: parse() makes a new one for each element, so that a fault found
// in any conversion can name the template and the line without passing them along.
class Reader {
public:
    Reader(const QString& templateName, int lineNumber)
        : m_template(templateName)
        , m_line(lineNumber) {}

    // Marked noreturn because callers rely on it: number() and color() go on with a checked value
    // after it, and alignment() ends with it instead of a return.
    [[noreturn]] void fail(const QString& what) const {
        throw KolmaryError(
            QStringLiteral("Šablóna \"%1\", riadok %2: %3").arg(m_template).arg(m_line).arg(what));
    }

    // Expects a trimmed line that is not empty, as parse() passes it; takeFirst() below needs at
    // least one token. Cuts at blanks outside quotes, then takes the kind, the name and the rest
    // as values and flags.
    Element split(const QString& line) const {
        QStringList tokens;
        qsizetype i = 0;
        while (i < line.size()) {
            if (line.at(i).isSpace()) {
                ++i;
                continue;
            }
            QString token;
            // Quotes may open in the middle of a token, so assign="cas1:=CAS" becomes the single
            // token assign=cas1:=CAS, and text="a b" keeps its blank.
            while (i < line.size() && !line.at(i).isSpace()) {
                if (line.at(i) == QLatin1Char('"')) {
                    ++i;
                    for (;;) {
                        if (i >= line.size())
                            fail(QStringLiteral("neukončené úvodzovky"));
                        if (line.at(i) == QLatin1Char('"')) {
                            // Two quotes in a row stand for one quote of the text and the quoted
                            // part goes on; a single one closes it. So "a ""b"" c" gives a "b" c.
                            if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                                token += QLatin1Char('"');
                                i += 2;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        token += line.at(i++);
                    }
                } else {
                    token += line.at(i++);
                }
            }
            tokens.append(token);
        }
        Element e;
        e.kind = tokens.takeFirst().toLower();
        // A line element has no name, so its second token is already a key or a flag. For the
        // other kinds the second token is taken as the name whatever it holds.
        if (e.kind != QLatin1String("line")) {
            if (tokens.isEmpty())
                fail(QStringLiteral("chýba názov"));
            e.name = tokens.takeFirst();
        }
        for (const QString& t : std::as_const(tokens)) {
            // Only the first '=' divides key and value: assign=cas1:=CAS gives the key assign and
            // the value cas1:=CAS. A key given twice keeps its last value, as the hash replaces
            // the earlier one.
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            if (eq < 0)
                e.flags.append(t.toLower());
            else
                e.values.insert(t.left(eq).toLower(), t.mid(eq + 1));
        }
        return e;
    }

    // The default applies only when the key is absent; a key with an empty value, such as left=,
    // does not convert and is a fault. Negative numbers and numbers above 100000 are refused as
    // well, so positions and sizes never run backwards.
    double number(const Element& e, const char* key, double defaultValue) const {
        const auto it = e.values.constFind(QLatin1String(key));
        if (it == e.values.constEnd())
            return defaultValue;
        bool ok = false;
        const double v = it->toDouble(&ok);
        if (!ok || v < 0 || v > 100000)
            fail(QStringLiteral("\"%1\" nie je platná hodnota %2").arg(*it, QLatin1String(key)));
        return v;
    }

    QColor color(const Element& e, const QColor& defaultValue) const {
        const auto it = e.values.constFind(QStringLiteral("color"));
        if (it == e.values.constEnd())
            return defaultValue;
        const QColor c = QColor::fromString(*it);
        if (!c.isValid())
            fail(QStringLiteral("\"%1\" nie je farba").arg(*it));
        return c;
    }

    // Catches misspelt words, which would otherwise be ignored and leave a default in place. It
    // has to run before the values are used, since the converting methods look only for the keys
    // they know.
    void checkKeys(const Element& e, const QStringList& keys, const QStringList& flags) const {
        for (auto it = e.values.constBegin(); it != e.values.constEnd(); ++it)
            if (!keys.contains(it.key()))
                fail(QStringLiteral("neznámy kľúč \"%1\"").arg(it.key()));
        for (const QString& f : e.flags)
            if (!flags.contains(f))
                fail(QStringLiteral("neznámy príznak \"%1\"").arg(f));
    }

private:
    QString m_template;
    int m_line;
};

// Returns nothing for a flag that is no band kind, such as newpage, so parse() can try every flag
// of a band. The names are in lower case to match what split() delivers.
std::optional<BandKind> bandKind(const QString& flag) {
    static const QHash<QString, BandKind> kinds = {
        {QStringLiteral("title"), BandKind::Title},
        {QStringLiteral("pageheader"), BandKind::PageHeader},
        {QStringLiteral("groupheader"), BandKind::GroupHeader},
        {QStringLiteral("masterheader"), BandKind::MasterHeader},
        {QStringLiteral("masterdata"), BandKind::MasterData},
        {QStringLiteral("groupfooter"), BandKind::GroupFooter},
        {QStringLiteral("summary"), BandKind::Summary},
        {QStringLiteral("pagefooter"), BandKind::PageFooter},
    };
    const auto it = kinds.constFind(flag);
    if (it == kinds.constEnd())
        return std::nullopt;
    return *it;
}

// Serves both axes, told apart by the key: center means AlignHCenter for align and AlignVCenter
// for valign, while left with valign or top with align is a fault. An absent or empty value gives
// the default.
Qt::Alignment alignment(const Reader& r, const Element& e, const char* key, Qt::Alignment defaultValue) {
    const QString v = e.values.value(QLatin1String(key)).toLower();
    if (v.isEmpty())
        return defaultValue;
    const bool horizontal = qstrcmp(key, "align") == 0;
    if (v == QLatin1String("center"))
        return horizontal ? Qt::AlignHCenter : Qt::AlignVCenter;
    if (horizontal && v == QLatin1String("left"))
        return Qt::AlignLeft;
    if (horizontal && v == QLatin1String("right"))
        return Qt::AlignRight;
    if (!horizontal && v == QLatin1String("top"))
        return Qt::AlignTop;
    if (!horizontal && v == QLatin1String("bottom"))
        return Qt::AlignBottom;
    r.fail(QStringLiteral("\"%1\" nie je zarovnanie").arg(v));
}

} // namespace

Template Template::parse(const QString& name, const QString& text) {
    Template t;
    t.m_name = name;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming also removes the carriage return of a file with Windows line ends, and lets an
        // element or a '#' be indented.
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Line numbers in messages count from 1 and include blank and comment lines, so they match
        // what an editor shows.
        const Reader r(name, n + 1);
        const Element e = r.split(line);
        if (e.kind == QLatin1String("report")) {
            r.checkKeys(e, {QStringLiteral("title")}, {});
            // Replaces the name passed in, which band() and memo() then use in their messages.
            // Faults in later lines still show the passed name, because each Reader is made from
            // that.
            t.m_name = e.name;
            t.m_title = e.values.value(QStringLiteral("title"));
        } else if (e.kind == QLatin1String("band")) {
            // The list of flags must hold every kind that bandKind() knows; one left out here
            // would be refused as unknown before its kind is looked up.
            r.checkKeys(e, {QStringLiteral("height"), QStringLiteral("condition"), QStringLiteral("group")},
                        {QStringLiteral("title"), QStringLiteral("pageheader"), QStringLiteral("groupheader"),
                         QStringLiteral("masterheader"), QStringLiteral("masterdata"),
                         QStringLiteral("groupfooter"), QStringLiteral("summary"),
                         QStringLiteral("pagefooter"), QStringLiteral("newpage"), QStringLiteral("reprint"),
                         QStringLiteral("hidden")});
            Band b;
            b.name = e.name;
            std::optional<BandKind> kind;
            // Goes through all flags, as the kind may stand anywhere among them. Of several kinds
            // the last one counts.
            for (const QString& f : e.flags)
                if (const auto k = bandKind(f))
                    kind = k;
            if (!kind)
                r.fail(QStringLiteral("pásmo \"%1\" nemá druh").arg(e.name));
            b.kind = *kind;
            b.height = r.number(e, "height", 0);
            b.condition = e.values.value(QStringLiteral("condition"));
            b.group = e.values.value(QStringLiteral("group"));
            b.newPage = e.flags.contains(QStringLiteral("newpage"));
            b.reprint = e.flags.contains(QStringLiteral("reprint"));
            b.visible = !e.flags.contains(QStringLiteral("hidden"));
            t.m_bands.append(b);
        } else if (e.kind == QLatin1String("memo") || e.kind == QLatin1String("line")) {
            if (t.m_bands.isEmpty())
                r.fail(QStringLiteral("prvok mimo pásma"));
            // Fetched anew for each element, since appending a band to the vector may move the
            // earlier ones and leave an older reference dangling.
            Band& b = t.m_bands.last();
            if (e.kind == QLatin1String("line")) {
                r.checkKeys(e,
                            {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                             QStringLiteral("height"), QStringLiteral("pen"), QStringLiteral("color")},
                            {});
                Line l;
                const double x = r.number(e, "left", 0), y = r.number(e, "top", 0);
                // Width and height are distances from the start point: left=16 top=88 width=720
                // runs from (16, 88) to (736, 88).
                l.line = QLineF(x, y, x + r.number(e, "width", 0), y + r.number(e, "height", 0));
                l.pen = r.number(e, "pen", 1);
                l.color = r.color(e, Qt::black);
                b.lines.append(l);
                continue;
            }
            r.checkKeys(e,
                        {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                         QStringLiteral("height"), QStringLiteral("font"), QStringLiteral("size"),
                         QStringLiteral("align"), QStringLiteral("valign"), QStringLiteral("color"),
                         QStringLiteral("text"), QStringLiteral("assign"), QStringLiteral("format")},
                        {QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("wrap"),
                         QStringLiteral("grow"), QStringLiteral("blankzero"), QStringLiteral("hidden")});
            Memo m;
            m.name = e.name;
            m.rect = QRectF(r.number(e, "left", 0), r.number(e, "top", 0), r.number(e, "width", 0),
                            r.number(e, "height", 0));
            m.family = e.values.value(QStringLiteral("font"), m.family);
            m.pointSize = r.number(e, "size", m.pointSize);
            // number() lets 0 pass, which is fine for positions but not for a font size.
            if (m.pointSize < 1)
                r.fail(QStringLiteral("veľkosť písma musí byť aspoň 1"));
            m.bold = e.flags.contains(QStringLiteral("bold"));
            m.italic = e.flags.contains(QStringLiteral("italic"));
            m.wrap = e.flags.contains(QStringLiteral("wrap"));
            m.grow = e.flags.contains(QStringLiteral("grow"));
            m.blankZero = e.flags.contains(QStringLiteral("blankzero"));
            m.visible = !e.flags.contains(QStringLiteral("hidden"));
            m.align = alignment(r, e, "align", Qt::AlignLeft);
            m.valign = alignment(r, e, "valign", Qt::AlignTop);
            m.color = r.color(e, Qt::black);
            m.text = e.values.value(QStringLiteral("text"));
            m.format = e.values.value(QStringLiteral("format"));
            const QString assign = e.values.value(QStringLiteral("assign"));
            if (!assign.isEmpty()) {
                // For "cas1:=CAS" the position is 4, so the name is the first 4 characters and the
                // expression starts at 6. A missing ":=" gives -1 and a missing name 0; both are
                // refused.
                const qsizetype at = assign.indexOf(QLatin1String(":="));
                if (at <= 0)
                    r.fail(QStringLiteral("priradenie \"%1\" nemá tvar meno:=výraz").arg(assign));
                m.assignVariable = assign.left(at).trimmed();
                m.assignExpression = assign.mid(at + 2).trimmed();
            }
            b.memos.append(m);
        } else {
            r.fail(QStringLiteral("neznámy prvok \"%1\"").arg(e.kind));
        }
    }
    return t;
}

Template Template::load(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw KolmaryError(QStringLiteral("Šablóna \"%1\" sa nedá načítať.").arg(resource));
    return parse(resource, QString::fromUtf8(file.readAll()));
}

// The first match in template order wins. The reference points into the template, so the caller
// can change the band in place; it holds only until bands are added or removed.
Band& Template::band(const QString& name) {
    for (Band& b : m_bands)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0)
            return b;
    throw KolmaryError(QStringLiteral("Šablóna \"%1\" nemá pásmo \"%2\".").arg(m_name, name));
}

// Searches the memos of all bands, so a name used in two bands finds the memo of the upper one.
Memo& Template::memo(const QString& name) {
    for (Band& b : m_bands)
        for (Memo& m : b.memos)
            if (m.name.compare(name, Qt::CaseInsensitive) == 0)
                return m;
    throw KolmaryError(QStringLiteral("Šablóna \"%1\" nemá memo \"%2\".").arg(m_name, name));
}

} // namespace Report
