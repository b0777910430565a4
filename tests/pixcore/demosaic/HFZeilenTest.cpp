// Row resampling of the high-frame read-out: groups of ten columns into
// 2, 4 or 8, one or two output rows per input row.
#include "DemosaicFixture.h"
#include "demosaic/HFFarbinterpolationC000.h"

#include <gtest/gtest.h>

#include <string>

using namespace demotest;

namespace {

using Lauf = int (HFFarbinterpolationC000::*)(CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*);

// One variant and what the tests derive from it: proGruppe is the number of output columns per
// group, and zweiZeilen says that a middle row is put between neighbouring rows, so n rows become
// 2n - 1.
struct Art {
    const char* name;
    Lauf lauf;
    int proGruppe;
    bool zweiZeilen;
};
// The order matters: RegionOf29By5InsideTheInput and Golden keep their expected numbers in arrays
// with the same index.
const Art kArten[] = {
    {"10_2__1_1", &HFFarbinterpolationC000::Interpolate_10_2__1_1, 2, false},
    {"10_4__1_1", &HFFarbinterpolationC000::Interpolate_10_4__1_1, 4, false},
    {"10_4__1_2", &HFFarbinterpolationC000::Interpolate_10_4__1_2, 4, true},
    {"10_8__1_2", &HFFarbinterpolationC000::Interpolate_10_8__1_2, 8, true},
};

// Takes the corners column first, and both belong to the region: Region(0, 0, 9, 1, 0) means ten
// columns and two rows.
CBereich_Offset Region(int c0, int r0, int c1, int r1, int phase) {
    CBereich_Offset r;
    r.Init(c0, r0, c1, r1);
    r.redPhase = phase;
    return r;
}

int Starte(HFFarbinterpolationC000& c, const Art& a, CBereich_Offset& reg, Bild& b) {
    return (c.*a.lauf)(&reg, &b.mBay, &b.mR, &b.mG, &b.mB);
}

bool AllesUnberuehrt(const Bild& b) {
    for (const auto* v : {&b.r, &b.g, &b.b})
        for (uint16_t x : *v)
            if (x != kUnberuehrt) return false;
    return true;
}

// FNV-1a, low byte first by shifting, so the hash does not depend on the machine's byte order.
// Passing the previous result as h chains several planes into one number.
uint32_t Fnv(const std::vector<uint16_t>& v, uint32_t h = 2166136261u) {
    for (uint16_t x : v) {
        h = (h ^ (x & 0xff)) * 16777619u;
        h = (h ^ (x >> 8)) * 16777619u;
    }
    return h;
}

}  // namespace

TEST(HFZeilen, TwoRowsTenColumnsByHand) {
    Bild b(2, 10, 2, 4);
    const uint16_t z0[] = {1000, 400, 1200, 500, 1400, 600, 1600, 700, 1800, 800};
    const uint16_t z1[] = {300, 2000, 350, 2100, 400, 2200, 450, 2300, 500, 2400};
    for (int x = 0; x < 10; ++x) {
        b.X(0, x) = z0[x];
        b.X(1, x) = z1[x];
    }
    auto reg = Region(0, 0, 9, 1, 0);
    HFFarbinterpolationC000 c;
    ASSERT_EQ(c.Interpolate_10_4__1_1(&reg, &b.mBay, &b.mR, &b.mG, &b.mB), 0);
    // Each row measures only one of red and blue; the other is its own green plus the colour
    // difference of the other row. Red in row 1, column 1 is 368 + 1300 - 512 = 1156, and blue in
    // row 0, column 1 is 512 + 2100 - 368 = 2244.
    EXPECT_EQ(b.r, (std::vector<uint16_t>{1000, 1300, 1500, 1800, 900, 1156, 1294, 1550}));
    EXPECT_EQ(b.g, (std::vector<uint16_t>{400, 512, 637, 750, 300, 368, 431, 500}));
    EXPECT_EQ(b.b, (std::vector<uint16_t>{2100, 2244, 2456, 2600, 2000, 2100, 2250, 2350}));
}

