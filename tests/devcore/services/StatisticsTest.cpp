/*
 * Works out image statistics on small synthetic frames whose results can be checked by hand. Sums,
 * histograms, levels and means come back through output pointers beside an int status or count,
 * while the smoothing, column offset and channel levelling tests compare whole profiles or frames.
 * Larger calls take their inputs in a request record that is filled first and passed once.
 * CChannelLevelLut carries state from call to call: Init comes before Apply, and the first frame
 * sets the target for later ones.
 */
#include "services/ImageStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using namespace devcore;

TEST(Statistics, SumRegionCountsSteppedPositions) {
    std::vector<uint16_t> f(10 * 6);
    std::iota(f.begin(), f.end(), 0);
    double sum = 0;
    int count = 0;
    // Columns 1, 4, 7 on rows 2, 4: ceil(8/3) * ceil(3/2) positions.
    EXPECT_EQ(SumRegion(f.data(), 10, kSamples16, 1, 2, 9, 5, 3, 2, sum, count), 2);
    EXPECT_EQ(count, 6);
    // Sample (x, y) holds 10 * y + x, so row 2 gives 21, 24, 27 and row 4 gives 41, 44, 47. The
    // call returns the rows visited, 2, while count holds the samples, 6.
    EXPECT_DOUBLE_EQ(sum, (21 + 24 + 27) + (41 + 44 + 47));
    // Steps below 1 count as 1; an empty region sums nothing.
    EXPECT_EQ(SumRegion(f.data(), 10, kSamples16, 0, 0, 2, 1, 0, -3, sum, count), 1);
    // Samples 0 and 1 of row 0 add up to 1. The earlier total of 204 is gone, so a call resets its
    // outputs instead of adding to them.
    EXPECT_DOUBLE_EQ(sum, 1);
    EXPECT_EQ(SumRegion(f.data(), 10, kSamples16, 5, 5, 5, 5, 1, 1, sum, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_DOUBLE_EQ(sum, 0);
}

TEST(Statistics, FrameLevelsUseOnePercentThresholds) {
    // 100 samples 0..99: 1 % is one sample from either end.
    std::vector<uint8_t> f(100);
    std::iota(f.begin(), f.end(), 0);
    int low = -5, high = -5, level = -5;
    double mean = -1;
    FrameLevelsRequest q;
    q.samples = f.data();
    q.width = 10;
    q.height = 10;
    q.bits = 8;
    q.low = &low;
    q.high = &high;
    q.mean = &mean;
    q.level = &level;
    q.fraction = 0.75;   // the level reached from the top by 25 samples
    ASSERT_EQ(GetFrameLevels(q), 0);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 99);
    EXPECT_DOUBLE_EQ(mean, 49.5);
    // Fraction 0.75 leaves (1 - 0.75) * 100 = 25 samples to count from the top: levels 99 down to
    // 75 hold one each.
    EXPECT_EQ(level, 75);
}

TEST(Statistics, EmptyHistogramGivesNeutralMeans) {
    uint32_t h[16] = {};
    EXPECT_EQ(GetHistogramMean(h, 16, 0), 0);
    EXPECT_EQ(GetHistogramInverseMean(h, 16, 0), 0);
    int level = 0;
    int64_t cumulative = 0;
    // A search that never reaches its target ends one step past the bins: -1 going down, 16 going
    // up.
    EXPECT_EQ(FindLevelFromTop(1, h, 16, level, cumulative), -1);
    EXPECT_EQ(FindLevelFromBottom(1, h, 16, level, cumulative), 16);
    FrameLevelsRequest q;   // no samples at all
    double mean = -1;
    q.mean = &mean;
    EXPECT_EQ(GetFrameLevels(q), 0);
    EXPECT_EQ(mean, 0);
}

TEST(Statistics, SamplesBeyondTheBinsLandInTheLastBin) {
    const uint16_t f[4] = {1, 5000, 2, 4095};
    // h is not initialised here, so the check of bin 4095 rests on HistogramRegion clearing the
    // bins. 5000 has no bin of its own and joins 4095 there, giving 2.
    uint32_t h[4096];
    int count = 0;
    EXPECT_EQ(HistogramRegion(f, 4, 1, kSamples16, 0, 0, 1, 1, h, 4096, count), 4);
    EXPECT_EQ(h[4095], 2u);
}

TEST(Statistics, ChannelLevelsAndMeansPerBayerPosition) {
    // 20 x 20 mosaic, channel k holds the value 10 * (k + 1) except one
    // bright sample per channel.
    const int w = 20, h = 20;
    std::vector<uint16_t> f(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f[std::size_t(y * w + x)] = uint16_t(10 * (((y & 1) << 1 | (x & 1)) + 1));
    int levels[4];
    double means[4], inverse[4];
    ASSERT_EQ(GetChannelLevels(f.data(), w, h, 12, levels, means, inverse), 0);
    double channelMeans[4];
    GetChannelMeans(f.data(), w, h, channelMeans);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(levels[k], 10 * (k + 1));
        EXPECT_DOUBLE_EQ(means[k], 10 * (k + 1));
        EXPECT_DOUBLE_EQ(inverse[k], 1.0 / (10 * (k + 1)));
        EXPECT_DOUBLE_EQ(channelMeans[k], 10 * (k + 1));
    }
    // An empty frame gives a mean of 0 instead of a division by zero. Entry 2 held 30 until now,
    // so the 0 was written by this call.
    GetChannelMeans(f.data(), 0, 0, channelMeans);
    EXPECT_EQ(channelMeans[2], 0);
}

TEST(Statistics, SmoothProfileShrinksTheWindowAndFitsBothEnds) {
    const double v[6] = {0, 6, 3, 9, 12, 0};
    double out[6];
    SmoothProfile(v, out, 6, 5, 1);
    // Means with windows 1, 3, 5, 5, 3, 1, then the three-value end fits.
    const double m[6] = {0, 3, 6, 6, 7, 0};
    // The weights are 11/12, 2/12 and -1/12 rounded to eight digits. With m = 0, 3, 6 exact
    // fractions would give 0 but these give 3e-8, so at a tolerance of 1e-12 the function has to
    // use the same rounded constants.
    EXPECT_NEAR(out[0], 0.91666667 * m[0] + 0.16666667 * m[1] - 0.08333333 * m[2], 1e-12);
    EXPECT_NEAR(out[5], 0.16666667 * m[4] + 0.91666667 * m[5] - 0.08333333 * m[3], 1e-12);
    for (int i = 1; i < 5; ++i) EXPECT_NEAR(out[i], m[i], 1e-12);
    // Window 2 or no passes: a copy.
    SmoothProfile(v, out, 6, 2, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], v[i]);
    // Two passes end in the output and equal two single passes.
    double twice[6], once[6];
    SmoothProfile(v, twice, 6, 3, 2);
    SmoothProfile(v, once, 6, 3, 1);
    // Input and output are the same array, so a pass must not read neighbours it has already
    // overwritten.
    SmoothProfile(once, once, 6, 3, 1);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(twice[i], once[i], 1e-12);
}

