#pragma once
// A dataset or field event: an ordered list of handlers.
//
// Handlers run in the order they were added; a handler that throws stops the
// ones after it and the action that raised the event (a BeforePost handler
// throwing ESilentAbort keeps the record in edit mode). `add` returns an id for
// `remove`; `set` replaces all handlers with one.

#include <functional>
#include <utility>
#include <vector>

namespace rdesk::db {

template <typename... Args>
class Event
{
public:
    using Handler = std::function<void(Args...)>;

    int add(Handler h)
    {
        m_handlers.emplace_back(++m_lastId, std::move(h));
        return m_lastId;
    }
    void set(Handler h)
    {
        clear();
        if (h)
            add(std::move(h));
    }
    void remove(int id)
    {
        for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
            if (it->first == id) {
                m_handlers.erase(it);
                return;
            }
        }
    }
    void clear() { m_handlers.clear(); }
    bool empty() const { return m_handlers.empty(); }
    std::size_t size() const { return m_handlers.size(); }

    void operator()(Args... args) const
    {
        if (m_handlers.empty())
            return;
        // a copy, so that a handler may add or remove handlers safely
        const auto handlers = m_handlers;
        for (const auto &h : handlers)
            h.second(args...);
    }

private:
    std::vector<std::pair<int, Handler>> m_handlers;
    int m_lastId = 0;
};

} // namespace rdesk::db