// Greens constant along each row: the column smoothing must read every
// row above as it was before that row was smoothed.
TEST(HFZeilen, ColumnSmoothingUsesTheUnsmoothedRowAbove) {
    // The greens differ strongly so that a wrong source row shows: the third row must become (1200
    // + 200 + 2000) >> 2 = 850, while an already smoothed row above, 725, would give 731.
    const int gruen[] = {400, 1200, 100, 2000};
    for (const Art& a : kArten) {
        SCOPED_TRACE(a.name);
        const int ausRows = a.zweiZeilen ? 7 : 4;
        Bild b(4, 20, ausRows, a.proGruppe * 2);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool gruenSeite = (x & 1) != (y & 1);
                b.X(y, x) = static_cast<uint16_t>(gruenSeite ? gruen[y] : 3000);
            }
        auto reg = Region(0, 0, 19, 3, 0);
        HFFarbinterpolationC000 c;
        ASSERT_EQ(Starte(c, a, reg, b), 0);
        // With middle rows, input row y lands in output row 2y.
        const int s = a.zweiZeilen ? 2 : 1;
        const int erwartet1 = (gruen[0] + 2 * gruen[1] + gruen[2]) >> 2;
        const int erwartet2 = (gruen[1] + 2 * gruen[2] + gruen[3]) >> 2;
        // Twenty columns give two groups for the variants with 2 and 4 output columns, but a
        // single one for the variant with 8.
        const int w = a.proGruppe * (a.proGruppe == 8 ? 1 : 2);
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(b.G(0, x), gruen[0]);
            EXPECT_EQ(b.G(s, x), erwartet1);
            EXPECT_EQ(b.G(2 * s, x), erwartet2);
            EXPECT_EQ(b.G(3 * s, x), gruen[3]);
            if (a.zweiZeilen) {
                EXPECT_EQ(b.G(1, x), (gruen[0] + erwartet1) >> 1);
            }
        }
    }
}

TEST(HFZeilen, TwoToOneRowsAverageTheMiddleRowUnclamped) {
    for (const Art& a : kArten) {
        if (!a.zweiZeilen) continue;
        SCOPED_TRACE(a.name);
        const int cols = a.proGruppe == 8 ? 20 : 10;
        Bild b(2, cols, 3, a.proGruppe);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < cols; ++x) b.X(y, x) = static_cast<uint16_t>(50 + 37 * x + 1000 * y);
        auto reg = Region(0, 0, cols - 1, 1, 0);
        HFFarbinterpolationC000 c;
        ASSERT_EQ(Starte(c, a, reg, b), 0);
        EXPECT_EQ(c.outputRows, 3);
        // Compares with the finished rows 0 and 2 of the same output, so the check does not depend
        // on the column filter; the shift drops the half of an odd sum.
        for (int x = 0; x < a.proGruppe; ++x) {
            EXPECT_EQ(b.R(1, x), (b.R(0, x) + b.R(2, x)) >> 1);
            EXPECT_EQ(b.G(1, x), (b.G(0, x) + b.G(2, x)) >> 1);
            EXPECT_EQ(b.B(1, x), (b.B(0, x) + b.B(2, x)) >> 1);
        }
    }
}

TEST(HFZeilen, RebuiltRowsAreClampedToTheGreyRange) {
    // Red row: red 16000, green 100; blue row: green 3000, blue 10.
    Bild b(2, 10, 2, 4);
    for (int x = 0; x < 10; ++x) {
        b.X(0, x) = static_cast<uint16_t>(x % 2 ? 100 : 16000);
        b.X(1, x) = static_cast<uint16_t>(x % 2 ? 10 : 3000);
    }
    auto reg = Region(0, 0, 9, 1, 0);
    HFFarbinterpolationC000 c;
    ASSERT_EQ(c.Interpolate_10_4__1_1(&reg, &b.mBay, &b.mR, &b.mG, &b.mB), 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(b.B(0, x), 1);      // 100 + 10 - 3000 is below zero
        EXPECT_EQ(b.R(1, x), 16383);  // 3000 + 16000 - 100 is above the maximum
    }
    // The same object runs again with a new upper limit: 3000 + 16000 - 100 = 18900 is now cut at
    // 5000 instead of 16383.
    int maxGrau[] = {5000};
    c.SetParameterA(maxGrau, nullptr);
    ASSERT_EQ(c.Interpolate_10_4__1_1(&reg, &b.mBay, &b.mR, &b.mG, &b.mB), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.R(1, x), 5000);
    int aus[] = {0};
    c.GetParameterA(aus, nullptr);
    EXPECT_EQ(aus[0], 5000);
}

TEST(HFZeilen, FirstColumnFollowsTheRedPhase) {
    struct Fall {
        int firstColumn, phase, start;
    };
    // The start moves right to the first red column: with phase 0 red is in the even columns, so 3
    // becomes 4; with phase 1 it is in the odd ones, so 4 becomes 5. A start left of the image,
    // -3, ends at 0.
    const Fall faelle[] = {{3, 0, 4}, {3, 1, 3}, {4, 1, 5}, {0, 1, 1}, {-3, 0, 0}};
    for (const Fall& f : faelle) {
        Bild b(2, 40, 2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 40; ++x) b.X(y, x) = static_cast<uint16_t>(10 * x + y);
        auto reg = Region(f.firstColumn, 0, f.firstColumn + 19, 1, f.phase);
        HFFarbinterpolationC000 c;
        ASSERT_EQ(c.Interpolate_10_2__1_1(&reg, &b.mBay, &b.mR, &b.mG, &b.mB), 0);
        EXPECT_EQ(c.firstColumn, f.start);
        EXPECT_EQ(b.R(0, 0), 10 * f.start) << f.firstColumn << " " << f.phase;
    }
}

