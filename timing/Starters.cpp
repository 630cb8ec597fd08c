/*
 * Queries the start list for the two views of a race at a given clock reading. LoadStarters fills
 * a caller-owned list in start order, and DropStarted then shortens it from the front as the
 * reading advances, without touching the database. OnCourse keeps no state and runs its query
 * afresh on each call.
 */
#include "timing/Starters.h"

#include "foundation/DateTime.h"
#include "racedata/TDM.h"

int LoadStarters(TDM& dm, TPretekari& list, double reading) {
    Dataset ds(dm.DB, QStringLiteral("QStarters"));
    ds.setFormats(&dm.formats());
    QStringList sql{QStringLiteral("SELECT start_cislo, cas_start, priezvisko,meno, klub, kategoria"),
                    QStringLiteral("FROM startlist"),
                    QStringLiteral("WHERE cas_start>=:cas AND start_cislo>0"),
                    QStringLiteral("ORDER BY cas_start")};
    ds.setSql(sql);
    ds.setParamDateTime(QStringLiteral("cas"), reading);
    ds.open();
    // The fallback replaces only the WHERE line, so the columns and the order stay the same; it
    // has no :cas to bind.
    if (ds.isEmpty() && reading < 0) {
        ds.close();
        sql[2] = QStringLiteral("WHERE cas_start is null AND start_cislo>0");
        ds.setSql(sql);
        ds.open();
    }
    list.clear();
    for (ds.first(); !ds.eof(); ds.next()) {
        TPretekar p;
        p.StartCislo = qint32(ds.asInt(QStringLiteral("start_cislo")));
        p.CasStart = ds.asDateTime(QStringLiteral("cas_start"));
        p.Meno = (ds.asString(QStringLiteral("priezvisko")) + QLatin1Char(' ') +
                  ds.asString(QStringLiteral("meno")))
                     .left(50);
        p.Klub = ds.asString(QStringLiteral("klub")).left(35);
        p.Kategoria = ds.asString(QStringLiteral("kategoria")).left(3);
        list.append(p);
    }
    ds.close();
    return int(list.size());
}

// Stops at the first starter still to come, so the list must be sorted by CasStart. The difference
// in days becomes milliseconds: a start 0.4 ms ahead is dropped, one 100 ms ahead stays.
bool DropStarted(TPretekari& list, double reading) {
    bool changed = false;
    while (!list.isEmpty() && (list.first().CasStart - reading) * DateTime::MsPerDay < 1.0) {
        list.removeFirst();
        changed = true;
    }
    return changed;
}

QList<NaTratiRow> OnCourse(TDM& dm, double reading) {
    Dataset ds(dm.DB, QStringLiteral("QNaTrati"));
    ds.setFormats(&dm.formats());
    // A NULL poznamka needs its own test, since NOT LIKE on NULL would drop the row. A missing
    // start time is compared as the fixed number.
    ds.setSql({QStringLiteral(
        "SELECT kolmary, kategoria, start_cislo, priezvisko, meno FROM startlist s WHERE start_cislo>0 AND "
        "(poznamka IS NULL OR poznamka NOT LIKE 'DNS%') AND coalesce(cas_start,2415018.5)<=coalesce(:cas,"
        "2415018.5) AND not exists(select * from vysllist where start_cislo=s.start_cislo) ORDER BY "
        "cas_start, "
        "kolmary, kategoria, start_cislo")});
    ds.setParamDateTime(QStringLiteral("cas"), reading);
    ds.open();
    QList<NaTratiRow> rows;
    for (ds.first(); !ds.eof(); ds.next()) {
        rows.append({ds.asString(QStringLiteral("kolmary")), ds.asString(QStringLiteral("kategoria")),
                     ds.asInt(QStringLiteral("start_cislo")), ds.asString(QStringLiteral("priezvisko")),
                     ds.asString(QStringLiteral("meno"))});
    }
    ds.close();
    return rows;
}