TEST(Statistics, ColumnOffsetsLevelReferenceRows) {
    // 8-bit 6 x 4 frame: reference rows 0 and 3 hold 100 - column, so every
    // column's offset is its own index.
    const int w = 6, h = 4;
    std::vector<uint8_t> f(w * h, 50);
    for (int c = 0; c < w; ++c) f[std::size_t(c)] = f[std::size_t(3 * w + c)] = uint8_t(100 - c);
    std::vector<uint8_t> out(4 * 2, 0xEE);
    ColumnOffsetRecord r;
    r.frame = f.data();
    r.width = w;
    r.rowLimit = h;
    r.bits = 8;
    r.x0 = 2;
    r.y0 = 1;
    r.out = out.data();
    r.outWidth = 4;
    r.outHeight = 2;
    r.outBits = 8;
    r.reference.rows[0] = 0;
    r.reference.rows[1] = 3;
    r.reference.rows[2] = 77;   // beyond the row limit: not used
    // The counts add up to three entries, so rows[2] is considered and dropped by the row limit.
    // An offset is 100 minus the reference level: column 2 holds 98 and gets +2, so the first
    // output pixel, from frame column 2, row 1, becomes 52.
    r.reference.count1 = 1;
    r.reference.count2 = 2;
    ASSERT_EQ(CorrectColumnOffsets(r), 0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(out[std::size_t(i * 4 + j)], 50 + 2 + j) << i << "," << j;
    // No usable rows: offsets 0, the frame is copied.
    r.reference.count1 = r.reference.count2 = 0;
    ASSERT_EQ(CorrectColumnOffsets(r), 0);
    EXPECT_EQ(out[0], 50);
    r.frame = nullptr;
    EXPECT_EQ(CorrectColumnOffsets(r), 1);
}

TEST(Statistics, ChannelLevelLutLevelsToTheFirstFrame) {
    const int w = 4, h = 4;
    std::vector<uint16_t> first(w * h, 1000), later(w * h, 500);
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) later[std::size_t(y * w + x)] = 0;   // channel 0 dark: left alone
    CChannelLevelLut lut;
    EXPECT_EQ(lut.Apply(first.data()), 1);   // before Init
    ASSERT_EQ(lut.Init(w, h, 12), 0);
    ASSERT_EQ(lut.Apply(first.data()), 0);
    EXPECT_EQ(first[1], 1000);
    ASSERT_EQ(lut.Apply(later.data()), 0);
    EXPECT_EQ(later[0], 0);
    EXPECT_EQ(later[1], 1000);
    EXPECT_EQ(later[5], 1000);
    // The call refused before Init is not in the count.
    EXPECT_EQ(lut.CallCount(), 2);
}

TEST(Statistics, ColumnOffsetsThroughTheByteExpansionTable) {
    // 8-bit transfer expanded to 12 bits: byte 127 -> 2048, byte 254 -> 4095.
    const int w = 4, h = 3;
    std::vector<uint8_t> f(w * h, 254);
    for (int c = 0; c < w; ++c) f[std::size_t(c)] = 127;
    std::vector<uint16_t> out(w * h, 0);
    ColumnOffsetRecord r;
    r.frame = f.data();
    r.width = w;
    r.rowLimit = h;
    r.bits = 8;
    r.transferKind = 2;
    r.out = out.data();
    r.outWidth = w;
    r.outHeight = h;
    r.outBits = 12;
    r.reference.count1 = 1;   // row 0
    r.reference.window = 3;
    ASSERT_EQ(CorrectColumnOffsets(r), 0);
    for (int c = 0; c < w; ++c) {
        // Row 0 is both reference and image: the offset 100 - 2048 = -1948 turns 2048 into 100 and
        // 4095 into 2147, which still fits 12 bits.
        EXPECT_EQ(out[std::size_t(c)], 100);
        EXPECT_EQ(out[std::size_t(2 * w + c)], 4095 - 2048 + 100);
    }
}