TEST(HFZeilen, RegionOf29By5InsideTheInput) {
    // Columns 12 to 40 are 29 and hold two whole groups, giving 2 * 2 = 4 or 2 * 4 = 8 columns;
    // the variant with 8 delivers one group. Of the five rows one is dropped to keep pairs, and 4
    // rows give 4 or 2 * 4 - 1 = 7.
    const int breite[] = {4, 8, 8, 8};
    for (int i = 0; i < 4; ++i) {
        const Art& a = kArten[i];
        SCOPED_TRACE(a.name);
        Bild b(20, 60, 16, 16);
        auto reg = Region(12, 6, 40, 10, 0);
        HFFarbinterpolationC000 c;
        ASSERT_EQ(Starte(c, a, reg, b), 0);
        EXPECT_EQ(c.rows, 4);
        EXPECT_EQ(c.validWidth, breite[i]);
        EXPECT_EQ(c.outputRows, a.zweiZeilen ? 7 : 4);
        EXPECT_EQ(c.firstColumn, 12);
        EXPECT_EQ(c.firstRow, 6);
    }
}

TEST(HFZeilen, FinalStepSwitch) {
    for (int schalter : {5, 0}) {
        // The planes are one row and two columns larger than the 2 by 4 result, so that what the
        // final step fills can be told from what stays untouched.
        Bild b(2, 10, 3, 6);
        for (int x = 0; x < 10; ++x) {
            b.X(0, x) = static_cast<uint16_t>(1000 + 100 * x);
            b.X(1, x) = static_cast<uint16_t>(2000 + 50 * x);
        }
        auto reg = Region(0, 0, 9, 1, 0);
        HFFarbinterpolationC000 c;
        int p[] = {schalter};
        c.SetParameter(p, nullptr);
        // The switch is kept as a truth value: 5 comes back as 1. Starting from -1 shows that the
        // getter wrote something.
        int q[] = {-1};
        c.GetParameter(q, nullptr);
        EXPECT_EQ(q[0], schalter ? 1 : 0);
        ASSERT_EQ(c.Interpolate_10_4__1_1(&reg, &b.mBay, &b.mR, &b.mG, &b.mB), 0);
        if (schalter) {
            // Green is mirrored before its row smoothing, which leaves
            // the mirrored columns as they were.
            for (int y = 0; y < 2; ++y) EXPECT_EQ(b.G(y, 4), b.G(y, 3));
            // The axis lies between columns 3 and 4, so the edge column is repeated: column x
            // takes 2 * 4 - 1 - x, that is 3 for 4 and 2 for 5.
            EXPECT_EQ(b.R(0, 4), b.R(0, 3));
            EXPECT_EQ(b.R(0, 5), b.R(0, 2));
            EXPECT_EQ(b.B(1, 5), b.B(1, 2));
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(b.R(2, x), b.R(1, x));
                EXPECT_EQ(b.G(2, x), b.G(1, x));
                EXPECT_EQ(b.B(2, x), b.B(1, x));
            }
        } else {
            for (int y = 0; y < 2; ++y)
                for (int x = 4; x < 6; ++x) EXPECT_EQ(b.G(y, x), kUnberuehrt);
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(b.R(2, x), kUnberuehrt);
                EXPECT_EQ(b.G(2, x), kUnberuehrt);
                EXPECT_EQ(b.B(2, x), kUnberuehrt);
            }
        }
    }
}

// Planes far wider and taller than the output: mirroring stops at the
// plane's start, the rest stays as it was.
TEST(HFZeilen, OversizedPlanesMirrorInsideThePlanes) {
    for (const Art& a : kArten) {
        SCOPED_TRACE(a.name);
        const int cols = a.proGruppe == 8 ? 20 : 10;
        Bild b(2, cols, 12, 30);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < cols; ++x) b.X(y, x) = static_cast<uint16_t>(100 + 7 * x + 300 * y);
        auto reg = Region(0, 0, cols - 1, 1, 0);
        HFFarbinterpolationC000 c;
        ASSERT_EQ(Starte(c, a, reg, b), 0);
        // Column x reads 2 * v - 1 - x. With v = 4, columns 4 to 7 copy 3 to 0, and from 8 on
        // there is no source column left. Rows follow the same rule with o.
        const int v = a.proGruppe, o = c.outputRows;
        for (int x = 0; x < 30; ++x) {
            const bool gespiegelt = x < 2 * v;
            EXPECT_EQ(b.R(0, x) == kUnberuehrt, !gespiegelt) << x;
            if (x >= v && gespiegelt) {
                EXPECT_EQ(b.R(0, x), b.R(0, 2 * v - 1 - x));
            }
        }
        for (int y = 0; y < 12; ++y) {
            const bool gefuellt = y < 2 * o;
            EXPECT_EQ(b.R(y, 0) == kUnberuehrt, !gefuellt) << y;
            if (y >= o && gefuellt) {
                EXPECT_EQ(b.R(y, 0), b.R(2 * o - 1 - y, 0));
            }
        }
    }
}

