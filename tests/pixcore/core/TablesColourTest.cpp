#include "core/FarbDifferenzDaempfung.h"
#include "core/FarbDifferenzen.h"
#include "pixcore/Matrizen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three planes of rows x columns over owned buffers.
struct Rgb {
    Rgb(int rows, int columns, int r, int g, int b)
        : R(rows * columns, r), G(rows * columns, g), B(rows * columns, b) {
        red.Init(rows, columns, R.data());
        green.Init(rows, columns, G.data());
        blue.Init(rows, columns, B.data());
    }
    void Set(int k, int r, int g, int b) {
        R[k] = static_cast<uint16_t>(r);
        G[k] = static_cast<uint16_t>(g);
        B[k] = static_cast<uint16_t>(b);
    }
    std::vector<int> At(int k) const { return {R[k], G[k], B[k]}; }
    std::vector<uint16_t> R, G, B;
    CI2Matrix red, green, blue;
};

CBereich Whole(int rows, int columns) {
    CBereich b;
    b.Init(0, 0, columns - 1, rows - 1);
    return b;
}

using Transform = int (*)(CBereich*, CI2Matrix*, CI2Matrix*, CI2Matrix*, int);

TEST(TablesFarbDifferenzen, PixelRules) {
    struct Case { const char* name; Transform f; int r, g, b; std::vector<int> expected; };
    // max 16383: half 8192. Differences are halved toward zero: -301 -> -150.
    const Case cases[] = {
        {"Halb", FarbDifferenzenHalb, 1000, 400, 99, {8492, 400, 8042}},
        {"Invers", FarbDifferenzenInvers, 8492, 400, 8042, {1000, 400, 100}},
        {"InversClamps", FarbDifferenzenInvers, 16383, 400, 0, {16383, 400, 0}},
        {"Paarweise", FarbDifferenzenPaarweise, 1000, 400, 100, {8492, 8642, 8042}},
        {"VomMittel", FarbAbweichungenVomMittel, 1000, 400, 100, {8442, 8142, 7992}},
        {"Betraege", FarbAbweichungsBetraege, 1000, 400, 100, {500, 100, 400}},
        {"BetraegeGrey", FarbAbweichungsBetraege, 77, 77, 77, {0, 0, 0}},
        {"HalbGrey", FarbDifferenzenHalb, 300, 300, 300, {8192, 300, 8192}},
    };
    for (const Case& c : cases) {
        Rgb p(1, 1, c.r, c.g, c.b);
        CBereich all = Whole(1, 1);
        EXPECT_EQ(c.f(&all, &p.red, &p.green, &p.blue, 16383), 1) << c.name;
        EXPECT_EQ(p.At(0), c.expected) << c.name;
    }
}

TEST(TablesFarbDifferenzen, OffsetDifferencesRoundTrip) {
    Rgb p(2, 2, 0, 0, 0);
    p.Set(0, 0, 16383, 16383);
    p.Set(1, 16383, 0, 5);
    p.Set(2, 1234, 1000, 999);
    p.Set(3, 7, 7, 7);
    const Rgb original = p;
    CBereich_Offset region;
    region.Init(0, 0, 1, 1);
    FarbDifferenzen(&region, &p.red, &p.green, &p.blue, 16383);
    EXPECT_EQ(p.At(1), std::vector<int>({32767, 0, 16389}));  // up to 2 max + 1
    FarbSummenMitGrenze(&region, &p.red, &p.green, &p.blue, 16383);
    EXPECT_EQ(p.R, original.R);
    EXPECT_EQ(p.B, original.B);
}

TEST(TablesFarbDifferenzen, RegionWithNegativeStartKeepsItsHeight) {
    Rgb p(10, 1, 10, 10, 10);
    CBereich region;
    region.Init(0, -2, 0, 3);  // rows -2..3: six rows from row 0
    FarbAbweichungsBetraege(&region, &p.red, &p.green, &p.blue, 0);
    for (int r = 0; r < 10; ++r) EXPECT_EQ(p.R[r], r <= 5 ? 0 : 10) << r;

    Rgb q(3, 3, 10, 10, 10);
    CBereich beyond;
    beyond.Init(1, 1, 8, 8);  // cut at the plane's end
    FarbAbweichungsBetraege(&beyond, &q.red, &q.green, &q.blue, 0);
    EXPECT_EQ(q.R, std::vector<uint16_t>({10, 10, 10, 10, 0, 0, 10, 0, 0}));
}

