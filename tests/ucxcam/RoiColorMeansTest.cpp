/*
 * Checks the per-channel mean of a rectangle, scaled so that a sample equal to the bitmask gives
 * 1.0. Two small builders supply the images: one with three separate planes of 8 or 16 bits, the
 * other a bitmap with interleaved pixels and padded rows. Each passes an image record pointing
 * into its own buffers to the function under test. The remaining tests cover what gets refused,
 * what counts as success with zero means, and that a refusal leaves the outputs alone.
 */
#include "RoiColorMeans.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A three-plane image built from per-channel sample functions.
template <class Sample>
struct Planar {
    // g and b take their length from r.size(), which works because members are initialised in
    // declaration order and r is declared first. Reordering the vectors would break this.
    template <class F>
    Planar(int32_t w, int32_t h, uint32_t bitmask, F value) : r(std::size_t(w * h)), g(r.size()), b(r.size()) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y * w + x);
                r[i] = Sample(value(0, x, y));
                g[i] = Sample(value(1, x, y));
                b[i] = Sample(value(2, x, y));
            }
        img.Version = UCX_TAG_300V;
        img.Bytes = sizeof img;
        img.dimX = w;
        img.dimY = h;
        // The image points into this object's own vectors, so the Planar must outlive each use of
        // img, and a copy would still point at the original's samples.
        img.pRed = r.data();
        img.pGreen = g.data();
        img.pBlue = b.data();
        img.channels = 3;
        img.bitmask = bitmask;
        img.bytesperPixel = sizeof(Sample);
        img.orientation = 1;
    }
    std::vector<Sample> r, g, b;
    UcxImage img{};
};

struct Means {
    // A mean of unsigned samples cannot be negative, so -1 marks an output that was never written.
    double r = -1, g = -1, b = -1;
};

int32_t MeansOf(int32_t l, int32_t t, int32_t rgt, int32_t btm, const UcxImage& img, Means& m) {
    return ucx::RoiColorMeans(l, t, rgt, btm, &img, &m.r, &m.g, &m.b);
}

TEST(RoiColorMeans, FullScale14BitImageGivesOne) {
    Planar<uint16_t> p(8, 6, 0x3FFF, [](int, int, int) { return 0x3FFF; });
    Means m;
    ASSERT_EQ(MeansOf(0, 0, 8, 6, p.img, m), UCX_OK);
    EXPECT_DOUBLE_EQ(m.r, 1.0);
    EXPECT_DOUBLE_EQ(m.g, 1.0);
    EXPECT_DOUBLE_EQ(m.b, 1.0);
}

TEST(RoiColorMeans, RectangleExcludesRightAndBottomEdges) {
    // Red is the column, green the row, blue constant; the rectangle
    // covers columns 1 and 2, rows 2 to 4.
    Planar<uint8_t> p(5, 6, 0xFF, [](int c, int x, int y) { return c == 0 ? x * 10 : c == 1 ? y * 10 : 51; });
    Means m;
    ASSERT_EQ(MeansOf(1, 2, 3, 5, p.img, m), UCX_OK);
    // Columns 1 and 2 hold 10 and 20, mean 15; rows 2 to 4 hold 20, 30 and 40, mean 30. Including
    // the right edge would raise red to 20.
    EXPECT_DOUBLE_EQ(m.r, 15.0 / 255.0);
    EXPECT_DOUBLE_EQ(m.g, 30.0 / 255.0);
    EXPECT_DOUBLE_EQ(m.b, 51.0 / 255.0);
}

TEST(RoiColorMeans, SumsOfALargeFrameDoNotOverflow) {
    // 512 x 512 samples of 0xFFFF sum to more than 2^32.
    Planar<uint16_t> p(512, 512, 0xFFFF, [](int, int, int) { return 0xFFFF; });
    Means m;
    // The sum is 262144 * 65535 = 17179607040, about four times the 32-bit range, so a 32-bit
    // total would wrap and the mean would fall below 1.
    ASSERT_EQ(MeansOf(0, 0, 512, 512, p.img, m), UCX_OK);
    EXPECT_DOUBLE_EQ(m.r, 1.0);
    EXPECT_DOUBLE_EQ(m.b, 1.0);
}

TEST(RoiColorMeans, UnknownSampleWidthGivesZeroMeans) {
    Planar<uint16_t> p(4, 4, 0xFFF, [](int, int, int) { return 100; });
    // The buffers still hold 2-byte samples, so reading them with the claimed width of 4 would run
    // past their end. The call reports success and writes zeros.
    p.img.bytesperPixel = 4;
    Means m;
    ASSERT_EQ(MeansOf(0, 0, 4, 4, p.img, m), UCX_OK);
    EXPECT_EQ(m.r, 0.0);
    EXPECT_EQ(m.g, 0.0);
    EXPECT_EQ(m.b, 0.0);
}