// Planes smaller than the region's output: whole groups and row pairs are
// dropped until it fits.
TEST(HFZeilen, UndersizedPlanesShrinkTheProcessedArea) {
    for (const Art& a : kArten) {
        SCOPED_TRACE(a.name);
        // Three output rows have room for two input rows: the variants with middle rows fill them
        // exactly, the others compute two and get the third by mirroring, which is on without
        // being set.
        Bild b(12, 60, 3, a.proGruppe);
        for (size_t i = 0; i < b.bay.size(); ++i) b.bay[i] = static_cast<uint16_t>(i % 4000 + 1);
        auto reg = Region(0, 0, 59, 11, 0);
        HFFarbinterpolationC000 c;
        ASSERT_EQ(Starte(c, a, reg, b), 0);
        EXPECT_EQ(c.validWidth, a.proGruppe);
        EXPECT_EQ(c.rows, 2);
        EXPECT_FALSE(b.AnyUntouched());
    }
}

TEST(HFZeilen, TinyRegionsAndBadPlanesWriteNothing) {
    for (const Art& a : kArten) {
        SCOPED_TRACE(a.name);
        const int einGruppe = a.proGruppe == 8 ? 19 : 9;
        struct Fall {
            int c0, r0, c1, r1;
        };
        // After cutting to the 10 by 40 input, each region leaves less than a group of columns or
        // a pair of rows: one column short, a single row, an end before the start, or a start
        // beyond or at the edge. That means nothing to do and returns 0, not an error.
        const Fall faelle[] = {{0, 0, einGruppe - 1, 3}, {0, 0, 39, 0},   {0, 0, 39, -5},
                               {50, 0, 89, 3},           {0, 9, 39, 12},  {0, 0, -40, 3}};
        for (const Fall& f : faelle) {
            Bild b(10, 40, 8, 8);
            auto reg = Region(f.c0, f.r0, f.c1, f.r1, 0);
            HFFarbinterpolationC000 c;
            EXPECT_EQ(Starte(c, a, reg, b), 0);
            EXPECT_TRUE(AllesUnberuehrt(b)) << f.c0 << " " << f.r0 << " " << f.c1 << " " << f.r1;
        }
        Bild b(4, 40, 8, 8);
        auto reg = Region(0, 0, 39, 3, 0);
        HFFarbinterpolationC000 c;
        // Shares b's blue storage under a different size, so that AllesUnberuehrt would also see a
        // write made through it.
        CI2Matrix anders;
        anders.Init(8, 7, b.b.data());
        EXPECT_EQ((c.*a.lauf)(&reg, &b.mBay, &b.mR, &b.mG, &anders), 8);
        EXPECT_EQ((c.*a.lauf)(&reg, &b.mBay, &b.mR, nullptr, &b.mB), 8);
        EXPECT_EQ((c.*a.lauf)(nullptr, &b.mBay, &b.mR, &b.mG, &b.mB), 8);
        EXPECT_TRUE(AllesUnberuehrt(b));
    }
}

TEST(HFZeilen, Golden) {
    // One hash per variant over red, green and blue in that order. The odd region start, phase 3
    // and planes wider than the result bring cutting, filtering and mirroring together, so a
    // change in one of these steps can show here.
    const uint32_t erwartet[] = {1832026789u, 214829763u, 1196587953u, 410157858u};
    for (int i = 0; i < 4; ++i) {
        const Art& a = kArten[i];
        Bild b(9, 47, a.zweiZeilen ? 16 : 8, a.proGruppe * 4 + 3);
        uint32_t s = 99;
        for (uint16_t& v : b.bay) {
            // The unsigned product wraps modulo 2^32, so the sequence is the same on every
            // platform.
            s = s * 1103515245u + 12345u;
            v = static_cast<uint16_t>((s >> 9) % 16384);
        }
        auto reg = Region(1, 1, 45, 8, 3);
        HFFarbinterpolationC000 c;
        ASSERT_EQ(Starte(c, a, reg, b), 0);
        EXPECT_EQ(Fnv(b.b, Fnv(b.g, Fnv(b.r))), erwartet[i]) << a.name;
    }
}
