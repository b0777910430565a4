/*
 * Checks the conversion of mono, Bayer and planar images to 24-bit DIBs through lookup tables. A
 * sample indexes a table, and the resulting bytes land in rows stored bottom-up and padded to four
 * bytes. The tests cover that layout, the choice of table per colour, the filling of the tables
 * and the classification of an image before its preview. Conversions need tables initialised to
 * the full range of the bit depth and a large enough destination.
 */
#include "image/DibLuts.h"
#include "image/ImageRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace devcore;

namespace {

// Tables whose entries tell them apart: table t maps v to 10*t + v.
struct MarkedTables {
    std::vector<uint8_t> t[4];
    // The pointers refer to this object's own vectors, so a copy would still point at the tables
    // of the original.
    const uint8_t* ptr[4];
    explicit MarkedTables(int length) {
        for (int k = 0; k < 4; ++k) {
            t[k].resize(std::size_t(length));
            // Masking keeps the low part below 8, so the value ranges of the tables do not
            // overlap: table 3 yields 30 to 37.
            for (int v = 0; v < length; ++v) t[k][std::size_t(v)] = uint8_t(10 * k + (v & 7));
            ptr[k] = t[k].data();
        }
    }
};

} // namespace

TEST(DibLayout, RowsArePaddedToFourBytesBottomUpWithZeroPadding) {
    struct Case {
        int width;
        std::size_t rowSize;
    };
    // A width of 1 needs 3 bytes and is padded to 4; a width of 4 needs 12 and gets no padding.
    for (Case c : {Case{1, 4}, Case{4, 12}}) {
        SCOPED_TRACE(c.width);
        const int height = 2;
        EXPECT_EQ(DibRowSize(c.width), c.rowSize);
        EXPECT_EQ(GetDibSize(c.width, height), c.rowSize * height);
        std::vector<uint16_t> samples(std::size_t(c.width) * height);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(i + 1);
        CDibLuts luts;
        ASSERT_EQ(luts.Init(256), 0);
        // The non-zero fill reveals padding bytes that the conversion fails to clear.
        std::vector<uint8_t> dib(GetDibSize(c.width, height), 0xEE);
        // Twelve bits need 4096 entries, so tables of 256 are refused, and the same call succeeds
        // after the longer Init.
        ASSERT_EQ(luts.ConvertMono(samples.data(), c.width, height, 12, dib.data(), dib.size()), kDibTableTooShort);
        ASSERT_EQ(luts.Init(4096), 0);
        ASSERT_EQ(luts.ConvertMono(samples.data(), c.width, height, 12, dib.data(), dib.size()), kDibOk);
        for (int r = 0; r < height; ++r) {
            // Image row r is memory row height-1-r.
            const uint8_t* row = dib.data() + std::size_t(height - 1 - r) * c.rowSize;
            for (int x = 0; x < c.width; ++x) {
                const uint8_t v = luts.Table(0)[samples[std::size_t(r * c.width + x)]];
                EXPECT_EQ(row[3 * x], v);
                EXPECT_EQ(row[3 * x + 1], v);
                EXPECT_EQ(row[3 * x + 2], v);
            }
            for (std::size_t p = 3 * std::size_t(c.width); p < c.rowSize; ++p) EXPECT_EQ(row[p], 0) << p;
        }
    }
}

TEST(DibLayout, ConversionRefusesSmallDestinationAndWritesNothing) {
    std::vector<uint16_t> samples(4, 7);
    CDibLuts luts;
    ASSERT_EQ(luts.Init(256), 0);
    // A 2 x 2 image needs two rows of 8 bytes, 16 in all, so 7 are too few.
    std::vector<uint8_t> dib(7, 0xEE);
    EXPECT_EQ(luts.ConvertMono(samples.data(), 2, 2, 8, dib.data(), dib.size()), kDibTooSmall);
    EXPECT_EQ(std::vector<uint8_t>(7, 0xEE), dib);
}

