/*
 * Runs the factor, gain and lookup kernels on small synthetic frames and compares the outputs with
 * values worked out in the tests. Ramp supplies most of the inputs. The central idea is to send
 * the same samples through a large and a small region: the kernels choose a table or a direct
 * computation by sample count, and the choice must not show in the result. The remaining tests
 * cover indices past a table's ends, sizes that do not divide evenly and an empty plane.
 */
#include "kernels/PlaneTools.h"
#include "kernels/RawFactors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace devcore;

namespace {

// Scatters values below mod instead of rising steadily: with mod 256 it starts 13, 110, 207, 48.
// Since 97 is odd, a power-of-two mod meets each value once in mod samples.
std::vector<uint16_t> Ramp(int n, int mod) {
    std::vector<uint16_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = uint16_t((i * 97 + 13) % mod);
    return v;
}

} // namespace

TEST(RawFactors, FactorsWithinTheToleranceCopyTheRegion) {
    const int bits = 8, w = 40, h = 40;   // more samples than 4 * 2^bits: the table path
    const std::vector<uint16_t> src = Ramp(w * h, 256);
    RawFactorSet set;
    // At the largest sample, 255, this factor adds 0.398, less than half a step, so a plain copy
    // agrees with the rounded product.
    for (double& f : set.factors) f = 1 + 0.4 / 256;
    for (int size : {4, 36}) {
        std::vector<uint16_t> dst(std::size_t(size * size), 0xBEEF);
        ApplyRawFactorsBayer(nullptr, 0, set, src.data(), w, bits, KernelRegion{2, 2, size, size}, 1, 1, dst.data(),
                             size, size);
        for (int y = 0; y < size && y + 2 < h; ++y)
            for (int x = 0; x < size && x + 2 < w; ++x)
                ASSERT_EQ(dst[std::size_t(y * size + x)], src[std::size_t((y + 2) * w + x + 2)]) << x << "," << y;
    }
    // In place the samples are left as they were.
    std::vector<uint16_t> inPlace = src;
    // Source and destination are one buffer of equal row width, so each sample is written back to
    // its own place.
    ApplyRawFactorsBayer(nullptr, 0, set, inPlace.data(), w, bits, KernelRegion{0, 0, w, h}, 1, 1, inPlace.data(), w,
                         h);
    EXPECT_EQ(inPlace, src);
}

TEST(RawFactors, TableAndDirectPathsGiveTheSameValues) {
    const int bits = 6, w = 32, h = 32;   // 1024 samples > 4 * 64: table; a 2x2 region: direct
    const std::vector<uint16_t> src = Ramp(w * h, 64);
    RawFactorSet set;
    set.factors[0] = 1.3;
    set.factors[1] = 0.7;
    set.factors[2] = 2.0;
    set.offsets[3] = -5;
    std::vector<uint16_t> whole(std::size_t(w * h));
    ApplyRawFactorsBayer(nullptr, 0, set, src.data(), w, bits, KernelRegion{0, 0, w, h}, 1, 1, whole.data(), w, h);
    // Steps of 2 start each cell on even coordinates, so index k of the cell is also channel k of
    // the whole frame.
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            uint16_t cell[4];
            ApplyRawFactorsBayer(nullptr, 0, set, src.data(), w, bits, KernelRegion{x, y, 2, 2}, 1, 1, cell, 2, 2);
            for (int k = 0; k < 4; ++k) {
                const std::size_t at = std::size_t((y + k / 2) * w + x + k % 2);
                ASSERT_EQ(cell[k], whole[at]) << x << "," << y << " k " << k;
                const double f = set.factors[k], o = set.offsets[k];
                // The clamp comes before the cast because a negative double has no defined
                // uint16_t value. Channel 0 turns 40 into 52.5, stored as 52, and 50 into 65.5,
                // held at 63.
                const double v = std::clamp(f * (src[at] + o) + 0.5, 0.0, 63.0);
                ASSERT_EQ(cell[k], uint16_t(v));
            }
        }
}

TEST(RawFactors, LinearisationWithOffsetsPastTheTableEndsStaysInTheTable) {
    const int bits = 4;
    std::vector<double> lin[4];
    const double* ptr[4];
    for (int k = 0; k < 4; ++k) {
        lin[k].resize(16);
        // Each entry equals its index, so the output reveals which entry was read: 3 + 100 ends at
        // 15 and 3 - 100 at 0.
        for (int i = 0; i < 16; ++i) lin[k][std::size_t(i)] = i;
        ptr[k] = lin[k].data();
    }
    RawFactorSet set;
    set.offsets[0] = 100;    // beyond the end: last entry
    set.offsets[1] = -100;   // before the start: first entry
    const uint16_t src[4] = {3, 3, 3, 3};
    uint16_t dst[4] = {};
    ApplyRawFactorsBayer(ptr, 16, set, src, 2, bits, KernelRegion{0, 0, 2, 2}, 1, 1, dst, 2, 2);
    EXPECT_EQ(dst[0], 15);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 3);
}

