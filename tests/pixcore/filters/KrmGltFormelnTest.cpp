// Curvature kernels against the two-stage formulas worked out pixel by pixel
// on random 14-bit neighbourhoods, and the camera's 6017 run against the
// same passes applied by hand to the colour differences.
#include "filters/KrmGltFilter.h"
#include "filters/RauschfilterKrmGlt.h"

#include "pixcore/TestEbenen.h"
#include "KrmGltKerne.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

using I = int64_t;

// Wide enough for every product of the formulas, whatever the offset.
using W = __int128;
inline W Abs(W x) { return x < 0 ? -x : x; }

// One pixel of variant 000..008 from its nine neighbours, as the formulas
// read: curvatures, directional means, per-stage mixes and the cross mix.
I Formel(int variant, W C, W U, W D, W L, W R, W UL, W UR, W DL, W DR, W k) {
    const W h = Abs(2 * C - L - R), v = Abs(2 * C - U - D);
    const W m = Abs(2 * C - UL - DR), a = Abs(2 * C - UR - DL);
    if (variant == 0 || variant == 1) {
        const W Mh = (L + R + 2 * C) >> 2, Mv = (U + D + 2 * C) >> 2;
        const W r0 = h + v == 0 ? (Mh + Mv) / 2 : (v * Mh + h * Mv) / (h + v);
        if (variant == 0) return static_cast<I>(r0);
        return static_cast<I>(std::max(m, a) < std::max(h, v) ? r0 : C);  // shift 0
    }
    W wm = m, wa = a, wh = h, wv = v;
    if (variant == 3 || variant == 5) {
        wm += Abs(UL - DR);
        wa += Abs(UR - DL);
        wh += Abs(L - R);
        wv += Abs(U - D);
    }
    if (variant == 6 || variant == 8) {
        wm += k;
        wa += k;
        wh += k;
        wv += k;
    }
    auto mean = [&](W P, W Q) -> W {
        if (variant == 4 || variant == 5) return (3 * P + 3 * Q + 2 * C) >> 3;
        if (variant == 7 || variant == 8) return (P + Q) >> 1;
        return (P + Q + 2 * C) >> 2;
    };
    const W Mm = mean(UL, DR), Ma = mean(UR, DL), Mh = mean(L, R), Mv = mean(U, D);
    W Rd = C, Sd = 0, Rs = C, Ss = 0;
    if (wm + wa != 0) {
        Rd = (Ma * wm + Mm * wa) / (wm + wa);
        Sd = 2 * wm * wa / (wm + wa);
    }
    if (wh + wv != 0) {
        Rs = (Mv * wh + Mh * wv) / (wh + wv);
        Ss = 2 * wh * wv / (wh + wv);
    }
    if (Sd + Ss < 1) return static_cast<I>((Rd + Rs) >> 1);
    return static_cast<I>((Rs * Sd + Rd * Ss) / (Sd + Ss));
}

// Whole-plane pass by the formulas; border copied.
void PerHand(int variant, I k, const Ebene& in, Ebene& out) {
    const int R = in.m.rows, C = in.m.columns;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            if (i == 0 || j == 0 || i == R - 1 || j == C - 1) {
                out.at(i, j) = in.at(i, j);
                continue;
            }
            auto p = [&](int a, int b) { return static_cast<I>(in.at(i + a, j + b)); };
            out.at(i, j) = static_cast<uint16_t>(Formel(variant, p(0, 0), p(-1, 0), p(1, 0), p(0, -1), p(0, 1),
                                                         p(-1, -1), p(-1, 1), p(1, -1), p(1, 1), k));
        }
}

TEST(KrmGltFormeln, EveryVariantFollowsItsFormulasOnRandomData) {
    // Smooth ramps with noise, flat patches and hard steps, so that zero
    // curvatures, one-sided stages and strong mixes all occur.
    const int R = 14, C = 17;
    const auto noise = Zufall(R * C, 16384, 77u);
    const auto small = Zufall(R * C, 6, 78u);
    for (int pattern = 0; pattern < 3; ++pattern) {
        Ebene in(R, C);
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) {
                const int q = i * C + j;
                in.at(i, j) = pattern == 0   ? noise[q]
                              : pattern == 1 ? static_cast<uint16_t>(100 * i + 7 * j + small[q])
                                             : static_cast<uint16_t>((j < 8 ? 2000 : 9000) + (small[q] & 1) * 3);
            }
        for (int variant = 0; variant <= 8; ++variant)
            for (int k : {0, 1, 128, 5000}) {
                Ebene got(R, C), want(R, C);
                ASSERT_EQ(Kern(variant, k)->Glaettung(&in.m, &got.m), 0);
                PerHand(variant, k < 1 ? 1 : k, in, want);
                ASSERT_EQ(got.values(), want.values()) << "variant " << variant << " k " << k << " pattern " << pattern;
            }
    }
}

