/*
 * Checks the linked lists: order and links after changes, access by index through a cached
 * position, and the lifetime of elements. The plain list is checked by comparing its contents with
 * a vector and by looking at its ends. The list that constructs its elements is checked with a
 * type that counts its live objects, which shows when a node is really destroyed and when it only
 * moves between a used and a free list.
 */
#include "O_DLList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
template <class List> std::vector<int> contents(const List& list)
{
    std::vector<int> out;
    for (int v : list) {
        out.push_back(v);
    }
    return out;
}

TEST(ODLListTest, appendPrependUnlinkAndIterate)
{
    O_DLList<int> list;
    list.append(2);
    list.append(3);
    list.prepend(1);
    EXPECT_EQ(contents(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.getCount(), 3);

    list.remove(list.find(2));
    EXPECT_EQ(contents(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.getHead()->element(), 1);
    EXPECT_EQ(list.getTail()->element(), 3);

    // takeHead only unlinks the node; it belongs to the caller until freeNode gives it back to the
    // list.
    auto* head = list.takeHead();
    EXPECT_EQ(head->element(), 1);
    EXPECT_EQ(head->next, nullptr);
    list.freeNode(head);
    list.remove(list.getHead());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_EQ(list.getTail(), nullptr);
}

TEST(ODLListTest, indexAccessUsesAndResetsTheCachedPosition)
{
    O_DLList<int> list;
    for (int i = 0; i < 10; ++i) {
        list.append(i * 10);
    }
    EXPECT_EQ(list.getCachedIndex(), O_DLList<int>::kNoCachedIndex);
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(list.getNode(i), nullptr);
        EXPECT_EQ(list.getNode(i)->element(), i * 10);
    }
    EXPECT_EQ(list.getCachedIndex(), 9);
    // The loop left the cache at index 9, so reaching index 3 means going backwards.
    EXPECT_EQ(list.getNode(3)->element(), 30) << "walking back from the cached position";
    EXPECT_EQ(list.getNode(10), nullptr);
    EXPECT_EQ(list.getNode(-1), nullptr);

    // Every change forgets the cached position, so a removed node is never handed out.
    list.remove(list.getNode(3));
    EXPECT_EQ(list.getCachedIndex(), O_DLList<int>::kNoCachedIndex);
    // With 30 gone the list runs 0, 10, 20, 40, so index 3 now holds 40.
    EXPECT_EQ(list.getNode(3)->element(), 40);
    list.prepend(-10);
    EXPECT_EQ(list.getCachedIndex(), O_DLList<int>::kNoCachedIndex);
    // The new head shifts the rest by one: -10, 0, 10, 20. A stale cache would still give 40.
    EXPECT_EQ(list.getNode(3)->element(), 20);
}

struct Counted
{
    // Shared by the tests below, which expect absolute counts, so each must leave it at zero.
    static int live;
    int value = 7;
    Counted() { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

TEST(ODLListTest, initListConstructsAndDestroysItsElements)
{
    {
        O_DLListInit<Counted> list;
        auto* a = list.addTail();
        list.addTail();
        EXPECT_EQ(Counted::live, 2);
        EXPECT_EQ(a->element().value, 7);
        list.remove(a);
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0) << "the destructor frees every node through the list's own release";
}

TEST(ODLListTest, poolsMoveNodesWithoutRebuildingElements)
{
    O_DLListInit<Counted> used;
    O_DLListInit<Counted> free;
    auto* n = free.takeHeadOrAllocate(); // empty free list: a new element
    EXPECT_EQ(Counted::live, 1);
    used.linkTail(n);
    n->element().value = 99;

    // The node changes lists without its element being destroyed, which is why the value 99 is
    // still there when the node is taken again.
    used.moveToHead(n, free);
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(free.getCount(), 1);
    EXPECT_EQ(used.getCount(), 0);

    auto* again = free.takeHeadOrAllocate();
    EXPECT_EQ(again, n) << "the most recently freed node comes back first";
    EXPECT_EQ(again->element().value, 99);
    used.linkTail(again);
    EXPECT_EQ(Counted::live, 1);
}
} // namespace
