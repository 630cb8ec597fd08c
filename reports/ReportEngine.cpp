/*
 * Lays the rows of a report out on pages and draws the result. Constructing a Runner compiles the
 * template, so faulty expressions surface before run() makes a page. run() first finds which group
 * each row begins, then sends bands through printTogether(), which counts them, builds them into
 * instances, breaks the page if needed and places the items. These steps share the current row,
 * scope, page number and vertical position, so the caller sets m_row, m_scope and m_continuing
 * before a band is built or a page broken. Memos with TOTALPAGES are filled in last, and the
 * finished Document can then be painted on any paged device.
 */
#include "reports/ReportEngine.h"

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"
#include "foundation/KolmaryError.h"
#include "foundation/PagePrinter.h"
#include "foundation/SafeFile.h"
#include "reports/Expression.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace Report {

namespace {

// The family of a template, or the font with its widths that stands in for it here.
QString installedFamily(const QString& family) {
    if (QFontDatabase::hasFamily(family))
        return family;
    const QString twin = PagePrinter::MetricCompatibleFamily(family);
    // When neither family is installed the template's own name is kept, and Qt picks the
    // substitute.
    return twin != family && QFontDatabase::hasFamily(twin) ? twin : family;
}

QFont fontOf(const Style& s) {
    QFont f(installedFamily(s.family));
    f.setPointSizeF(s.pointSize);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    return f;
}

const FormatSettings& systemFormats() {
    // Read once, at the first use, and then shared by the later runs of the process that bring no
    // formats of their own.
    static const FormatSettings formats = FormatSettings::fromSystemLocale();
    return formats;
}

// Grown memos are measured as drawn into a PDF: at 1200 dots per inch.
constexpr int MeasureDpi = 1200;
// Divides a width in measured pixels into template units. 1200 / 25.4 is about 47.24 pixels per
// millimetre, shared out among the units of a millimetre.
constexpr double MeasurePxPerUnit = MeasureDpi / 25.4 / UnitsPerMm;

struct CompiledMemo {
    const Memo* memo = nullptr;
    MemoText text;
    // Evaluated in build() just before the memo's own text, so the memo can print the variable it
    // sets.
    std::optional<Expression> assign;
    int variable = -1;
    int style = 0;
    bool deferred = false; // prints TOTALPAGES
    int decimals = -1;     // format 0.00
    QString dateMask;      // format h:nn:ss
};

struct CompiledBand {
    const Band* band = nullptr;
    std::vector<CompiledMemo> memos;
    QVector<int> lineStyles;
    std::optional<Expression> condition;
    bool usesPage = false;
};

// A band evaluated for the current row, not yet placed on a page.
struct Instance {
    // Points into m_bands, so the compiled bands must stay where they are while instances and
    // deferred memos exist.
    const CompiledBand* band = nullptr;
    double height = 0;
    QVector<Item> items;
    QVector<std::pair<int, const CompiledMemo*>> deferred; // item index, memo
};

class Runner : public Scope, public Expression::Names {
public:
    // The template, rows, settings and given formats are held by reference and must outlive the
    // Runner. The measuring image is set up before compile(), because styleOf() creates font
    // metrics from its resolution.
    Runner(const Template& report, const RowSource& rows, const RunSettings& settings)
        : m_report(report)
        , m_rows(rows)
        , m_settings(settings)
        , m_formats(settings.formats ? *settings.formats : systemFormats()) {
        m_measure = QImage(1, 1, QImage::Format_RGB32);
        // QImage takes dots per metre: 1200 / 0.0254 is 47244.09, rounded to 47244.
        const int dpm = int(std::lround(MeasureDpi / 0.0254));
        m_measure.setDotsPerMeterX(dpm);
        m_measure.setDotsPerMeterY(dpm);
        m_doc.title = report.title();
        m_doc.pageSizeMm = settings.pageSizeMm;
        m_pageHeight = settings.pageSizeMm.height() * UnitsPerMm;
        for (int c = 0; c < rows.columnCount(); ++c) {
            const QString name = rows.columnName(c).toLower();
            // Names are matched without regard to case. Of two columns with the same name the
            // first one wins.
            if (!m_columns.contains(name))
                m_columns.insert(name, c);
        }
        compile();
    }

    Document run();