TEST(KrmGltFormeln, OffsetsUpToTheIntLimitDoNotOverflow) {
    // The offset comes unchecked from int 34 of the noise block. Near the
    // int limit every measure is about 2^31, so 2 x wm x wa passes 2^63;
    // the strengths must still come out exactly.
    Ebene in(6, 7, Zufall(42, 65536, 91u));
    for (int i = 0; i < 6; ++i) in.at(i, (i * 3) % 7) = (i % 2) ? 65535 : 0;
    for (int variant : {6, 8})
        for (int k : {INT_MAX - 200000, INT_MAX}) {
            Ebene got(6, 7), want(6, 7);
            ASSERT_EQ(Kern(variant, k)->Glaettung(&in.m, &got.m), 0);
            PerHand(variant, k, in, want);
            EXPECT_EQ(got.values(), want.values()) << variant << " " << k;
        }
}

TEST(KrmGltFormeln, Camera6017IsSmoothedDifferencesTurnedBack) {
    // 6017 with the camera's counts 2, 1, 1 and k = 128: green gets two
    // kernel-006 passes, red and blue one pass each on value + (m + 1) -
    // green; the sums use the smoothed green and are clamped to 0 .. m.
    const int R = 9, C = 11, m = 16383;
    const auto nr = Zufall(R * C, 16384, 5u), ng = Zufall(R * C, 16384, 6u), nb = Zufall(R * C, 16384, 7u);
    Ebene rIn(R, C, nr), gIn(R, C, ng), bIn(R, C, nb), rOut(R, C), gOut(R, C), bOut(R, C);
    RauschfilterKrmGlt001 f;
    int ints[40] = {};
    const int camera[4] = {2, 1, 1, 128};  // nG, nR, nB, k at ints 31..34
    std::copy(camera, camera + 4, ints + 31);
    f.SetParameter(ints, nullptr);
    ASSERT_EQ(f.Filterung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m), 0);

    Ebene g1(R, C), g2(R, C), dr(R, C), db(R, C), dr1(R, C), db1(R, C);
    const Ebene g0(R, C, ng);
    for (int q = 0; q < R * C; ++q) {
        dr.pixels[q] = static_cast<uint16_t>(nr[q] + (m + 1) - ng[q]);
        db.pixels[q] = static_cast<uint16_t>(nb[q] + (m + 1) - ng[q]);
    }
    PerHand(6, 128, g0, g1);
    PerHand(6, 128, g1, g2);
    PerHand(6, 128, dr, dr1);
    PerHand(6, 128, db, db1);
    for (int q = 0; q < R * C; ++q) {
        auto sum = [&](int d) { return std::min(std::max(d + g2.pixels[q] - (m + 1), 0), m); };
        ASSERT_EQ(gOut.pixels[q], g2.pixels[q]) << q;
        ASSERT_EQ(rOut.pixels[q], sum(dr1.pixels[q])) << q;
        ASSERT_EQ(bOut.pixels[q], sum(db1.pixels[q])) << q;
    }
}

} // namespace

namespace {

TEST(KrmGltFormeln, StepCountOfHugePassCountsStaysAnInt) {
    // The counts come unchecked from ints 31..33; their step count must not
    // wrap (the monitor takes it as its maximum).
    RauschfilterKrmGlt001 f;
    int ints[40] = {};
    ints[31] = INT_MAX;
    ints[32] = INT_MAX;
    ints[33] = 5;
    f.SetParameter(ints, nullptr);
    EXPECT_EQ(f.GetMaxSendCount(nullptr, nullptr), INT_MAX);
    EXPECT_EQ(f.GetMaxSendCount0(nullptr, nullptr), INT_MAX);
    RauschfilterLM200 lm;
    int lmInts[40] = {};
    lmInts[5] = INT_MAX - 1;
    lmInts[9] = -4;
    lmInts[13] = -4;
    lm.SetParameter(lmInts, nullptr);
    EXPECT_EQ(lm.GetMaxSendCount(nullptr, nullptr), INT_MAX);
}

} // namespace
