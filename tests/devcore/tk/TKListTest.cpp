/*
 * Exercises TKList<int>, a doubly linked list that also tracks a current element and its index.
 * Tests change a list, then pass it to Items, which walks the links, cross-checks them with the
 * list's accessors and returns the payloads for comparison. Fill makes lists whose items equal
 * their positions, so a wrong item shows directly which element was hit. In Insert and Remove,
 * position -1 stands for the current element.
 */
#include "tk/TKList.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

using IntList = TKList<int>;

// The payloads front to back, after checking that the links agree both ways
// and with first, last, count and the current element's index.
std::vector<int> Items(const IntList& list) {
    std::vector<int> items;
    const IntList::Element* prev = nullptr;
    for (const IntList::Element* e = list.GetFirst(); e; e = e->GetNext()) {
        // EXPECT is used because gtest's ASSERT macros return without a value, which a function
        // returning a vector does not allow.
        EXPECT_EQ(e->GetPrevious(), prev);
        items.push_back(e->GetItem());
        prev = e;
    }
    // For an empty list prev is still null, so the last element must be null too.
    EXPECT_EQ(list.GetLast(), prev);
    EXPECT_EQ(items.size(), list.GetCount());
    if (list.GetCurrent()) EXPECT_EQ(list.IndexOf(list.GetCurrent()), list.GetCurrentIndex());
    else EXPECT_EQ(list.GetCurrentIndex(), -1);
    return items;
}

// In an empty list the first appended element becomes current and stays so, hence MoveNext(n)
// after Fill leads to item n.
void Fill(IntList& list, int n) {
    for (int i = 0; i < n; ++i) list.Append(i);
}

using V = std::vector<int>;

TEST(TKList, AppendAndPrependIntoEmptyList) {
    IntList a;
    a.Append(7, 3);
    EXPECT_EQ(Items(a), V({7, 7, 7}));
    EXPECT_EQ(a.GetCurrentIndex(), 0);

    IntList p;
    p.Prepend(1, 3);   // the first copy stays current while the others go before it
    EXPECT_EQ(p.GetCount(), 3u);
    EXPECT_EQ(p.GetCurrentIndex(), 2);
    EXPECT_EQ(p.GetCurrent(), p.GetLast());
    p.Prepend(0);
    EXPECT_EQ(Items(p), V({0, 1, 1, 1}));
    EXPECT_EQ(p.GetCurrentIndex(), 3);
}