// Table of FarbDifferenzDaempfung000 for the level sum 20 with knee factor
// 1, range factor 2, mid factor 0.25, slopes 0 and 0.5: knee 20, end 40,
// mid 5. Segment 1 (t = i / 21) has controls 0, 0, 1.5, 5 (T(10) = 1.07),
// segment 2 controls 5, 8.5, 33, 40 (T(30) = 20.13).
TEST(TablesDaempfung, TableOfVariant000) {
    std::vector<uint16_t> t(101);
    pixcore::BuildDaempfungsTabelle(100, 20, 40, 0.25, 0.0, 0.5, false, t.data());
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[10], 1);
    EXPECT_EQ(t[15], 2);
    EXPECT_EQ(t[20], 5);
    EXPECT_EQ(t[30], 20);
    EXPECT_EQ(t[40], 40);
    EXPECT_EQ(t[41], 41);
    EXPECT_EQ(t[100], 100);
}

TEST(TablesDaempfung, TableEndBeyondCountIsLimited) {
    // end 500 on a table of 51 entries: the segments stop at entry 50.
    std::vector<uint16_t> t(52, 4242);
    pixcore::BuildDaempfungsTabelle(50, 400, 500, 0.5, 0.0, 0.5, true, t.data());
    EXPECT_EQ(t[51], 4242);
    for (int i = 0; i <= 50; ++i) EXPECT_LE(t[i], i);
}

constexpr double kLevel = 10, kKnee = 1, kRange = 2, kMid = 0.25, kS0 = 0, kS1 = 0.5;

TEST(TablesDaempfung, Variant000DampsEachColourOnItsOwn) {
    Rgb p(1, 5, 50, 50, 50);
    p.Set(0, 65, 50, 20);   // R - G = 15 -> 2; B - G = -30 -> -20
    p.Set(1, 90, 50, 60);   // R - G = 40 = end1: kept; B - G = 10 -> 1
    p.Set(2, 50, 50, 50);   // T1(0) = 0: kept
    p.Set(3, 50, 60, 50);   // -10 -> -1 in both
    CBereich all = Whole(1, 5);
    EXPECT_EQ(FarbDifferenzDaempfung000(&all, 100, kLevel, kLevel, kLevel, kKnee, kRange, kMid,
                                        kS0, kS1, &p.red, &p.green, &p.blue),
              0);
    EXPECT_EQ(p.At(0), std::vector<int>({52, 50, 30}));
    EXPECT_EQ(p.At(1), std::vector<int>({90, 50, 51}));
    EXPECT_EQ(p.At(2), std::vector<int>({50, 50, 50}));
    EXPECT_EQ(p.At(3), std::vector<int>({59, 60, 59}));
}

TEST(TablesDaempfung, Variant001NeedsBothColoursInRange) {
    Rgb p(1, 2, 50, 50, 50);
    p.Set(0, 90, 50, 60);  // red out of range: nothing changes
    p.Set(1, 65, 50, 20);
    CBereich all = Whole(1, 2);
    FarbDifferenzDaempfung001(&all, 100, kLevel, kLevel, kLevel, kKnee, kRange, kMid, kS0, kS1,
                              &p.red, &p.green, &p.blue);
    EXPECT_EQ(p.At(0), std::vector<int>({90, 50, 60}));
    EXPECT_EQ(p.At(1), std::vector<int>({52, 50, 30}));
}

TEST(TablesDaempfung, Variant002ScalesDeviationsFromTheMean) {
    // Mean level 10: knee 20, end 20; limits 40 for R - G and B - G.
    Rgb p(1, 3, 50, 50, 50);
    p.Set(0, 60, 50, 40);  // P 50, Q 10, T(10) = 1: deviations shrink to 1
    p.Set(1, 91, 50, 50);  // R - G = 41: outside the limit
    CBereich all = Whole(1, 3);
    FarbDifferenzDaempfung002(&all, 100, kLevel, kLevel, kLevel, kKnee, kRange, kMid, kS0, kS1,
                              &p.red, &p.green, &p.blue);
    EXPECT_EQ(p.At(0), std::vector<int>({51, 50, 49}));
    EXPECT_EQ(p.At(1), std::vector<int>({91, 50, 50}));
    EXPECT_EQ(p.At(2), std::vector<int>({50, 50, 50}));  // grey: Q = 0
}

// Variants 004..007 with knee factor 0.5, range factor 3, mid factor 0.3:
// level 10 gives knee 15, end 30, mid 4; the Bezier-001 segment 1 has
// controls 0, 0, 1.5, 4 (T(4) = 0.31 -> 0, T(6) = 1.19 -> 1).
constexpr double kKnee2 = 0.5, kRange2 = 3, kMid2 = 0.3;

