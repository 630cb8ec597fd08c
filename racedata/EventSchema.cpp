/*
 * Loads the event database description from two SQL scripts in the Qt resources and a fixed list
 * of table names. The first call builds it and later calls return the same object.
 */
#include "racedata/EventSchema.h"

#include "foundation/KolmaryError.h"

#include <QFile>

const DatabaseSchema& EventSchema() {
    static const DatabaseSchema schema = [] {
        auto read = [](const QString& name) {
            QFile f(name);
            // A throw here leaves the static uninitialised, so the next call reads the scripts
            // again.
            if (!f.open(QIODevice::ReadOnly))
                throw KolmaryError(QStringLiteral("Chýba popis databázy."));
            return QString::fromUtf8(f.readAll());
        };
        DatabaseSchema event;
        event.script = read(QStringLiteral(":/racedata/schema.sql"));
        event.tables =
            QStringList{QStringLiteral("kolmary"), QStringLiteral("kategorie"), QStringLiteral("startlist"),
                        QStringLiteral("vysllist"), QStringLiteral("vyslhist")};
        event.serverScript = read(QStringLiteral(":/racedata/schema_server.sql"));
        return event;
    }();
    return schema;
}
