#pragma once
// The prepared statements of one connection, kept by their text.
//
// A cursor sets ranges, filters and searches over and over (a list sets a
// range for every team and searches every runner); each of them is a
// statement whose text repeats. The connection keeps them prepared, at most
// `capacity` of them (the one used longest ago goes first), and lends one
// out for a single use:
// - the loan resets the statement and clears its bindings when it ends,
//   also on an exception, so that no read lock stays behind;
// - a text whose statement is lent out already (a filter handler that
//   searches the same table while its order is read) gets a statement of
//   its own, prepared for that loan and finished after it;
// - clear() forgets every statement (after a schema change of this
//   connection, before it closes); one lent out then is finished when its
//   loan ends instead of coming back.
// Another program's schema change needs nothing: SQLite prepares a kept
// statement again before its next step.

#include "platform/db/RawStatement.h"

#include <QString>

#include <cstddef>
#include <unordered_map>

struct sqlite3;

namespace rdesk::db {

class StatementCache
{
    struct Slot;

public:
    static constexpr std::size_t DefaultCapacity = 128;

    explicit StatementCache(std::size_t capacity = DefaultCapacity) : m_capacity(capacity) {}
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // A statement for one use: bind, step or write, then let it go.
    class Loan
    {
    public:
        Loan(Loan &&other) noexcept;
        Loan &operator=(Loan &&) = delete;
        Loan(const Loan &) = delete;
        Loan &operator=(const Loan &) = delete;
        ~Loan();

        RawStatement &operator*() { return m_slot ? m_slot->statement : m_own; }
        RawStatement *operator->() { return &**this; }

    private:
        friend class StatementCache;
        Loan(StatementCache *cache, Slot *slot) : m_cache(cache), m_slot(slot) {}
        explicit Loan(RawStatement own) : m_own(std::move(own)) {}

        StatementCache *m_cache = nullptr;
        Slot *m_slot = nullptr;   // a kept statement, or
        RawStatement m_own;       // one of this loan alone
    };

    // The statement of `sql` on `db`, prepared when it is not kept; its
    // errors name `table`. Raises the engine error when it cannot be prepared.
    Loan take(sqlite3 *db, const QString &sql, const QString &table);

    // Forgets every kept statement (see above).
    void clear();

    std::size_t size() const { return m_slots.size(); }
    std::size_t capacity() const { return m_capacity; }
    // Statements prepared by take() so far (tests and benchmarks count them).
    quint64 prepared() const { return m_prepared; }

private:
    struct Slot
    {
        QString sql;
        RawStatement statement;
        quint64 lastUse = 0;
        bool lent = false;
        bool forgotten = false; // cleared while lent: finished when it comes back
    };

    void giveBack(Slot *slot);
    void makeRoom();

    std::size_t m_capacity;
    // Nodes keep their place when the map grows: a loan points into it.
    std::unordered_map<QString, Slot> m_slots;
    quint64 m_uses = 0;
    quint64 m_prepared = 0;
};

} // namespace rdesk::db
