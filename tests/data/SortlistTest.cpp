/*
 * Exercises a sorted list that owns its items and takes its order from a virtual Compare. The
 * helper lists differ in that comparison: one gives -1, 0 or 1, one the raw key difference, one
 * counts its calls. Find scans from the front and gives up once Compare returns exactly 1, so the
 * call counts show where a scan ended.
 */
#include "data/Sortlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace rdesk;

namespace {

// Counts the living items so tests can see that the list frees them.
struct Item
{
    // A copied Item would count down on destruction without having counted up, so items are passed
    // by pointer or reference.
    Item(int key, char tag, int *alive) : key(key), tag(tag), alive(alive) { ++*alive; }
    ~Item() { --*alive; }
    int key;
    char tag;
    int *alive;
};

// Orders by key alone; the tag plays no part, so it can tell items with equal keys apart.
class AscendingList : public TPmSortedList<Item>
{
public:
    using TPmSortedList<Item>::Add;
    int Compare(const Item &a, const Item &b) const override
    {
        return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
    }
    // Without the using declaration above, this overload would hide the base Add that takes a
    // finished item.
    int Add(int key, char tag) { return Add(std::make_unique<Item>(key, tag, &alive)); }
    int alive = 0;
};

// Compares by difference, so "after" can be more than 1: Find must not stop there.
class DifferenceList : public AscendingList
{
public:
    int Compare(const Item &a, const Item &b) const override
    {
        ++calls;
        return a.key - b.key;
    }
    // Mutable because Compare is const yet has to count.
    mutable int calls = 0;
};

// Records how often the comparison ran.
class CountingList : public AscendingList
{
public:
    int Compare(const Item &a, const Item &b) const override
    {
        ++calls;
        return AscendingList::Compare(a, b);
    }
    mutable int calls = 0;
};

std::vector<int> keys(const TPmSortedList<Item> &list)
{
    std::vector<int> result;
    for (int i = 0; i < list.Count(); ++i)
        result.push_back(list[i]->key);
    return result;
}

} // namespace

TEST(Sortlist, InsertsInOrderAndReturnsTheIndex)
{
    AscendingList list;
    EXPECT_EQ(list.Add(3, 'a'), 0);
    EXPECT_EQ(list.Add(1, 'b'), 0);
    // 2 goes between 1 and 3, hence index 1.
    EXPECT_EQ(list.Add(2, 'c'), 1);
    EXPECT_EQ(keys(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Add(4, 'd'), 3);
}

TEST(Sortlist, EqualItemsKeepTheirInsertionOrder)
{
    AscendingList list;
    list.Add(2, 'x');
    list.Add(1, 'A');
    list.Add(1, 'B');
    // A and B already hold 0 and 1, so C lands at 2 and x moves on to 3.
    EXPECT_EQ(list.Add(1, 'C'), 2);
    EXPECT_EQ(list[0]->tag, 'A');
    EXPECT_EQ(list[1]->tag, 'B');
    EXPECT_EQ(list[2]->tag, 'C');
    const int alive = list.alive;
    // The search key is an Item too and raises the counter by one; Find itself must add none.
    const Item key(1, '?', &list.alive);
    EXPECT_EQ(list.Find(key)->tag, 'A'); // the first of equal items
    EXPECT_EQ(list.alive, alive + 1);
}

TEST(Sortlist, FindStopsAtTheFirstGreaterElement)
{
    CountingList list;
    int alive = 0;
    EXPECT_EQ(list.Find(Item(1, '?', &alive)), nullptr); // empty list
    for (int k : {10, 20, 30})
        list.Add(k, 'k');
    // Reset before a counted search, so comparisons made earlier do not show up in the figure.
    list.calls = 0;
    EXPECT_EQ(list.Find(Item(5, '?', &alive)), nullptr);
    EXPECT_EQ(list.calls, 1); // smaller than the first: stops at once
    list.calls = 0;
    EXPECT_EQ(list.Find(Item(40, '?', &alive)), nullptr);
    EXPECT_EQ(list.calls, 3); // greater than all: scans to the end
    EXPECT_EQ(list.Find(Item(20, '?', &alive))->key, 20);
}

TEST(Sortlist, FindStopsOnlyOnExactlyOne)
{
    DifferenceList list;
    for (int k : {10, 20, 30})
        list.Add(k, 'k');
    int alive = 0;
    // 10 - 5 = 5 is "after" but not 1: the scan goes on to the end.
    list.calls = 0;
    EXPECT_EQ(list.Find(Item(5, '?', &alive)), nullptr);
    EXPECT_EQ(list.calls, 3);
    EXPECT_EQ(list.Find(Item(30, '?', &alive))->key, 30);
    // 20 - 19 = 1 stops the scan before 30 is seen.
    list.calls = 0;
    EXPECT_EQ(list.Find(Item(19, '?', &alive)), nullptr);
    EXPECT_EQ(list.calls, 2);
}

TEST(Sortlist, BaseComparisonKeepsInsertionOrderAndFindsNothing)
{
    // The base comparison never reports a match, not even for an item against itself, so lookups
    // need a subclass with its own Compare.
    TPmSortedList<Item> list;
    int alive = 0;
    EXPECT_EQ(list.Add(std::make_unique<Item>(3, 'a', &alive)), 0);
    EXPECT_EQ(list.Add(std::make_unique<Item>(1, 'b', &alive)), 1);
    EXPECT_EQ(list.Add(std::make_unique<Item>(2, 'c', &alive)), 2);
    EXPECT_EQ(keys(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(list.Find(*list[0]), nullptr);
    list.Clear();
    EXPECT_EQ(alive, 0);
}

TEST(Sortlist, ClearAndDestructionFreeTheItems)
{
    // Declared outside the inner block so it can still be read once the list is gone.
    int alive = 0;
    {
        AscendingList list;
        list.Add(std::make_unique<Item>(1, 'a', &alive));
        list.Add(std::make_unique<Item>(2, 'b', &alive));
        EXPECT_EQ(alive, 2);
        list.Delete(0);
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(keys(list), (std::vector<int>{2}));
        list.Clear();
        EXPECT_EQ(alive, 0);
        EXPECT_TRUE(list.IsEmpty());
        // Left in the list on purpose: the block's end must free it, which tests the destructor
        // rather than Clear.
        list.Add(std::make_unique<Item>(3, 'c', &alive));
    }
    EXPECT_EQ(alive, 0);
}