    // --- Scope
    Value field(int column) const override {
        // With no rows at all m_row stays -1, and a field printed in the title or summary is then
        // null instead of a read outside the source.
        if (m_row < 0 || m_row >= m_rows.rowCount())
            return {};
        const QVariant v = m_rows.value(m_row, column);
        if (v.isNull() || !v.isValid())
            return {};
        switch (m_rows.columnKind(column)) {
        case RowSource::Kind::Text:
            return Value::fromText(v.toString());
        case RowSource::Kind::Number:
            return v.typeId() == QMetaType::QString ? Value::fromText(v.toString())
                                                    : Value::fromNumber(v.toDouble());
        case RowSource::Kind::Date:
            return Value::fromDateTime(Value::Kind::Date, v.toDouble());
        case RowSource::Kind::Time:
            return Value::fromDateTime(Value::Kind::Time, v.toDouble());
        case RowSource::Kind::DateTime:
            return Value::fromDateTime(Value::Kind::DateTime, v.toDouble());
        }
        return {};
    }
    Value variable(int index) const override { return m_variables.at(index); }
    Value special(Special which) const override {
        switch (which) {
        case Special::Page:
            return Value::fromNumber(m_pageNumber);
        case Special::TotalPages:
            return Value::fromNumber(m_totalPages);
        case Special::Date:
            // Both come from the settings, not the clock, so a long run prints the same moment on
            // its first and last page.
            return Value::fromText(m_formats.formatDate(DateTime::fromDateTime(m_settings.now)));
        case Special::Time:
            return Value::fromText(m_formats.formatTime(DateTime::fromDateTime(m_settings.now)));
        }
        return {};
    }
    Value aggregate(int id) const override {
        // In the second pass the running totals have moved on, so the values copied when the memo
        // was placed are used instead. Otherwise the current scope chooses between the totals of
        // the report and those of a group level.
        const QVector<double>& values = m_aggregateSnapshot ? *m_aggregateSnapshot : m_totals.at(m_scope);
        return Value::fromNumber(values.at(id));
    }
    const FormatSettings& formats() const override { return m_formats; }

    // --- Names
    int column(const QString& name) const override { return m_columns.value(name.toLower(), -1); }
    int variable(const QString& name) const override { return m_variableIndex.value(name.toLower(), -1); }
    int countOf(const QString& band) override {
        for (const Band& b : m_report.bands())
            if (b.name.compare(band, Qt::CaseInsensitive) == 0) {
                // The returned id is the aggregate's position in m_aggregates and in each scope's
                // totals, so entries are never removed or reordered. Two uses of the same count
                // get separate ids.
                m_aggregates.append(Aggregate{b.name.toLower(), nullptr});
                return int(m_aggregates.size()) - 1;
            }
        return -1;
    }
    int sumOf(const Expression& expression) override {
        // The address is kept and evaluated later by count(), so the argument must stay in place
        // even though the memo that holds it is moved into its band after binding.
        m_aggregates.append(Aggregate{QString(), &expression});
        return int(m_aggregates.size()) - 1;
    }

private:
    [[noreturn]] void fail(const QString& element, const QString& what) const {
        // The three-argument arg() replaces all places in one pass, so a template name that itself
        // contains "%2" is printed as it is.
        throw KolmaryError(QStringLiteral("Šablóna \"%1\", %2: %3").arg(m_report.name(), element, what));
    }

    // Returns the index of an equal style or appends a new one. m_metrics and m_advances grow in
    // step with the styles, so one index serves all three; adding a style anywhere else would
    // break that.
    int styleOf(const Style& s) {
        for (int i = 0; i < m_doc.styles.size(); ++i) {
            const Style& o = m_doc.styles.at(i);
            if (o.family == s.family && o.pointSize == s.pointSize && o.bold == s.bold &&
                o.italic == s.italic && o.flags == s.flags && o.color == s.color && o.pen == s.pen)
                return i;
        }
        m_doc.styles.append(s);
        m_metrics.append(QFontMetricsF(fontOf(s), &m_measure));
        m_advances.append(QHash<QString, double>());
        return int(m_doc.styles.size()) - 1;
    }

