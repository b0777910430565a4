/*
 * Checks the expansion of 8-bit transfer data to wider samples, first as a plain lookup table for
 * each mode, then through the Bayer and field kernels, which add factors and offsets per position.
 * The unpacking of packed pairs is tested on its own.
 */
#include "kernels/TransferExpansion.h"

#include <gtest/gtest.h>

#include <vector>

using namespace devcore;

TEST(TransferExpansion, ModesMapTheKeyBytes) {
    // Output 14 bits (M = 16383) from 8 input bits, factor 1, offset 0.
    struct Case {
        int mode;
        int expected[4];   // bytes 0, 127, 254, 255
    };
    // Mode 1 rounds: (127 / 254)^2 * 16383 = 4095.75 gives 4096. Mode 2 gives 127 * 64 = 8128, and
    // mode 6 clamps 254 * 128 = 32512 to 16383.
    const Case cases[] = {
        {1, {0, 4096, 16383, 16383}},   // square law over 254
        {2, {0, 8128, 16320, 16320}},   // shift by 6; entry 254 takes entry 255
        {4, {0, 16383, 16383, 16383}},  // square law over 63
        {5, {0, 16383, 16383, 16383}},  // square law over 127
        {6, {0, 16256, 16383, 16383}},  // times 128
        {0, {0, 127, 255, 255}},        // linear, scale 1
        {3, {0, 127, 255, 255}},
    };
    const int bytes[4] = {0, 127, 254, 255};
    for (const Case& c : cases) {
        uint16_t table[256];
        BuildTransferTable(c.mode, 8, 14, 1.0, 0, nullptr, table);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(table[bytes[i]], c.expected[i]) << "mode " << c.mode << " byte " << bytes[i];
    }
}

TEST(TransferExpansion, BayerKernelUsesEachChannelsFactorAndOffset) {
    const uint8_t src[4] = {100, 100, 100, 100};
    const double factors[4] = {1, 2, 1, 1};
    const int offsets[4] = {0, 0, -50, 20};
    uint16_t dst[4] = {};
    // The kernel takes a non-const pointer, but this array is const, so the call relies on the
    // source not being written.
    ExpandTransferBayer(nullptr, 0, factors, offsets, const_cast<uint8_t*>(src), 2, 2, 8, 8, KernelRegion{0, 0, 2, 2},
                        1, 1, dst, 2, 2, 0);
    EXPECT_EQ(dst[0], 100);
    EXPECT_EQ(dst[1], 200);
    EXPECT_EQ(dst[2], 50);
    EXPECT_EQ(dst[3], 120);
}

TEST(TransferExpansion, PackedPairsSpreadInPlace) {
    // Each little-endian word holds two 6-bit values: 0x0041 is 1 * 64 + 1, so both bytes become
    // 1.
    uint8_t words[4] = {0xFF, 0x0F, 0x41, 0x00};   // 0x0FFF, 0x0041
    SpreadPackedPairs(words, 2);
    EXPECT_EQ(words[0], 0x3F);
    EXPECT_EQ(words[1], 0x3F);
    EXPECT_EQ(words[2], 0x01);
    EXPECT_EQ(words[3], 0x01);
}

TEST(TransferExpansion, FieldKernelWritesItsParityAtTheSourceStride) {
    const uint8_t field[2 * 3] = {10, 20, 30, 40, 50, 60};
    const double factors[2] = {1, 2};
    std::vector<uint16_t> frame(3 * 4, 0);
    ExpandTransferField(1, factors, const_cast<uint8_t*>(field), 3, 2, 8, 8, KernelRegion{0, 0, 3, 4}, frame.data(), 4,
                        0);
    // Flag 1 fills frame rows 0 and 2. Column 1 takes factor 2, so 20 becomes 40, and column 3
    // lies outside the region and stays 0.
    EXPECT_EQ(frame, (std::vector<uint16_t>{10, 40, 30, 0, 0, 0, 40, 100, 60, 0, 0, 0}));
}
