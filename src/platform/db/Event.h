#pragma once
// A dataset or field event: an ordered list of handlers.
//
// Handlers run in the order they were added; a handler that throws stops the
// ones after it and the action that raised the event (a BeforePost handler
// throwing ESilentAbort keeps the record in edit mode). `add` returns an id for
// `remove`; `set` replaces all handlers with one.

#include <functional>
#include <memory>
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
        auto handlers = std::make_shared<List>(m_handlers ? *m_handlers : List{});
        handlers->emplace_back(++m_lastId, std::move(h));
        m_handlers = std::move(handlers);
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
        if (!m_handlers)
            return;
        for (auto it = m_handlers->begin(); it != m_handlers->end(); ++it) {
            if (it->first == id) {
                auto handlers = std::make_shared<List>(*m_handlers);
                handlers->erase(handlers->begin() + (it - m_handlers->begin()));
                m_handlers = handlers->empty() ? nullptr : std::move(handlers);
                return;
            }
        }
    }
    void clear() { m_handlers.reset(); }
    bool empty() const { return !m_handlers; }
    std::size_t size() const { return m_handlers ? m_handlers->size() : 0; }

    void operator()(Args... args) const
    {
        if (!m_handlers)
            return;
        // The list of the moment is kept alive while it runs: a handler may
        // add or remove handlers (a new list), and the event runs often
        // enough (every field write, every post) that it is not copied.
        const std::shared_ptr<const List> handlers = m_handlers;
        for (const auto &h : *handlers)
            h.second(args...);
    }

private:
    using List = std::vector<std::pair<int, Handler>>;
    std::shared_ptr<const List> m_handlers; // null when there is none
    int m_lastId = 0;
};

} // namespace rdesk::db