TEST(DibBayer, EachCellPositionUsesItsPhaseTable) {
    // Red takes table 2, blue table 3, even-row greens table 1, odd-row greens table 0.
    const int expected[4][4] = {{1, 2, 3, 0}, {2, 1, 0, 3}, {1, 3, 2, 0}, {3, 1, 0, 2}};
    const uint8_t mosaic[4] = {1, 2, 3, 4};   // (0,0), (0,1), (1,0), (1,1)
    MarkedTables tables(256);
    for (int phase = 1; phase <= 4; ++phase) {
        std::vector<uint8_t> dib(GetDibSize(2, 2));
        ASSERT_EQ(ConvertBayerToDib(mosaic, 2, 2, 8, phase, tables.ptr, 256, dib.data(), dib.size()), kDibOk);
        for (int k = 0; k < 4; ++k) {
            const int r = k >> 1, c = k & 1;
            // Image row r lies at memory row 1 - r; two pixels take 6 bytes, padded to 8.
            const uint8_t* px = dib.data() + std::size_t(1 - r) * 8 + 3 * std::size_t(c);
            // For phase 1 and position 2 the table is 3 and the sample is 3, so the expected byte
            // is 33.
            const uint8_t want = uint8_t(10 * expected[phase - 1][k] + mosaic[k]);
            EXPECT_EQ(px[0], want) << "phase " << phase << " position " << k;
            EXPECT_EQ(px[1], want);
            EXPECT_EQ(px[2], want);
        }
    }
}

TEST(DibBayer, SamplesAboveTheTableTakeItsLastEntry) {
    const uint16_t mosaic[4] = {300, 1000, 16383, 65535};   // a 8-bit image with stray high samples
    CDibLuts luts;
    ASSERT_EQ(luts.Init(256), 0);
    std::vector<uint8_t> dib(GetDibSize(4, 1));
    // Nine bits need 512 entries, so this refusal comes from the bit depth, not from the stray
    // samples.
    ASSERT_EQ(luts.ConvertMono(mosaic, 4, 1, 9, dib.data(), dib.size()), kDibTableTooShort);
    ASSERT_EQ(luts.Init(512), 0);
    ASSERT_EQ(luts.ConvertMono(mosaic, 4, 1, 9, dib.data(), dib.size()), kDibOk);
    EXPECT_EQ(dib[0], luts.Table(0)[300]);
    // The samples 1000, 16383 and 65535 are held at index 511, whose ramp entry is 255, instead of
    // reading past the table.
    for (int x = 1; x < 4; ++x) EXPECT_EQ(dib[3 * std::size_t(x)], 255) << x;
}

TEST(DibLuts, RampRunsFromZeroTo255) {
    EXPECT_EQ(DibRampEntry(0, 256), 0);
    // With 256 entries the ramp is the identity.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(DibRampEntry(i, 256), i);
    EXPECT_EQ(DibRampEntry(0, 16384), 0);
    EXPECT_EQ(DibRampEntry(16383, 16384), 255);
    CDibLuts one;
    // The smallest table has a single entry, which takes the start of the ramp, 0.
    ASSERT_EQ(one.Init(1), 0);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(one.Table(t)[0], 0);
}

TEST(DibLuts, SetReportsLengthMismatchAndFillsAllTheSame) {
    CDibLuts luts;
    MarkedTables longer(300);
    // Tables not yet initialised adopt the given length, so there is no mismatch to report.
    EXPECT_EQ(luts.Set(longer.ptr[0], longer.ptr[1], longer.ptr[2], longer.ptr[3], 300), 0);   // empty: takes 300
    ASSERT_EQ(luts.Init(256), 0);
    // Longer input is cut: the first 256 entries are taken and the result 2 tells the caller so.
    EXPECT_EQ(luts.Set(longer.ptr[0], longer.ptr[1], longer.ptr[2], longer.ptr[3], 300), 2);
    EXPECT_EQ(0, std::memcmp(luts.Table(2), longer.ptr[2], 256));
    MarkedTables shorter(100);
    // Shorter input gives 1 and replaces just the first 100 entries.
    EXPECT_EQ(luts.Set(nullptr, shorter.ptr[1], nullptr, shorter.ptr[3], 100), 1);
    EXPECT_EQ(luts.Table(0)[200], DibRampEntry(200, 256));          // null table: the ramp again
    EXPECT_EQ(luts.Table(1)[50], shorter.ptr[1][50]);
    EXPECT_EQ(luts.Table(1)[200], longer.ptr[1][200]);              // beyond the shorter table: kept
    // Colour index 0 maps to table 1, and an index out of range, such as 7, falls back to table 0.
    EXPECT_EQ(luts.GetColourTable(0), luts.Table(1));
    EXPECT_EQ(luts.GetColourTable(7), luts.Table(0));
}