    void compile();
    double grownHeight(const CompiledMemo& m, const QString& text);
    // A text wider than a memo that neither wraps nor grows, cut at a whole letter with "…".
    QString fitted(const CompiledMemo& m, const QString& text);
    QString memoText(const CompiledMemo& m);
    // A band for the current row; a header printed again on a later page of its group sets no
    // variable (the first row of the group keeps what it set).
    Instance build(const CompiledBand& b, bool repeat = false);
    void count(const CompiledBand& b);
    void startPage();
    void endPage();
    // The small tolerance keeps a band that exactly fills the page from being pushed to the next
    // one by rounding in the summed heights.
    bool fits(double height) const { return m_y + height <= m_bodyBottom + 1e-6; }
    void ensureRoom(double height);
    // Below the page header of a page that continues groups: their headers marked reprint.
    void reprintHeaders();
    void place(Instance& instance);
    // Prints bands one after another, kept on one page when they fit on one; keepAfter is the height
    // of what must follow them on the same page (the footers that close the groups of a last row).
    void printTogether(const QVector<std::pair<const CompiledBand*, int>>& bands, double keepAfter = 0);
    void printFooters(int fromLevel);
    // The height of the footers printed after a row that closes the groups from this level on.
    double footersHeight(int fromLevel) const;

    const Template& m_report;
    const RowSource& m_rows;
    const RunSettings& m_settings;
    const FormatSettings& m_formats;
    QImage m_measure;
    Document m_doc;

    QHash<QString, int> m_columns;
    QHash<QString, int> m_variableIndex;
    QVector<Value> m_variables;
    struct Aggregate {
        QString band; // count of this band's prints, or
        const Expression* sum = nullptr;
    };
    QVector<Aggregate> m_aggregates;
    // Per scope (0 the report, then each group level) the running value of each aggregate.
    QVector<QVector<double>> m_totals;
    // Set only while the second pass evaluates deferred memos; null during layout.
    const QVector<double>* m_aggregateSnapshot = nullptr;
    // Index into m_totals for the band being built: 0 for the report, n for group level n. Page
    // bands and reprinted headers change it for a while and put it back, because a page break can
    // happen in the middle of a group.
    int m_scope = 0;

    std::vector<CompiledBand> m_bands;
    const CompiledBand* m_title = nullptr;
    const CompiledBand* m_pageHeader = nullptr;
    const CompiledBand* m_pageFooter = nullptr;
    const CompiledBand* m_masterHeader = nullptr;
    const CompiledBand* m_data = nullptr;
    const CompiledBand* m_summary = nullptr;
    QVector<const CompiledBand*> m_groupHeaders;     // level 1.. at index 0..
    QVector<QVector<const CompiledBand*>> m_footers; // by level, 0 unused

    QVector<QFontMetricsF> m_metrics;
    QVector<QHash<QString, double>> m_advances;

    int m_row = -1;
    int m_pageNumber = 0;
    int m_totalPages = 0;
    double m_pageHeight = 0;
    double m_bodyBottom = 0;
    double m_y = 0;
    // True until printTogether() places a band on the page. The title, page header and reprinted
    // group headers do not count. It stops ensureRoom() from leaving behind a page without a body
    // when a band is too tall for any page.
    bool m_bodyEmpty = true;
    // The outer group levels that go on across a page break at this point (1 to m_continuing).
    int m_continuing = 0;

