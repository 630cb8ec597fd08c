// Dataset: the index of whole numbers in a field (start numbers, keys), built on the first lookup
// and kept while rows change, and the scans that answer without it.
#include "foundation/Dataset.h"
#include "foundation/PackedRow.h"
#include "foundation/ValueConversion.h"

#include <algorithm>
#include <cmath>

// Finds the first row, from a given one on, whose field holds a given whole number. Lookups enter
// through findInteger(), which answers from a map of keys to ascending row numbers or falls back
// on the scan here. One field is indexed at a time, and a value too large to be told apart as a
// real number sends that field back to scanning. Writers must announce a changed value through
// keyChanging() before storing it, and drop the index when row numbers shift.
int Dataset::scanInteger(int field, qint64 value, int from) const {
    const QVariant wanted(value);
    for (int r = std::max(0, from); r < m_rows.size(); ++r) {
        const Row& row = m_rows.at(r);
        if (row.values.isEmpty() && !row.packed.isEmpty()) {
            const char type = PackedCells::typeAt(row.packed, field);
            if ((type == PackedCells::Int && PackedCells::intAt(row.packed, field) == value) ||
                (type == PackedCells::Float && PackedCells::floatAt(row.packed, field) == double(value)))
                return r;
            continue;
        }
        if (ValueConversion::SameValue(cell(row, field), wanted))
            return r;
    }
    return -1;
}

namespace {
// Real numbers from -2^53 to 2^53 are whole numbers exactly when they equal one; beyond, several
// whole numbers share one real number and the index cannot tell them apart.
constexpr double ExactWholeLimit = 9007199254740992.0;

Dataset::KeyOf keyOfReal(double real, qint64& key) {
    if (std::isnan(real) || std::isinf(real))
        return Dataset::KeyOf::None;
    if (!(std::abs(real) < ExactWholeLimit))
        return Dataset::KeyOf::Unindexable;
    // A real 3.0 gets key 3 and is found like the integer 3; 2.5 can equal no whole number and
    // gets no entry.
    if (real != std::trunc(real))
        return Dataset::KeyOf::None;
    key = qint64(real);
    return Dataset::KeyOf::Key;
}

Dataset::KeyOf keyOfValue(const QVariant& v, qint64& key) {
    if (v.typeId() == QMetaType::LongLong) {
        key = v.toLongLong();
        return Dataset::KeyOf::Key;
    }
    if (v.isNull() || v.typeId() == QMetaType::QString)
        return Dataset::KeyOf::None;
    return keyOfReal(v.toDouble(), key);
}

} // namespace

Dataset::KeyOf Dataset::integerKey(const Row& row, int field, qint64& key) {
    if (!row.values.isEmpty() || row.packed.isEmpty())
        return keyOfValue(cell(row, field), key);
    const char type = PackedCells::typeAt(row.packed, field);
    if (type == PackedCells::Int) {
        key = PackedCells::intAt(row.packed, field);
        return KeyOf::Key;
    }
    return type == PackedCells::Float ? keyOfReal(PackedCells::floatAt(row.packed, field), key) : KeyOf::None;
}

bool Dataset::buildKeyIndex(int field) const {
    m_keyIndex.rows.clear();
    m_keyIndex.rows.reserve(size_t(m_rows.size()));
    // Rows are visited in ascending order, which leaves each list sorted, as findInteger() needs
    // for its binary search.
    for (int r = 0; r < m_rows.size(); ++r) {
        qint64 key = 0;
        switch (integerKey(m_rows.at(r), field, key)) {
        case KeyOf::Key:
            m_keyIndex.rows[key].push_back(r);
            break;
        case KeyOf::None:
            break;
        case KeyOf::Unindexable:
            m_keyIndex.rows.clear();
            m_keyIndex.unindexable = true;
            return false;
        }
    }
    m_keyIndex.built = true;
    return true;
}

int Dataset::findInteger(int field, qint64 value, int from) const {
    if (field < 0 || field >= m_fields.size())
        return -1;
    if (m_keyIndex.field != field) {
        m_keyIndex.drop();
        m_keyIndex.field = field;
    }
    // With the count at 0, the first lookup scans and the second builds the index, so a single
    // lookup does not pay for it. A field found unindexable is not tried again while that flag
    // stands.
    if (!m_keyIndex.built && (m_keyIndex.unindexable || ++m_keyIndex.lookUps < 2 || !buildKeyIndex(field)))
        return scanInteger(field, value, from);
    const auto it = m_keyIndex.rows.find(value);
    if (it == m_keyIndex.rows.end())
        return -1;
    // Takes the first row not before the start: with rows 2, 5 and 9 and a start of 4, the answer
    // is 5.
    const auto at = std::lower_bound(it->second.begin(), it->second.end(), std::max(0, from));
    return at == it->second.end() ? -1 : *at;
}

void Dataset::keyChanging(int row, int field, const QVariant& newValue) {
    if (!m_keyIndex.built || field != m_keyIndex.field)
        return;
    qint64 key = 0;
    // An old value without a key has no entry to remove.
    if (integerKey(m_rows.at(row), field, key) == KeyOf::Key) {
        std::vector<int>& rows = m_keyIndex.rows[key];
        rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
        if (rows.empty())
            m_keyIndex.rows.erase(key);
    }
    const KeyOf kind = keyOfValue(newValue, key);
    indexKey(row, kind, key);
}

void Dataset::indexKey(int row, KeyOf kind, qint64 key) {
    switch (kind) {
    case KeyOf::Key: {
        std::vector<int>& rows = m_keyIndex.rows[key];
        rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
        break;
    }
    case KeyOf::None:
        break;
    case KeyOf::Unindexable:
        // One such value would make answers from the map incomplete, so the whole index goes and
        // lookups scan again.
        m_keyIndex.drop();
        break;
    }
}
