/*
 * Keeps a data set's rows in memory: m_rows maps a row id to its values, m_physical holds the ids
 * in their lasting order. The base class navigates by a separate list of ids, which loadOrder
 * rebuilds from m_physical through the filter. Inserts and deletes change both members, while
 * sorting moves ids only. Ids keep counting up across closing and emptying, so one object does not
 * use an id twice.
 */
#include "platform/db/MemTable.h"

#include "platform/Errors.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"

#include <algorithm>

namespace rdesk::db {

MemTable::MemTable(QObject *parent) : DataSet(parent) {}

MemTable::~MemTable()
{
    // Done here because virtual calls from the base destructor would no longer reach this class's
    // overrides.
    closeForDestruction();
}

void MemTable::AddField(const QString &name, FieldType type, int size, bool required)
{
    checkInactive();
    m_defs.append(FieldDef{name, type, type == FieldType::String ? size : 0, required});
}

void MemTable::SetFieldDefs(const QList<FieldDef> &defs)
{
    checkInactive();
    m_defs = defs;
}

QList<FieldDef> MemTable::doOpen()
{
    TableDef check;
    check.name = QStringLiteral("Mem");
    check.fields = m_defs;
    for (FieldDef &f : check.fields) {
        if (f.type == FieldType::String && f.size <= 0)
            f.size = 1; // memory texts may be declared without a length
    }
    const QString problem = check.check();
    if (!problem.isEmpty())
        throw EDatabaseError(problem);
    m_rows.clear();
    m_physical.clear();
    return m_defs;
}

void MemTable::doClose()
{
    m_rows.clear();
    m_physical.clear();
}

void MemTable::EmptyTable()
{
    checkActive();
    Cancel();
    m_rows.clear();
    m_physical.clear();
    reloadKeepingRow(true);
}

void MemTable::loadOrder()
{
    std::vector<qint64> ids;
    ids.reserve(m_physical.size());
    const bool filter = filterActive();
    for (qint64 id : m_physical) {
        if (!filter || passesFilter(m_rows[id].values))
            ids.push_back(id);
    }
    setOrder(std::move(ids));
}

const RowData &MemTable::rowAt(int pos)
{
    return m_rows[orderIds()[std::size_t(pos)]];
}

qint64 MemTable::doInsert(QVector<QVariant> &values)
{
    for (int i = 0; i < m_defs.size(); ++i) {
        if (m_defs.at(i).type == FieldType::AutoInc && values.at(i).isNull())
            values[i] = qlonglong(m_nextAuto++);
    }
    const qint64 id = m_nextId++;
    m_rows[id] = RowData{values, 0};
    auto at = m_physical.end();
    const int cur = currentPos();
    // The current row is looked up by id, since its position in m_physical differs under a filter:
    // with ids 1, 2, 3 and 1 filtered out, position 0 is id 2, and new id 4 gives 1, 4, 2, 3.
    if (!appending() && cur >= 0)
        at = std::find(m_physical.begin(), m_physical.end(), orderIds()[std::size_t(cur)]);
    m_physical.insert(at, id);
    return id;
}

qint64 MemTable::doUpdate(qint64 id, qint64 version, const QVector<QVariant> &values, const std::vector<bool> &)
{
    m_rows[id] = RowData{values, version + 1};
    return version + 1;
}

void MemTable::doDelete(qint64 id, qint64)
{
    // The id must leave both containers: one left in m_physical would come back as an empty row,
    // because m_rows[id] creates missing entries.
    m_rows.erase(id);
    m_physical.erase(std::remove(m_physical.begin(), m_physical.end(), id), m_physical.end());
}

int MemTable::placeFor(qint64 id, const QVector<QVariant> &values, int atPos, bool inserted, bool appended)
{
    const int n = RecordCount();
    const int pos = (inserted && appended) ? n : qBound(0, atPos, n);
    insertOrder(pos, id, values);
    return pos;
}

void MemTable::SortOnFields(const QString &fields, bool caseInsensitive, bool descending)
{
    checkActive();
    CheckBrowseMode();
    QList<int> idx;
    for (const QString &name : splitFieldList(fields))
        idx << FieldByName(name).Index();
    for (int i : std::as_const(idx)) {
        // Rows are compared by their stored values, which have no entry for a calculated field.
        if (i >= storedFieldCount())
            throw EDatabaseError(QStringLiteral("Sortieren nach berechnetem Feld"));
    }
    std::stable_sort(m_physical.begin(), m_physical.end(), [&](qint64 a, qint64 b) {
        const QVector<QVariant> &x = m_rows[a].values;
        const QVector<QVariant> &y = m_rows[b].values;
        for (int i : idx) {
            int c = compareValues(x.at(i), y.at(i), !caseInsensitive);
            // Negating the comparison, not reversing the result, keeps equal rows in their former
            // order when descending too.
            if (descending)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    reloadKeepingRow(false);
}

} // namespace rdesk::db
