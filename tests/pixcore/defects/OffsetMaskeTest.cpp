/*
 * Checks marking of defective pixels in a packed bit mask and their repair from it. Marking sets
 * one bit per pixel at or above a threshold, or by comparison with a reference image; Korrektur
 * then reads the mask and restores the marked pixels in place. Marking therefore has to come
 * first, on a mask with enough rows and words for the image. Sizes that do not fit are answered by
 * a thrown int before anything is written.
 */
#include "defects/BlemishOffsetKorrektur.h"

#include "pixcore/SuchTestBild.h"

#include <gtest/gtest.h>

#include <vector>

using suchtest::Bild;

namespace {

struct Maske {
    CI4Matrix m;
    Maske(int rows, int words) {
        m.Create(rows, words);
        m.Reset();
    }
    bool Bit(int y, int x) const {
        // The mask's columns count words, not pixels. Column 63 is word 1, bit 31; the unsigned
        // cast keeps the shift free of sign extension for that top bit.
        const uint32_t w = static_cast<uint32_t>(m.data[static_cast<size_t>(y) * m.columns + x / 32]);
        return (w >> (x % 32)) & 1u;
    }
    std::vector<int32_t> Worte() const { return std::vector<int32_t>(m.data, m.data + m.rows * m.columns); }
};

}  // namespace

TEST(OffsetMaske, LayoutKeepsASpareWordAndMarksAtTheThreshold) {
    // Both results fit columns / 32 + 1: 64 gives 2 + 1, 40 gives 1 + 1.
    EXPECT_EQ(BlemishOffsetKorrektur000::WorteProZeile(64), 3);
    EXPECT_EQ(BlemishOffsetKorrektur000::WorteProZeile(40), 2);
    Bild b(3, 64, 100);
    b.at(1, 63) = 4000;   // top bit of word 1
    b.at(2, 33) = 3999;
    b.at(0, 0) = 4001;
    Maske mk(3, 3);
    BlemishOffsetKorrektur000 k(4000, 50);
    EXPECT_EQ(k.Markieren(&b.m, &mk.m), 0);
    EXPECT_EQ(static_cast<uint32_t>(mk.m.data[1 * 3 + 1]), 0x80000000u);
    EXPECT_EQ(mk.m.data[0], 1);
    EXPECT_FALSE(mk.Bit(2, 33));
    int gesetzt = 0;
    for (int32_t w : mk.Worte()) gesetzt += __builtin_popcount(static_cast<uint32_t>(w));
    EXPECT_EQ(gesetzt, 2);
    // A second marking clears what the first set.
    b.at(0, 0) = 100;
    k.Markieren(&b.m, &mk.m);
    EXPECT_FALSE(mk.Bit(0, 0));
    EXPECT_TRUE(mk.Bit(1, 63));
}

TEST(OffsetMaske, ReferenceMarkingOf000And001) {
    Bild b(2, 8, 100), ref(2, 8, 100);
    ref.at(0, 1) = 151;             // 100 + 50 < 151
    ref.at(0, 2) = 150;             // not below by more than the offset
    b.at(1, 3) = 16383;             // saturated image, reference normal
    // The offset rule alone marks this pixel too, as 100 + 50 < 16383, so both classes set it.
    ref.at(1, 5) = 16383;           // saturated reference
    struct Fall {
        bool mitNull;
        std::vector<bool> bits;  // (0,1) (0,2) (1,3) (1,5)
    } faelle[] = {{true, {true, false, true, true}}, {false, {true, false, false, true}}};
    for (const auto& f : faelle) {
        Maske mk(2, 1);
        BlemishOffsetKorrektur000 k0(16383, 50);
        BlemishOffsetKorrektur001 k1(16383, 50);
        // Called through the base type, so 001 must override the marking for the (1, 3) case to
        // differ.
        BlemishOffsetKorrektur000& k = f.mitNull ? k0 : k1;
        EXPECT_EQ(k.MarkierenMitReferenz(&b.m, &ref.m, &mk.m), 0);
        EXPECT_EQ(mk.Bit(0, 1), f.bits[0]);
        EXPECT_EQ(mk.Bit(0, 2), f.bits[1]);
        EXPECT_EQ(mk.Bit(1, 3), f.bits[2]);
        EXPECT_EQ(mk.Bit(1, 5), f.bits[3]);
        EXPECT_EQ(mk.Bit(0, 0), false);
    }
}

TEST(OffsetMaske, SizeRefusalsThrow7AndWriteNothing) {
    // Each image pixel is at the threshold, so any marking before the size check would change the
    // 0x55 in word 0.
    Bild b(4, 64, 16383), ref(4, 64, 0), kleineRef(4, 63, 0);
    BlemishOffsetKorrektur000 k(16383, 50);
    Maske zuSchmal(4, 2), zuKurz(3, 3), passt(4, 3);
    zuSchmal.m.data[0] = 0x55;
    passt.m.data[0] = 0x55;
    EXPECT_THROW(k.Markieren(&b.m, &zuSchmal.m), int);
    try {
        k.Markieren(&b.m, &zuKurz.m);
        ADD_FAILURE();
    } catch (int e) {
        EXPECT_EQ(e, 7);
    }
    EXPECT_THROW(k.MarkierenMitReferenz(&b.m, &ref.m, &zuSchmal.m), int);
    EXPECT_THROW(k.MarkierenMitReferenz(&b.m, &kleineRef.m, &passt.m), int);
    EXPECT_THROW(k.Korrektur(&b.m, &zuKurz.m), int);
    EXPECT_EQ(zuSchmal.m.data[0], 0x55);
    EXPECT_EQ(passt.m.data[0], 0x55);
    EXPECT_EQ(b.at(0, 0), 16383);
}

TEST(OffsetMaske, MarkedHotPixelsOnAFlatFrameAreRestored) {
    Bild b(24, 64, 1000);
    // Covers diagonal neighbours, two image corners, and columns 31 and 32, which fall into
    // different mask words.
    const int heiss[][2] = {{10, 10}, {10, 12}, {11, 11}, {0, 0}, {23, 63}, {5, 31}, {5, 32}};
    for (const auto& h : heiss) b.at(h[0], h[1]) = 16383;
    Maske mk(24, 3);
    BlemishOffsetKorrektur000 k(16383, 50);
    k.Markieren(&b.m, &mk.m);
    // A bit in the spare word lies outside the image and is skipped.
    mk.m.data[2] |= 1;
    EXPECT_EQ(k.Korrektur(&b.m, &mk.m), 0);
    for (uint16_t v : b.pixels) ASSERT_EQ(v, 1000);
}
