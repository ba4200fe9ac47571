#pragma once
// TPmSortedList: the base of the program's small in-memory sorted lists. It
// owns its items and keeps them ordered by the comparison a subclass
// supplies. The lists are short, so insertion and search scan linearly.

#include <memory>
#include <utility>
#include <vector>

namespace rdesk {

template <typename T>
class TPmSortedList
{
public:
    TPmSortedList() = default;
    TPmSortedList(const TPmSortedList &) = delete;
    TPmSortedList &operator=(const TPmSortedList &) = delete;
    virtual ~TPmSortedList() { freeAll(); }

    // Negative when `a` sorts before `b`, 0 when equal, 1 when after. The
    // base order knows nothing and says "after" for every pair, so Add
    // appends and Find finds nothing.
    virtual int Compare(const T &a, const T &b) const
    {
        (void)a;
        (void)b;
        return 1;
    }

    // Inserts before the first element that sorts strictly after `item`
    // (equal items keep their insertion order); returns the item's index.
    virtual int Add(std::unique_ptr<T> item)
    {
        int index = 0;
        const int n = Count();
        while (index < n && Compare(*item, *m_items[index]) >= 0)
            ++index;
        m_items.insert(m_items.begin() + index, std::move(item));
        return index;
    }

    // The first element equal to `key`. The scan stops (nullptr) at the first
    // element whose comparison with the key is exactly 1.
    virtual T *Find(const T &key) const
    {
        for (const auto &e : m_items) {
            const int c = Compare(*e, key);
            if (c == 0)
                return e.get();
            if (c == 1)
                return nullptr;
        }
        return nullptr;
    }

    // Frees every item in list order, then empties the list.
    virtual void Clear() { freeAll(); }

    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    T *Items(int index) const { return m_items.at(std::size_t(index)).get(); }
    T *operator[](int index) const { return Items(index); }
    // Removes and frees the item at `index`.
    virtual void Delete(int index) { m_items.erase(m_items.begin() + index); }

protected:
    // Puts `item` at `index`, whatever the order says (lists kept in arrival
    // order insert where they need to).
    void InsertAt(int index, std::unique_ptr<T> item) { m_items.insert(m_items.begin() + index, std::move(item)); }
    // Removes the item at `index` and hands it over.
    std::unique_ptr<T> TakeAt(int index)
    {
        std::unique_ptr<T> item = std::move(m_items.at(std::size_t(index)));
        m_items.erase(m_items.begin() + index);
        return item;
    }

private:
    void freeAll()
    {
        for (auto &e : m_items)
            e.reset();
        m_items.clear();
    }

    std::vector<std::unique_ptr<T>> m_items;
};

} // namespace rdesk
