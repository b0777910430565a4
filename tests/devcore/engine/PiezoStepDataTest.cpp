#include "engine/PiezoCalibration.h"

#include <gtest/gtest.h>

#include <vector>

using devcore::CPiezoStepData;

TEST(PiezoStepData, ResetAllocateAndFree) {
    CPiezoStepData d;
    d.swapPlanes = true;
    d.lowLimit = 4095;
    d.phaseCode = 3;
    d.Reset();
    EXPECT_FALSE(d.swapPlanes);
    EXPECT_EQ(d.lowLimit, 255);
    EXPECT_EQ(d.highLimit, 255);
    EXPECT_EQ(d.phaseCode, 0);
    ASSERT_EQ(d.Allocate(4, 4), 0);
    EXPECT_EQ(d.columns, 4);
    EXPECT_EQ(d.rows, 4);
    for (const auto& v : d.ints) EXPECT_EQ(v.size(), 16u);
    for (const auto& v : d.doubles) EXPECT_EQ(v.size(), 16u);
    EXPECT_EQ(d.frames.size(), 16u);
    d.ints[0][15] = 7;
    ASSERT_EQ(d.Allocate(2, 8), 0) << "same count: kept";
    EXPECT_EQ(d.ints[0][15], 7);
    EXPECT_EQ(d.columns, 2);
    ASSERT_EQ(d.Allocate(3, 3), 0);
    EXPECT_EQ(d.ints[3].size(), 9u);
    d.Free();
    EXPECT_TRUE(d.frames.empty());
    EXPECT_EQ(d.columns, 0);
}

TEST(PiezoStepData, ChannelMeansOverTheRoundedRegion) {
    // Two 8 x 6 frames; channel k of frame f holds 100 * (k + 1) + f, the
    // samples outside the rounded region 9999.
    const int w = 8, h = 6;
    std::vector<uint16_t> frames[2];
    for (int f = 0; f < 2; ++f) {
        frames[f].assign(w * h, 9999);
        for (int y = 2; y < 4; ++y)
            for (int x = 2; x < 7; ++x) frames[f][std::size_t(y * w + x)] = uint16_t(100 * (((y & 1) << 1 | (x & 1)) + 1) + f);
    }
    CPiezoStepData d;
    d.Reset();
    ASSERT_EQ(d.Allocate(2, 1), 0);
    d.frames[0] = frames[0].data();
    d.frames[1] = frames[1].data();
    d.stride = w;
    d.firstColumn = 1;   // rounded up to 2
    d.firstRow = 1;      // rounded up to 2
    d.endColumn = 7;
    d.endRow = 5;        // rounded down to 4
    ASSERT_EQ(d.MeasureChannelMeans(), 0);
    const double expected[4] = {100.5, 200.5, 300.5, 400.5};
    const int64_t counts[4] = {6, 4, 6, 4};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(d.channelMeans[k], expected[k]) << k;
        EXPECT_EQ(d.channelCounts[k], counts[k]) << k;
    }
    // A region without rows (end row rounded down to 2) leaves the totals, 0.
    d.endRow = 3;
    ASSERT_EQ(d.MeasureChannelMeans(), 0);
    EXPECT_EQ(d.channelCounts[2], 0);
    EXPECT_EQ(d.channelMeans[2], 0.0);
    d.frames[1] = nullptr;
    EXPECT_EQ(d.MeasureChannelMeans(), 2);
    d.Free();
    EXPECT_EQ(d.MeasureChannelMeans(), 2);
}
