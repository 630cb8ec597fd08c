/*
 * Prepares and prints a diploma in three steps that share no state: LayoutFromSettings collects
 * the positions as text, CompetitorOf copies the current results row, and Print combines the two.
 * Positions stay text until Print turns them into numbers, so a bad setting comes to light only
 * there. Print first builds a list of placed texts and then draws it in one pass.
 */
#include "office/Diploma.h"

#include "foundation/Dataset.h"
#include "foundation/IniFile.h"
#include "foundation/SettingsText.h"
#include "racedata/TDM.h"

#include <QList>

namespace Diploma {

namespace {

// A position or size read as a whole number, or the error that names its settings key.
int whole(const QString& text, const QString& key) {
    // An empty text fails here as well, so callers test optional positions with filled first.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw KolmaryError(
            QStringLiteral("Diplom: hodnota \"%1\" pri \"%2\" nie je celé číslo (nastavenie %2 "
                           "v sekcii [Diplom]). Diplom sa netlačil.")
                .arg(text, key));
    return value;
}

// A position with only one coordinate counts as unset, and its text is left out without an error.
bool filled(const QString& x, const QString& y) {
    return !x.isEmpty() && !y.isEmpty();
}

struct Text {
    int x = 0;
    int y = 0;
    QString text;
    int size = 10;
};

} // namespace

Layout LayoutFromSettings(const TDM& dm, const QString& fontName) {
    Layout layout;
    // Preset so that a setting of the form x,y, without a size, keeps these sizes.
    layout.menoSize = QStringLiteral("28");
    layout.umSize = QStringLiteral("24");
    const QString diplom = QStringLiteral("Diplom");
    const auto position = [&](const char* key, QString& x, QString& y, QString* size = nullptr) {
        applyPositionSetting(dm.ReadSetting(diplom, QString::fromLatin1(key)), x, y, size);
    };
    position("Rocnik", layout.rocnikX, layout.rocnikY);
    position("Meno", layout.menoX, layout.menoY, &layout.menoSize);
    position("Cas", layout.casX, layout.casY);
    position("Umiestnenie", layout.umX, layout.umY, &layout.umSize);
    position("Kategoria", layout.katX, layout.katY);
    position("Datum", layout.datumX, layout.datumY);
    // With 1.rocnik 1990 and the season 2024 the edition is 2024 - 1990 + 1 = 35; without the key
    // it equals the season year.
    const qint64 firstEdition = dm.Settings.readInt(diplom, QStringLiteral("1.rocnik"), 1);
    layout.edition = QString::number(qint64(dm.SeasonYear) - firstEdition + 1);
    layout.fontName = dm.ReadSetting(diplom, QStringLiteral("Font"), fontName);
    return layout;
}

Competitor CompetitorOf(const Dataset& results) {
    Competitor c;
    // Without a current row the competitor keeps its empty texts.
    if (!results.active() || results.recNo() < 0)
        return c;
    c.year = results.asString(QStringLiteral("rok"));
    c.name = results.asString(QStringLiteral("meno")) + QLatin1Char(' ') +
             results.asString(QStringLiteral("priezvisko"));
    c.time = results.displayText(QStringLiteral("cas"));
    c.categoryPlace = results.asString(QStringLiteral("poradie_kat")) + QLatin1Char('.');
    c.overallPlace = results.asString(QStringLiteral("poradie_cel")) + QLatin1Char('.');
    c.category = results.asString(QStringLiteral("kategoria"));
    return c;
}

bool Print(PagePrinter& printer, const Layout& layout, const Competitor& competitor,
           const QString& dateText) {
    // Everything is placed before the job starts, so that a wrong number stops nothing half drawn.
    QList<Text> texts;
    const QString meno = QStringLiteral("Meno");
    // The name is the one text without a filled test: a layout with no name position raises the
    // error.
    texts.append({whole(layout.menoX, meno), whole(layout.menoY, meno), competitor.name,
                  whole(layout.menoSize, meno)});
    if (layout.cas && filled(layout.casX, layout.casY)) {
        const QString key = QStringLiteral("Cas");
        texts.append({whole(layout.casX, key), whole(layout.casY, key), competitor.time, 14});
    }
    // The placing follows the category line: with it printed, the place in the category is used
    // ("3. miesto"), otherwise the overall one ("12. miesto"). The category block must therefore
    // run before the placing is added.
    QString place = competitor.overallPlace;
    if (layout.kat && filled(layout.katX, layout.katY)) {
        const QString key = QStringLiteral("Kategoria");
        texts.append({whole(layout.katX, key), whole(layout.katY, key),
                      QStringLiteral("kategória ") + competitor.category, 18});
        place = competitor.categoryPlace;
    }
    if (layout.um && filled(layout.umX, layout.umY)) {
        const QString key = QStringLiteral("Umiestnenie");
        texts.append({whole(layout.umX, key), whole(layout.umY, key), place + QStringLiteral(" miesto"),
                      whole(layout.umSize, key)});
    }
    if (filled(layout.rocnikX, layout.rocnikY)) {
        const QString key = QStringLiteral("Rocnik");
        const int x = whole(layout.rocnikX, key);
        const int y = whole(layout.rocnikY, key);
        if (!layout.edition.isEmpty())
            texts.append({x, y, layout.edition + QLatin1Char('.'), 18});
        // The year stands 8 mm below the edition, and keeps that place when there is no edition.
        texts.append({x, y + 8, competitor.year, 18});
    }
    if (layout.datum && filled(layout.datumX, layout.datumY)) {
        const QString key = QStringLiteral("Datum");
        texts.append({whole(layout.datumX, key), whole(layout.datumY, key), dateText, 16});
    }

    // Saved before StartDocument receives the new orientation; the destructor puts both back on
    // every way out, a cancelled dialog or an exception included.
    const PagePrinter::Orientation orientation = printer.orientation();
    const QString fontName = printer.fontName();
    struct Restore {
        PagePrinter& printer;
        PagePrinter::Orientation orientation;
        QString fontName;
        ~Restore() {
            printer.setFontName(fontName);
            printer.setOrientation(orientation);
        }
    } restore{printer, orientation, fontName};
    if (!printer.StartDocument(QStringLiteral("Diplom"), layout.orientation))
        return false;
    if (!layout.fontName.isEmpty())
        printer.setFontName(layout.fontName);
    for (const Text& t : texts)
        printer.TextMm(t.x, t.y, t.text, t.size, PagePrinter::Regular);
    printer.EndDocument();
    return true;
}

} // namespace Diploma