TEST(TablesDaempfung, Variant004BlendsBrightnessAndGain) {
    Rgb p(1, 2, 0, 0, 0);
    p.Set(0, 24, 20, 16);  // a = 24 / 30 = 0.8, b = T(4) / 4 = 0: k = 0.8
    p.Set(1, 30, 20, 16);  // M = 30 = end: kept
    CBereich all = Whole(1, 2);
    FarbDifferenzDaempfung004(&all, 100, 10, 10, 10, kKnee2, kRange2, kMid2, 0, 0.5, &p.red,
                              &p.green, &p.blue);
    EXPECT_EQ(p.At(0), std::vector<int>({23, 20, 17}));
    EXPECT_EQ(p.At(1), std::vector<int>({30, 20, 16}));
}

TEST(TablesDaempfung, Variant005TakesTheLargestColourFactor) {
    Rgb p(1, 2, 0, 0, 0);
    // P = 19; factors red 0.2 + 1/6 - 0.2/6 = 1/3, green 1/30, blue 1/6.
    p.Set(0, 25, 20, 14);
    // Red's deviation 133 lies far beyond its 31-entry table: it counts as
    // the table's end, factor 1, and the pixel is kept.
    p.Set(1, 0, 200, 200);
    CBereich all = Whole(1, 2);
    FarbDifferenzDaempfung005(&all, 0, 10, 10, 10, kKnee2, kRange2, kMid2, 0, 0.5, &p.red,
                              &p.green, &p.blue);
    EXPECT_EQ(p.At(0), std::vector<int>({21, 19, 17}));
    FarbDifferenzDaempfung005(&all, 0, 10, 100, 100, kKnee2, kRange2, kMid2, 0, 0.5, &p.red,
                              &p.green, &p.blue);
    EXPECT_EQ(p.At(1), std::vector<int>({0, 200, 200}));
}

TEST(TablesDaempfung, Variants006And007) {
    CBereich all = Whole(1, 2);
    Rgb p(1, 2, 0, 0, 0);
    p.Set(0, 24, 20, 16);   // Q = 4: T(4) / 4 = 0, fully damped
    p.Set(1, 124, 120, 116);  // M above the threshold 100: kept
    FarbDifferenzDaempfung006(&all, 100, 10, kKnee2, kRange2, kMid2, 0, 0.5, &p.red, &p.green,
                              &p.blue);
    EXPECT_EQ(p.At(0), std::vector<int>({20, 20, 20}));
    EXPECT_EQ(p.At(1), std::vector<int>({124, 120, 116}));

    // 007: brightness table over 0..100 with knee 50, mid 15; T2(24) = 4,
    // so k = 0 + 4/24: deviations of 4 keep 0.67 -> 1.
    Rgb q(1, 1, 0, 0, 0);
    q.Set(0, 24, 20, 16);
    CBereich one = Whole(1, 1);
    FarbDifferenzDaempfung007(&one, 100, 10, kKnee2, kRange2, kMid2, 0, 0.5, &q.red, &q.green,
                              &q.blue);
    EXPECT_EQ(q.At(0), std::vector<int>({21, 20, 19}));
}

TEST(TablesDaempfung, EndBeyondCountAndSamplesAboveItStayInsideTheTable) {
    // Levels put end far beyond count 20 (it is limited to 20), and the
    // samples exceed count as well; the lookups must stay inside the table.
    CBereich all = Whole(1, 2);
    {
        Rgb p(1, 2, 0, 0, 0);
        p.Set(0, 300, 10, 100);
        p.Set(1, 60000, 1000, 30000);
        const Rgb before = p;
        FarbDifferenzDaempfung000(&all, 20, 1000, 1000, 1000, 0.5, 100, 0.3, 0, 0.5, &p.red,
                                  &p.green, &p.blue);
        FarbDifferenzDaempfung001(&all, 20, 1000, 1000, 1000, 0.5, 100, 0.3, 0, 0.5, &p.red,
                                  &p.green, &p.blue);
        // Deviations of 90 and more lie beyond the limited end: kept.
        EXPECT_EQ(p.R, before.R);
        EXPECT_EQ(p.B, before.B);
    }
    for (auto f : {FarbDifferenzDaempfung002, FarbDifferenzDaempfung003,
                   FarbDifferenzDaempfung004}) {
        Rgb p(1, 2, 0, 0, 0);
        p.Set(0, 300, 10, 100);
        p.Set(1, 60000, 1000, 30000);
        EXPECT_EQ(f(&all, 20, 1000, 1000, 1000, 0.5, 100, 0.3, 0, 0.5, &p.red, &p.green, &p.blue),
                  0);
        // Damping only pulls towards the mean, never past the pixel's range.
        for (int v : p.At(0)) EXPECT_TRUE(v >= 10 && v <= 300) << v;
        for (int v : p.At(1)) EXPECT_TRUE(v >= 1000 && v <= 60000) << v;
    }
}

} // namespace