TEST(DibKinds, ImagesAreClassifiedAndPreviewedByKind) {
    std::vector<uint16_t> a(16, 100), b(16, 200), c(16, 300);
    DvcImage img{};
    img.width = 4;
    img.height = 4;
    img.bitDepth = 12;
    int kind = -1;
    std::size_t size = 0;
    EXPECT_NE(GetDibConversionKind(nullptr, kind, size), 0);
    EXPECT_EQ(size, 0u);
    SetSinglePlaneImage(a.data(), 4, 4, 12, img);
    EXPECT_EQ(GetDibConversionKind(&img, kind, size), 0);
    EXPECT_EQ(kind, kDibKindMono);
    EXPECT_EQ(size, GetDibSize(4, 4));
    // For a single plane, the phase alone decides between mono and Bayer.
    img.bayerPhase = 2;
    EXPECT_EQ(GetDibConversionKind(&img, kind, size), 0);
    EXPECT_EQ(kind, kDibKindBayer);
    SetPlanarImage(a.data(), b.data(), c.data(), 4, 4, 12, img);
    img.bayerPhase = 0;
    // Three planes with phase 0 have no conversion; setting phase 3 below makes the preview
    // possible.
    EXPECT_NE(GetDibConversionKind(&img, kind, size), 0);
    EXPECT_EQ(kind, kDibKindNone);
    img.bayerPhase = 3;
    img.exposureTicks = 77;
    img.whiteLevel = 4095;
    CDibLuts luts;
    ASSERT_EQ(luts.Init(4096), 0);
    std::vector<uint8_t> dib(GetDibSize(4, 4));
    DvcImage out{};
    // The caller supplies only the destination memory; the preview fills in the format, depth and
    // white level and carries over the exposure ticks and phase.
    out.data = dib.data();
    ASSERT_EQ(MakeDibPreview(luts, &img, &out), 0);
    EXPECT_EQ(out.format, DVC_FORMAT_DIB);
    EXPECT_EQ(out.bitDepth, 8);
    EXPECT_EQ(out.whiteLevel, 255);
    EXPECT_EQ(out.exposureTicks, 77);
    EXPECT_EQ(out.bayerPhase, 3);
    // A DIB pixel stores blue, green, red, so byte 0 comes from plane 2 and byte 2 from plane 0,
    // each through its own colour's table.
    EXPECT_EQ(dib[0], luts.Table(3)[300]);   // blue from plane 2
    EXPECT_EQ(dib[2], luts.Table(1)[100]);   // red from plane 0
    // A null destination is refused as too small even though the stated size would be enough.
    EXPECT_EQ(ConvertImageToDib(luts, img, kDibKindPlanes, dib.size(), nullptr), kDibTooSmall);
}

TEST(DibKinds, DibOutputStepIsFoundUpToTheListEnd) {
    DvcProcessParams p{};
    // Zero means that the list has no DIB output step.
    EXPECT_EQ(FindDibOutputStep(p), 0);
    p.steps[0] = 30;
    p.steps[1] = 513;
    EXPECT_EQ(FindDibOutputStep(p), 3);
    // A zero entry ends the list, so the 34 behind it is not reached.
    p.steps[1] = 0;
    p.steps[2] = 34;
    EXPECT_EQ(FindDibOutputStep(p), 0);
    p.steps[1] = 34;
    EXPECT_EQ(FindDibOutputStep(p), 1);
}