    // What a TOTALPAGES memo needs to be evaluated again as if its row were still current.
    // Variables and totals are copied because later rows change them.
    struct Deferred {
        int page;
        int item;
        const CompiledMemo* memo;
        int row;
        int pageNumber;
        int scope;
        QVector<Value> variables;
        QVector<double> totals;
    };
    QVector<Deferred> m_deferred;
};

void Runner::compile() {
    const QVector<Band>& bands = m_report.bands();
    // Variables are the names memos assign to.
    for (const Band& b : bands)
        for (const Memo& m : b.memos)
            if (!m.assignVariable.isEmpty() && !m_variableIndex.contains(m.assignVariable.toLower())) {
                // Variables are gathered from all bands, hidden ones included, before anything is
                // bound. An expression can therefore name a variable that is assigned further down
                // the template.
                m_variableIndex.insert(m.assignVariable.toLower(), int(m_variables.size()));
                m_variables.append(Value());
            }

    m_bands.reserve(size_t(bands.size())); // pointers into it are kept
    for (const Band& b : bands) {
        if (!b.visible)
            continue;
        CompiledBand cb;
        cb.band = &b;
        for (const Memo& m : b.memos) {
            if (!m.visible)
                continue;
            CompiledMemo cm;
            cm.memo = &m;
            try {
                cm.text = MemoText::parse(m.text);
                // Binding looks names up through the Names half of this class and may register
                // aggregates on the way, so the totals can be sized only after the last bind.
                cm.text.bind(*this);
                if (!m.assignVariable.isEmpty()) {
                    cm.assign = Expression::parse(m.assignExpression);
                    cm.assign->bind(*this);
                    cm.variable = m_variableIndex.value(m.assignVariable.toLower());
                }
            } catch (const ExpressionError& e) {
                fail(QStringLiteral("memo \"%1\"").arg(m.name), e.message);
            }
            cm.deferred = cm.text.uses(Special::TotalPages);
            cb.usesPage = cb.usesPage || cm.text.uses(Special::Page);
            if (!m.format.isEmpty()) {
                static const QRegularExpression number(QStringLiteral("^0(?:\\.(0+))?$"));
                const QRegularExpressionMatch match = number.match(m.format);
                // "0.00" captures "00" and gives 2 decimals; "0" matches with nothing captured and
                // gives 0. Any other format, such as "h:nn:ss", is taken as a date mask.
                if (match.hasMatch())
                    cm.decimals = int(match.captured(1).size());
                else
                    cm.dateMask = m.format;
            }
            Style s;
            s.family = m.family;
            s.pointSize = m.pointSize;
            s.bold = m.bold;
            s.italic = m.italic;
            // A memo that grows must also wrap, or its text would stay on one line and never need
            // more height.
            s.flags = int(m.align | m.valign) | ((m.wrap || m.grow) ? int(Qt::TextWordWrap) : 0);
            s.color = m.color;
            cm.style = styleOf(s);
            cb.memos.push_back(std::move(cm));
        }
        for (const Line& l : b.lines) {
            Style s;
            s.color = l.color;
            s.pen = l.pen;
            cb.lineStyles.append(styleOf(s));
        }
        if (b.kind == BandKind::GroupHeader) {
            try {
                QString condition = b.condition.trimmed();
                // Thrown to the handler just below, so a missing condition is reported with the
                // band's name like any other bad expression.
                if (condition.isEmpty())
                    throw ExpressionError{QStringLiteral("skupina nemá podmienku")};
                cb.condition = Expression::parse(condition);
                cb.condition->bind(*this);
            } catch (const ExpressionError& e) {
                fail(QStringLiteral("pásmo \"%1\"").arg(b.name), e.message);
            }
        }
        m_bands.push_back(std::move(cb));
    }

    // Pointers are taken only now that m_bands is complete. Group headers keep template order, the
    // outermost first, which fixes their levels; for the kinds with a single pointer a later
    // visible band replaces an earlier one.
    for (const CompiledBand& cb : m_bands) {
        switch (cb.band->kind) {
        case BandKind::Title:
            m_title = &cb;
            break;
        case BandKind::PageHeader:
            m_pageHeader = &cb;
            break;
        case BandKind::PageFooter:
            m_pageFooter = &cb;
            break;
        case BandKind::MasterHeader:
            m_masterHeader = &cb;
            break;
        case BandKind::MasterData:
            m_data = &cb;
            break;
        case BandKind::Summary:
            m_summary = &cb;
            break;
        case BandKind::GroupHeader:
            m_groupHeaders.append(&cb);
            break;
        case BandKind::GroupFooter:
            break;
        }
    }

    // Each footer closes the group of its header, or of the next outer group shown when that header
    // is hidden; a footer without any group shown does not print.
    m_footers.resize(m_groupHeaders.size() + 1);
    for (const CompiledBand& cb : m_bands) {
        if (cb.band->kind != BandKind::GroupFooter)
            continue;
        // A footer that names no group belongs to the innermost one.
        int level = int(m_groupHeaders.size());
        if (!cb.band->group.isEmpty()) {
            const QVector<Band>& all = m_report.bands();
            qsizetype at = -1;
            for (qsizetype i = 0; i < all.size(); ++i)
                if (all.at(i).kind == BandKind::GroupHeader &&
                    all.at(i).name.compare(cb.band->group, Qt::CaseInsensitive) == 0)
                    at = i;
            if (at < 0)
                fail(QStringLiteral("pásmo \"%1\"").arg(cb.band->name),
                     QStringLiteral("skupina \"%1\" neexistuje").arg(cb.band->group));
            level = 0;
            // The level is the number of visible headers up to and including the named one. With
            // headers A, B (hidden) and C, a footer of B counts only A and gets level 1, while a
            // footer of C gets level 2. If no visible header precedes it, the level is 0 and the
            // footer is dropped below.
            for (qsizetype i = 0; i <= at; ++i)
                if (all.at(i).kind == BandKind::GroupHeader && all.at(i).visible)
                    ++level;
        }
        if (level > 0)
            m_footers[level].append(&cb);
    }
    // One row of totals for the report and one per group level, each with a slot for every
    // aggregate id. This must follow the binding of all expressions, which decides how many ids
    // there are.
    m_totals = QVector<QVector<double>>(m_groupHeaders.size() + 1, QVector<double>(m_aggregates.size(), 0.0));
}

// Returns the height the text needs in template units, never less than the memo's own. Measuring
// happens in pixels at 1200 dots per inch, so sizes are multiplied by MeasurePxPerUnit on the way
// in and divided on the way out.
double Runner::grownHeight(const CompiledMemo& m, const QString& text) {
    const QRectF& r = m.memo->rect;
    if (text.isEmpty())
        return r.height();
    const QFontMetricsF& fm = m_metrics.at(m.style);
    const double lineHeight = fm.height() / MeasurePxPerUnit;
    // Most texts fit on one line: their width is measured once.
    if (!text.contains(QLatin1Char('\n')) && lineHeight <= r.height()) {
        // The widths are cached per style in template units and shared with fitted(), so both must
        // store the same unit.
        QHash<QString, double>& advances = m_advances[m.style];
        auto it = advances.constFind(text);
        if (it == advances.constEnd())
            it = advances.insert(text, fm.horizontalAdvance(text) / MeasurePxPerUnit);
        if (*it <= r.width())
            return r.height();
    }
    // The huge height leaves the text free to run down as far as wrapping at the memo's width
    // takes it.
    const QRectF bounds = fm.boundingRect(QRectF(0, 0, r.width() * MeasurePxPerUnit, 1e9),
                                          m_doc.styles.at(m.style).flags, text);
    return std::max(r.height(), bounds.height() / MeasurePxPerUnit);
}

QString Runner::memoText(const CompiledMemo& m) {
    const Expression* sole = m.text.soleExpression();
    // Formats and blankZero apply only when the whole memo is one expression. With text around it
    // there is no single value to format, and the memo is evaluated as a string.
    if (sole && (m.decimals >= 0 || !m.dateMask.isEmpty() || m.memo->blankZero)) {
        const Value v = sole->evaluate(*this);
        if (v.isNull() || (m.memo->blankZero && !v.isText() && v.toNumber() == 0))
            return {};
        // A text value passes by both formats and prints as it is.
        if (m.decimals >= 0 && !v.isText())
            return m_formats.formatFixed(v.toNumber(), m.decimals);
        if (!m.dateMask.isEmpty() && !v.isText())
            return m_formats.formatDateTime(m.dateMask, v.toNumber());
        return v.toText(m_formats);
    }
    return m.text.evaluate(*this);
}

QString Runner::fitted(const CompiledMemo& m, const QString& text) {
    const Memo& memo = *m.memo;
    if (memo.wrap || memo.grow || text.isEmpty() || text.contains(QLatin1Char('\n')))
        return text;
    const double width = memo.rect.width();
    // A text that fits even in its widest letters needs no measuring.
    if (text.size() * m_metrics.at(m.style).maxWidth() / MeasurePxPerUnit <= width)
        return text;
    QHash<QString, double>& advances = m_advances[m.style];
    auto it = advances.constFind(text);
    if (it == advances.constEnd())
        it = advances.insert(text, m_metrics.at(m.style).horizontalAdvance(text) / MeasurePxPerUnit);
    if (*it <= width)
        return text;
    // elidedText() works in pixels of the measuring device, so the width is converted back from
    // template units.
    return m_metrics.at(m.style).elidedText(text, Qt::ElideRight, width * MeasurePxPerUnit);
}

// Evaluates the memos in template order, which matters: a variable set by one memo is seen by its
// own text and by the memos after it. It uses the current m_row, m_scope and m_pageNumber, and
// positions in the result are relative to the top of the band.
Instance Runner::build(const CompiledBand& b, bool repeat) {
    Instance in;
    in.band = &b;
    in.height = b.band->height;
    for (const CompiledMemo& m : b.memos) {
        if (m.assign && !repeat)
            m_variables[m.variable] = m.assign->evaluate(*this);
        Item item;
        item.rect = m.memo->rect;
        item.style = m.style;
        if (m.deferred) {
            // The item is added with empty text to hold its place, since the number of pages is
            // not known yet. Its index is noted so that place() can find it again.
            in.deferred.append({int(in.items.size()), &m});
        } else {
            item.text = fitted(m, memoText(m));
            if (m.memo->grow)
                item.rect.setHeight(grownHeight(m, item.text));
            // An empty memo leaves no item and does not stretch the band. Its assignment above has
            // already been carried out.
            if (item.text.isEmpty())
                continue;
        }
        // The band reaches down to its lowest memo: with a height of 20, a memo starting at 4 that
        // grows to 30 makes it 34 high.
        in.height = std::max(in.height, item.rect.bottom());
        in.items.append(std::move(item));
    }
    for (int i = 0; i < b.band->lines.size(); ++i) {
        const QLineF& l = b.band->lines.at(i).line;
        Item item;
        item.line = true;
        // The points are kept in order without normalizing, so a line that runs upwards has a
        // negative height and is still drawn between its own ends.
        item.rect = QRectF(l.p1(), l.p2());
        item.style = b.lineStyles.at(i);
        in.items.append(std::move(item));
    }
    return in;
}

// Adds a band that is about to print to the aggregates. Sums grow only with the data band, counts
// with the band of their name. The amount goes to all scopes at once: with two group levels, a 5
// is added to the report, level 1 and level 2, and run() clears a group's totals when it begins.
void Runner::count(const CompiledBand& b) {
    const QString name = b.band->name.toLower();
    for (int id = 0; id < m_aggregates.size(); ++id) {
        const Aggregate& a = m_aggregates.at(id);
        double add = 0;
        if (a.sum) {
            if (&b != m_data)
                continue;
            add = a.sum->evaluate(*this).toNumber();
            // One NaN or infinity would stay in the running total for good, so such a value is
            // left out.
            if (!std::isfinite(add))
                continue;
        } else if (a.band == name) {
            add = 1;
        } else {
            continue;
        }
        for (QVector<double>& scope : m_totals)
            scope[id] += add;
    }
}

void Runner::startPage() {
    m_doc.pages.append(Page());
    m_pageNumber = int(m_doc.pages.size());
    m_y = 0;
    // The page footer's template height is reserved at the bottom: a page of 2970 units with a
    // footer of 100 leaves the body 2870. This has to be set before the first place(), which cuts
    // at this limit.
    m_bodyBottom = m_pageHeight - (m_pageFooter ? m_pageFooter->band->height : 0);
    const int scope = m_scope;
    // Page bands show totals of the whole report, whatever group the break falls into.
    m_scope = 0;
    if (m_pageNumber == 1 && m_title) {
        Instance in = build(*m_title);
        place(in);
    }
    if (m_pageHeader) {
        Instance in = build(*m_pageHeader);
        place(in);
    }
    m_scope = scope;
    m_bodyEmpty = true;
}

void Runner::endPage() {
    if (!m_pageFooter)
        return;
    const int scope = m_scope;
    m_scope = 0;
    Instance in = build(*m_pageFooter);
    // The footer hangs from the bottom edge by its built height. The body limit is then moved to
    // the paper's end, or place() would cut the footer down to the room left above the reserved
    // strip.
    m_y = m_pageHeight - in.height;
    m_bodyBottom = m_pageHeight;
    place(in);
    m_scope = scope;
}

void Runner::ensureRoom(double height) {
    // Breaks at most once and only after something was printed in the body. What still does not
    // fit on the fresh page is left to place(), which cuts it.
    if (!fits(height) && !m_bodyEmpty) {
        endPage();
        startPage();
        reprintHeaders();
    }
}

void Runner::reprintHeaders() {
    const int scope = m_scope;
    // Runs from the outermost level inwards. With m_continuing at 1 only the first level's header
    // can come back, because the deeper groups have ended or are about to print their own. These
    // headers go straight to place() and are not counted again.
    for (int level = 1; level <= m_continuing && level <= m_groupHeaders.size(); ++level) {
        const CompiledBand& header = *m_groupHeaders.at(level - 1);
        if (!header.band->reprint)
            continue;
        m_scope = level;
        Instance in = build(header, true);
        place(in);
    }
    m_scope = scope;
}

// Moves a built band from its own coordinates to the page at m_y and advances m_y. Items that
// start below the cut are dropped and texts that cross it are shortened, so an item's index on the
// page can differ from its index in the band; placedIndex maps one to the other.
void Runner::place(Instance& in) {
    // A band taller than what is left of an empty page is cut at the page's end.
    const double room = std::max(0.0, m_bodyBottom - m_y);
    const double height = std::min(in.height, room);
    Page& page = m_doc.pages.last();
    const int pageIndex = int(m_doc.pages.size()) - 1;
    QVector<int> placedIndex(in.items.size(), -1);
    for (int i = 0; i < in.items.size(); ++i) {
        Item item = in.items.at(i);
        if (item.rect.top() > height + 1e-6)
            continue;
        if (!item.line && item.rect.bottom() > height)
            item.rect.setBottom(height);
        item.rect.translate(0, m_y);
        placedIndex[i] = int(page.items.size());
        page.items.append(std::move(item));
    }
    for (const auto& [index, memo] : std::as_const(in.deferred))
        if (placedIndex.at(index) >= 0)
            m_deferred.append({pageIndex, placedIndex.at(index), memo, m_row, m_pageNumber, m_scope,
                               m_variables, m_totals.at(m_scope)});
    m_y += height;
}

// Each pair is a band and the scope it is evaluated in. All bands are counted and built first,
// because their real heights are known only after evaluation; then one break is made if they and
// keepAfter do not fit together.
void Runner::printTogether(const QVector<std::pair<const CompiledBand*, int>>& bands, double keepAfter) {
    QVector<Instance> instances;
    double total = 0;
    for (const auto& [band, scope] : bands) {
        m_scope = scope;
        // Counted before it is built, so a band that prints its own count already includes itself:
        // the first data row shows 1.
        count(*band);
        instances.append(build(*band));
        total += instances.last().height;
    }
    const int page = m_pageNumber;
    ensureRoom(total + keepAfter);
    for (int i = 0; i < instances.size(); ++i) {
        Instance& in = instances[i];
        m_scope = bands.at(i).second;
        // When the whole set is taller than a page, the bands are broken between one another here.
        ensureRoom(in.height);
        // The band was built before the break and would print the number of the page it left.
        if (m_pageNumber != page && in.band->usesPage)
            in = build(*in.band);
        place(in);
        m_bodyEmpty = false;
    }
}

// Closes groups from the innermost level out to fromLevel. m_row must still be the last row of
// those groups and their totals not yet cleared.
void Runner::printFooters(int fromLevel) {
    for (int level = int(m_groupHeaders.size()); level >= fromLevel; --level) {
        QVector<std::pair<const CompiledBand*, int>> footers;
        for (const CompiledBand* f : std::as_const(m_footers.at(level)))
            footers.append({f, level});
        // While the footers of level 3 print, only levels 1 and 2 go on, so a break here reprints
        // at most those two headers.
        m_continuing = level - 1;
        if (!footers.isEmpty())
            printTogether(footers);
    }
}

double Runner::footersHeight(int fromLevel) const {
    double height = 0;
    for (int level = int(m_groupHeaders.size()); level >= fromLevel && level >= 1; --level)
        for (const CompiledBand* f : std::as_const(m_footers.at(level)))
            height += f->band->height;
    return height;
}

Document Runner::run() {
    const int levels = int(m_groupHeaders.size());
    const int rows = m_rows.rowCount();
    // The outermost group level that each row begins (levels + 1: none, the row goes on its groups).
    QVector<int> begins(rows, levels + 1);
    QVector<Value> previous(levels);
    // The group conditions of all rows are evaluated ahead of layout, so that a row can know
    // whether footers follow it. No memo has assigned a variable at this point.
    for (int r = 0; r < rows; ++r) {
        m_row = r;
        QVector<Value> keys(levels);
        int changed = levels + 1;
        for (int l = 0; l < levels; ++l) {
            keys[l] = m_groupHeaders.at(l)->condition->evaluate(*this);
            // Only the outermost change is kept, as it begins all deeper levels too. With two
            // levels, a new second key alone gives 2, a new first key gives 1, and no change gives
            // 3.
            if (changed > levels && (r == 0 || !keys.at(l).sameAs(previous.at(l))))
                changed = l + 1;
        }
        // Without any groups, 1 equals levels + 1 and the first row begins none.
        if (r == 0)
            changed = 1;
        begins[r] = changed;
        previous = keys;
    }

    startPage();
    for (int r = 0; r < rows; ++r) {
        m_row = r;
        const int changed = begins.at(r);
        // The groups this row does not begin go on across a page break inside its bands.
        m_continuing = std::min(changed, levels + 1) - 1;

        QVector<std::pair<const CompiledBand*, int>> bands;
        // The master header opens the data, above the first row's group headers.
        if (r == 0 && m_masterHeader)
            bands.append({m_masterHeader, 0});
        if (changed <= levels) {
            if (r > 0) {
                // The footers belong to the group that has just ended, so they are printed with
                // its last row as the current one and before its totals are set to zero below.
                m_row = r - 1;
                printFooters(changed);
                m_row = r;
                m_continuing = changed - 1;
            }
            for (int l = changed; l <= levels; ++l)
                m_totals[l].fill(0);
            bool newPage = false;
            for (int l = changed; l <= levels; ++l) {
                bands.append({m_groupHeaders.at(l - 1), l});
                newPage = newPage || m_groupHeaders.at(l - 1)->band->newPage;
            }
            // The first group stays under the title, and a page whose body is still empty is used
            // instead of being left blank.
            if (newPage && r > 0 && !m_bodyEmpty) {
                endPage();
                startPage();
                reprintHeaders();
            }
        }
        if (m_data)
            bands.append({m_data, levels});
        // The footers that close groups after this row stay on its page.
        const int closes = r + 1 < rows ? begins.at(r + 1) : 1;
        printTogether(bands, footersHeight(closes));
    }
    if (rows > 0) {
        m_row = rows - 1;
        printFooters(1);
    }
    // No group is open any more, so a page break before the summary reprints no headers.
    m_continuing = 0;
    if (m_summary)
        printTogether({{m_summary, 0}});
    // The last page still needs its footer. A report without rows also gets here with the one page
    // that startPage() opened.
    endPage();

    // The second pass: the memos that print the number of pages.
    m_totalPages = int(m_doc.pages.size());
    // Puts back the state each memo was placed in, then writes its text into the waiting item. The
    // snapshot pointer refers into m_deferred, which must not change during this loop.
    for (const Deferred& d : std::as_const(m_deferred)) {
        m_row = d.row;
        m_pageNumber = d.pageNumber;
        m_scope = d.scope;
        m_variables = d.variables;
        m_aggregateSnapshot = &d.totals;
        m_doc.pages[d.page].items[d.item].text = memoText(*d.memo);
    }
    m_aggregateSnapshot = nullptr;
    // The document is moved out, so a Runner can run only once.
    return std::move(m_doc);
}

} // namespace

