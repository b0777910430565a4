// The edge-preserving noise filter: flat planes give the window mean, a
// large edge factor the plain mean, steps and one-pixel lines keep their
// values, the region and mosaic operations reach the image border, and the
// span, fraction, threshold and table rules.
#include "filters/NoisefilterPAVET.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

using pixtest::Ebene;

namespace {

const uint16_t kLeer = 0xBEEF;

CBereich_Offset Bereich(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    CBereich_Offset b;
    b.Init(firstColumn, firstRow, lastColumn, lastRow);
    b.redPhase = 0;
    return b;
}

Ebene Bild(int rows, int cols, const std::function<int(int, int)>& f) {
    Ebene e(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) e.at(y, x) = static_cast<uint16_t>(f(y, x));
    return e;
}

// Level 1000 with noise of +-3: far below the edge threshold of the
// default edge factor (weights 12.5 / v, terms of at most 24).
int Flach(int y, int x) { return 1000 + (y * 7 + x * 13) % 7 - 3; }

// The N x N mean of `e` around (y, x), indices held inside the plane.
int Mittel(const Ebene& e, int y, int x, int n) {
    int64_t s = 0;
    const int t = n / 2;
    for (int a = -t; a <= t; ++a)
        for (int b = -t; b <= t; ++b)
            s += e.at(std::clamp(y + a, 0, e.rows() - 1), std::clamp(x + b, 0, e.columns() - 1));
    return static_cast<int>(s / (n * n));
}

// Work() on a whole plane: the processed area is the plane shortened by
// 3 + N / 2 on every side.
Ebene Lauf(CNoisefilterPAVET& f, const Ebene& in) {
    Ebene ein(in), aus(in.rows(), in.columns(), kLeer);
    f.SetInputOutput(&ein.m, &aus.m);
    f.Work();
    return aus;
}

TEST(NoisefilterPAVET, DefaultsAndParameterRules) {
    CNoisefilterPAVET f;
    int m = 0, n = 0;
    double e = 0, fr = 0;
    bool r = true;
    f.GetParameter(&m, &e, &n, &r, &fr);
    EXPECT_EQ(m, 16383);
    EXPECT_EQ(e, 0.01);
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(r);
    EXPECT_EQ(fr, 0.05);
    EXPECT_EQ(f.threshold, 12.5);
    EXPECT_EQ(f.maskMode, 2);
    ASSERT_EQ(f.weights.size(), 16384u);
    EXPECT_EQ(f.weights[0], 0.0);
    EXPECT_EQ(f.weights[125], 0.1);
    struct Fall {
        double e, fraction, T, keptFraction;
    };
    for (const Fall& c : {Fall{0.5, 0.0, 0.25, 0.05}, Fall{0.0, 0.5, 1000.0, 0.05}, Fall{-1.0, 0.3, 1000.0, 0.3},
                          Fall{1.0, 0.49, 0.0, 0.49}, Fall{2.0, -0.1, 0.0, 0.05}}) {
        f.SetParameter(1000, c.e, 3, false, c.fraction);
        EXPECT_EQ(f.threshold, c.T) << c.e;
        EXPECT_EQ(f.fraction, c.keptFraction) << c.fraction;
        f.GetParameter(nullptr, &e, nullptr, nullptr, nullptr);
        EXPECT_EQ(e, c.e);
    }
    // The edge factor alone moves the threshold, not the table.
    f.SetParameter(1000, 0.5, 3, false, 0.05);
    f.SetEdgeFactor(0.25);
    EXPECT_EQ(f.threshold, 0.5);
    EXPECT_EQ(f.weights[1], 0.25);
    // Ramp: k = f m = 50; w[v] = T v / 2500 below it, T / v from it on.
    f.SetParameter(1000, 0.5, 3, true, 0.05);
    EXPECT_EQ(f.weights[0], 0.0);
    EXPECT_DOUBLE_EQ(f.weights[10], 0.25 * 10 / 2500.0);
    EXPECT_DOUBLE_EQ(f.weights[50], 0.25 / 50);
    // f x m below 1: no ramp entry, and no division by zero at 0.
    f.SetParameter(10, 0.5, 3, true, 0.05);
    ASSERT_EQ(f.weights.size(), 11u);
    EXPECT_EQ(f.weights[0], 0.0);
    EXPECT_EQ(f.weights[1], 0.25);
}

TEST(NoisefilterPAVET, ConstructorWithPlanes) {
    Ebene a(10, 10, 5), b(10, 10), c(10, 11);
    CNoisefilterPAVET gleich(&a.m, &b.m);
    EXPECT_EQ(gleich.edgeFactor, 0.1);
    EXPECT_EQ(gleich.threshold, 1.25);
    EXPECT_EQ(gleich.mapRows, 10);
    EXPECT_EQ(gleich.input.data, a.m.data);
    for (CNoisefilterPAVET* f : {new CNoisefilterPAVET(&a.m, &c.m), new CNoisefilterPAVET(nullptr, &b.m)}) {
        EXPECT_EQ(f->edgeFactor, 0.01);
        EXPECT_EQ(f->threshold, 12.5);
        EXPECT_EQ(f->span, 5);
        EXPECT_EQ(f->maxGrey, 16383);
        EXPECT_EQ(f->weights.size(), 16384u);
        EXPECT_EQ(f->input.data, nullptr);
        delete f;
    }
}

// Every mask mode: a flat plane gives the N x N mean inside the processed
// area and the input outside it.
TEST(NoisefilterPAVET, FlatPlaneGivesTheWindowMean) {
    const Ebene in = Bild(20, 22, Flach);
    for (int span : {3, 5, 7})
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(span * 10 + mode);
            CNoisefilterPAVET f;
            f.SetFilterSpan(span);
            f.SetModeMask(mode);
            const Ebene aus = Lauf(f, in);
            const int rand = 3 + span / 2;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 22; ++x) {
                    const bool innen = y >= rand && y < 20 - rand && x >= rand && x < 22 - rand;
                    ASSERT_EQ(aus.at(y, x), innen ? Mittel(in, y, x, span) : in.at(y, x)) << y << "," << x;
                }
        }
}

