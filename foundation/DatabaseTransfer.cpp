/*
 * Copies whole tables from one database to another, row by row, with one SELECT and at most one
 * INSERT statement per table. Copy() first makes sure that the target tables are empty, then
 * writes inside the target's shared transaction, counts the rows on both sides and commits only if
 * the counts agree. An exception after beginWrite() rolls the target back and goes on to the
 * caller.
 */
#include "foundation/DatabaseTransfer.h"

#include "foundation/Database.h"
#include "foundation/KolmaryError.h"

namespace {

qint64 rowCount(Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

} // namespace

DatabaseTransfer::Counts DatabaseTransfer::Copy(Database& source, Database& target,
                                                const QStringList& tables) {
    source.connect();
    target.connect();
    // The check stands before beginWrite(), so a refusal has nothing to undo.
    for (const QString& table : tables)
        if (rowCount(target, table) > 0)
            throw KolmaryError(
                QStringLiteral("Cieľová databáza \"%1\" už obsahuje podujatie (tabuľka %2 nie je "
                               "prázdna). Podujatie sa kopíruje len do prázdnej databázy.")
                    .arg(target.location(), table));
    Counts counts;
    target.beginWrite();
    try {
        for (const QString& table : tables) {
            Statement read(source, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
            qint64 copied = 0;
            std::unique_ptr<Statement> write;
            QList<int> columns;
            while (read.step()) {
                // The INSERT is built at the first row, from the column names of the SELECT; an
                // empty table gets none and counts 0.
                if (!write) {
                    QStringList names;
                    QStringList marks;
                    for (int c = 0; c < read.columnCount(); ++c) {
                        // The engine's own row ids are not copied: the target numbers its rows anew,
                        // in the same order.
                        if (read.columnName(c).compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
                            continue;
                        // Keeps the source position of each copied column: with rowid, a, b the
                        // list is 1, 2, and these are bound to parameters 1 and 2.
                        columns.append(c);
                        names.append(read.columnName(c));
                        marks.append(QStringLiteral("?"));
                    }
                    write = std::make_unique<Statement>(
                        target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
                }
                write->reset();
                for (int i = 0; i < columns.size(); ++i)
                    write->bind(i + 1, SqlValue::fromVariant(read.columnValue(columns.at(i))));
                write->step();
                ++copied;
            }
            counts.append({table, copied});
        }
        // Counted before the commit, while the target can still be rolled back. Both sides are
        // compared with the number of rows read, so a source whose count has changed since then
        // also stops the copy.
        for (const auto& [table, copied] : counts)
            if (rowCount(target, table) != copied || rowCount(source, table) != copied)
                throw KolmaryError(QStringLiteral("Kópia tabuľky %1 nesedí: počty riadkov sa líšia. Nič sa "
                                                  "neskopírovalo.")
                                       .arg(table));
        target.commitWork();
    } catch (...) {
        target.rollback();
        throw;
    }
    return counts;
}
