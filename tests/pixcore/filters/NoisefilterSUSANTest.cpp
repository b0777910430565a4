// The SUSAN filters: constant planes, outliers whose weights vanish, sigma
// per radius, odd mosaic regions, padding at the image corner, differences
// and values beyond m, and the noise-model variant's tables.
#include "filters/NoisefilterSUSAN.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

using pixtest::Ebene;

namespace {

const uint16_t kLeer = 0xBEEF;

CBereich_Offset Bereich(int firstRow, int firstColumn, int lastRow, int lastColumn, int phase = 0) {
    CBereich_Offset b;
    b.Init(firstColumn, firstRow, lastColumn, lastRow);
    b.redPhase = phase;
    return b;
}

Ebene Textur(int rows, int cols, uint32_t seed = 3) {
    Ebene e(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            seed = seed * 1103515245u + 12345u;
            e.at(y, x) = static_cast<uint16_t>(3000 + 40 * x + static_cast<int>((seed >> 16) % 300));
        }
    return e;
}

static_assert(!std::is_copy_constructible_v<CNoisefilterSUSAN>, "a copy would share the tables");

TEST(NoisefilterSUSAN, DefaultsAndSigmaPerRadius) {
    CNoisefilterSUSAN f;
    int m = 0, mode = 0, r = 0;
    double t = 0;
    f.GetParameter(&m, &mode, &t, &r);
    EXPECT_EQ(m, 16383);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(t, 350.0);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(f.sigma, 1.99);
    struct Fall {
        int r;
        double sigma;
    };
    for (const Fall& c : {Fall{1, 0.67}, Fall{2, 1.32}, Fall{3, 1.99}, Fall{4, 2.65}, Fall{5, 4 / 1.5}, Fall{7, 4.0}}) {
        EXPECT_EQ(f.SetParameter(4095, 9, 100.0, c.r), 0);
        EXPECT_DOUBLE_EQ(f.sigma, c.sigma) << c.r;
        const size_t n = static_cast<size_t>(2 * c.r + 1);
        ASSERT_EQ(f.maskPlane.size(), n * n);
        EXPECT_EQ(f.maskPlane[(n * n) / 2], 0.0f);  // the centre
        EXPECT_FLOAT_EQ(f.maskPlane[(n * n) / 2 + 1], static_cast<float>(std::exp(-1 / (c.sigma * c.sigma))));
        EXPECT_FLOAT_EQ(f.maskBayer[(n * n) / 2 + 1], static_cast<float>(std::exp(-4 / (c.sigma * c.sigma))));
    }
    EXPECT_EQ(f.grey.size(), 2u * 4095 + 1);
    EXPECT_FLOAT_EQ(f.grey[4095 + 100], static_cast<float>(std::exp(-1.0)));
    // The mode value is stored and reported only.
    f.GetParameter(nullptr, &mode, nullptr, nullptr);
    EXPECT_EQ(mode, 9);
    EXPECT_EQ(f.SetParameter(0, 1, 350.0, 3), 1);
    EXPECT_EQ(f.SetParameter(4095, 1, 350.0, 0), 1);
}

TEST(NoisefilterSUSAN, ConstantPlaneIsUnchanged) {
    CNoisefilterSUSAN f;
    Ebene in(12, 14, 777), out(8, 9, kLeer), bm(12, 14, kLeer);
    CBereich_Offset reg = Bereich(2, 3, 9, 11);
    ASSERT_EQ(f.WorkCI(&reg, &in.m, &out.m), 0);
    for (uint16_t v : out.values()) ASSERT_EQ(v, 777);
    CBereich_Offset ganz = Bereich(0, 0, 11, 13);
    ASSERT_EQ(f.WorkBM(&ganz, &in.m, &bm.m), 0);
    for (uint16_t v : bm.values()) ASSERT_EQ(v, 777);
}

// A bright pixel in a dark plane: every weight of its neighbours underflows
// to 0, so it keeps its value; the dark pixels ignore it.
TEST(NoisefilterSUSAN, OutlierWhoseWeightsUnderflowKeepsItsValue) {
    CNoisefilterSUSAN f;
    Ebene in(9, 9, 100), out(9, 9, kLeer);
    in.at(4, 4) = 16000;
    CBereich_Offset reg = Bereich(0, 0, 8, 8);
    ASSERT_EQ(f.WorkCI(&reg, &in.m, &out.m), 0);
    EXPECT_EQ(out.at(4, 4), 16000);
    EXPECT_EQ(out.at(4, 5), 100);
    EXPECT_EQ(out.at(3, 3), 100);
}

// At the image corner the band is the mirrored plane: the same region
// inside a plane that holds the mirrored band as real pixels gives the
// same result.
TEST(NoisefilterSUSAN, CornerRegionMirrorsTheBand) {
    CNoisefilterSUSAN f;
    const int r = 3;
    Ebene in = Textur(10, 12);
    Ebene gross(10 + r, 12 + r);
    for (int y = 0; y < 10 + r; ++y)
        for (int x = 0; x < 12 + r; ++x) {
            const int yy = y - r, xx = x - r;
            gross.at(y, x) = in.at(yy < 0 ? -1 - yy : yy, xx < 0 ? -1 - xx : xx);
        }
    Ebene a(5, 6, kLeer), b(5, 6, kLeer);
    CBereich_Offset ecke = Bereich(0, 0, 4, 5), innen = Bereich(r, r, r + 4, r + 5);
    ASSERT_EQ(f.WorkCI(&ecke, &in.m, &a.m), 0);
    ASSERT_EQ(f.WorkCI(&innen, &gross.m, &b.m), 0);
    EXPECT_EQ(a.values(), b.values());
    EXPECT_NE(a.values(), Ebene(5, 6, kLeer).values());
}

// A plane narrower than the radius: the band mirrors once with the border
// pixel repeated and is held at the far pixel beyond that, on the left as
// on the right. For two columns and radius 4 the window's columns -4 .. 5
// read 1 1 1 0 | 0 1 | 1 0 0 0.
TEST(NoisefilterSUSAN, BandWiderThanThePlaneIsHeldOnBothSides) {
    CNoisefilterSUSAN f;
    const int r = 4;
    ASSERT_EQ(f.SetParameter(16383, 1, 350.0, r), 0);
    Ebene in = Textur(10, 2, 5);
    const int spalte[2 + 2 * r] = {1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
    Ebene gross(10 + 2 * r, 2 + 2 * r);
    for (int y = 0; y < 10 + 2 * r; ++y)
        for (int x = 0; x < 2 + 2 * r; ++x) {
            const int yy = y - r;
            gross.at(y, x) = in.at(yy < 0 ? -1 - yy : (yy > 9 ? 19 - yy : yy), spalte[x]);
        }
    Ebene a(10, 2, kLeer), b(10, 2, kLeer);
    CBereich_Offset ganz = Bereich(0, 0, 9, 1), innen = Bereich(r, r, r + 9, r + 1);
    ASSERT_EQ(f.WorkCI(&ganz, &in.m, &a.m), 0);
    ASSERT_EQ(f.WorkCI(&innen, &gross.m, &b.m), 0);
    EXPECT_EQ(a.values(), b.values());
}

// The mosaic at its corner: each phase is padded with its own nearest
// pixels. A plane holding that padding as real pixels gives the same.
TEST(NoisefilterSUSAN, CornerMosaicRegionRepeatsEachPhase) {
    CNoisefilterSUSAN f;
    const int d = 6;  // 2 r mosaic pixels
    Ebene in = Textur(10, 12, 8);
    Ebene gross(10 + d, 12 + d);
    for (int y = 0; y < 10 + d; ++y)
        for (int x = 0; x < 12 + d; ++x) {
            int yy = y - d, xx = x - d;
            while (yy < 0) yy += 2;
            while (xx < 0) xx += 2;
            gross.at(y, x) = in.at(yy, xx);
        }
    Ebene a(7, 9, kLeer), b(7, 9, kLeer);
    CBereich_Offset ecke = Bereich(0, 0, 6, 8), innen = Bereich(d, d, d + 6, d + 8);
    ASSERT_EQ(f.WorkBM(&ecke, &in.m, &a.m), 0);
    ASSERT_EQ(f.WorkBM(&innen, &gross.m, &b.m), 0);
    EXPECT_EQ(a.values(), b.values());
}

// A 7 x 9 region: phases 1 and 3 take the extra column, 1 and 2 the extra
// row, so every output pixel is written; phases never mix, and a spike in
// one phase is smoothed by its own phase only (its neighbours move up).
TEST(NoisefilterSUSAN, OddMosaicRegionsKeepEveryPixelAndPhase) {
    CNoisefilterSUSAN f;
    const uint16_t level[2][2] = {{1000, 3000}, {5000, 7000}};
    Ebene in(11, 13);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) in.at(y, x) = level[(y + 1) & 1][(x + 1) & 1];
    in.at(5, 5) = 1100;  // the region's phase 1 (even, even)
    Ebene out(7, 9, kLeer);
    CBereich_Offset reg = Bereich(1, 1, 7, 9);
    ASSERT_EQ(f.WorkBM(&reg, &in.m, &out.m), 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            if ((y & 1) == 0 && (x & 1) == 0) {
                EXPECT_GE(out.at(y, x), 1000) << y << "," << x;
                EXPECT_LE(out.at(y, x), 1100) << y << "," << x;
            } else {
                EXPECT_EQ(out.at(y, x), level[y & 1][x & 1]) << y << "," << x;
            }
        }
    // The centre has no weight: the spike takes its equal neighbours' value.
    EXPECT_EQ(out.at(4, 4), 1000);
    EXPECT_EQ(out.at(0, 8), 1000);  // the extra row and column of phase 1
    EXPECT_EQ(out.at(6, 0), 1000);
}

TEST(NoisefilterSUSAN, ValuesAboveMaximumAreHeld) {
    CNoisefilterSUSAN f;
    ASSERT_EQ(f.SetParameter(1000, 1, 350.0, 2), 0);
    Ebene in(8, 8, 60000), out(8, 8, kLeer);
    in.at(3, 3) = 0;
    CBereich_Offset reg = Bereich(0, 0, 7, 7);
    ASSERT_EQ(f.WorkCI(&reg, &in.m, &out.m), 0);
    EXPECT_EQ(out.at(6, 6), 60000);
    ASSERT_EQ(f.WorkBM(&reg, &in.m, &out.m), 0);
    CNoisefilterSUSAN1 g;
    ASSERT_EQ(g.SetParameter(1000, 1, 350.0, 2), 0);
    ASSERT_EQ(g.WorkBM(&reg, &in.m, &out.m), 0);
    EXPECT_EQ(out.at(6, 6), 60000);
}

TEST(NoisefilterSUSAN, RefusedRunsWriteNothing) {
    CNoisefilterSUSAN f;
    Ebene in = Textur(8, 8), out(4, 4, kLeer), falsch(4, 5, kLeer);
    CBereich_Offset reg = Bereich(2, 2, 5, 5), aussen = Bereich(6, 6, 9, 9);
    EXPECT_EQ(f.WorkCI(&reg, &in.m, &falsch.m), 1);
    EXPECT_EQ(f.WorkBM(&reg, &in.m, &falsch.m), 1);
    EXPECT_EQ(f.WorkCI(&aussen, &in.m, &out.m), 1);
    EXPECT_EQ(f.WorkCI(nullptr, &in.m, &out.m), 1);
    EXPECT_EQ(f.WorkBM_DirectLong(&reg, &in.m, &falsch.m), 1);
    f.SetParameter(0, 1, 350.0, 3);
    EXPECT_EQ(f.WorkCI(&reg, &in.m, &out.m), 1);
    EXPECT_EQ(f.WorkBM(&reg, &in.m, &out.m), 1);
    for (uint16_t v : out.values()) ASSERT_EQ(v, kLeer);
}

TEST(NoisefilterSUSAN, DirectLongGivesTheMosaicResult) {
    CNoisefilterSUSAN f;
    Ebene in = Textur(12, 14), a(9, 11, kLeer), b(9, 11, kLeer);
    CBereich_Offset reg = Bereich(1, 2, 9, 12);
    ASSERT_EQ(f.WorkBM(&reg, &in.m, &a.m), 0);
    ASSERT_EQ(f.WorkBM_DirectLong(&reg, &in.m, &b.m), 0);
    EXPECT_EQ(a.values(), b.values());
}

// A green centre of 0: N = floor(51.572 + 2.5) div 5 = 10, table G10 with
// sigma 55. The tables follow a changed m.
TEST(NoisefilterSUSAN1, NoiseModelTablesAndTheirRebuild) {
    CNoisefilterSUSAN1 g;
    EXPECT_EQ(g.tablesM, 16383);
    EXPECT_EQ(g.noise[1][0], 10);
    EXPECT_EQ(g.noise[0][0], 11);  // floor(59.27) div 5
    EXPECT_EQ(g.noise[2][0], 9);   // floor(47.92) div 5
    EXPECT_FLOAT_EQ(g.greyK[10][16383 + 55], static_cast<float>(std::exp(-0.5)));
    ASSERT_EQ(g.SetParameter(4095, 1, 350.0, 3), 0);
    EXPECT_EQ(g.tablesM, 4095);
    EXPECT_EQ(g.noise[1].size(), 4096u);
    EXPECT_EQ(g.greyK[39].size(), 2u * 4095 + 1);
    // The colours of the phases follow the red phase at the region's start:
    // a mosaic constant per colour stays.
    Ebene in(10, 10), out(10, 10, kLeer);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) in.at(y, x) = static_cast<uint16_t>(100 * (1 + (y & 1) * 2 + (x & 1)));
    for (int phase = 0; phase < 4; ++phase) {
        CBereich_Offset reg = Bereich(0, 0, 9, 9, phase);
        ASSERT_EQ(g.WorkBM(&reg, &in.m, &out.m), 0);
        EXPECT_EQ(out.values(), in.values());
    }
}

}  // namespace