// An edge factor of 1 or more: threshold 0, no edges, the plain mean also
// across a strong step.
TEST(NoisefilterPAVET, LargeEdgeFactorGivesThePlainMean) {
    const Ebene in = Bild(16, 16, [](int, int x) { return x < 8 ? 1000 : 5000; });
    CNoisefilterPAVET f;
    f.SetParameter(16383, 1.0, 5, false, 0.05);
    const Ebene aus = Lauf(f, in);
    for (int y = 5; y < 11; ++y)
        for (int x = 5; x < 11; ++x) ASSERT_EQ(aus.at(y, x), Mittel(in, y, x, 5)) << y << "," << x;
    EXPECT_NE(aus.at(8, 8), 5000);
}

// A clean vertical step: the columns beside it are edges and stay, flat
// pixels near it take the mean of their own side.
TEST(NoisefilterPAVET, StepEdgeIsNotBlurred) {
    const Ebene in = Bild(20, 24, [](int, int x) { return x < 12 ? 1000 : 3000; });
    for (int mode : {0, 1, 2}) {
        CNoisefilterPAVET f;
        f.SetModeMask(mode);
        EXPECT_EQ(Lauf(f, in).values(), in.values()) << mode;
    }
    // Noise on both sides: smoothed, the sides stay apart.
    const Ebene rauschen = Bild(20, 24, [](int y, int x) { return (x < 12 ? 1000 : 3000) + Flach(y, x) - 1000; });
    CNoisefilterPAVET f;
    const Ebene aus = Lauf(f, rauschen);
    for (int y = 6; y < 14; ++y) {
        EXPECT_LE(aus.at(y, 11), 1003) << y;
        EXPECT_GE(aus.at(y, 12), 2997) << y;
    }
}

