/*
 * Checks ProzessPrm records and the linked list that holds them: copying, key order, insertion,
 * look-up, deletion, sorting and interpolation between records. Tests build records through a
 * helper, append them to the fixture's list, and compare either the whole key sequence or the
 * record copied into an out parameter. Those that relink nodes also check the chain itself, since
 * a walk along next alone would not show a wrong previous pointer. Interpolation is tested first
 * on two records, then over a grid held in the list.
 */
#include "core/ProzessPrm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records are not copyable; they travel in unique_ptr.
std::unique_ptr<ProzessPrm> Record(std::vector<int> key, std::vector<int> ints = {}, std::vector<double> doubles = {},
                                   const char* name = "p") {
    auto p = std::make_unique<ProzessPrm>();
    p->Init(int(key.size()), key.data(), int(ints.size()), ints.data(), int(doubles.size()), doubles.data(), name);
    return p;
}

std::vector<std::vector<int>> Keys(ProzessPrmListe& list) {
    std::vector<std::vector<int>> keys;
    for (ProzessPrmKnoten* n = list.first; n; n = n->next) keys.emplace_back(n->prm.OPrm, n->prm.OPrm + n->prm.OPrmLen);
    return keys;
}

// The chain must be consistent both ways and agree with count.
void ExpectChain(ProzessPrmListe& list) {
    // The first node must have a null previous, which is why prev starts as null; n ends as the
    // number of nodes reached.
    int n = 0;
    ProzessPrmKnoten* prev = nullptr;
    for (ProzessPrmKnoten* p = list.first; p; p = p->next, ++n) {
        EXPECT_EQ(p->previous, prev);
        prev = p;
    }
    EXPECT_EQ(n, list.count);
}

class PrmListe : public ::testing::Test {
protected:
    std::unique_ptr<ProzessPrmListe> list{CreateProzessPrmListe()};
    // The corner look-ups are called through ProzessPrmListe2. The static_cast is unchecked, so it
    // holds only as long as the factory creates an object of that type.
    ProzessPrmListe2& l2() { return static_cast<ProzessPrmListe2&>(*list); }
    // The record is destroyed on return, so the list must keep its own copy. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    void Add(std::vector<int> key, std::vector<int> ints = {}, std::vector<double> d = {}, const char* name = "p") {
        auto p = Record(key, ints, d, name);
        ASSERT_EQ(list->Insert(list->count, p.get()), 0);  // appended
    }
};

TEST(PrmRecord, InitCopiesAndCutsTheName) {
    std::string longName(300, 'x');
    int o[2] = {1, 2};
    double d[1] = {0.5};
    ProzessPrm p;
    p.Init(2, o, 0, nullptr, 1, d, longName.c_str());
    EXPECT_EQ(std::string(p.name).size(), 255u);
    ASSERT_NE(p.IPrm, nullptr);  // an array even for 0 values
    ProzessPrm q;
    q.Init(p);
    // Clearing the source before q is checked shows that q has arrays of its own.
    p.Clear();
    EXPECT_EQ(q.OPrmLen, 2);
    EXPECT_EQ(q.OPrm[1], 2);
    EXPECT_EQ(q.DPrm[0], 0.5);
    // Releasing the old arrays before copying would destroy the source here, as both are the same
    // object.
    q.Init(q);  // from itself: still intact
    EXPECT_EQ(q.OPrm[0], 1);
}

TEST(PrmRecord, GreaterThanComparesKeysSigned) {
    // The first position that differs decides, here 5 against -1. Compared as unsigned, -1 would
    // be the larger one.
    EXPECT_TRUE(Record({2, 5})->GreaterThanO(*Record({2, -1})));
    EXPECT_FALSE(Record({2, 5})->GreaterThanO(*Record({2, 5})));
    EXPECT_FALSE(Record({1, 9})->GreaterThanO(*Record({2, 0})));
    // A shorter other key is compared over the positions both have.
    EXPECT_FALSE(Record({2, 5})->GreaterThanO(*Record({2})));
}

TEST_F(PrmListe, InsertPositions) {
    Add({1});
    Add({2});
    Add({3});
    auto p = Record({9});
    // The new record goes behind the given index, so 0 gives second place. An index past the end
    // appends, and -1 puts it in front.
    list->Insert(0, p.get());
    EXPECT_EQ(Keys(*list), (std::vector<std::vector<int>>{{1}, {9}, {2}, {3}}));
    list->Insert(50, p.get());
    EXPECT_EQ(Keys(*list).back(), std::vector<int>{9});
    auto q = Record({7});
    list->Insert(-1, q.get());
    EXPECT_EQ(Keys(*list).front(), std::vector<int>{7});
    ExpectChain(*list);
}

