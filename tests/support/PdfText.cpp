/*
 * Runs pdftotext on a file and turns its bounding-box output into a flat list of words, which the
 * lookup functions then search without reading the file again. The word list and the page count
 * come from the same parser, so asking for both runs the program twice.
 */
#include "tests/support/PdfText.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

struct Read {
    QList<PdfWord> words;
    int pages = -1;
};

QString unescape(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand goes last: decoded first, "&amp;lt;" would end as "<" instead of "&lt;".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

Read read(const QString& pdfFile) {
    Read r;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfFile, QStringLiteral("-")});
    // A program that is missing, crashes, fails or takes over a minute leaves no words and the
    // page count at -1.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return r;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // One pattern matches pages and words in document order, so the pages counted so far tell
    // where a word belongs.
    static const QRegularExpression tag(
        QStringLiteral("<page [^>]*>|<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
                       "yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    r.pages = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++r.pages;
            continue;
        }
        PdfWord w;
        w.page = r.pages - 1;
        w.text = unescape(m.captured(5));
        w.box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        r.words.append(w);
    }
    return r;
}

} // namespace

QList<PdfWord> PdfWords(const QString& pdfFile) {
    return read(pdfFile).words;
}

int PdfPageCount(const QString& pdfFile) {
    return read(pdfFile).pages;
}

QString PdfPageText(const QList<PdfWord>& words, int page) {
    QStringList out;
    for (const PdfWord& w : words)
        if (w.page == page)
            out.append(w.text);
    return out.join(QLatin1Char(' '));
}

PdfWord PdfFind(const QList<PdfWord>& words, const QString& text, int page) {
    for (const PdfWord& w : words)
        if (w.text == text && (page < 0 || w.page == page))
            return w;
    // This word has page 0 like a real one, so a miss shows in the empty text, not in the page.
    return {};
}
