// Dataset: the cached-updates writer. Rows inserted, edited and deleted are kept in the rows until
// applyUpdates writes them to the update table in one transaction, through statements kept for reuse
// (StatementCache).
#include "foundation/Dataset.h"
#include "foundation/ValueConversion.h"

#include <QVarLengthArray>

// Keeps account of posted changes and writes them out or takes them back. A row's status and the
// m_deleted list say what is pending; applyUpdates() posts an open edit, then runs the deletes and
// after them the inserts and updates in row order, through cached statements. A written row takes
// its current values as the stored ones and becomes Unchanged, so a failure leaves the failed and
// later changes pending. cancelUpdates() uses the same records to rebuild the former rows.
int Dataset::pendingUpdateCount() const {
    int n = int(m_deleted.size());
    for (int r = 0; r < m_rows.size(); ++r) {
        // The row being inserted is not posted yet and does not count.
        if (m_state == State::Insert && r == m_cursor)
            continue;
        if (m_rows.at(r).status != Row::Status::Unchanged)
            ++n;
    }
    return n;
}

bool Dataset::hasPendingUpdates() const {
    return pendingUpdateCount() > 0;
}

Statement& Dataset::StatementCache::get(Database& db, const QString& sql, size_t kept) {
    // Statements of an earlier connection are never used again.
    if (generation != db.generation() || !db.connected() || statements.size() >= kept) {
        // Reaching the limit empties the whole cache, so a reference returned earlier must not be
        // used after another call.
        clear();
        db.connect();
        generation = db.generation();
    }
    // The same buffer and length mean the same text, which spares the map lookup. lastSql shares
    // that buffer and keeps it alive, so its address cannot pass to another string.
    if (!last || sql.constData() != lastSql.constData() || sql.size() != lastSql.size()) {
        auto it = statements.find(sql);
        if (it == statements.end())
            it = statements.emplace(sql, std::make_unique<Statement>(db, sql)).first;
        last = it->second.get();
        lastSql = sql;
    }
    if (rebindsAll)
        last->rewind();
    else
        last->reset();
    return *last;
}

Statement& Dataset::selectStatement(const QString& sql) {
    return m_selectStatements.get(m_db, sql, 8);
}

Statement& Dataset::writeStatement(const QString& sql) {
    // Kept while the dataset is open, however many column sets its updates write.
    return m_writeStatements.get(m_db, sql, std::numeric_limits<size_t>::max());
}

void Dataset::applyDelete(const DeletedRow& del) {
    Statement& st = writeStatement(QStringLiteral("DELETE FROM %1 WHERE rowid=:rowid").arg(m_updateTable));
    st.bind(1, SqlValue::integer(del.row.rowid));
    st.step();
}

void Dataset::applyRow(Row& row) {
    if (row.status == Row::Status::Inserted) {
        // Built once and reused for later new rows; m_insertFields keeps the field numbers in the
        // order of the marks.
        if (m_insertSql.isEmpty()) {
            QStringList cols, marks;
            for (int f = 0; f < m_fields.size(); ++f) {
                if (!m_fields.at(f).updatable)
                    continue;
                cols.append(m_fields.at(f).name);
                marks.append(QStringLiteral("?"));
                m_insertFields.append(f);
            }
            m_insertSql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_updateTable)
                                         : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(m_updateTable, cols.join(QLatin1Char(',')),
                                                    marks.join(QLatin1Char(',')));
        }
        Statement& st = writeStatement(m_insertSql);
        for (int i = 0; i < m_insertFields.size(); ++i)
            bindCell(st, i + 1, m_insertFields.at(i), row.values.at(m_insertFields.at(i)));
        st.step();
        // Later updates and deletes of this row find it by this rowid.
        row.rowid = m_db.lastInsertRowId();
    } else if (row.status == Row::Status::Modified) {
        // The fields that differ from the stored row, as a mask while the dataset has room for one.
        const bool masked = m_fields.size() <= 64;
        quint64 mask = 0;
        QVarLengthArray<int, 64> fields;
        for (int f = 0; f < m_fields.size(); ++f) {
            if (!m_fields.at(f).updatable || sameAsStored(row, f, row.values.at(f), false))
                continue;
            fields.append(f);
            // Bit f stands for field f: changes in fields 0 and 3 give 1 + 8 = 9, and rows with
            // the same set share one UPDATE text.
            if (masked)
                mask |= quint64(1) << f;
        }
        if (!fields.isEmpty()) {
            auto updateSql = [&] {
                QStringList sets;
                for (int f : std::as_const(fields))
                    sets.append(m_fields.at(f).name + QStringLiteral("=?"));
                return QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                    .arg(m_updateTable, sets.join(QLatin1Char(',')));
            };
            if (masked) {
                auto it = m_updateSql.find(mask);
                if (it == m_updateSql.end())
                    it = m_updateSql.emplace(mask, updateSql()).first;
                // The same string object each time: the statement cache finds it without hashing.
                Statement& st = writeStatement(it->second);
                bindUpdate(st, fields.constData(), fields.size(), row);
            } else {
                Statement& st = writeStatement(updateSql());
                bindUpdate(st, fields.constData(), fields.size(), row);
            }
        }
    }
    // Reached only when the write succeeded or nothing differed; an exception leaves the row
    // pending.
    row.stored = row.values;
    row.packed.clear();
    row.status = Row::Status::Unchanged;
}