TEST_F(PrmListe, LookUpsAndDeletions) {
    Add({2, 1000, 0}, {1}, {}, "a");
    Add({2, 1100}, {2}, {}, "b");
    Add({2, 1100, 0}, {3}, {}, "c");
    ProzessPrm out;
    int key[3] = {2, 1100, 0};
    ASSERT_EQ(list->GetPrmByO(3, key, &out), 0);
    EXPECT_STREQ(out.name, "c");  // the two-int key is too short
    // With length 0 there is nothing to compare, so the first record matches.
    ASSERT_EQ(list->GetPrmByO(0, key, &out), 0);
    EXPECT_STREQ(out.name, "a");
    ASSERT_EQ(list->GetPrmByName("b", &out), 0);
    EXPECT_EQ(out.IPrm[0], 2);
    EXPECT_EQ(list->GetPrmByName("B", &out), 1);
    EXPECT_STREQ(out.name, "b");  // unchanged by the miss
    EXPECT_EQ(list->GetPrmByIndex(3, &out), 1);
    EXPECT_EQ(list->DeleteByIndex(list->count), 1);
    EXPECT_EQ(list->DeleteByO(3, key), 0);
    // Only "b" still starts with 2, 1100, and its key has two ints where three are asked for, so
    // it is not deleted.
    EXPECT_EQ(list->DeleteByO(3, key), 1);
    EXPECT_EQ(list->DeleteByName("a"), 0);
    EXPECT_EQ(list->count, 1);
    EXPECT_EQ(list->DeleteFirst(), 0);
    EXPECT_EQ(list->DeleteFirst(), 1);
    ExpectChain(*list);
}

TEST_F(PrmListe, SortIsStableAndAscending) {
    Add({2, 5}, {}, {}, "first");
    Add({1, 9});
    Add({2, 1});
    Add({2, 5}, {}, {}, "second");
    EXPECT_EQ(list->SortO(), 0);
    EXPECT_EQ(Keys(*list), (std::vector<std::vector<int>>{{1, 9}, {2, 1}, {2, 5}, {2, 5}}));
    // Of the two {2, 5} keys the one added first stays ahead. Swapping equal keys would break
    // this.
    EXPECT_STREQ(list->first->next->next->prm.name, "first");
    ExpectChain(*list);
    std::unique_ptr<ProzessPrmListe> one(CreateProzessPrmListe());
    EXPECT_EQ(one->SortO(), 1);
}

TEST_F(PrmListe, NearestPrefersTheFirstOfEquallyNearKeys) {
    ProzessPrm out;
    EXPECT_EQ(list->GetNearestPrm(0, 0, &out), -1);
    Add({4});
    EXPECT_EQ(list->GetNearestPrm(0, 0, &out), -3);
    Add({5, 0});
    Add({9, 0});
    Add({9, 4});
    Add({10, 3});
    // The first key int decides before the second is looked at: 5 and 9 are both 2 away from 7,
    // and {5, 0} comes first in the list. {9, 4} loses although it is nearer over both ints.
    ASSERT_EQ(list->GetNearestPrm(7, 3, &out), 0);
    EXPECT_EQ(out.OPrm[0], 5);
    // Now {9, 0} and {9, 4} tie on the first int, and the second decides: 4 is 1 away from 3, 0 is
    // 3 away.
    ASSERT_EQ(list->GetNearestPrm(9, 3, &out), 0);
    EXPECT_EQ(out.OPrm[1], 4);
}

TEST(PrmInterpolation, AlongOneKey) {
    auto a = Record({10}, {10, 1}, {1.0}), b = Record({20}, {20, 2}, {3.0});
    ProzessPrm out;
    // 15 lies halfway from 10 to 20, so t is 0.5: the ints become 15 and 1.5, the double 1.0 + 0.5
    // * 2.0 = 2.0.
    ASSERT_EQ(InterpoliereProzessPrm(15, 0, a.get(), b.get(), &out), 0);
    EXPECT_EQ(out.OPrm[0], 15);
    EXPECT_EQ(out.IPrm[0], 15);
    EXPECT_EQ(out.IPrm[1], 1);  // 1.5 truncated
    EXPECT_DOUBLE_EQ(out.DPrm[0], 2.0);
    ASSERT_EQ(InterpoliereProzessPrm(25, 0, a.get(), b.get(), &out), 0);
    EXPECT_EQ(out.OPrm[0], 25);
    // Past the end the values stop at those of b, while the key still takes the requested 25.
    EXPECT_EQ(out.IPrm[0], 20);
    // Reversed keys blend with the same t.
    ASSERT_EQ(InterpoliereProzessPrm(12, 0, b.get(), a.get(), &out), 0);
    EXPECT_EQ(out.IPrm[0], 12);
    // out may be one of the inputs.
    ASSERT_EQ(InterpoliereProzessPrm(15, 0, a.get(), b.get(), a.get()), 0);
    // From here on a holds the result and is no longer the record with key 10.
    EXPECT_EQ(a->IPrm[0], 15);
    auto shortOne = Record({10}, {1});
    EXPECT_EQ(InterpoliereProzessPrm(15, 0, shortOne.get(), b.get(), &out), -1);
    EXPECT_EQ(InterpoliereProzessPrm(15, 1, b.get(), b.get(), &out), -2);
}

