// Dataset: the cursor over the rows and the edit states of the current row (browse, edit, insert),
// posting an edited row into the rows and cancelling it.
#include "foundation/Dataset.h"
#include "foundation/ValueConversion.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// cursor

void Dataset::setCursor(int row, bool scrolled) {
    if (row == m_cursor && !scrolled)
        return;
    const bool moved = row != m_cursor;
    m_cursor = row;
    // Staying on the same row ends here, so the signal, the hook and the details run only when the
    // row number really changes.
    if (!moved)
        return;
    // While m_detached is above zero the signal is held back and m_resetPending remembers it;
    // afterScroll and the details still follow the cursor.
    if (m_detached > 0)
        m_resetPending = true;
    else
        Q_EMIT cursorMoved(row);
    if (afterScroll)
        afterScroll(*this);
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

void Dataset::first() {
    requireActive();
    checkBrowseMode();
    // The flags are set before setCursor(), so handlers it calls already see the new position. An
    // empty dataset is at both ends and keeps its cursor.
    m_bof = true;
    m_eof = m_rows.isEmpty();
    if (!m_rows.isEmpty())
        setCursor(0, true);
}

void Dataset::last() {
    requireActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_rows.isEmpty();
    if (!m_rows.isEmpty())
        setCursor(int(m_rows.size()) - 1, true);
}

void Dataset::next() {
    requireActive();
    checkBrowseMode();
    // Reaching the last row does not set m_eof; only a further step does. With 3 rows and the
    // cursor on 2, next() stays on 2 and sets m_eof, so a loop that runs until m_eof still visits
    // the last row.
    if (m_cursor + 1 < m_rows.size()) {
        m_bof = false;
        setCursor(m_cursor + 1, true);
    } else {
        m_eof = true;
    }
}

void Dataset::prior() {
    requireActive();
    checkBrowseMode();
    if (m_cursor > 0) {
        m_eof = false;
        setCursor(m_cursor - 1, true);
    } else {
        m_bof = true;
    }
}

void Dataset::moveTo(int row) {
    requireActive();
    // An out-of-range row is ignored before checkBrowseMode(), so it does not post the open edit.
    if (row < 0 || row >= m_rows.size())
        return;
    checkBrowseMode();
    m_bof = m_eof = false;
    setCursor(row, true);
}

bool Dataset::locate(const QStringList& fields, const QVariantList& values, LocateOptions options) {
    requireActive();
    checkBrowseMode();
    QVector<int> idx;
    QVector<QVariant> wanted;
    for (int i = 0; i < fields.size(); ++i) {
        const int f = requireField(fields.at(i));
        idx.append(f);
        wanted.append(normalise(f, values.value(i)));
    }
    // A single whole number goes through findInteger() instead of the walk below. A miss leaves
    // the cursor and the end flags alone, though an open edit has already been posted.
    if (idx.size() == 1 && wanted.at(0).typeId() == QMetaType::LongLong) {
        const int r = findInteger(idx.at(0), wanted.at(0).toLongLong());
        if (r < 0)
            return false;
        m_bof = m_eof = false;
        setCursor(r, true);
        return true;
    }
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows.at(r);
        // All the fields must match, and the inner loop stops at the first that does not. With no
        // fields given, the first row matches.
        bool match = true;
        for (int i = 0; i < idx.size() && match; ++i) {
            const QVariant have = cell(row, idx.at(i));
            const QVariant& want = wanted.at(i);
            // Only text against a non-null cell honours the options: with partialKey, "ab" finds
            // "abc". Other pairs, null cells included, go to SameValue().
            if (want.typeId() == QMetaType::QString && !have.isNull()) {
                const QString h = have.toString();
                const QString w = want.toString();
                match = options.partialKey ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            } else {
                match = ValueConversion::SameValue(have, want);
            }
        }
        if (match) {
            m_bof = m_eof = false;
            setCursor(r, true);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// editing

void Dataset::checkBrowseMode() {
    // Moves and new rows come through here first, so leaving a row posts it; if beforePost throws,
    // the caller stops with the row still in edit.
    if (editing())
        post();
}

void Dataset::postOrEditAgain() {
    const bool inserting = m_state == State::Insert;
    // Copied before post(), because cancelUpdates() below discards what was entered in the row.
    QVector<QVariant> values(fieldCount());
    for (int f = 0; f < fieldCount(); ++f)
        values[f] = value(f);
    try {
        post();
    } catch (...) {
        // When beforePost throws, the row is still being edited and nothing needs rebuilding. When
        // a later step such as afterPost throws, the state is already Browse: all pending updates
        // are dropped, a row is opened again and the entered values are put back before the error
        // goes on.
        if (!editing() && active() && (inserting || !isEmpty())) {
            cancelUpdates();
            if (inserting)
                append();
            else
                edit();
            for (int f = 0; f < fieldCount(); ++f)
                if (m_fields.at(f).updatable && value(f) != values.at(f))
                    setValue(f, values.at(f));
        }
        throw;
    }
}

void Dataset::edit() {
    requireActive();
    if (editing())
        return;
    if (m_rows.isEmpty()) {
        append();
        return;
    }
    // Unpacking comes before the backup: a packed row has empty values, and cancel() would
    // otherwise put back an empty list.
    unpack(m_rows[m_cursor]);
    m_editBackup = m_rows.at(m_cursor).values;
    m_state = State::Edit;
    Q_EMIT stateChanged(m_state);
}

void Dataset::append() {
    requireActive();
    checkBrowseMode();
    insertNewRow(int(m_rows.size()));
}

void Dataset::insert() {
    requireActive();
    checkBrowseMode();
    // The cursor is -1 when no rows are left; the new row then goes to 0.
    insertNewRow(std::max(m_cursor, 0));
}

// Adds a finished row in one step, without entering the Insert state, so onNewRecord, beforePost
// and afterPost do not run for it. The row stays pending until applyUpdates() writes it.
void Dataset::appendPosted(QVector<QVariant> values) {
    requireActive();
    checkBrowseMode();
    if (values.size() != m_fields.size())
        throw KolmaryError(QStringLiteral("%1: riadok má %2 hodnôt, polí je %3.")
                               .arg(m_name)
                               .arg(values.size())
                               .arg(m_fields.size()));
    for (int f = 0; f < values.size(); ++f)
        if (!isNormal(f, values.at(f)))
            values[f] = normalise(f, values.at(f));
    Row row;
    row.values = std::move(values);
    row.status = Row::Status::Inserted;
    const int at = int(m_rows.size());
    // A built index gets the new key now. As the last row, it shifts no other row number, so the
    // existing entries stay valid.
    if (m_keyIndex.built) {
        qint64 key = 0;
        const KeyOf kind = integerKey(row, m_keyIndex.field, key);
        indexKey(at, kind, key);
    }
    beginInsertRow(at);
    m_rows.append(std::move(row));
    m_bof = m_eof = false;
    m_cursor = at;
    emitRowInserted(at);
    if (afterScroll)
        afterScroll(*this);
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

QVector<QVariant> Dataset::rowValues() const {
    requireActive();
    QVector<QVariant> values(m_fields.size());
    if (m_cursor < 0 || m_cursor >= m_rows.size())
        return values;
    const Row& row = m_rows.at(m_cursor);
    // An unpacked row is returned as held; a packed one is decoded cell by cell and stays packed.
    // Without a current row, the caller has already received one invalid value per field.
    if (!row.values.isEmpty())
        return row.values;
    for (int f = 0; f < values.size(); ++f)
        values[f] = cell(row, f);
    return values;
}

void Dataset::postValues(QVector<QVariant> values) {
    requireActive();
    checkBrowseMode();
    if (m_cursor < 0 || m_cursor >= m_rows.size())
        throw KolmaryError(QStringLiteral("%1: nie je vybraný žiadny záznam.").arg(m_name));
    if (values.size() != m_fields.size())
        throw KolmaryError(QStringLiteral("%1: riadok má %2 hodnôt, polí je %3.")
                               .arg(m_name)
                               .arg(values.size())
                               .arg(m_fields.size()));
    Row& r = m_rows[m_cursor];
    // A fetched row not edited before is left packed: the packed cells stay its stored values.
    const bool packed = r.values.isEmpty() && !r.packed.isEmpty();
    bool changed = false;
    bool differsFromStored = false;
    for (int f = 0; f < values.size(); ++f) {
        if (!isNormal(f, values.at(f)))
            values[f] = normalise(f, values.at(f));
        const QVariant& v = values.at(f);
        // As setValue() leaves a value: an equal one of the same type is not set again.
        if (packed) {
            if (sameAsStored(r, f, v, true)) {
                continue;
            }
            differsFromStored = differsFromStored || !sameAsStored(r, f, v, false);
        } else {
            const QVariant& old = r.values.at(f);
            if (ValueConversion::SameValue(old, v) && old.typeId() == v.typeId()) {
                values[f] = old;
                continue;
            }
        }
        // Must run while the row still holds its old value, since keyChanging() reads the old key
        // from it.
        keyChanging(m_cursor, f, v);
        changed = true;
    }
    if (!changed)
        return;
    if (packed) {
        // The cells not changed keep the values a decode of the packed row gives.
        r.values = std::move(values);
        if (r.status == Row::Status::Unchanged && differsFromStored)
            r.status = Row::Status::Modified;
    } else {
        r.values = std::move(values);
        // A Modified row put back to its stored values keeps that status; applyRow() then finds no
        // differing field and runs no UPDATE.
        if (r.status == Row::Status::Unchanged) {
            for (int f = 0; f < r.values.size(); ++f) {
                if (!sameAsStored(r, f, r.values.at(f), false)) {
                    r.status = Row::Status::Modified;
                    break;
                }
            }
        }
    }
    emitRowChanged(m_cursor);
}

void Dataset::insertNewRow(int at) {
    Row row;
    row.values.resize(m_fields.size());
    row.status = Row::Status::Inserted;
    // A cancelled new row gives the cursor back to this row (it stands here again once the new row
    // is gone).
    m_cursorBeforeInsert = m_cursor;
    // A row added after the last one has no number yet and moves no other row.
    if (at != m_rows.size())
        m_keyIndex.drop();
    beginInsertRow(at);
    m_rows.insert(at, row);
    // The state is set before the signals and onNewRecord, so handlers find the dataset inserting
    // and can fill in defaults.
    m_state = State::Insert;
    m_bof = m_eof = false;
    m_cursor = at;
    emitRowInserted(at);
    Q_EMIT stateChanged(m_state);
    if (onNewRecord)
        onNewRecord(*this);
    // The defaults are where a new row begins; only the operator's changes make it modified.
    m_editBackup = m_rows.at(m_cursor).values;
    if (afterScroll)
        afterScroll(*this);
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

bool Dataset::rowModified() const {
    if (!editing())
        return false;
    const QVector<QVariant>& values = m_rows.at(m_cursor).values;
    for (int f = 0; f < values.size(); ++f)
        if (!ValueConversion::SameValue(values.at(f), m_editBackup.value(f)))
            return true;
    return false;
}

void Dataset::post() {
    if (!editing())
        return;
    if (beforePost)
        beforePost(*this);
    // A before-post rule may have cancelled the row itself.
    if (!editing())
        return;
    Row& r = m_rows[m_cursor];
    if (m_state == State::Insert) {
        r.status = Row::Status::Inserted;
    } else if (r.status == Row::Status::Unchanged) {
        for (int f = 0; f < r.values.size(); ++f) {
            if (!ValueConversion::SameValue(r.values.at(f), r.stored.at(f))) {
                r.status = Row::Status::Modified;
                break;
            }
        }
    }
    m_editBackup.clear();
    // Editing ends before the signals and afterPost, so an exception from them finds the row
    // already posted; postOrEditAgain() relies on this.
    m_state = State::Browse;
    Q_EMIT stateChanged(m_state);
    emitRowChanged(m_cursor);
    if (afterPost)
        afterPost(*this);
}

void Dataset::cancel() {
    if (!editing())
        return;
    const bool inserting = m_state == State::Insert;
    // The values are put back without keyChanging(), and removing a row shifts the numbers after
    // it, so the index cannot be kept.
    m_keyIndex.drop();
    if (inserting) {
        const int at = m_cursor;
        beginRemoveRow(at);
        m_rows.removeAt(at);
        const int back = m_cursorBeforeInsert;
        // Removing the new row restores the old numbering, so the earlier cursor fits again:
        // append() from row 2 of 5 puts the new row at 5, and cancelling returns to 2. In a
        // dataset that was empty, the fallback gives -1.
        m_cursor = back >= 0 && back < m_rows.size() ? back : std::min(at, int(m_rows.size()) - 1);
        m_eof = m_rows.isEmpty();
        m_state = State::Browse;
        emitRowRemoved(at);
    } else {
        m_rows[m_cursor].values = m_editBackup;
        m_state = State::Browse;
        emitRowChanged(m_cursor);
    }
    m_editBackup.clear();
    Q_EMIT stateChanged(m_state);
    if (inserting) {
        // Master and details stand where they stood before the new row: the details read the rows
        // of that master row again (the new row had emptied them).
        if (m_detached > 0)
            m_resetPending = true;
        else if (m_cursor >= 0)
            Q_EMIT cursorMoved(m_cursor);
        if (afterScroll)
            afterScroll(*this);
        for (Dataset* d : std::as_const(m_details))
            d->masterScrolled();
    }
    if (afterCancel)
        afterCancel(*this);
}

void Dataset::remove() {
    requireActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        return;
    m_keyIndex.drop();
    if (m_state == State::Edit) {
        // The backup returns first, so that beforeDelete sees the row without its unposted
        // changes.
        m_rows[m_cursor].values = m_editBackup;
        m_editBackup.clear();
        m_state = State::Browse;
        Q_EMIT stateChanged(m_state);
    }
    if (beforeDelete)
        beforeDelete(*this);
    const int at = m_cursor;
    beginRemoveRow(at);
    Row row = m_rows.takeAt(at);
    // A row never written simply vanishes. A stored one is kept with its position, for
    // applyUpdates() to delete or cancelUpdates() to put back.
    if (row.status != Row::Status::Inserted) {
        row.values = row.stored;
        m_deleted.append({at, std::move(row)});
    }
    // The cursor lands on the row that followed; after deleting the last one, on the row before
    // it, and on -1 when none is left.
    m_cursor = std::min(at, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    emitRowRemoved(at);
    if (afterDelete)
        afterDelete(*this);
    if (afterScroll)
        afterScroll(*this);
    for (Dataset* d : std::as_const(m_details))
        d->masterScrolled();
}

bool Dataset::currentRowStored() const {
    if (m_cursor < 0 || m_cursor >= m_rows.size())
        return false;
    return m_rows.at(m_cursor).status != Row::Status::Inserted;
}

qint64 Dataset::currentRowId() const {
    if (m_cursor < 0 || m_cursor >= m_rows.size())
        return 0;
    return m_rows.at(m_cursor).rowid;
}
