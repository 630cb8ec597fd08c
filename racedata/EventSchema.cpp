#include "racedata/EventSchema.h"

#include "foundation/KolmaryError.h"

#include <QFile>

const DatabaseSchema& EventSchema() {
    static const DatabaseSchema schema = [] {
        QFile f(QStringLiteral(":/racedata/schema.sql"));
        if (!f.open(QIODevice::ReadOnly))
            throw KolmaryError(QStringLiteral("Chýba popis databázy."));
        return DatabaseSchema{QString::fromUtf8(f.readAll()),
                              {QStringLiteral("kolmary"), QStringLiteral("kategorie"),
                               QStringLiteral("startlist"), QStringLiteral("vysllist"),
                               QStringLiteral("vyslhist")}};
    }();
    return schema;
}