// Converts template units to the device's own resolution. At 1200 dots per inch the scale equals
// MeasurePxPerUnit, which is what lets measured line breaks agree with the drawn ones.
void Document::paintPage(QPainter& painter, int page) const {
    const QPaintDevice* device = painter.device();
    const double sx = device->logicalDpiX() / 25.4 / UnitsPerMm;
    const double sy = device->logicalDpiY() / 25.4 / UnitsPerMm;
    QVector<std::optional<QFont>> fonts(styles.size());
    int current = -1;
    for (const Item& item : pages.at(page).items) {
        const Style& s = styles.at(item.style);
        const QRectF r(item.rect.left() * sx, item.rect.top() * sy, item.rect.width() * sx,
                       item.rect.height() * sy);
        if (item.line) {
            // At least one device pixel wide, so that a thin line does not vanish on a screen.
            painter.setPen(QPen(s.color, std::max(1.0, s.pen * sy)));
            painter.drawLine(r.topLeft(), r.bottomRight());
            // The line has replaced the painter's pen, so the next text must set its colour again
            // even if its style is the same as before.
            current = -1;
            continue;
        }
        if (item.style != current) {
            std::optional<QFont>& f = fonts[item.style];
            if (!f)
                f = fontOf(s);
            painter.setFont(*f);
            painter.setPen(s.color);
            current = item.style;
        }
        painter.drawText(r, s.flags, item.text);
    }
}

