#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class Database;

namespace DatabaseTransfer {

// The rows of each table copied, in the order of the tables.
using Counts = QList<std::pair<QString, qint64>>;

// Copies every row of the tables, in their stored order, from one database into another (a file or a
// server, either way), in one transaction of the target. A target that already holds rows in any of
// the tables is refused (KolmaryError), so that no event is mixed with another; the rows of each table
// are counted on both sides afterwards, and a difference undoes the copy. Values go as they are stored
// (date-times as Julian day numbers on both engines).
Counts Copy(Database& source, Database& target, const QStringList& tables);

} // namespace DatabaseTransfer
