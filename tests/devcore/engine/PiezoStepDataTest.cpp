/*
 * Drives the piezo calibration step and the step data it works on. The first two tests use the
 * container alone: reset, allocation by frame count, release, and channel means over a region
 * rounded to whole 2 x 2 cells. The later ones let ShiftedGrid draw four frames with known shifts
 * and hand them to PiezoCalibrationStep, which leaves its answers in elements 2 and 3 of the ints
 * and doubles arrays. The step data holds bare pointers to the frames, so the vectors behind them
 * must outlive each call. Status 0 means success and 2 a refusal.
 */
#include "engine/PiezoCalibration.h"

#include <pixcore/PavetInterpolationsInterface.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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
    // 2 x 8 is again 16 elements, so the 7 in the last element must survive while columns and rows
    // take the new shape.
    ASSERT_EQ(d.Allocate(2, 8), 0) << "same count: kept";
    EXPECT_EQ(d.ints[0][15], 7);
    EXPECT_EQ(d.columns, 2);
    // 3 x 3 = 9 differs from 16, so here the arrays have to change their size.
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
        // Rows 2 and 3 and columns 2 to 6 are the region after rounding. One row or column too
        // many would pull a 9999 into a mean and show at once.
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
    // Channel 0 holds 100 in the first frame and 101 in the second, hence 100.5; the means run
    // over both frames together.
    const double expected[4] = {100.5, 200.5, 300.5, 400.5};
    // Even columns 2, 4 and 6 give 3 samples in one row of each frame, so 3 x 2 = 6; odd columns 3
    // and 5 give 2 x 2 = 4.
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
    // A null frame pointer is answered with 2, and so is step data without frames after Free.
    d.frames[1] = nullptr;
    EXPECT_EQ(d.MeasureChannelMeans(), 2);
    d.Free();
    EXPECT_EQ(d.MeasureChannelMeans(), 2);
}

namespace {

// 2 x 2 frames of a soft grey checkerboard, frame (r, c) moved by (c, r)
// pixels: straight edges in both directions for the measurement.
struct ShiftedGrid {
    static constexpr int kW = 256;
    static constexpr int kH = 192;
    ShiftedGrid() {
        // One period is 32 pixels, so the frame holds 8 x 6 whole periods.
        const double w = 2 * M_PI / 32;
        for (int k = 0; k < 4; ++k) {
            frames[k].resize(std::size_t(kW) * kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // The tanh flattens the sine into plateaus with soft edges. Values stay within
                    // about 5000 +/- 3960, well inside the 14-bit range. Subtracting k % 2 and k /
                    // 2 moves the pattern: frame 3 lies one pixel right and one down.
                    const double v = 5000 + 4000 * std::tanh(3 * std::sin(w * (x - k % 2))) *
                                                std::tanh(3 * std::sin(w * (y - k / 2)));
                    frames[k][std::size_t(y * kW + x)] = uint16_t(v);
                }
        }
    }
    // Returns void because ASSERT_EQ needs it; a failure there leaves this function but not the
    // calling test.
    void Fill(CPiezoStepData& d, const int32_t first[4], const int32_t second[4]) {
        d.Reset();
        ASSERT_EQ(d.Allocate(2, 2), 0);
        for (int k = 0; k < 4; ++k) {
            d.frames[std::size_t(k)] = frames[k].data();
            d.ints[0][std::size_t(k)] = first[k];
            d.ints[1][std::size_t(k)] = second[k];
            // The true shift of each frame in pixels: k = 2 gives column 0, row 1.
            d.doubles[0][std::size_t(k)] = k % 2;
            d.doubles[1][std::size_t(k)] = k / 2;
        }
        d.stride = kW;
        d.endColumn = kW;
        d.endRow = kH;
        d.phaseCode = 1;
    }
    std::vector<uint16_t> frames[4];
};

} // namespace

TEST(PiezoStep, MeasuresTheShiftedGridAndCrossedSensorsTradeTheirAxes) {
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3FFF));
    ShiftedGrid grid;
    // The values rise by 40 per pixel across and by 30 per pixel down. The unequal steps let the
    // results of the two axes be told apart.
    const int32_t across[4] = {100, 140, 100, 140};
    const int32_t down[4] = {60, 60, 90, 90};
    CPiezoStepData plain;
    grid.Fill(plain, across, down);
    ASSERT_EQ(devcore::PiezoCalibrationStep(facade.get(), plain), 0);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(plain.doubles[2][std::size_t(k)], k % 2, 0.1);
        EXPECT_NEAR(plain.doubles[3][std::size_t(k)], k / 2, 0.1);
    }
    EXPECT_GT(plain.channelMeans[0], 0.0);
    // With equal arrays the exchange checked below would pass even if nothing were swapped.
    ASSERT_NE(plain.ints[2], plain.ints[3]);   // the two axes tell apart
    // The crossed sensor hands its first array as the second axis and gets
    // the corrected values back the other way round.
    CPiezoStepData crossed;
    grid.Fill(crossed, down, across);
    crossed.swapPlanes = true;
    ASSERT_EQ(devcore::PiezoCalibrationStep(facade.get(), crossed), 0);
    EXPECT_EQ(crossed.ints[3], plain.ints[2]);
    EXPECT_EQ(crossed.ints[2], plain.ints[3]);
    // The measured pixel shifts are not exchanged, in contrast to the corrected values.
    EXPECT_EQ(crossed.doubles[2], plain.doubles[2]);
}

TEST(PiezoStep, StepDataThatDoesNotDescribeItsFramesIsRefused) {
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3FFF));
    ShiftedGrid grid;
    const int32_t zero[4] = {};
    struct Case {
        const char* what;
        void (*spoil)(CPiezoStepData&);
    };
    const Case cases[] = {
        {"no grid", [](CPiezoStepData& d) { d.Free(); }},
        {"a frame missing", [](CPiezoStepData& d) { d.frames[3] = nullptr; }},
        {"no rows", [](CPiezoStepData& d) { d.endRow = 0; }},
        {"short array", [](CPiezoStepData& d) { d.doubles[2].pop_back(); }},
        {"region wider than a row", [](CPiezoStepData& d) { d.endColumn = d.stride + 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPiezoStepData d;
        grid.Fill(d, zero, zero);
        // Spoiling follows Fill, since Fill resets everything; each case thus differs from valid
        // data in one respect.
        c.spoil(d);
        EXPECT_EQ(devcore::PiezoCalibrationStep(facade.get(), d), 2);
    }
}