void Document::paint(QPainter& painter, QPagedPaintDevice& device) const {
    for (int p = 0; p < pages.size(); ++p) {
        // A paged device already starts on its first page; calling this for page 0 would put a
        // blank one in front.
        if (p > 0)
            device.newPage();
        paintPage(painter, p);
    }
}

QStringList Document::texts(int page) const {
    QStringList out;
    for (const Item& item : pages.at(page).items)
        if (!item.line)
            out.append(item.text);
    return out;
}

void WritePdf(const Document& document, const QString& fileName) {
    // The file replaces an older one only when complete. The PDF is made in memory and goes out in one
    // unbuffered write, so that a disk that takes only part of it is noticed.
    SafeFile::Output file(fileName);
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(document.pageSizeMm, QPageSize::Millimeter));
        // Without margins the painter's origin is the corner of the paper, as paintPage() expects.
        // Size and margins are set before the painter starts the first page.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral("Kolmary"));
        QPainter painter(&writer);
        if (!painter.isActive())
            throw KolmaryError(QStringLiteral("Súbor \"%1\" nie je možné vytvoriť.").arg(fileName));
        document.paint(painter, writer);
        painter.end();
    }
    file.commit(pdf.data());
}

Document Run(const Template& report, const RowSource& rows, const RunSettings& settings) {
    Runner runner(report, rows, settings);
    return runner.run();
}

} // namespace Report
