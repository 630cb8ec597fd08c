#include "timing/ResultsBoardPage.h"

#include "racedata/TDM.h"

#include <algorithm>

namespace VyslTab {

QList<TPretekar> LoadPage(TDM& dm, int ordering, int offset, int rows) {
    ordering = ordering == ByCategory ? ByCategory : ByRace;
    Dataset ds(dm.DB, QStringLiteral("QVyslTab"));
    ds.setFormats(&dm.formats());
    // Only whole numbers of the board itself go into the text. The board shows the classified
    // (status 0) with their times; DSQ and DNF are no finishers of the board.
    ds.setSql(
        {QStringLiteral("SELECT kolmary,kategoria,start_cislo,priezvisko,meno,cas,poradie_cel,poradie_kat "
                        "FROM vysllist WHERE coalesce(stav,0)=0 AND cas IS NOT NULL "
                        "ORDER BY 1, %1, pohlavie DESC, cas LIMIT %2, %3")
             .arg(ordering + 1)
             .arg(std::max(0, offset))
             .arg(std::max(0, rows))});
    ds.open();
    QList<TPretekar> page;
    const QString groupField =
        ordering == ByCategory ? QStringLiteral("kategoria") : QStringLiteral("kolmary");
    QString race;
    QString group;
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString rowRace = ds.asString(QStringLiteral("kolmary"));
        const QString rowGroup = ds.asString(groupField);
        if (page.isEmpty()) {
            race = rowRace;
            group = rowGroup;
        } else if (rowRace != race || rowGroup != group) {
            break; // a page never mixes groups; the next group starts on the next page
        }
        TPretekar line;
        line.Kolmary = rowRace;
        line.Skupina = rowGroup;
        line.StartCislo = qint32(ds.asInt(QStringLiteral("start_cislo")));
        line.Meno = ds.asString(QStringLiteral("priezvisko")) + QLatin1Char(' ') +
                    ds.asString(QStringLiteral("meno"));
        line.Cas = std::max(0.0, ds.asDateTime(QStringLiteral("cas")));
        line.PoradieCel = qint32(ds.asInt(QStringLiteral("poradie_cel")));
        line.PoradieKat = qint32(ds.asInt(QStringLiteral("poradie_kat")));
        page.append(line);
    }
    ds.close();
    return page;
}

} // namespace VyslTab
