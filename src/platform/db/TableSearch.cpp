// Table: the current order (index keys kept in memory), ranges, key
// searches and Locate.

#include "platform/db/Collation.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/Values.h"

#include <algorithm>
#include <utility>

namespace rdesk::db {

// ---------------------------------------------------------------- order

void Table::resolveOrder()
{
    // Turns the index name or the field list into m_key, whose part positions the loading, range
    // and search code all count by. m_key is emptied before anything here can throw, so a caller
    // that catches the error has to put the old names back and resolve again, as switchOrder does.
    keysChanged();
    m_key.clear();
    m_orderFields.clear();
    QStringList fields;
    const IndexDef *ix = nullptr;
    if (!m_indexFieldNames.isEmpty()) {
        fields = splitFieldList(m_indexFieldNames);
        // The shortest index that begins with the wanted fields wins, and among equally short ones
        // the first defined. For the field A with indexes (A,B,C) and (A,B), the second is taken
        // and the order becomes A, B.
        for (const IndexDef &cand : m_def.indexes) {
            if (cand.fields.size() < fields.size())
                continue;
            bool prefix = true;
            for (int i = 0; i < fields.size() && prefix; ++i)
                prefix = cand.fields.at(i).compare(fields.at(i), Qt::CaseInsensitive) == 0;
            if (prefix && (!ix || cand.fields.size() < ix->fields.size()))
                ix = &cand;
        }
        if (ix)
            fields = ix->fields; // the whole index, so that equal keys keep its order
    } else {
        ix = m_def.index(m_indexName);
        // An empty name for which no index is returned is no error: m_key stays empty and the rows
        // come in the order of "_rid" alone.
        if (!ix && !m_indexName.isEmpty())
            throw EDatabaseError(QStringLiteral("Index '%1' nicht gefunden").arg(m_indexName));
        if (ix)
            fields = ix->fields;
    }
    for (const QString &name : std::as_const(fields)) {
        const int f = m_def.fieldIndex(name);
        if (f < 0)
            throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
        const bool text = m_def.fields.at(f).type == FieldType::String;
        // Without an index each part is ascending and its text compares without regard to case.
        // Only text in an index that is not caseInsensitive gets caseSensitive.
        m_key.push_back(KeyPart{f, ix ? ix->isDescending(name) : false, text && ix && !ix->caseInsensitive});
        m_orderFields << m_def.fields.at(f).name;
    }
}

void Table::SetIndexName(const QString &name)
{
    // On a closed table only the names are noted. The field list is cleared because resolveOrder
    // would prefer it to the name.
    if (!Active()) {
        m_indexName = name;
        m_indexFieldNames.clear();
        return;
    }
    switchOrder(name, QString());
}

void Table::SetIndexFieldNames(const QString &fields)
{
    if (!Active()) {
        m_indexFieldNames = fields;
        // An empty list keeps the index name, which then decides the order again.
        if (!fields.isEmpty())
            m_indexName.clear();
        return;
    }
    switchOrder(fields.isEmpty() ? m_indexName : QString(), fields);
}

// Switches an open table to another order; an order that cannot be resolved
// leaves the old one in place. The range is cancelled, the row kept.
void Table::switchOrder(const QString &indexName, const QString &indexFieldNames)
{
    // Comes before the names change, so that a pending edit is posted under the old order and
    // range.
    CheckBrowseMode();
    const QString oldName = m_indexName, oldFields = m_indexFieldNames;
    m_indexName = indexName;
    m_indexFieldNames = indexFieldNames;
    try {
        resolveOrder();
    } catch (...) {
        m_indexName = oldName;
        m_indexFieldNames = oldFields;
        // The failed attempt has already emptied m_key, so putting the names back is not enough;
        // the key parts have to be built again from them.
        resolveOrder();
        throw;
    }
    // The bounds are values for the key parts of the old order and mean nothing in the new one.
    // Only the flag is dropped; the bound lists stay, so the failure path below can bring the
    // range back by setting the flag.
    const bool hadRange = std::exchange(m_hasRange, false);
    try {
        reloadKeepingRow(false);
    } catch (...) {
        m_indexName = oldName;
        m_indexFieldNames = oldFields;
        // loadOrder replaces m_keys only after its query is read to the end, so after a failed
        // read m_keys still has the old layout and m_key must match it again.
        resolveOrder();
        m_hasRange = hadRange;
        throw;
    }
}

// The collation must order text just as compareValues does with the same caseSensitive flag: rows
// are sorted by this SQL but searched in memory by halving, which finds wrong places if the two
// disagree.
QString Table::partSql(const KeyPart &p) const
{
    QString s = column(p.field);
    if (m_def.fields.at(p.field).type == FieldType::String)
        s += QStringLiteral(" COLLATE ") + QLatin1String(p.caseSensitive ? CollationCS : CollationCI);
    return s;
}

// "_rid" ends the list and is ascending even behind descending parts. This makes the order total,
// and positionOf relies on it to place a row among equal keys.
QString Table::orderBySql() const
{
    QStringList parts;
    for (const KeyPart &p : m_key)
        parts << partSql(p) + (p.desc ? QStringLiteral(" DESC") : QString());
    parts << QStringLiteral("\"_rid\"");
    return parts.join(QStringLiteral(", "));
}

namespace {

// One key part against a bound value, NULL counting as the lowest value as
// it does in the order and in the cursor's own comparisons (a plain SQL
// comparison with NULL is unknown and would drop the row).
enum class PartOp { Less, LessEq, Equal, GreaterEq, Greater };

// A value is added to params exactly when the returned text holds a "?", so callers must join the
// texts in the order of the calls. `col` may carry a collation, `bare` is the plain column for the
// NULL tests.
QString partCompare(const QString &col, const QString &bare, PartOp op, const QVariant &v, QVariantList &params,
                    bool nullsOut = false)
{
    // Nothing lies below NULL and everything is at or above it, so two of the cases become the
    // constants 0 and 1. No parameter is bound here.
    if (v.isNull()) {
        switch (op) {
        case PartOp::Less: return QStringLiteral("0");
        case PartOp::LessEq:
        case PartOp::Equal: return bare + QStringLiteral(" IS NULL");
        case PartOp::GreaterEq: return QStringLiteral("1");
        case PartOp::Greater: return bare + QStringLiteral(" IS NOT NULL");
        }
    }
    params << v;
    switch (op) {
    case PartOp::Less:
        // Leaving out the IS NULL branch is right only if another condition already excludes NULL
        // in this column; otherwise rows that belong below the value would be lost.
        return nullsOut ? col + QStringLiteral(" < ?") : QStringLiteral("(%1 < ? OR %2 IS NULL)").arg(col, bare);
    case PartOp::LessEq:
        return nullsOut ? col + QStringLiteral(" <= ?") : QStringLiteral("(%1 <= ? OR %2 IS NULL)").arg(col, bare);
    case PartOp::Equal: return col + QStringLiteral(" = ?");
    case PartOp::GreaterEq: return col + QStringLiteral(" >= ?");
    case PartOp::Greater: return col + QStringLiteral(" > ?");
    }
    return QStringLiteral("0");
}

} // namespace

QString Table::boundSql(const QVariantList &bound, bool lower, QVariantList &params, bool firstNullsOut) const
{
    // lexicographic bound in index order, written out:
    // p0 beyond OR (p0 equal AND (p1 beyond OR (... AND p(m-1) beyond or equal)));
    // `firstNullsOut`: the other bound already drops rows whose first key part is
    // NULL, so this one need not let them in (which keeps the index usable)
    const int m = int(bound.size());
    // The bound needs at least one value and no more than m_key has parts. A lower bound (5, 7) on
    // ascending a, b gives ((a > ? OR (a = ? AND b >= ?)) AND a >= ?) with the parameters 5, 5, 7,
    // 5.
    QString sql;
    int open = 0;
    for (int j = 0; j < m; ++j) {
        const KeyPart &p = m_key[std::size_t(j)];
        // A descending part turns the comparison round: what comes later in the order has the
        // smaller value there, so a lower bound asks for less.
        const bool greater = lower != p.desc;
        const QString col = partSql(p);
        const QString bare = column(p.field);
        const bool nullsOut = j == 0 && firstNullsOut;
        // The last given part includes equality, which makes both ends of a range inclusive. Parts
        // of the index beyond the bound are not tested, so all rows that share the given leading
        // values are inside.
        if (j == m - 1) {
            sql += partCompare(col, bare, greater ? PartOp::GreaterEq : PartOp::LessEq, bound.at(j), params, nullsOut);
            break;
        }
        sql += QLatin1Char('(')
               + partCompare(col, bare, greater ? PartOp::Greater : PartOp::Less, bound.at(j), params, nullsOut);
        sql += QStringLiteral(" OR (") + partCompare(col, bare, PartOp::Equal, bound.at(j), params)
               + QStringLiteral(" AND ");
        // Two parentheses stay open per part, one before the comparison and one after OR; they are
        // closed together behind the last part.
        open += 2;
    }
    sql += QString(open, QLatin1Char(')'));
    if (m > 1) { // implied by the bound; the first column alone lets the planner use the index
        const KeyPart &p = m_key.front();
        sql += QStringLiteral(" AND ")
               + partCompare(partSql(p), column(p.field), (lower != p.desc) ? PartOp::GreaterEq : PartOp::LessEq,
                             bound.at(0), params, firstNullsOut);
    }
    return QLatin1Char('(') + sql + QLatin1Char(')');
}

// Builds the condition from the range and the filter expression and adds its parameters in the
// order of the text. A filter callback cannot be expressed here; loadOrder applies it to the rows
// afterwards. inRange tests the same bounds in memory, so the two must be changed together.
QString Table::whereSql(QVariantList &params) const
{
    QStringList conds;
    if (m_hasRange && !m_key.empty()) {
        // NULL sorts first: with an ascending first part the lower bound drops
        // rows whose first part is NULL (unless it is NULL itself), with a
        // descending one the upper bound does
        const bool desc = m_key.front().desc;
        // With an ascending part and a range from 10 to 20, the lower bound a >= ? already loses
        // the NULL rows, so the upper one can be a plain a <= ? instead of (a <= ? OR a IS NULL).
        const bool fromDropsNulls = !desc && !m_rangeFrom.isEmpty() && !m_rangeFrom.at(0).isNull();
        const bool toDropsNulls = desc && !m_rangeTo.isEmpty() && !m_rangeTo.at(0).isNull();
        if (!m_rangeFrom.isEmpty())
            conds << boundSql(m_rangeFrom, true, params, toDropsNulls);
        if (!m_rangeTo.isEmpty())
            conds << boundSql(m_rangeTo, false, params, fromDropsNulls);
    }
    if (filterExprActive())
        conds << compiledFilter().toSql([this](int f) { return column(f); }, params,
                                        GetFilterOptions().caseInsensitive);
    return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

// Reads the ids and key values of all rows in order, lets the filter callback drop some, and only
// then installs the result. m_keys is one flat list: with k key parts, part j of the row at
// position pos stands at pos * k + j. Each method that touches the order has to keep k entries per
// id.
void Table::loadOrder()
{
    // The rows cached before another cursor of the program wrote the table
    // (or a transaction was rolled back) are not read with the new order
    // otherwise: a reload that clears the stale mark reads them again.
    if (Stale())
        dropCache();
    // Nothing of the order changes before it is read whole.
    const quint64 writes = m_db->tableWrites(m_def.name);
    QStringList cols{QStringLiteral("\"_rid\"")};
    for (const KeyPart &p : m_key)
        cols << column(p.field);
    QVariantList params;
    const QString where = whereSql(params);
    const std::size_t k = m_key.size();
    std::vector<qint64> ids;
    ids.reserve(std::size_t(RecordCount()) + 16);
    QList<QVariant> keys;
    keys.reserve(qsizetype((std::size_t(RecordCount()) + 16) * k));
    {
        // given back (reset) before a filter handler runs
        StatementCache::Loan q = m_db->statement(
            QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                .arg(cols.join(QStringLiteral(", ")), m_quotedName, where, orderBySql()),
            m_def.name);
        for (int i = 0; i < params.size(); ++i)
            q->bind(i, params.at(i));
        while (q->step()) {
            ids.push_back(q->intValue(0));
            for (std::size_t j = 0; j < k; ++j)
                keys.push_back(q->value(int(j) + 1));
        }
    }
    // The callback needs whole rows, not just keys, so they are fetched in blocks of 512. The
    // cache is trimmed before each block is fetched, not after, because the loop then reads the
    // rows of that block from it.
    if (filterCallbackActive()) {
        std::vector<qint64> kept;
        QList<QVariant> keptKeys;
        for (std::size_t start = 0; start < ids.size(); start += 512) {
            const std::size_t end = qMin(ids.size(), start + 512);
            trimCache();
            fetchRows(std::vector<qint64>(ids.begin() + long(start), ids.begin() + long(end)));
            for (std::size_t i = start; i < end; ++i) {
                if (passesFilterCallback(m_cache.at(ids[i]).values)) {
                    kept.push_back(ids[i]);
                    // The keys of a kept row move with its id. With k = 2 the row i = 3 owns the
                    // entries 6 and 7.
                    keptKeys.append(keys.mid(qsizetype(i * k), qsizetype(k)));
                }
            }
        }
        ids.swap(kept);
        keys.swap(keptKeys);
    }
    m_keys = std::move(keys);
    keysChanged();
    // This is the count from before the query. A write counted while the rows were read or the
    // filter handlers ran is therefore not taken as seen.
    m_writesSeen = writes;
    m_lastFetch = -2;
    setOrder(std::move(ids));
}

namespace {
// The index keys of an order and the write count of the table they were read at.
struct KeptOrder
{
    QList<QVariant> keys;
    quint64 writesSeen;
};
} // namespace

// Neither the ids nor m_key are part of the state, so it fits only the list of rows and the key
// parts it was taken with.
std::any Table::orderState() const
{
    return KeptOrder{m_keys, m_writesSeen};
}

void Table::restoreOrderState(std::any state)
{
    // With a state of another type, or an empty one, the cast gives null and the keys stay as they
    // are; the resets below are done in either case.
    if (auto *kept = std::any_cast<KeptOrder>(&state)) {
        m_keys = std::move(kept->keys);
        m_writesSeen = kept->writesSeen;
    }
    keysChanged();
    m_lastFetch = -2;
}

// ---------------------------------------------------------------- keys

int Table::compareKeyAt(int pos, const QVariantList &key, bool forceCi) const
{
    // The sign follows the index order: negative means the entry stands before the key, also for
    // descending parts. Only the values given are compared, so a shorter key equals every entry
    // that begins with it. The key must not have more values than m_key has parts.
    const std::size_t k = m_key.size();
    const std::vector<qint64> *keys = integerKeys();
    if (keys && std::size_t(key.size()) <= k && keys->size() >= (std::size_t(pos) + 1) * k) {
        // Integer keys compare as integers (compareValues orders them so too).
        const qint64 *at = keys->data() + std::size_t(pos) * k;
        int j = 0;
        // The loop ends at the first wanted value that is no integer, for instance NULL. The
        // general comparison below then starts again at the first part, which is harmless because
        // the parts passed so far were equal.
        for (qint64 wanted = 0; j < key.size() && integerValue(key.at(j), wanted); ++j) {
            if (at[j] == wanted)
                continue;
            const int c = at[j] < wanted ? -1 : 1;
            return m_key[std::size_t(j)].desc ? -c : c;
        }
        if (j == key.size())
            return 0;
    }
    for (int j = 0; j < key.size(); ++j) {
        const KeyPart &p = m_key[std::size_t(j)];
        // forceCi makes text compare without case even where the index counts it; locateByKeys
        // uses this to find the whole run of spellings.
        int c = compareValues(m_keys.at(qsizetype(std::size_t(pos) * k + std::size_t(j))), key.at(j),
                              p.caseSensitive && !forceCi);
        if (p.desc)
            c = -c;
        if (c != 0)
            return c;
    }
    return 0;
}

// Makes the integer copy of m_keys on first use, in the same flat layout. It is all or nothing: a
// single NULL, text or floating-point key gives null, and that answer is kept so that the list is
// not scanned for each search.
const std::vector<qint64> *Table::integerKeys() const
{
    if (m_intKeysState == IntKeysUnknown) {
        m_intKeys.clear();
        m_intKeys.reserve(std::size_t(m_keys.size()));
        m_intKeysState = IntKeysMade;
        for (const QVariant &v : m_keys) {
            qint64 n = 0;
            if (!integerValue(v, n)) {
                m_intKeysState = IntKeysNone;
                m_intKeys.clear();
                break;
            }
            m_intKeys.push_back(n);
        }
    }
    return m_intKeysState == IntKeysMade ? &m_intKeys : nullptr;
}

// Gives the first position whose entry is not before the key, or RecordCount() if all are before
// it. For the keys 10, 20, 20, 30 and the wanted 20 the range shrinks from 0..4 to 0..2, 0..1 and
// 1..1, so the result is 1, the first of the equal ones.
int Table::lowerBound(const QVariantList &key, bool forceCi) const
{
    int lo = 0, hi = RecordCount();
    // Integer keys compare as integers (compareValues orders them so too).
    constexpr int MaxIntParts = 8;
    qint64 wanted[MaxIntParts];
    // The size test comes first, so `wanted` is not written beyond its eight places. Longer keys
    // take the general search below.
    bool integers = key.size() <= MaxIntParts && std::size_t(key.size()) <= m_key.size();
    for (int j = 0; integers && j < key.size(); ++j)
        integers = integerValue(key.at(j), wanted[j]);
    const std::vector<qint64> *keys = integers ? integerKeys() : nullptr;
    // The copy is used only if it has exactly k values per row, since `below` reads it without
    // further checks.
    if (keys && keys->size() == std::size_t(RecordCount()) * m_key.size()) {
        const std::size_t k = m_key.size();
        auto below = [&](int pos) {
            const qint64 *at = keys->data() + std::size_t(pos) * k;
            for (int j = 0; j < key.size(); ++j) {
                if (at[j] == wanted[j])
                    continue;
                // The first part that differs decides; in a descending part the larger values
                // stand before the wanted one.
                return m_key[std::size_t(j)].desc ? at[j] > wanted[j] : at[j] < wanted[j];
            }
            return false;
        };
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (below(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compareKeyAt(mid, key, forceCi) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Gives the row's own position if it is listed under these values, otherwise the place where it
// would be inserted. A caller that needs to know which must compare the id found there, as Locate
// does.
int Table::positionOf(qint64 id, const QVector<QVariant> &values) const
{
    QVariantList key;
    key.reserve(qsizetype(m_key.size()));
    for (const KeyPart &p : m_key)
        key << values.at(p.field);
    const std::vector<qint64> &ids = orderIds();
    // rows are mostly added in the order of the index (new numbers): a row
    // after the last one needs no search
    if (!ids.empty()) {
        const int last = int(ids.size()) - 1;
        const int c = compareKeyAt(last, key, false);
        // The ids compare strictly, so a row that is itself the last one does not get the place
        // behind it but goes on to the search and finds itself.
        if (c < 0 || (c == 0 && ids.back() < id))
            return int(ids.size());
    }
    int lo = lowerBound(key, false);
    int hi = lo;
    {
        // Together with lowerBound this encloses the equal keys. For the keys 10, 20, 20, 30 with
        // the ids 4, 2, 7, 1, a row with key 20 and id 5 gets lo = 1 and hi = 3, and the search by
        // id below ends at 2, between the ids 2 and 7.
        int a = lo, b = int(ids.size());
        while (a < b) { // first entry above the key
            const int mid = (a + b) / 2;
            if (compareKeyAt(mid, key, false) <= 0)
                a = mid + 1;
            else
                b = mid;
        }
        hi = a;
    }
    // within equal keys the order is by id
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (ids[std::size_t(mid)] < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The sort order alone decides the place; the three unnamed arguments have no influence on it.
int Table::placeFor(qint64 id, const QVector<QVariant> &values, int, bool, bool)
{
    const int pos = positionOf(id, values);
    insertOrder(pos, id, values);
    return pos;
}

// Keeps m_keys in step with a row that enters the order at `pos`. With two key parts and pos = 3
// the new values go to the entries 6 and 7, and all later ones move up.
void Table::orderInserted(int pos, const QVector<QVariant> &values)
{
    const qsizetype k = qsizetype(m_key.size());
    for (qsizetype j = 0; j < k; ++j)
        m_keys.insert(pos * k + j, values.at(m_key[std::size_t(j)].field));
    // The integer keys follow as long as the new ones are integers too.
    if (m_intKeysState != IntKeysMade)
        return;
    // The new values are gathered before the copy is touched, so that a NULL in the second part
    // cannot leave m_intKeys with half a row.
    std::vector<qint64> added(std::size_t(k), 0);
    for (qsizetype j = 0; j < k; ++j) {
        if (!integerValue(values.at(m_key[std::size_t(j)].field), added[std::size_t(j)])) {
            keysChanged();
            return;
        }
    }
    m_intKeys.insert(m_intKeys.begin() + pos * k, added.begin(), added.end());
}

// Compares with regard to case even for an index that ignores it, so a change from "abc" to "ABC"
// counts as a changed key.
bool Table::keyUnchanged(int pos, const QVector<QVariant> &values) const
{
    const qsizetype k = qsizetype(m_key.size());
    for (qsizetype j = 0; j < k; ++j) {
        if (compareValues(m_keys.at(pos * k + j), values.at(m_key[std::size_t(j)].field), true) != 0)
            return false;
    }
    return true;
}

// Removes the k entries of the row from both lists. A copy that was not made needs no care:
// integerKeys either builds it from m_keys later or has already ruled it out.
void Table::orderErased(int pos)
{
    const qsizetype k = qsizetype(m_key.size());
    m_keys.remove(pos * k, k);
    if (m_intKeysState == IntKeysMade)
        m_intKeys.erase(m_intKeys.begin() + pos * k, m_intKeys.begin() + (pos + 1) * k);
}

// Converts search values to the stored form of their fields, so that they compare like the entries
// of m_keys. Fewer values than key parts are allowed and address the leading parts; more throw, as
// does any value at all when m_key is empty.
QVariantList Table::keyValues(const QVariantList &given) const
{
    if (given.size() > int(m_key.size()))
        throw EDatabaseError(QStringLiteral("Schlüssel mit %1 Werten für einen Index mit %2 Feldern")
                                 .arg(given.size())
                                 .arg(m_key.size()));
    QVariantList out;
    for (int j = 0; j < given.size(); ++j) {
        const FieldDef &f = m_def.fields.at(m_key[std::size_t(j)].field);
        out << keyValue(f.type, given.at(j), f.size, f.name);
    }
    return out;
}

// ---------------------------------------------------------------- ranges

int Table::compareBound(const QVector<QVariant> &values, const QVariantList &bound) const
{
    // Works on the field values of a row instead of m_keys, so the row need not have a position
    // yet. Only the parts of the bound count: a row (5, 9) equals the bound (5).
    for (int j = 0; j < bound.size(); ++j) {
        const KeyPart &p = m_key[std::size_t(j)];
        int c = compareValues(values.at(p.field), bound.at(j), p.caseSensitive);
        if (p.desc)
            c = -c;
        if (c != 0)
            return c;
    }
    return 0;
}

bool Table::inRange(const QVector<QVariant> &values) const
{
    if (!m_hasRange)
        return true;
    // An empty bound list leaves its end of the range open.
    if (!m_rangeFrom.isEmpty() && compareBound(values, m_rangeFrom) < 0)
        return false;
    return m_rangeTo.isEmpty() || compareBound(values, m_rangeTo) <= 0;
}

void Table::SetRange(const QVariantList &from, const QVariantList &to)
{
    checkActive();
    CheckBrowseMode();
    // Both lists are converted before any member changes, so a value that does not fit its field
    // throws with the old range intact.
    QVariantList f = keyValues(from);
    QVariantList t = keyValues(to);
    // After the swaps f and t hold the former bounds, which the failure path swaps back.
    std::swap(m_rangeFrom, f);
    std::swap(m_rangeTo, t);
    const bool hadRange = std::exchange(m_hasRange, true);
    try {
        reloadKeepingRow(true);
    } catch (...) {
        std::swap(m_rangeFrom, f);
        std::swap(m_rangeTo, t);
        m_hasRange = hadRange;
        throw;
    }
}

void Table::CancelRange()
{
    if (!m_hasRange)
        return;
    if (Active())
        CheckBrowseMode(); // a pending edit is posted under the range it was made in
    m_hasRange = false;
    QVariantList from = std::exchange(m_rangeFrom, {});
    QVariantList to = std::exchange(m_rangeTo, {});
    // as with a classic table, the cursor stays on its row (setting a range goes to the first)
    if (!Active())
        return;
    // Flag and bounds are already cleared at this point, because the reload builds its condition
    // from them; a failure has to restore all three.
    try {
        reloadKeepingRow(false);
    } catch (...) {
        m_hasRange = true;
        m_rangeFrom = std::move(from);
        m_rangeTo = std::move(to);
        throw;
    }
}

// ---------------------------------------------------------------- searches

bool Table::FindKey(const QVariantList &key)
{
    checkActive();
    CheckBrowseMode();
    // Has to come before the search: a refresh may replace the order, and a position found earlier
    // would then point to another row.
    refreshIfStale();
    const QVariantList k = keyValues(key);
    const int pos = lowerBound(k, false);
    // lowerBound gives the first entry not before the key, so one comparison tells whether the key
    // exists. Among equal keys the cursor goes to the first; without a match it is not moved.
    if (pos >= RecordCount() || compareKeyAt(pos, k, false) != 0)
        return false;
    moveTo(pos, true);
    return true;
}

void Table::FindNearest(const QVariantList &key)
{
    checkActive();
    CheckBrowseMode();
    refreshIfStale();
    if (IsEmpty())
        return;
    // If all keys are before the wanted one, lowerBound gives the row count, and qMin leads to the
    // last row instead. The check for an empty table above keeps this from becoming -1.
    const int pos = qMin(lowerBound(keyValues(key), false), RecordCount() - 1);
    moveTo(pos, true);
}

// The return value tells whether the order in memory could answer the question at all, `found`
// what the answer was. False sends Locate to its SQL search, whereas true with `found` false is a
// definite miss.
bool Table::locateByKeys(const QList<int> &fields, const QVariantList &values, LocateOptions options, bool &found)
{
    if (options.partialKey || fields.size() > int(m_key.size()))
        return false;
    // The fields must be the leading key parts in the same sequence. The case rule matters for
    // entries like (ABC,1), (ABC,2), (abc,1): without regard to case the first and third are
    // equal, but the second lies between them.
    for (int j = 0; j < fields.size(); ++j) {
        if (fields.at(j) != m_key[std::size_t(j)].field)
            return false;
        // behind a part whose order counts letter case, keys equal without
        // regard to case no longer lie together: search with SQL
        if (m_key[std::size_t(j)].caseSensitive && j + 1 < fields.size())
            return false;
    }
    // the order refines the case-insensitive order: equal keys lie together
    found = false;
    const std::size_t k = m_key.size();
    // Walks through the entries that are equal without regard to case and takes the first that
    // also passes the wanted comparison. A case-sensitive search for "abc" thus passes over "ABC"
    // in the same run.
    for (int pos = lowerBound(values, true); pos < RecordCount() && compareKeyAt(pos, values, true) == 0; ++pos) {
        bool exact = true;
        for (int j = 0; j < values.size() && exact; ++j) {
            const QVariant &a = m_keys.at(qsizetype(std::size_t(pos) * k + std::size_t(j)));
            exact = compareValues(a, values.at(j), !options.caseInsensitive) == 0;
        }
        if (exact) {
            moveTo(pos, true);
            found = true;
            break;
        }
    }
    return true;
}

// Gives one record number per key, counted from 1, with 0 for a key that is not there, and loads
// the matching rows into the cache without moving the cursor. The result is empty if there are no
// keys or the fields are not the leading key parts.
std::vector<int> Table::Prefetch(const QString &keyFields, const QList<QVariantList> &keys)
{
    checkActive();
    std::vector<int> recNos;
    if (keys.isEmpty())
        return recNos;
    QVariantList conv;
    // The first key serves only to resolve the field names here; the loop below converts each key
    // for itself.
    const QList<int> fields = locateFields(keyFields, keys.first(), conv);
    if (fields.size() > int(m_key.size()))
        return recNos;
    for (int j = 0; j < fields.size(); ++j) {
        if (fields.at(j) != m_key[std::size_t(j)].field)
            return recNos;
    }
    constexpr std::size_t MaxRows = 512;   // one statement of the large block
    const std::vector<qint64> &ids = orderIds();
    std::vector<int> positions;
    positions.reserve(MaxRows);
    recNos.reserve(std::size_t(keys.size()));
    for (const QVariantList &key : keys) {
        const QVariantList k = keyValues(key);
        int pos = lowerBound(k, false);
        recNos.push_back(pos < RecordCount() && compareKeyAt(pos, k, false) == 0 ? pos + 1 : 0);
        for (; pos < RecordCount() && compareKeyAt(pos, k, false) == 0; ++pos) {
            if (m_cache.find(ids[std::size_t(pos)]) == m_cache.end())
                positions.push_back(pos);
        }
    }
    // Repeated keys give the same positions twice, and unique removes only neighbours, hence the
    // sort. The cut to 512 then keeps the rows that come first in the order; recNos stays
    // complete.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.size() > MaxRows)
        positions.resize(MaxRows);
    std::vector<qint64> want;
    want.reserve(positions.size());
    for (const int pos : positions)
        want.push_back(ids[std::size_t(pos)]);
    if (!want.empty()) {
        trimCache();
        fetchRows(want);
    }
    return recNos;
}

// Asks the order in memory first and falls back to SQL for partial keys, fields outside the
// leading key parts and mixed letter case. The SQL search runs under the current range and filter
// and in the current order, so both ways go to the first match.
bool Table::Locate(const QString &keyFields, const QVariantList &values, LocateOptions options)
{
    checkActive();
    CheckBrowseMode();
    refreshIfStale();
    QVariantList conv;
    const QList<int> fields = locateFields(keyFields, values, conv);
    bool found = false;
    if (locateByKeys(fields, conv, options, found))
        return found;

    QVariantList params;
    QString where = whereSql(params); // its parameters come first, as its text does
    QStringList conds;
    const QLatin1String coll(options.caseInsensitive ? CollationCI : CollationCS);
    for (int i = 0; i < fields.size(); ++i) {
        const QString col = column(fields.at(i));
        const QVariant &v = conv.at(i);
        // In SQL a comparison "= ?" with NULL is never true, so NULL needs its own test and binds
        // nothing.
        if (v.isNull()) {
            conds << col + QStringLiteral(" IS NULL");
        } else if (m_def.fields.at(fields.at(i)).type != FieldType::String) {
            conds << col + QStringLiteral(" = ?");
            params << v;
        } else if (options.partialKey) {
            // The text is bound twice, once for its length and once for the comparison: "Mei"
            // compares the first three characters of the column.
            conds << QStringLiteral("substr(%1, 1, length(?)) COLLATE %2 = ?").arg(col, coll);
            params << v << v;
        } else {
            conds << QStringLiteral("%1 COLLATE %2 = ?").arg(col, coll);
            params << v;
        }
    }
    where = where.isEmpty() ? QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "))
                            : where + QStringLiteral(" AND ") + conds.join(QStringLiteral(" AND "));
    QString cols = QStringLiteral("\"_rid\"");
    for (const KeyPart &p : m_key)
        cols += QStringLiteral(", ") + column(p.field);
    // The column numbers used below depend on this sequence: "_rid" is 0, the k key columns
    // follow, the n fields start at 1 + k and "_ver" is 1 + k + n. With k = 2 and n = 5 the fields
    // are 3 to 7 and "_ver" is 8.
    cols += QStringLiteral(", ") + m_columnList + QStringLiteral(", \"_ver\"");
    int pos = -1;
    {
        // given back (reset) before the cursor moves: no read lock stays
        // while the handlers of the move run
        StatementCache::Loan q = m_db->statement(
            QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4").arg(cols, m_quotedName, where, orderBySql()), m_def.name);
        for (int i = 0; i < params.size(); ++i)
            q->bind(i, params.at(i));
        const std::vector<qint64> &ids = orderIds();
        const int k = int(m_key.size());
        const int n = m_def.fields.size();
        // Goes on past rows that have no position in the order, such as those the filter callback
        // rejected, since the SQL text knows nothing of the callback.
        while (pos < 0 && q->step()) {
            const qint64 id = q->intValue(0);
            RowData row;
            row.values.reserve(n);
            for (int i = 0; i < n; ++i)
                row.values.append(q->value(1 + k + i));
            row.version = q->intValue(1 + k + n);
            pos = positionOf(id, row.values);
            // The values just read may differ from the keys the order was loaded with, and then
            // the search by key misses the row. The id is looked for directly before the row is
            // given up.
            if (pos >= int(ids.size()) || ids[std::size_t(pos)] != id)
                pos = findIdLinear(id);
            if (pos >= 0) {
                // Trimmed before the row is added, so that trimming cannot drop it again.
                trimCache();
                cacheRow(id, std::move(row));
            }
        }
    }
    if (pos < 0)
        return false;
    moveTo(pos, true);
    return true;
}

} // namespace rdesk::db
