// The quick-result queue: a team and leg is queued once, in arrival order,
// and whether a pair is queued stays right through every change of the list
// (a section deleted, the queue printed and emptied, an entry handed in).

#include "finish/readout/QuickResults.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rdesk::test {
namespace {

std::vector<std::pair<int, int>> queueEntries(const TSchnellwSortList &q)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < q.Count(); ++i)
        out.emplace_back(q[i]->TeamId, q[i]->Leg);
    return out;
}

bool isQueued(const TSchnellwSortList &q, int team, int leg)
{
    const TSchnellwSort *found = q.Find(TSchnellwSort{team, leg});
    return found && found->TeamId == team && found->Leg == leg;
}

TEST(QuickResultsQueue, APairIsQueuedOnceAndFoundThroughEveryChange)
{
    TSchnellwSortList q;
    EXPECT_EQ(q.Add(7, 1), 0);
    EXPECT_EQ(q.Add(3, 2), 1);
    EXPECT_EQ(q.Add(7, 2), 2);
    EXPECT_EQ(q.Add(7, 1), 0); // read again: queued once
    // A team id and a leg are not mixed up: (1, 7) is not (7, 1).
    EXPECT_EQ(q.Add(1, 7), 3);
    EXPECT_EQ(queueEntries(q), (std::vector<std::pair<int, int>>{{7, 1}, {3, 2}, {7, 2}, {1, 7}}));
    EXPECT_TRUE(isQueued(q, 3, 2));
    EXPECT_FALSE(isQueued(q, 3, 1));

    q.Delete(1);
    EXPECT_FALSE(isQueued(q, 3, 2));
    EXPECT_EQ(q.Add(3, 2), 3); // queued anew, at the end
    EXPECT_EQ(queueEntries(q), (std::vector<std::pair<int, int>>{{7, 1}, {7, 2}, {1, 7}, {3, 2}}));

    // An entry handed in is queued as a pair added.
    EXPECT_EQ(q.Add(std::make_unique<TSchnellwSort>(TSchnellwSort{7, 2})), 0);
    EXPECT_EQ(q.Add(std::make_unique<TSchnellwSort>(TSchnellwSort{9, 3})), 4);
    EXPECT_TRUE(isQueued(q, 9, 3));
    EXPECT_EQ(q.Count(), 5);

    // Printed and emptied: every pair may be queued again.
    q.Clear();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_FALSE(isQueued(q, 7, 1));
    EXPECT_EQ(q.Add(7, 1), 0);
    EXPECT_EQ(q.Add(3, 2), 1);
    EXPECT_EQ(q.Count(), 2);
    // Through the base class, too.
    TPmSortedList<TSchnellwSort> &base = q;
    base.Delete(0);
    EXPECT_FALSE(isQueued(q, 7, 1));
    base.Clear();
    EXPECT_EQ(q.Add(3, 2), 0);
}

// A leg stored whose changeover placed later SI-card 5 finishes again: the
// sections of those legs are queued after its own, a leg printed before
// anew (it showed the old time), a leg still queued once.
TEST(QuickResultsQueue, LegsPlacedAgainAreQueuedWithTheLegStored)
{
    TSchnellwSortList q;
    q.Add(5, 3); // leg 3 still waiting
    q.AddLegs(5, 1, {{2, 10, 20}, {3, 30, 40}});
    EXPECT_EQ(queueEntries(q), (std::vector<std::pair<int, int>>{{5, 3}, {5, 1}, {5, 2}}));
    q.AddLegs(6, 2, {});
    EXPECT_EQ(q.Count(), 4);
}

} // namespace
} // namespace rdesk::test