void Dataset::bindUpdate(Statement& st, const int* fields, qsizetype count, const Row& row) {
    // Parameters count from 1 and the rowid follows the values: two fields take 1 and 2, the rowid
    // 3.
    int i = 1;
    for (qsizetype k = 0; k < count; ++k)
        bindCell(st, i++, fields[k], row.values.at(fields[k]));
    st.bindInteger(i, row.rowid);
    st.step();
}

void Dataset::applyUpdates() {
    requireActive();
    checkBrowseMode();
    if (m_updateTable.isEmpty() && hasPendingUpdates())
        throw KolmaryError(QStringLiteral("%1: údaje nie je možné zapísať.").arg(m_name));
    // Does not return normally: if the hook throws no exception of its own, the database error
    // goes on to the caller.
    auto fail = [this](const DatabaseError& e) {
        if (onUpdateError)
            onUpdateError(*this, e);
        throw e;
    };
    while (!m_deleted.isEmpty()) {
        try {
            applyDelete(m_deleted.first());
        } catch (const DatabaseError& e) {
            fail(e);
        }
        // Removed only after the delete ran, so a failed one stays first in the list.
        m_deleted.removeFirst();
    }
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_state == State::Insert && r == m_cursor)
            continue;
        Row& row = m_rows[r];
        if (row.status == Row::Status::Unchanged)
            continue;
        const int before = m_cursor;
        // The update-error event sees the failing row as the current one.
        try {
            applyRow(row);
        } catch (const DatabaseError& e) {
            m_cursor = r;
            try {
                fail(e);
            } catch (...) {
                m_cursor = before;
                throw;
            }
        }
    }
}

void Dataset::cancelUpdates() {
    if (!active())
        return;
    // Closes an open edit first, so only posted changes are left to undo.
    cancel();
    beginReset();
    m_keyIndex.drop();
    // Going backwards, a removal does not shift the rows still to be visited.
    for (int r = int(m_rows.size()) - 1; r >= 0; --r) {
        Row& row = m_rows[r];
        if (row.status == Row::Status::Inserted) {
            m_rows.removeAt(r);
        } else if (row.status == Row::Status::Modified) {
            row.values = row.stored;
            row.status = Row::Status::Unchanged;
        }
    }
    // The last deleted goes back first, since its position was taken after the earlier deletions.
    // From A, B, C, deleting B and then C records 1 and 1; putting back C, then B, gives A, B, C
    // again.
    for (int i = int(m_deleted.size()) - 1; i >= 0; --i) {
        const DeletedRow& d = m_deleted.at(i);
        m_rows.insert(std::min(d.position, int(m_rows.size())), d.row);
    }
    m_deleted.clear();
    // Keeps the cursor within the rebuilt rows; with none left this gives -1.
    m_cursor = std::min(std::max(m_cursor, 0), int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    emitReset();
}
