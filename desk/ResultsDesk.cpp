#include "desk/ResultsDesk.h"

#include "foundation/DateTime.h"
#include "foundation/PrefixFilter.h"
#include "foundation/WholeNumber.h"
#include "racedata/TDM.h"

#include <QFileInfo>

namespace ResultsDesk {

namespace {

const QString FilterParamPrefix = QStringLiteral("fv_");
const QString HistoryParamPrefix = QStringLiteral("fh_");

void reopen(TDM& dm) {
    dm.Qvysllist.open();
    dm.CommitWork();
}

} // namespace

void SetFilter(TDM& dm, const FilterTexts& texts) {
    const std::pair<QString, const QString*> terms[] = {
        {QStringLiteral("kolmary"), &texts.kolmary},
        {QStringLiteral("start_cislo"), &texts.startCislo},
        {QStringLiteral("kategoria"), &texts.kategoria},
        {QStringLiteral("priezvisko"), &texts.priezvisko},
    };
    Dataset& ds = dm.Qvysllist;
    QStringList condition;
    // PrefixLike runs for empty texts too, so a parameter left from an earlier filter goes back to
    // null. A kolmary text "B" gives "vysllist.kolmary LIKE :fv_kolmary" with "B%" bound.
    for (const auto& [column, text] : terms) {
        const QString term =
            PrefixLike(ds, QStringLiteral("vysllist.") + column, FilterParamPrefix + column, *text);
        if (!term.isEmpty())
            condition.append(term);
    }
    if (texts.topThree)
        condition.append(texts.byCategory ? QStringLiteral("PORADIE_KAT<=3")
                                          : QStringLiteral("PORADIE_CEL<=3"));
    ds.close();
    // Without a condition the line is emptied, which lifts the previous filter.
    ds.setSqlLine(2, condition.isEmpty()
                         ? QString()
                         : QStringLiteral("WHERE ") + condition.join(QStringLiteral(" AND ")));
    reopen(dm);
}

void SetOrderLine(TDM& dm, const QString& ordering) {
    dm.Qvysllist.close();
    dm.Qvysllist.setSqlLine(3, QStringLiteral("ORDER BY ") + ordering);
    reopen(dm);
}

QString OrderingOfFilter(QString FilterTexts::*filter) {
    if (filter == &FilterTexts::kolmary)
        return QStringLiteral("kolmary,pohlavie DESC,cas");
    if (filter == &FilterTexts::startCislo)
        return QStringLiteral("start_cislo");
    if (filter == &FilterTexts::kategoria)
        return QStringLiteral("kolmary,kategoria,cas");
    if (filter == &FilterTexts::priezvisko)
        return QStringLiteral("priezvisko,meno");
    return {};
}

QString OrderingOfRadio(Ordering selected) {
    switch (selected) {
    case Ordering::Time:
        return QStringLiteral("kolmary, stav, cas");
    case Ordering::Overall:
        return QStringLiteral("kolmary, pohlavie DESC, stav, cas");
    case Ordering::Category:
        return QStringLiteral("kolmary, kategoria, stav, cas");
    case Ordering::None:
        break;
    }
    // Ordering::None ends here: the list is sorted by time alone, across races.
    return QStringLiteral("cas");
}

QString CountCaption(TDM& dm) {
    return QStringLiteral("V cieli: ") + QString::number(dm.Qvysllist.recordCount());
}

bool Penalty(TDM& dm, const QString& seconds) {
    Dataset& ds = dm.Qvysllist;
    // The answer is checked before the row is touched: a refused answer leaves nothing to post.
    const qint64 s = WholeNumber(seconds);
    if (!ds.active() || ds.isEmpty())
        return false;
    const QVariant finish = ds.value(QStringLiteral("cas_ciel"));
    if (finish.isNull())
        return false;
    // The sum is made in milliseconds: a finish of 10:00:00 and "30" add 30000 ms and give
    // 10:00:30, while "-10" gives 9:59:50.
    ds.changeAndPost([&] {
        ds.setDateTime(QStringLiteral("cas_ciel"),
                       DateTime::fromMs(DateTime::toMs(finish.toDouble()) + s * 1000));
    });
    return true;
}

void SetStatus(TDM& dm, Status status) {
    Dataset& ds = dm.Qvysllist;
    if (!ds.active() || ds.isEmpty())
        return;
    ds.changeAndPost([&] { ds.setValue(QStringLiteral("stav"), int(status)); });
}

bool IsHistoryFile(const QString& path) {
    return QFileInfo(path).fileName() == QStringLiteral("vyslhist.csv");
}

bool IsGreyRow(const QVariant& status) {
    // A null status counts as finished, so such a row is not grey.
    return !status.isNull() && status.toLongLong() != 0;
}

bool SetHistoryFilter(TDM& dm, const HistoryFilterTexts& texts) {
    Dataset& hist = dm.Qvyslhist;
    QStringList condition;
    // The year always leads the ordering; each prefix in use is appended, for example "rok
    // desc,kolmary,priezvisko".
    QString ordering = QStringLiteral("rok desc");
    if (texts.rok.size() == 4) {
        condition.append(QStringLiteral("rok=:%1rok").arg(HistoryParamPrefix));
        hist.setParam(HistoryParamPrefix + QStringLiteral("rok"), SqlValue::text(texts.rok));
    }
    // A race code and a surname count from their second character on.
    const std::pair<QString, const QString*> prefixes[] = {
        {QStringLiteral("kolmary"), &texts.kolmary},
        {QStringLiteral("priezvisko"), &texts.priezvisko},
    };
    for (const auto& [column, text] : prefixes) {
        if (text->size() <= 1)
            continue;
        condition.append(PrefixLike(hist, column, HistoryParamPrefix + column, *text));
        ordering += QLatin1Char(',') + column;
    }
    // Returns before close(), so the history stays open with its old lines.
    if (condition.isEmpty())
        return false;
    hist.close();
    hist.setSqlLine(2, QStringLiteral("where ") + condition.join(QStringLiteral(" AND ")));
    hist.setSqlLine(3, QStringLiteral("order by ") + ordering);
    hist.open();
    return true;
}

} // namespace ResultsDesk
