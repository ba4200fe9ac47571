#include "platform/db/StatementCache.h"

namespace rdesk::db {

StatementCache::~StatementCache()
{
    // A loan outliving its connection is a fault of its holder: its slot
    // goes with the map, the statement with it.
    m_slots.clear();
}

StatementCache::Loan::Loan(Loan &&other) noexcept
    : m_cache(other.m_cache), m_slot(other.m_slot), m_own(std::move(other.m_own))
{
    other.m_cache = nullptr;
    other.m_slot = nullptr;
}

StatementCache::Loan::~Loan()
{
    (**this).reset();
    if (m_cache && m_slot)
        m_cache->giveBack(m_slot);
}

StatementCache::Loan StatementCache::take(sqlite3 *db, const QString &sql, const QString &table)
{
    ++m_uses;
    const auto found = m_slots.find(sql);
    if (found != m_slots.end()) {
        Slot &slot = found->second;
        if (slot.lent || slot.forgotten) {
            // in use further up: a statement of its own for this loan
            ++m_prepared;
            return Loan(RawStatement(db, sql, table));
        }
        slot.lent = true;
        slot.lastUse = m_uses;
        slot.statement.setTable(table);
        return Loan(this, &slot);
    }
    RawStatement statement(db, sql, table); // raises before anything is kept
    ++m_prepared;
    makeRoom();
    Slot &slot = m_slots[sql];
    slot.sql = sql;
    slot.statement = std::move(statement);
    slot.lastUse = m_uses;
    slot.lent = true;
    return Loan(this, &slot);
}

void StatementCache::giveBack(Slot *slot)
{
    slot->lent = false;
    if (slot->forgotten) {
        const QString sql = slot->sql; // not the key of the node it erases
        m_slots.erase(sql);            // the statement is finished with its slot
    }
}

void StatementCache::makeRoom()
{
    while (m_slots.size() >= m_capacity) {
        auto oldest = m_slots.end();
        for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
            if (!it->second.lent && (oldest == m_slots.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        }
        if (oldest == m_slots.end())
            return; // every one is lent out: the cache grows for the moment
        m_slots.erase(oldest);
    }
}

void StatementCache::clear()
{
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (it->second.lent) {
            it->second.forgotten = true;
            ++it;
        } else {
            it = m_slots.erase(it);
        }
    }
}

} // namespace rdesk::db
