#pragma once

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QVector>

// A report template: bands from top to bottom, each with its memos and lines, in template units (752
// across an A4 page of 210 mm; the same unit down the page).
//
// Templates are plain text files kept as resources, one per report. Every line that is not empty and
// does not begin with '#' is one element: its kind, its name (not for lines), then key=value pairs and
// flags. A value with blanks is written in double quotes, a quote inside doubled. Memos and lines
// belong to the band above them.
//
//   report frVyslList title="Výsledková listina"
//   band GroupHeader1 groupheader height=92 condition="[kolmary]"
//   memo mNAZOV left=176 top=4 width=400 height=22 font=Arial size=12 bold align=center text="[NAZOV]"
//       assign="cas1:=CAS"
//   line left=16 top=88 width=720
//
// report: title. band: a kind (title, pageheader, groupheader, masterheader, masterdata, groupfooter,
// summary, pagefooter), height; a group header has condition (an expression; consecutive rows with
// the same value form a group), the flag newpage (each group after the first starts a page) and the
// flag reprint (the header prints again at the top of each page that continues its group); a group
// footer names its header with group= (when that header is hidden, the footer closes the next outer
// group that is shown); hidden bands and memos print only when the program shows them.
// memo: left, top, width, height, font, size, bold, italic, align (left, center, right), valign (top,
// center, bottom), color (#rrggbb), wrap (words wrap within the memo), grow (words wrap and the memo
// grows to fit, its band with it), text, assign ("name:=expression", set when the memo prints),
// format (a date-time mask such as h:nn:ss, or 0.00 for a number with two decimals, for a memo that
// is one expression), blankzero (a value of 0 prints as nothing), hidden. A text that does not fit
// the width of a memo without wrap or grow is cut at a whole letter and ends with "…". line: left, top, width
// (across) or height (down), pen (thickness in units), color.
namespace Report {

// Template units across an A4 page of 210 mm.
inline constexpr double UnitsPerMm = 752.0 / 210.0;

enum class BandKind {
    Title,
    PageHeader,
    GroupHeader,
    MasterHeader,
    MasterData,
    GroupFooter,
    Summary,
    PageFooter
};

struct Memo {
    QString name;
    QRectF rect;
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft;
    Qt::Alignment valign = Qt::AlignTop;
    QColor color = Qt::black;
    bool wrap = false;
    bool grow = false;
    bool blankZero = false;
    bool visible = true;
    QString text;
    QString assignVariable;
    QString assignExpression;
    QString format;
};

struct Line {
    QLineF line;
    double pen = 1;
    QColor color = Qt::black;
};

struct Band {
    QString name;
    BandKind kind = BandKind::MasterData;
    double height = 0;
    bool visible = true;
    QString condition;
    bool newPage = false;
    bool reprint = false;
    QString group;
    QVector<Memo> memos;
    QVector<Line> lines;
};

class Template {
public:
    // Reads a template; a fault names the template and the line (KolmaryError).
    static Template parse(const QString& name, const QString& text);
    // A template kept as a resource, e.g. ":/reports/vysllist.report".
    static Template load(const QString& resource);

    const QString& name() const { return m_name; }
    const QString& title() const { return m_title; }
    QVector<Band>& bands() { return m_bands; }
    const QVector<Band>& bands() const { return m_bands; }
    // By name, letter case aside; a missing one is a KolmaryError naming the template.
    Band& band(const QString& name);
    Memo& memo(const QString& name);

private:
    QString m_name;
    QString m_title;
    QVector<Band> m_bands;
};

} // namespace Report
