// The camera's default sharpening (11013, SchaerfeFilter005 with the
// facade's block 11001) worked out pixel by pixel from the Gauss mean, the
// shared damping and square-root tables, and the desaturation towards m.
#include "filters/SchaerfeFilter.h"

#include "pixcore/TestEbenen.h"
#include "core/DaempfungsLuts.h"
#include "core/GaussFilter.h"
#include "filters/KastenFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

using I = int64_t;

TEST(SchaerfeFormeln, DefaultSharpeningFollowsItsFormulas) {
    const int R = 12, C = 15, m = 16383;
    // Soft structure plus noise, so that details fall on both sides of L.
    const auto noise = Zufall(R * C, 600, 41u), chroma = Zufall(R * C, 3000, 42u);
    Ebene rIn(R, C), gIn(R, C), bIn(R, C), rOut(R, C), gOut(R, C), bOut(R, C);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            const int q = i * C + j;
            const int g = (j < 7 ? 300 : 9000) + 40 * i + noise[q];
            gIn.pixels[q] = static_cast<uint16_t>(g);
            rIn.pixels[q] = static_cast<uint16_t>(std::min(m, g / 2 + chroma[q]));
            bIn.pixels[q] = static_cast<uint16_t>(std::min(m, g + chroma[q] / 3));
        }
    // Copies of the inputs, taken before the run because it overwrites its input planes.
    const Ebene r0(R, C, rIn.values()), g0(R, C, gIn.values()), b0(R, C, bIn.values());

    int ints[14] = {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 256, 256, 6, 6};
    int pvia[1] = {m};
    DaempfungsLut000 lut;
    WurzelLuts000 roots;
    SchaerfeFilter005 f;
    // Parameters and maximum are set before the tables are attached; the checks after the run show
    // that L, a and m reached them as length, x0 and maximum.
    f.SetParameter(ints, nullptr);
    f.SetParameterPVIA(pvia, nullptr);
    ASSERT_EQ(f.SetDaempfungsLut(&lut), 0);
    ASSERT_EQ(f.SetWurzelLuts(&roots), 0);
    ASSERT_EQ(f.Schaerfung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m), 0);
    ASSERT_EQ(lut.length, 256);
    ASSERT_EQ(roots.x0, 256);
    ASSERT_EQ(roots.maximum, m);

    Ebene g1(R, C, g0.values()), mean(R, C);
    GaussFilter000 gauss;
    // GaussMittelung reports success with 1, whereas Schaerfung does so with 0.
    ASSERT_EQ(gauss.GaussMittelung(1, &g1.m, &mean.m), 1);
    int damped = 0, undamped = 0;
    for (int q = 0; q < R * C; ++q) {
        const I G = g0.pixels[q], M = mean.pixels[q];
        I d = G - M;
        // k is the detail, made smaller as the mean grows above a. The shift rounds towards minus
        // infinity: with a factor of 32, d = 3 gives k = 1 but d = -3 gives k = -2, so the two
        // signs can read different table entries.
        const I k = (d * roots.falling[M]) >> 6;
        if (std::llabs(k) < 256) {
            // Scales the table value back to the level of the mean. From |k| = 256 on, d stays the
            // full detail and is not replaced by k.
            const I r = (static_cast<I>(lut.table[std::llabs(k)]) * roots.rising[M]) >> 6;
            d = k < 0 ? -r : r;
            ++damped;
        } else {
            ++undamped;
        }
        const I t = d >> 1;                 // S = 1, s = 1, towards minus infinity
        const I h = std::llabs(d) >> 1;     // E = 1, e = 1
        // Moves D towards the pivot m by h but never past it: with h = 5, m + 8 becomes m + 3, m +
        // 2 becomes m, and m stays.
        auto toward = [&](I D) { return D > m ? std::max<I>(D - h, m) : std::min<I>(D + h, m); };
        const I g = std::min<I>(std::max<I>(G + t, 0), m);
        // The differences use the green from before the sharpening. Adding the sharpened g below
        // therefore passes green's change on to red and blue.
        const I Dr = toward(r0.pixels[q] + (m + 1) - G), Db = toward(b0.pixels[q] + (m + 1) - G);
        ASSERT_EQ(gOut.pixels[q], g) << q;
        ASSERT_EQ(rOut.pixels[q], std::min<I>(std::max<I>(Dr + g - (m + 1), 0), m)) << q;
        ASSERT_EQ(bOut.pixels[q], std::min<I>(std::max<I>(Db + g - (m + 1), 0), m)) << q;
    }
    // Both branches must have occurred, or one of the formulas would have gone unchecked.
    EXPECT_GT(damped, 0);
    EXPECT_GT(undamped, 0);
}

} // namespace

