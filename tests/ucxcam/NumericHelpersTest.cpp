/*
 * Checks small integer helpers at their edges: empty masks, equal or falling abscissas, truncated
 * divisions and sums that wrap in 32 bits.
 */
#include "NumericHelpers.h"

#include "ucxcam/UcxRecords.h"

#include <gtest/gtest.h>

namespace {

TEST(SignificantMask, MaskReachesUpToTheHighestSetBit) {
    struct Case {
        uint32_t bitmask, mask;
        // The mask fills every bit below the top one: 0x2000 has only bit 13 set and still gives
        // 0x3FFF. Zero has no top bit, hence -1.
        int32_t top;
    } cases[] = {{0, 0, -1},          {1, 1, 0},           {0xFF, 0xFF, 7},
                 {0x3FFF, 0x3FFF, 13}, {0x2000, 0x3FFF, 13}, {0x80000000u, 0xFFFFFFFFu, 31}};
    for (const Case& c : cases) {
        const ucx::SignificantBits s = ucx::SignificantMask(c.bitmask);
        EXPECT_EQ(s.mask, c.mask) << c.bitmask;
        EXPECT_EQ(s.top, c.top) << c.bitmask;
    }
}

TEST(Interpolate, RisingValuesAreInterpolatedAndTruncated) {
    const uint32_t y[2] = {100, 110}, x[2] = {10, 13};
    EXPECT_EQ(ucx::Interpolate(y, x, 10), 100u);
    EXPECT_EQ(ucx::Interpolate(y, x, 11), 103u);   // 103.33
    EXPECT_EQ(ucx::Interpolate(y, x, 13), 110u);
    const uint32_t flat[2] = {5, 5};
    // Equal or falling x values leave no usable step to divide by, so y[0] comes back.
    EXPECT_EQ(ucx::Interpolate(y, flat, 9), 100u);
    const uint32_t falling[2] = {7, 3};
    EXPECT_EQ(ucx::Interpolate(y, falling, 9), 100u);
}

TEST(Interpolate, FallingValuesStayInTheWordRange) {
    // Unsigned differences make y[1] < y[0] a huge step; the answer is
    // meaningless but defined.
    const uint32_t y[2] = {10, 0}, x[2] = {0, 10};
    // 0 - 10 wraps to 4294967286; adding y[0] = 10 gives 2^32, one past the range, and the result
    // stops at the largest word.
    EXPECT_EQ(ucx::Interpolate(y, x, 10), 0xFFFFFFFFu);
}

TEST(EstimateAcquisitionTime, ExposureAndTransferOfTheImage) {
    // 1360 x 1024 x 2 bytes = 2785280: >> 13 gives 340, 3 planes / 1000 give 8355.
    EXPECT_EQ(ucx::EstimateAcquisitionTime(1360, 1024, 2, 3, 100, 2), 200u + 340u + 8355u);
    // The DIB channel code counts as three planes, giving the same 8355 as above.
    EXPECT_EQ(ucx::EstimateAcquisitionTime(1360, 1024, 2, UCX_CHANNELS_DIB, 100, 2), 200u + 340u + 8355u);
    EXPECT_EQ(ucx::EstimateAcquisitionTime(1360, 1024, 2, 1, 0, 5), 340u + 2785u);
}

TEST(EstimateAcquisitionTime, WrapsIn32Bits) {
    // 65536 x 65536 bytes wrap to 0; the exposure product wraps too.
    EXPECT_EQ(ucx::EstimateAcquisitionTime(65536, 65536, 1, 3, 7, 1), 7u);
    // 0x80000000 * 2 wraps to 0, and zero bytes per pixel add no transfer time.
    EXPECT_EQ(ucx::EstimateAcquisitionTime(1, 1, 0, 3, 0x80000000u, 2), 0u);
}

} // namespace