TEST(TKList, InsertShiftsCurrentOnlyWhenBeforeIt) {
    struct Case {
        int position;
        uint32_t count;
        V expected;
        int currentIndex;
    } cases[] = {
        {-1, 1, {0, 1, 9, 2, 3}, 3},     // before the current element
        {0, 2, {9, 9, 0, 1, 2, 3}, 4},
        {2, 1, {0, 1, 9, 2, 3}, 3},       // at the current index
        {3, 1, {0, 1, 2, 9, 3}, 2},
        {4, 2, {0, 1, 2, 3, 9, 9}, 2},    // at the end: appended
        {100, 1, {0, 1, 2, 3, 9}, 2},
        {1, 0, {0, 1, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        IntList list;
        Fill(list, 4);
        list.MoveNext(2);
        list.Insert(9, c.position, c.count);
        EXPECT_EQ(Items(list), c.expected) << "position " << c.position;
        EXPECT_EQ(list.GetCurrentIndex(), c.currentIndex) << "position " << c.position;
        // The same element stays current and its index follows: two copies inserted at 0 move it
        // from 2 to 4, while an insertion at 3 leaves it at 2.
        EXPECT_EQ(list.GetCurrent()->GetItem(), 2);
    }
}

TEST(TKList, InsertWithoutCurrentOrIntoEmptyList) {
    IntList empty;
    empty.Insert(5, -1, 2);
    EXPECT_EQ(Items(empty), V({5, 5}));
    EXPECT_EQ(empty.GetCurrentIndex(), 0);

    IntList list;
    Fill(list, 2);
    list.MovePrevious(1);   // leaves no current element
    ASSERT_EQ(list.GetCurrent(), nullptr);
    // Without a current element, -1 has nothing to refer to, and the item goes to the end.
    list.Insert(9, -1, 1);
    EXPECT_EQ(Items(list), V({0, 1, 9}));
}

TEST(TKList, RemoveCurrentMakesFirstRemainingCurrent) {
    IntList list;
    Fill(list, 3);
    list.Remove(-1, 1);   // current is the first element
    EXPECT_EQ(Items(list), V({1, 2}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    EXPECT_EQ(list.GetCurrent()->GetItem(), 1);

    IntList one;
    one.Append(4);
    one.Remove(-1, 1);
    EXPECT_EQ(one.GetCount(), 0u);
    EXPECT_EQ(one.GetCurrentIndex(), -1);
    EXPECT_EQ(one.GetFirst(), nullptr);
    EXPECT_EQ(one.GetLast(), nullptr);
}

TEST(TKList, RemoveRanges) {
    struct Case {
        int position;
        uint32_t count;
        V expected;
        int currentItem;   // -1: none
    } cases[] = {
        {1, 2, {0, 3, 4, 5}, 0},          // current (2) removed: first remaining is current
        {4, 10, {0, 1, 2, 3}, 2},          // clipped; last element repaired
        {3, 1, {0, 1, 2, 4, 5}, 2},        // after the current element
        {0, 2, {2, 3, 4, 5}, 2},           // before it: index moves down
        {6, 1, {0, 1, 2, 3, 4, 5}, 2},     // past the end: nothing
        {0, 6, {}, -1},
    };
    for (const Case& c : cases) {
        IntList list;
        Fill(list, 6);
        list.MoveNext(3);
        list.MovePrevious(1);   // current item 2
        // With position 1 and count 2, items 1 and 2 go and item 0 becomes current, not the
        // successor 3. With position 0 and count 2, item 2 stays current while its index drops
        // from 2 to 0.
        list.Remove(c.position, c.count);
        EXPECT_EQ(Items(list), c.expected) << "position " << c.position;
        if (c.currentItem < 0) EXPECT_EQ(list.GetCurrent(), nullptr);
        else EXPECT_EQ(list.GetCurrent()->GetItem(), c.currentItem) << "position " << c.position;
    }
}

TEST(TKList, MoveNextAndPreviousLeaveTheListAtEitherEnd) {
    IntList empty;
    empty.MoveNext(1);
    EXPECT_EQ(empty.GetCurrentIndex(), -1);

    IntList list;
    Fill(list, 3);
    list.MoveNext(2);
    EXPECT_EQ(list.GetCurrent()->GetItem(), 2);
    list.MoveNext(1);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetCurrent(), nullptr);
    list.MoveNext(1);   // from no current element: the first
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    list.MovePrevious(1);
    EXPECT_EQ(list.GetCurrent(), nullptr);
    // Called for its checks alone: with no current element the index must read -1.
    Items(list);
}

TEST(TKList, GetAtFromEveryStartingPoint) {
    IntList list;
    Fill(list, 9);
    // Tries all 81 pairs of current and wanted index, so a walk from the first, last or current
    // element is covered in either direction. Stepping off the end would give index -1 and then
    // the first element again, so the inner loop still reaches its target.
    for (int current = 0; current < 9; ++current) {
        list.MoveNext(0);
        while (list.GetCurrentIndex() != current) list.MoveNext(1);
        for (uint32_t i = 0; i < 9; ++i) {
            ASSERT_NE(list.GetAt(i), nullptr);
            EXPECT_EQ(list.GetAt(i)->GetItem(), static_cast<int>(i));
            EXPECT_EQ(list.IndexOf(list.GetAt(i)), static_cast<int>(i));
        }
        EXPECT_EQ(list.GetAt(9), nullptr);
    }
    EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(TKList, MoveBlockRelinksRunAndKeepsCurrentElement) {
    struct Case {
        uint32_t from, to, count;
        V expected;
    } cases[] = {
        {1, 0, 2, {1, 2, 0, 3, 4, 5}},
        {0, 2, 2, {2, 3, 0, 1, 4, 5}},    // `to` counts in the remaining list
        {1, 9, 2, {0, 3, 4, 5, 1, 2}},    // past the end: appended
        {4, 0, 9, {4, 5, 0, 1, 2, 3}},    // clipped to the list
        {6, 0, 1, {0, 1, 2, 3, 4, 5}},    // nothing
        {2, 1, 0, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        IntList list;
        Fill(list, 6);
        list.MoveNext(3);
        // Held as a pointer, because MoveBlock relinks elements and must not replace them. With
        // from 4 and count 9 the block is items 4 and 5; item 3 stays current and moves from index
        // 3 to 5, which Items confirms.
        const IntList::Element* current = list.GetCurrent();
        list.MoveBlock(c.from, c.to, c.count);
        EXPECT_EQ(Items(list), c.expected) << "from " << c.from << " to " << c.to;
        EXPECT_EQ(list.GetCurrent(), current);
    }
}

TEST(TKList, AssignAppendsFromOwnCountOn) {
    IntList source;
    Fill(source, 5);
    IntList target;
    target.Append(40).Append(41);
    // target already has 2 elements, so copying starts at source index 2 and 40, 41 are kept.
    // Self-assignment finds equal counts and adds nothing.
    target.Assign(source);
    EXPECT_EQ(Items(target), V({40, 41, 2, 3, 4}));
    target.Assign(target);
    EXPECT_EQ(target.GetCount(), 5u);
    IntList longer;
    Fill(longer, 7);
    longer.Assign(source);   // already as long: nothing
    EXPECT_EQ(longer.GetCount(), 7u);
}

TEST(TKList, ClearEmptiesAndListStaysUsable) {
    IntList list;
    Fill(list, 3);
    list.MoveNext(1);
    list.Clear();
    EXPECT_EQ(Items(list), V{});
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetFirst(), nullptr);
    list.Append(5);
    EXPECT_EQ(Items(list), V({5}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}

TEST(TKList, AllocationFailureKeepsListConsistent) {
    IntList list;
    Fill(list, 2);
    {
        // Append is not all or nothing: of five copies two are linked in, the third allocation
        // throws, and those two stay. The braces end the failure scope before the list is
        // examined.
        pfbase::AllocationFailureScope fail(3);
        EXPECT_THROW(list.Append(9, 5), std::bad_alloc);
    }
    EXPECT_EQ(Items(list), V({0, 1, 9, 9}));
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_THROW(list.Insert(8, 0, 1), std::bad_alloc);
    }
    EXPECT_EQ(Items(list), V({0, 1, 9, 9}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}

} // namespace