TEST(PlaneGain, TableDirectAndUnityPaths) {
    const int bits = 10;
    const std::vector<uint16_t> src = Ramp(64 * 40, 1024);
    for (double gain : {1.0 + 0.4 / 1024, 1.7, 0.45}) {
        std::vector<uint16_t> big(src.size()), small(4);
        ApplyPlaneGain(gain, src.data(), 64, bits, KernelRegion{0, 0, 64, 40}, 1, 1, big.data(), 64);
        ApplyPlaneGain(gain, src.data(), 64, bits, KernelRegion{6, 3, 2, 2}, 1, 1, small.data(), 2);
        for (int k = 0; k < 4; ++k) {
            const std::size_t at = std::size_t((3 + k / 2) * 64 + 6 + k % 2);
            EXPECT_EQ(small[std::size_t(k)], big[at]) << gain;
            // Gains within half a step of 1 copy the sample. Others round half up and stop at the
            // 10-bit top: 1.7 * 700 = 1190 becomes 1023.
            const uint16_t want = std::abs(gain - 1) <= 0.5 / 1024
                                      ? src[at]
                                      : uint16_t(std::min(std::trunc(gain * src[at] + 0.5), 1023.0));
            EXPECT_EQ(big[at], want) << gain;
        }
    }
}

TEST(PlaneTools, TickConversionRoundsToMicroseconds) {
    EXPECT_EQ(ConvertTicksToExposureTime(0, 0), 187u);
    // The added 6144 is half the divisor, for rounding. The sum is 64-bit, and the largest tick
    // count below gives a result beyond 32 bits.
    EXPECT_EQ(ConvertTicksToExposureTime(12288, 0), (12288ull * 1791000 + 6144 + 2303000) / 12288);
    EXPECT_EQ(ConvertTicksToExposureTime(0xFFFFFFFFu, 1), (0xFFFFFFFFull * 1791000 + 12288 + 2303000) / 24576);
}

TEST(PlaneTools, ChannelLutTouchesOnlyItsChannelAndCutsTheIndex) {
    uint16_t img[4] = {1, 2, 3, 900};
    const uint16_t table[4] = {10, 11, 12, 13};
    // Sample 900 lies past the four entries and takes the last one, 13.
    ApplyChannelLut(img, 2, 2, 12, 3, table, 4, img);
    EXPECT_EQ(img[3], 13);
    EXPECT_EQ(img[0], 1);
    ApplyChannelLut(img, 2, 2, 12, 1, table, 4, img);
    EXPECT_EQ(img[1], 12);
}

TEST(PlaneTools, DecimationAndSubsamplingStayInTheirSizes) {
    std::vector<uint16_t> p0 = Ramp(5 * 5, 100), p1 = p0, p2 = p0;
    const std::vector<uint16_t> orig = p0;
    void* planes[3] = {p0.data(), p1.data(), p2.data()};
    int w = 5, h = 5;
    // Works in place and rewrites w and h to 5 / 2 = 2. Output 3 is source row 2, column 2: 77 -
    // 10 = 67.
    DecimatePlanesMinusOffset(planes, w, h, 2, 2, 2, 10);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(p0[3], std::max(0, int(orig[std::size_t(2 * 5 + 2)]) - 10));
    int zw = 5, zh = 5;
    DecimatePlanesMinusOffset(planes, zw, zh, 2, 0, 2, 0);
    EXPECT_EQ(zw, 5);

    // Steps 2 keep the frame, cut to even size.
    const std::vector<uint16_t> src = Ramp(5 * 3, 1000);
    std::vector<uint16_t> dst(4 * 2 + 1, 0xBEEF);
    ExtractBayerSubsample(src.data(), 5, 3, 2, 2, 2, dst.data(), 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst[std::size_t(y * 4 + x)], src[std::size_t(y * 5 + x)]);
    EXPECT_EQ(dst[8], 0xBEEF);

    double means[3];
    const void* cplanes[3] = {p0.data(), p1.data(), p2.data()};
    // A size of 0 leaves no samples to average: the mean is 0, neither a division by zero nor
    // minus the offset.
    GetPlaneMeansMinusOffset(cplanes, 0, 2, means, 5);
    EXPECT_EQ(means[0], 0);
}
