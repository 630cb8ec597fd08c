#pragma once

// Reading printed documents back from their PDF files: words with their positions in millimetres
// (pdftotext -bbox) and the darkness of the sheet at a point (pdftoppm), for frames and lines.

#include "tests/support/PdfText.h"

#include <QDir>
#include <QImage>
#include <QProcess>

inline double PointsToMm(double points) {
    return points / 72.0 * 25.4;
}

// The top-left corner of a word's box in millimetres.
inline QPointF WordMm(const PdfWord& word) {
    return {PointsToMm(word.box.left()), PointsToMm(word.box.top())};
}

// The pages of a PDF file as grey pictures of 200 dots per inch.
inline QList<QImage> PdfPictures(const QString& pdfFile) {
    const QString prefix = pdfFile + QStringLiteral("-page");
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-gray"),
                                         QStringLiteral("-png"), pdfFile, prefix});
    p.waitForFinished(60000);
    QList<QImage> pages;
    const QFileInfo info(prefix);
    QStringList names =
        info.dir().entryList({info.fileName() + QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        pages.append(QImage(info.dir().filePath(name)));
    return pages;
}

// Whether something is drawn within half a millimetre of a point of the page (hairlines of one
// printer dot come out light grey).
inline bool DarkAt(const QImage& page, double xMm, double yMm) {
    const double dotsPerMm = 200.0 / 25.4;
    const int cx = int(xMm * dotsPerMm);
    const int cy = int(yMm * dotsPerMm);
    const int r = int(0.5 * dotsPerMm);
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if (page.valid(x, y) && qGray(page.pixel(x, y)) < 250)
                return true;
    return false;
}