TEST_F(PrmListe, BilinearOverAGrid) {
    Add({20, 20}, {400});
    Add({10, 10}, {100});
    Add({20, 10}, {300});
    Add({10, 20}, {200});
    ProzessPrm out;
    // The point is the middle of the four keys, so each weighs a quarter: (100 + 200 + 300 + 400)
    // / 4 = 250.
    ASSERT_EQ(list->GetInterpolatedPrm(15, 15, &out), 0);
    EXPECT_EQ(out.IPrm[0], 250);
    EXPECT_EQ(out.OPrm[0], 15);
    EXPECT_EQ(out.OPrm[1], 15);
    EXPECT_EQ(Keys(*list).front(), (std::vector<int>{10, 10}));  // sorted on the way
    // Beyond the grid the nearest corner's copy comes back.
    ASSERT_EQ(list->GetInterpolatedPrm(5, 5, &out), 0);
    EXPECT_EQ(out.IPrm[0], 100);
    std::unique_ptr<ProzessPrmListe> empty(CreateProzessPrmListe());
    EXPECT_EQ(empty->GetInterpolatedPrm(1, 1, &out), -1);
}

TEST_F(PrmListe, CornersAroundAPoint) {
    Add({10, 10});
    Add({10, 20});
    Add({20, 10});
    Add({20, 20});
    struct Case {
        int a, b;
        std::vector<int> ll, lr, ul, ur;  // empty: no such corner
    };
    const Case cases[] = {
        {15, 15, {10, 10}, {10, 20}, {20, 10}, {20, 20}},
        {25, 15, {20, 10}, {20, 20}, {}, {}},
        {5, 15, {}, {}, {10, 10}, {10, 20}},
    };
    for (const Case& c : cases) {
        // Same order as the calls below: the first key int separates lower from upper, the second
        // left from right.
        const std::vector<int>* want[4] = {&c.ll, &c.lr, &c.ul, &c.ur};
        ProzessPrm corners[4];
        const int results[4] = {l2().GetLowerLeftPrm(c.a, c.b, &corners[0]), l2().GetLowerRightPrm(c.a, c.b, &corners[1]),
                                l2().GetUpperLeftPrm(c.a, c.b, &corners[2]), l2().GetUpperRightPrm(c.a, c.b, &corners[3])};
        for (int k = 0; k < 4; ++k) {
            const ProzessPrm& out = corners[k];
            const int r = results[k];
            if (want[k]->empty()) {
                EXPECT_LT(r, 0) << c.a << "," << c.b << " corner " << k;
            } else {
                ASSERT_EQ(r, 0) << c.a << "," << c.b << " corner " << k;
                EXPECT_EQ(std::vector<int>(out.OPrm, out.OPrm + 2), *want[k]) << c.a << "," << c.b << " corner " << k;
            }
        }
    }
    std::unique_ptr<ProzessPrmListe> empty(CreateProzessPrmListe());
    ProzessPrm out;
    // An empty list gives 1, whereas a missing corner in a filled list gives a negative result.
    EXPECT_EQ(static_cast<ProzessPrmListe2&>(*empty).GetUpperRightPrm(1, 1, &out), 1);
}

TEST_F(PrmListe, CornersOfRecordsWithShortKeysDoNotReadBeyondThem) {
    Add({1});
    Add({2});
    ProzessPrm out;
    // The keys have one int each, so there is no second one to compare with the 0, and the look-up
    // must still succeed.
    EXPECT_EQ(l2().GetLowerLeftPrm(1, 0, &out), 0);
    EXPECT_EQ(list->GetInterpolatedPrm(1, 0, &out), 0);
}

} // namespace