// A one-pixel bright line: the Sobel terms vanish on the line and are
// positive beside it, so the line is its own flat region and keeps its
// brightness.
TEST(NoisefilterPAVET, OnePixelLineKeepsItsBrightness) {
    const Ebene in = Bild(20, 20, [](int y, int) { return y == 10 ? 1500 : 1000; });
    for (int mode : {1, 2}) {
        CNoisefilterPAVET f;
        f.SetModeMask(mode);
        const Ebene aus = Lauf(f, in);
        for (int x = 5; x < 15; ++x) ASSERT_EQ(aus.at(10, x), 1500) << mode << "," << x;
    }
}

// The region operation adds a border that repeats the outermost pixels:
// the whole region is filtered, up to the image border.
TEST(NoisefilterPAVET, RegionOperationReachesTheImageBorder) {
    const Ebene in = Bild(12, 14, Flach);
    CNoisefilterPAVET f;
    Ebene aus(12, 14, kLeer);
    CBereich_Offset ganz = Bereich(0, 0, 11, 13);
    f.Work(&ganz, const_cast<CI2Matrix*>(&in.m), &aus.m);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 14; ++x) ASSERT_EQ(aus.at(y, x), Mittel(in, y, x, 5)) << y << "," << x;
    // A region inside: its own pixels and those around it.
    Ebene teil(4, 5, kLeer);
    CBereich_Offset innen = Bereich(3, 4, 6, 8);
    f.Work(&innen, const_cast<CI2Matrix*>(&in.m), &teil.m);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) ASSERT_EQ(teil.at(y, x), Mittel(in, y + 3, x + 4, 5));
}

// The mosaic: each colour phase by itself, so levels of different phases
// never mix; a flat phase gives its window mean over same-phase pixels.
TEST(NoisefilterPAVET, MosaicFiltersEachPhase) {
    const int level[2][2] = {{1000, 4000}, {7000, 10000}};
    const Ebene in = Bild(17, 15, [&](int y, int x) { return level[y & 1][x & 1] + Flach(y, x) - 1000; });
    CNoisefilterPAVET f;
    Ebene aus(17, 15, kLeer);
    CBereich_Offset ganz = Bereich(0, 0, 16, 14);
    f.WorkBM(&ganz, const_cast<CI2Matrix*>(&in.m), &aus.m);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 15; ++x) {
            // The same-phase 5 x 5 mean, indices held inside the phase.
            int64_t s = 0;
            for (int a = -2; a <= 2; ++a)
                for (int b = -2; b <= 2; ++b) {
                    int yy = y + 2 * a, xx = x + 2 * b;
                    while (yy < 0) yy += 2;
                    while (yy > 16) yy -= 2;
                    while (xx < 0) xx += 2;
                    while (xx > 14) xx -= 2;
                    s += in.at(yy, xx);
                }
            ASSERT_EQ(aus.at(y, x), s / 25) << y << "," << x;
        }
}

