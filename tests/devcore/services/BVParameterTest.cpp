/*
 * Checks how parameter ids map to their blocks and how CBVParameterList stores values. The list
 * keeps the ints and doubles of all ids in shared arrays, and each id owns a range whose length is
 * fixed by its first Set. A Get returns the stored counts along with the values. The tests
 * therefore follow the counts, the growth of the arrays and the limit at which a store is refused.
 */
#include "services/BVParameterList.h"

#include <gtest/gtest.h>

#include <vector>

using namespace devcore;

TEST(BVParameters, ClassOfEachIdRange) {
    // Mostly the ends of ranges: 250 still belongs to block 1 and 251 starts the next. Ids 1002
    // and 1003 are blocks of their own, though 1500 belongs to 501 again.
    const struct {
        int id, block;
    } cases[] = {{-4, -4}, {0, 0},       {1, 1},       {250, 1},     {251, 251},   {500, 251},
                 {501, 501}, {1002, 1002}, {1003, 1003}, {1500, 501},  {1998, 501},  {1999, 1999},
                 {2000, 2000}, {4000, 2000}, {4001, 4001}, {5000, 4001}, {5001, 5001}, {6000, 5001},
                 {6001, 6001}, {13001, 6001}};
    for (const auto& c : cases) EXPECT_EQ(GetBVParameterClass(c.id), c.block) << c.id;
}

TEST(BVParameters, SetAppendsAndKnownIdsKeepTheirRanges) {
    CBVParameterList list;
    const int32_t a[3] = {1, 2, 3};
    const double d[2] = {0.5, 1.5};
    ASSERT_EQ(list.Set(7, a, 3, d, 2), 0);
    ASSERT_EQ(list.Set(9, a, 1, nullptr, 0), 0);
    // Known id with more values than stored: only the stored count is copied.
    const int32_t more[5] = {10, 20, 30, 40, 50};
    ASSERT_EQ(list.Set(7, more, 5, nullptr, 0), 0);
    int32_t ints[8] = {};
    double doubles[8] = {};
    int32_t ni = 0, nd = 0;
    ASSERT_EQ(list.Get(7, ints, ni, doubles, nd), 0);
    EXPECT_EQ(ni, 3);
    EXPECT_EQ(nd, 2);
    EXPECT_EQ(ints[2], 30);
    EXPECT_EQ(doubles[1], 1.5);
    ASSERT_EQ(list.Get(9, ints, ni, nullptr, nd), 0);
    EXPECT_EQ(ni, 1);
    EXPECT_EQ(nd, 0);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(list.Get(8, ints, ni, doubles, nd), -1);
    EXPECT_EQ(list.GetCounts(8, ni, nd), -1);
    EXPECT_EQ(list.GetCounts(7, ni, nd), 0);
    EXPECT_EQ(ni, 3);
}

TEST(BVParameters, GrowthAndStoredCountLimits) {
    CBVParameterList list;
    ASSERT_EQ(list.Set(1, nullptr, 10, nullptr, 3), 0);
    EXPECT_EQ(list.IntCapacity(), 10 + 64);
    EXPECT_EQ(list.DoubleCapacity(), 3 + 128);
    EXPECT_EQ(list.IdCapacity(), 10);
    for (int id = 2; id <= 11; ++id) ASSERT_EQ(list.Set(id, nullptr, 1, nullptr, 0), 0);
    EXPECT_EQ(list.IdCapacity(), 20);
    EXPECT_EQ(list.IntsUsed(), 20);
    // A store that would pass the 16-bit starts is refused and left as it was.
    std::vector<int32_t> big(32767, 4);
    // 20 ints are in use, so 32748 more would make 32768, one past the limit of 32767.
    EXPECT_EQ(list.Set(100, big.data(), 32767 - 19, nullptr, 0), kBVFull);
    EXPECT_EQ(list.IdCount(), 11);
    EXPECT_EQ(list.IntsUsed(), 20);
    ASSERT_EQ(list.Set(100, big.data(), 32767 - 20, nullptr, 0), 0);
    int32_t ni = 0, nd = 0;
    ASSERT_EQ(list.GetCounts(100, ni, nd), 0);
    EXPECT_EQ(ni, 32747);
    // The ints are now exactly full, but an id with only doubles still fits.
    EXPECT_EQ(list.Set(101, nullptr, 1, nullptr, 0), kBVFull);
    ASSERT_EQ(list.Set(102, nullptr, 0, nullptr, 1), 0);
}