// A 3 x 2 bitmap: rows of 9 bytes padded to 12, blue, green, red per pixel.
// Buffer row 0 holds red 200, buffer row 1 red 100.
struct Dib {
    // Two rows of 12 bytes. The filler 0xEE (238) stays in the three padding bytes of each row and
    // would raise the means if it were read.
    Dib() : bytes(24, 0xEE) {
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 3; ++x) {
                uint8_t* px = &bytes[std::size_t(row * 12 + x * 3)];
                px[0] = 10;                          // blue
                px[1] = uint8_t(20 + x);             // green
                px[2] = uint8_t(row == 0 ? 200 : 100);   // red
            }
        img.dimX = 3;
        img.dimY = 2;
        img.pBw = bytes.data();
        img.channels = UCX_CHANNELS_DIB;
        img.bitmask = 0xFF;
    }
    std::vector<uint8_t> bytes;
    // The orientation is left at 0, so a test has to set it before asking for means.
    UcxImage img{};
};

TEST(RoiColorMeans, BitmapRowsFollowTheOrientation) {
    Dib d;
    Means m;
    // The image's top row: buffer row 0 when rows run top-down...
    d.img.orientation = 1;
    ASSERT_EQ(MeansOf(0, 0, 3, 1, d.img, m), UCX_OK);
    EXPECT_DOUBLE_EQ(m.r, 200.0 / 255.0);
    // Green is 20, 21 and 22 across the row, mean 21, the same in both rows; red alone tells the
    // rows apart.
    EXPECT_DOUBLE_EQ(m.g, 21.0 / 255.0);
    EXPECT_DOUBLE_EQ(m.b, 10.0 / 255.0);
    // ...and the last buffer row when they run bottom-up.
    d.img.orientation = 2;
    ASSERT_EQ(MeansOf(0, 0, 3, 1, d.img, m), UCX_OK);
    EXPECT_DOUBLE_EQ(m.r, 100.0 / 255.0);
    // Padding bytes are never read as pixels.
    ASSERT_EQ(MeansOf(2, 0, 3, 2, d.img, m), UCX_OK);
    // Column 2 over both rows: red (200 + 100) / 2 = 150 and green 22. A stride of 9 in place of
    // 12 would land on other bytes.
    EXPECT_DOUBLE_EQ(m.r, 150.0 / 255.0);
    EXPECT_DOUBLE_EQ(m.g, 22.0 / 255.0);
    // Another orientation sums nothing.
    d.img.orientation = 3;
    ASSERT_EQ(MeansOf(0, 0, 3, 2, d.img, m), UCX_OK);
    EXPECT_EQ(m.r, 0.0);
}

// Each case spoils one thing in a fresh, valid image and full rectangle, so the refusal can be
// traced to that change alone.
TEST(RoiColorMeans, UnusableInputIsRefusedWithOutputsUntouched) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*spoil)(UcxImage&, int32_t (&rect)[4]);
    } cases[] = {
        {"no plane", [](UcxImage& i, int32_t(&)[4]) { i.pRed = i.pGreen = i.pBlue = i.pBw = nullptr; }},
        {"left < 0", [](UcxImage&, int32_t(&r)[4]) { r[0] = -1; }},
        {"top < 0", [](UcxImage&, int32_t(&r)[4]) { r[1] = -1; }},
        {"right > dimX", [](UcxImage& i, int32_t(&r)[4]) { r[2] = i.dimX + 1; }},
        {"bottom > dimY", [](UcxImage& i, int32_t(&r)[4]) { r[3] = i.dimY + 1; }},
        {"empty width", [](UcxImage&, int32_t(&r)[4]) { r[2] = r[0]; }},
        {"empty height", [](UcxImage&, int32_t(&r)[4]) { r[3] = r[1]; }},
        {"missing blue", [](UcxImage& i, int32_t(&)[4]) { i.pBlue = nullptr; }},
        {"bitmap without rows", [](UcxImage& i, int32_t(&)[4]) { i.channels = UCX_CHANNELS_DIB; }},
        {"one channel", [](UcxImage& i, int32_t(&)[4]) { i.channels = 1; }},
        {"no bitmask", [](UcxImage& i, int32_t(&)[4]) { i.bitmask = 0; }},
    };
    for (const Case& c : cases) {
        Planar<uint8_t> p(4, 4, 0xFF, [](int, int, int) { return 9; });
        int32_t rect[4] = {0, 0, 4, 4};
        c.spoil(p.img, rect);
        Means m;
        EXPECT_EQ(MeansOf(rect[0], rect[1], rect[2], rect[3], p.img, m), UCX_ERR_PARAMETER) << c.what;
        EXPECT_EQ(m.r, -1.0) << c.what;
        EXPECT_EQ(m.b, -1.0) << c.what;
    }

    Planar<uint8_t> p(4, 4, 0xFF, [](int, int, int) { return 9; });
    double v = -1;
    // A null output is refused before the other two are written, so v keeps its -1.
    EXPECT_EQ(ucx::RoiColorMeans(0, 0, 4, 4, &p.img, &v, nullptr, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(ucx::RoiColorMeans(0, 0, 4, 4, nullptr, &v, &v, &v), UCX_ERR_PARAMETER);
    EXPECT_EQ(v, -1.0);
}

} // namespace