// Spans 1 and negative odd spans copy the input through; even spans and
// spans above 7 write nothing. Input values above m index the table at m.
TEST(NoisefilterPAVET, SpanRules) {
    const Ebene in = Bild(12, 12, Flach);
    CBereich_Offset ganz = Bereich(0, 0, 11, 11);
    for (int span : {1, -1, -3}) {
        CNoisefilterPAVET f;
        f.SetFilterSpan(span);
        Ebene aus(12, 12, kLeer);
        f.Work(&ganz, const_cast<CI2Matrix*>(&in.m), &aus.m);
        EXPECT_EQ(aus.values(), in.values()) << span;
        Ebene bm(12, 12, kLeer);
        f.WorkBM(&ganz, const_cast<CI2Matrix*>(&in.m), &bm.m);
        EXPECT_EQ(bm.values(), in.values()) << span;
    }
    for (int span : {0, 4, 9, -2}) {
        CNoisefilterPAVET f;
        f.SetFilterSpan(span);
        Ebene aus(12, 12, kLeer);
        f.Work(&ganz, const_cast<CI2Matrix*>(&in.m), &aus.m);
        f.WorkBM(&ganz, const_cast<CI2Matrix*>(&in.m), &aus.m);
        EXPECT_EQ(aus.values(), Ebene(12, 12, kLeer).values()) << span;
        EXPECT_EQ(Lauf(f, in).values(), Ebene(12, 12, kLeer).values()) << span;
    }
    // m of 1000 and samples of 50000: the table is read at m.
    CNoisefilterPAVET f;
    f.SetParameter(1000, 0.01, 5, false, 0.05);
    const Ebene hoch = Bild(12, 12, [](int y, int x) { return 50000 + Flach(y, x) - 1000; });
    Ebene aus(12, 12, kLeer);
    f.Work(&ganz, const_cast<CI2Matrix*>(&hoch.m), &aus.m);
    EXPECT_EQ(aus.at(6, 6), Mittel(hoch, 6, 6, 5));
    // m of 0, or an output of another size: nothing is done.
    f.SetParameter(0, 0.01, 5, false, 0.05);
    Ebene nichts(12, 12, kLeer), falsch(11, 12, kLeer);
    f.Work(&ganz, const_cast<CI2Matrix*>(&in.m), &nichts.m);
    EXPECT_EQ(nichts.values(), Ebene(12, 12, kLeer).values());
    CNoisefilterPAVET g;
    g.Work(&ganz, const_cast<CI2Matrix*>(&in.m), &falsch.m);
    EXPECT_EQ(falsch.values(), Ebene(11, 12, kLeer).values());
}

// An edge term of exactly 256 counts as an edge (kept whole; in 8 bits it
// would wrap to 0 and the step would be averaged away): with T = 1 the
// weight of grey value 1 is 1, and a step from 1 to 65 gives the term
// |(1 + 2 + 1) - (65 + 130 + 65)| = 256 on its dark side.
TEST(NoisefilterPAVET, EdgeTermOf256CountsAsAnEdge) {
    const Ebene in = Bild(16, 16, [](int, int x) { return x < 8 ? 1 : 65; });
    CNoisefilterPAVET f;
    f.SetParameter(16383, 0.125, 5, false, 0.05);
    ASSERT_EQ(f.weights[1], 1.0);
    EXPECT_EQ(Lauf(f, in).values(), in.values());
}

TEST(NoisefilterPAVET, CopiesShareNeitherMapsNorTable) {
    CNoisefilterPAVET a;
    const Ebene in = Bild(12, 12, Flach);
    Lauf(a, in);
    CNoisefilterPAVET b(a);
    b.SetParameter(100, 0.5, 3, false, 0.05);
    EXPECT_EQ(a.weights.size(), 16384u);
    EXPECT_NE(a.edgeMap.data(), b.edgeMap.data());
    EXPECT_NE(a.weights.data(), b.weights.data());
}

TEST(NoisefilterPAVET, FilterTypeSetsTheMaskWeights) {
    CNoisefilterPAVET f;
    f.SetFilterSpan(3);
    f.SetFilterTyp(1);
    EXPECT_EQ(f.maskWeights[0], 1);
    EXPECT_EQ(f.maskWeights[8], 4);  // row 1, column 1
    EXPECT_EQ(f.maskWeights[3], 1);  // outside the 3 x 3 corner: unchanged
    f.SetFilterSpan(7);
    f.SetFilterTyp(1);
    EXPECT_EQ(f.maskWeights[3 * 7 + 3], 9);
    f.SetFilterTyp(0);
    for (uint16_t w : f.maskWeights) ASSERT_EQ(w, 1);
    f.SetFilterSpan(9);
    f.SetFilterTyp(1);
    for (uint16_t w : f.maskWeights) ASSERT_EQ(w, 1);
}

}  // namespace