namespace {

// 003 with both pre-smoothings: green and the colour differences are
// replaced by their smoothed versions before the green mean, and the pass
// sharpens the pre-smoothed green.
TEST(SchaerfeFormeln, PreSmoothingReplacesTheInputsBeforeTheMean) {
    const int R = 11, C = 13, m = 16383;
    const auto gv = Zufall(R * C, 12000, 51u), rv = Zufall(R * C, 12000, 52u), bv = Zufall(R * C, 12000, 53u);
    struct Fall { int p, pType, q, qType, n, nType, S, s, E, e; };
    // The first case smooths green with a box of half width 2 and the differences with a Gauss of
    // half width 1; the second swaps kinds and widths, so mixed-up block entries would show.
    const Fall faelle[] = {{2, 0, 1, 1, 1, 1, 3, 1, 1, 2}, {1, 1, 2, 0, 2, 0, 1, 0, 2, 1}};
    for (const Fall& c : faelle) {
        Ebene rIn(R, C, rv), gIn(R, C, gv), bIn(R, C, bv), rOut(R, C), gOut(R, C), bOut(R, C);
        int ints[14] = {c.n, c.S, c.s, c.E, c.e, c.p, c.q, c.nType, c.pType, c.qType, 256, 256, 6, 6};
        SchaerfeFilter003 f;
        f.SetParameter(ints, nullptr);
        ASSERT_EQ(f.Schaerfung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m), 0);

        auto mean = [](int type, int len, Ebene& in, Ebene& out) {
            if (type == 0) {
                KastenFilter000 k;
                k.KastenMittelung(len, &in.m, &out.m);
            } else {
                GaussFilter000 g;
                g.GaussMittelung(len, &in.m, &out.m);
            }
        };
        Ebene g0(R, C, gv), gPre(R, C), dr(R, C), db(R, C), drPre(R, C), dbPre(R, C), M(R, C);
        for (int q = 0; q < R * C; ++q) {
            // The differences are formed from the green before its smoothing, not from gPre. The
            // offset m + 1 keeps them positive for any green up to m.
            dr.pixels[q] = static_cast<uint16_t>(rv[q] + (m + 1) - gv[q]);
            db.pixels[q] = static_cast<uint16_t>(bv[q] + (m + 1) - gv[q]);
        }
        mean(c.pType, c.p, g0, gPre);
        mean(c.qType, c.q, dr, drPre);
        mean(c.qType, c.q, db, dbPre);
        // The green mean is taken from the pre-smoothed green, so green passes through two filters
        // here.
        mean(c.nType, c.n, gPre, M);
        for (int q = 0; q < R * C; ++q) {
            const I G = gPre.pixels[q], d = G - M.pixels[q];
            // The product is formed before the shift: for d = -5 the first case gives t = -15 >> 1
            // = -8 and h = 5 >> 2 = 1.
            const I t = (c.S * d) >> c.s, h = std::llabs(c.E * d) >> c.e;
            auto toward = [&](I D) { return D > m ? std::max<I>(D - h, m) : std::min<I>(D + h, m); };
            const I g = std::min<I>(std::max<I>(G + t, 0), m);
            ASSERT_EQ(gIn.pixels[q], G) << q;  // the pre-smoothed green replaced the input
            ASSERT_EQ(gOut.pixels[q], g) << q;
            ASSERT_EQ(rOut.pixels[q], std::min<I>(std::max<I>(toward(drPre.pixels[q]) + g - (m + 1), 0), m)) << q;
            ASSERT_EQ(bOut.pixels[q], std::min<I>(std::max<I>(toward(dbPre.pixels[q]) + g - (m + 1), 0), m)) << q;
        }
    }
}

} // namespace
