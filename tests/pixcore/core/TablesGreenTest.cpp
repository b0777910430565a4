#include "core/BayerWeissAbgleich.h"
#include "core/GruenBild.h"
#include "pixcore/Matrizen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Values = std::vector<uint16_t>;

struct Plane {
    Plane(int rows, int columns, Values v) : data(std::move(v)) { m.Init(rows, columns, data.data()); }
    Plane(int rows, int columns, int fill) : Plane(rows, columns, Values(rows * columns, fill)) {}
    Values data;
    CI2Matrix m;
};

TEST(TablesSchachbrett, UniformMosaicGivesUniformGreen) {
    for (int phase = 0; phase < 2; ++phase) {
        Plane bayer(5, 6, 777), green(5, 6, 0);
        EXPECT_EQ(SchachbrettFilter(&bayer.m, &green.m, phase), 0);
        EXPECT_EQ(green.data, Values(30, 777)) << phase;
    }
}

TEST(TablesSchachbrett, NeighbourRules) {
    // Greens at even columns of rows 0 and 2, odd columns of row 1.
    Plane bayer(3, 5, Values{8, 1, 16, 3, 24,
                             5, 40, 7, 48, 9,
                             32, 2, 64, 4, 96});
    Plane green(3, 5, 0);
    ASSERT_EQ(SchachbrettFilter(&bayer.m, &green.m, 0), 0);
    const Values expected = {
        8, 12, 16, 20, 24,   // (8 + 16) / 2, (16 + 24) / 2
        20,                  // first column: (8 + 32) / 2
        35,                  // (4 * 40 + 8 + 16 + 32 + 64) / 8
        42,                  // (40 + 48 + 16 + 64) / 4
        48,                  // the row's last green is copied
        60,                  // last column: (24 + 96) / 2
        32, 48, 64, 80, 96,
    };
    EXPECT_EQ(green.data, expected);
}

TEST(TablesSchachbrett, EdgeRowsCopyTheirOnlyNeighbourAndSizesMustMatch) {
    Plane bayer(2, 3, Values{5, 9, 7, 3, 6, 1});
    Plane green(2, 3, 0);
    SchachbrettFilter(&bayer.m, &green.m, 1);  // row 0 greens at column 1
    EXPECT_EQ(green.data, Values({9, 9, 9, 3, (3 + 1) / 2, 1}));
    Plane small(2, 2, 0);
    EXPECT_EQ(SchachbrettFilter(&bayer.m, &small.m, 1), 1);
    EXPECT_EQ(small.data, Values(4, 0));
}

TEST(TablesGaussSchaerfung, BrightPixelAndBorders) {
    Values v(25, 0);
    v[12] = 8;
    Plane in(5, 5, v), out(5, 5, 99);
    EXPECT_EQ(GaussSchaerfungsFilter(&in.m, &out.m, 16383), 0);
    EXPECT_EQ(out.data[12], 12);  // 16 - 32 / 8
    EXPECT_EQ(out.data[7], 0);    // 0 - 8 / 8 clamped to 0
    EXPECT_EQ(out.data[6], 0);
    EXPECT_EQ(out.data[0], 0);    // border copied
    EXPECT_EQ(in.data, v);        // input unchanged

    GaussSchaerfungsFilter(&in.m, &out.m, 10);
    EXPECT_EQ(out.data[12], 10);

    Plane flat(4, 4, 321), flatOut(4, 4, 0);
    GaussSchaerfungsFilter(&flat.m, &flatOut.m, 16383);
    EXPECT_EQ(flatOut.data, Values(16, 321));

    Plane wrong(4, 5, 0);
    EXPECT_EQ(GaussSchaerfungsFilter(&flat.m, &wrong.m, 16383), 1);
    EXPECT_EQ(wrong.data, Values(20, 0));
}

struct HalfRgb {
    HalfRgb(int rows, int columns) : r(rows * columns, 7), g(rows * columns, 7), b(rows * columns, 7) {
        out.Init(rows, columns, r.data(), g.data(), b.data());
    }
    Values r, g, b;
    C3I2Matrizen out;
};

TEST(TablesRGBAbtastung, ColourDifferencesAroundTheGreenAnchor) {
    // Phase 0: red at (0,0), anchors at (2i, 2j + 1). Green plane 100
    // everywhere, so d = bayer - 100 at each red and blue site.
    Plane green(4, 4, 100);
    Plane bayer(4, 4, Values{110, 100, 130, 100,
                             100, 50, 100, 200,
                             90, 100, 101, 100,
                             100, 60, 100, 0});
    HalfRgb half(2, 2);
    ASSERT_EQ(RGBAbtastungAusBayermatrix(0, &bayer.m, &green.m, &half.out), 0);
    // Row 0 has no row above: red takes its left neighbour, blue the one
    // below. Row 2 averages (floor): red (-10 + 1) >> 1 = -5, blue
    // (-50 - 40) >> 1; the last cell has no right neighbour.
    EXPECT_EQ(half.r, Values({110, 130, 95, 101}));
    EXPECT_EQ(half.g, Values({100, 100, 100, 100}));
    EXPECT_EQ(half.b, Values({50, 200, 55, 100}));
}

TEST(TablesRGBAbtastung, GreyMosaicNegativeClampAndSizes) {
    Plane grey(4, 6, 500), greyGreen(4, 6, 500);
    HalfRgb half(2, 3);
    RGBAbtastungAusBayermatrix(3, &grey.m, &greyGreen.m, &half.out);
    EXPECT_EQ(half.r, Values(6, 500));
    EXPECT_EQ(half.b, Values(6, 500));

    // Phase 1 (red at (0,1)): anchor (0,0); blue below at (1,0) has d = -500.
    Plane bayer(2, 2, Values{10, 10, 0, 10});
    Plane green(2, 2, Values{10, 10, 500, 10});
    HalfRgb one(1, 1);
    RGBAbtastungAusBayermatrix(1, &bayer.m, &green.m, &one.out);
    EXPECT_EQ(one.b[0], 0);

    HalfRgb tooSmall(1, 3);
    EXPECT_EQ(RGBAbtastungAusBayermatrix(0, &grey.m, &greyGreen.m, &tooSmall.out), -1);
    EXPECT_EQ(tooSmall.r, Values(3, 7));
    Plane otherGreen(4, 5, 0);
    EXPECT_EQ(RGBAbtastungAusBayermatrix(0, &grey.m, &otherGreen.m, &half.out), -1);
}

TEST(TablesRGBAbtastung, OddMosaicWritesOnlyInsideTheOutput) {
    // 5 x 5 with phase 0 has three anchor rows and columns; the output holds
    // half the mosaic (2 x 2) and nothing is written beyond it.
    Plane bayer(5, 5, 300), green(5, 5, 300);
    HalfRgb half(2, 2);
    EXPECT_EQ(RGBAbtastungAusBayermatrix(0, &bayer.m, &green.m, &half.out), 0);
    EXPECT_EQ(half.g, Values(4, 300));
}

TEST(TablesWeissAbgleich, GainsFollowTheMosaicType) {
    const double white[3] = {1, 2, 4};  // gains red 4, green 2, blue 1
    struct Case { int type; Values expected; };
    const Case cases[] = {
        {0, {400, 200, 400, 200, 100, 200}},  // R G R / G B G: odd last pixel takes gain 1
        {1, {200, 400, 200, 100, 200, 100}},
        {2, {200, 100, 200, 400, 200, 400}},
        {3, {100, 200, 100, 200, 400, 200}},
    };
    for (const Case& c : cases) {
        Plane m(2, 3, 100), f(2, 3, 100);
        EXPECT_EQ(WeissAbgleichBayermatrix(&m.m, 1000, white, c.type, 0), 0);
        EXPECT_EQ(m.data, c.expected) << c.type;
        EXPECT_EQ(WeissAbgleichBayermatrixFix(&f.m, 1000, white, c.type, 0), 0);
        EXPECT_EQ(f.data, c.expected) << c.type;
    }
}

TEST(TablesWeissAbgleich, OffsetRoundingAndClamping) {
    // Gains 1.5, 1, 1.5: 101 * 1.5 = 151.5 rounds to 152 in floating point,
    // and (1536 * 101) >> 10 = 151 in fixed point.
    const double white[3] = {1, 1.5, 1};
    Plane m(1, 1, 101), f(1, 1, 101);
    WeissAbgleichBayermatrix(&m.m, 16383, white, 0, 0);
    WeissAbgleichBayermatrixFix(&f.m, 16383, white, 0, 0);
    EXPECT_EQ(m.data[0], 152);
    EXPECT_EQ(f.data[0], 151);

    // Red gain 2 about offset 64 (R G R): 2 * 100 - 64 = 136; red 9000
    // becomes 17936 -> max. Red 0 becomes -64 -> 0 in the next row.
    const double w2[3] = {1, 2, 2};
    Plane row(2, 3, Values{100, 0, 9000, 5, 5, 5}), rowFix(2, 3, Values{100, 0, 9000, 5, 5, 5});
    WeissAbgleichBayermatrix(&row.m, 16383, w2, 2, 64);  // G B G / R G R
    WeissAbgleichBayermatrixFix(&rowFix.m, 16383, w2, 2, 64);
    EXPECT_EQ(row.data, Values({100, 0, 9000, 0, 5, 0}));
    EXPECT_EQ(rowFix.data, Values({100, 0, 9000, 0, 5, 0}));
    Plane red(1, 3, Values{100, 7, 9000});
    WeissAbgleichBayermatrix(&red.m, 16383, w2, 0, 64);  // R G R
    EXPECT_EQ(red.data, Values({136, 7, 16383}));
}

TEST(TablesWeissAbgleich, NonPositiveWhiteIsRefused) {
    const double bad[][3] = {{1, 0, 1}, {-1, 1, 1}, {1, 1, std::nan("")}};
    for (const auto& w : bad) {
        Plane m(2, 2, 100), a(1, 1, 5), b(1, 1, 6), c(1, 1, 7);
        EXPECT_EQ(WeissAbgleichBayermatrix(&m.m, 1000, w, 0, 0), -1);
        EXPECT_EQ(WeissAbgleichBayermatrixFix(&m.m, 1000, w, 0, 0), -1);
        EXPECT_EQ(WeissAbgleichRGB(&a.m, &b.m, &c.m, 1000, w, 0), -1);
        EXPECT_EQ(m.data, Values(4, 100));
        EXPECT_EQ(a.data[0], 5);
    }
    Plane m(1, 1, 100);
    EXPECT_EQ(WeissAbgleichBayermatrix(&m.m, 1000, nullptr, 0, 0), -1);
}

TEST(TablesWeissAbgleich, ThreePlanes) {
    const double white[3] = {1, 2, 4};
    Plane r(1, 2, Values{100, 300}), g(1, 2, Values{100, 300}), b(1, 2, Values{100, 300});
    EXPECT_EQ(WeissAbgleichRGB(&r.m, &g.m, &b.m, 1000, white, 0), 0);
    EXPECT_EQ(r.data, Values({400, 1000}));
    EXPECT_EQ(g.data, Values({200, 600}));
    EXPECT_EQ(b.data, Values({100, 300}));
}

} // namespace
