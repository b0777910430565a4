// Curvature-smoothing noise filters, above all the camera's 6017
// (RauschfilterKrmGlt001 with counts 2, 1, 1 and kernel constant 128).
#include "filters/RauschfilterKrmGlt.h"

#include "Abbruch.h"
#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"
#include "pixcore/Ablauf.h"
#include "filters/KrmGltFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using pixtest::Ebene;
using pixtest::SechsEbenen;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;

// Runs the curvature filters on small images and checks flat colours, noise reduction, pass
// counts, clamping, error codes and the Bayer run. Green is smoothed directly, red and blue as
// differences from green, which are added back and limited at the end; many expected values follow
// from this. Bild keeps the three input and three output planes of a run together, and Lauf hands
// them to the filter. Parameters, and where used the time table and the monitor, are set on the
// filter before the run.
struct Bild : SechsEbenen {
    using SechsEbenen::SechsEbenen;
    int Lauf(RauschfilterKrmGlt000& f) { return f.Filterung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m); }
};

// Places 31, 32 and 33 hold the pass counts for green, red and blue, place 34 the kernel constant;
// the other places stay 0.
void Kamera(RauschfilterKrmGlt001& f) {
    int ints[40] = {};
    double doubles[6] = {};
    ints[31] = 2;
    ints[32] = 1;
    ints[33] = 1;
    ints[34] = 128;
    f.SetParameter(ints, doubles);
}

// Standard deviation as the root of the mean square minus the squared mean, leaving out a border
// of margin pixels. The margin must leave at least one pixel, or n is 0 and the division has no
// meaning.
double Streuung(const Ebene& e, int margin) {
    double s = 0, s2 = 0;
    int n = 0;
    for (int i = margin; i < e.m.rows - margin; ++i)
        for (int j = margin; j < e.m.columns - margin; ++j) {
            s += e.at(i, j);
            // Widened before multiplying, since the square of a large 16-bit sample, such as
            // 65535, does not fit an int.
            s2 += static_cast<double>(e.at(i, j)) * e.at(i, j);
            ++n;
        }
    const double mean = s / n;
    return std::sqrt(s2 / n - mean * mean);
}

TEST(Rauschfilter6017, FlatColourImageStaysFlat) {
    // With m = 16383 the red difference is 3000 - 5000 + 16384 = 14384 everywhere; smoothing
    // leaves a constant alone, and 14384 + 5000 - 16384 gives 3000 again.
    Bild b(16, 20, 3000, 5000, 9000);
    RauschfilterKrmGlt001 f;
    Kamera(f);
    ASSERT_EQ(b.Lauf(f), 0);
    EXPECT_EQ(b.rOut.values(), V(320, 3000));
    EXPECT_EQ(b.gOut.values(), V(320, 5000));
    EXPECT_EQ(b.bOut.values(), V(320, 9000));
    // Grey: differences are m + 1 everywhere and come back as they were.
    Bild grey(9, 9, 700, 700, 700);
    ASSERT_EQ(grey.Lauf(f), 0);
    EXPECT_EQ(grey.rOut.values(), V(81, 700));
    EXPECT_EQ(grey.bOut.values(), V(81, 700));
}

TEST(Rauschfilter6017, ReducesTheNoiseOfANoisyFlatImage) {
    const int R = 40, C = 48;
    Bild b(R, C, 0, 0, 0);
    const V nr = Zufall(R * C, 400, 1u), ng = Zufall(R * C, 400, 2u), nb = Zufall(R * C, 400, 3u);
    for (int k = 0; k < R * C; ++k) {
        b.rIn.pixels[k] = static_cast<uint16_t>(4000 + nr[k]);
        b.gIn.pixels[k] = static_cast<uint16_t>(6000 + ng[k]);
        b.bIn.pixels[k] = static_cast<uint16_t>(3000 + nb[k]);
    }
    // Copied before the run, so the comparison does not depend on the filter leaving its input
    // planes alone.
    const Ebene r0(R, C, b.rIn.values()), g0(R, C, b.gIn.values()), b0(R, C, b.bIn.values());
    RauschfilterKrmGlt001 f;
    Kamera(f);
    ASSERT_EQ(b.Lauf(f), 0);
    // Green gets two passes, red and blue one each on their differences, so their bound is looser.
    // The margin of 2 keeps the border pixels out of the measure.
    EXPECT_LT(Streuung(b.gOut, 2), 0.7 * Streuung(g0, 2));
    EXPECT_LT(Streuung(b.rOut, 2), 0.8 * Streuung(r0, 2));
    EXPECT_LT(Streuung(b.bOut, 2), 0.8 * Streuung(b0, 2));
}

TEST(Rauschfilter6017, PassesAlternateAndEndInTheOutput) {
    // Green with nG passes must equal nG kernel passes applied in a row;
    // red and blue get theirs on the differences.
    const V noise = Zufall(12 * 12, 2000, 9u);
    // Odd and even counts matter because passes alternate between planes and the last result must
    // still end in the output; with 0 the output has to equal the input.
    for (int nG : {0, 1, 2, 3}) {
        Bild b(12, 12, 5000, 5000, 5000);
        for (int k = 0; k < 144; ++k) b.gIn.pixels[k] = static_cast<uint16_t>(5000 + noise[k]);
        Ebene ref(12, 12, b.gIn.values()), tmp(12, 12);
        for (int p = 0; p < nG; ++p) {
            CKrmGltFilter006 k(7);
            ASSERT_EQ(k.Glaettung(&ref.m, &tmp.m), 0);
            // Copied back so that ref holds the result after each pass and serves as the source of
            // the next one.
            std::memcpy(ref.pixels.data(), tmp.pixels.data(), 144 * sizeof(uint16_t));
        }
        RauschfilterKrmGlt001 f;
        int ints[40] = {};
        ints[31] = nG;
        ints[32] = 1;
        ints[33] = 2;
        ints[34] = 7;
        f.SetParameter(ints, nullptr);
        ASSERT_EQ(b.Lauf(f), 0);
        EXPECT_EQ(b.gOut.values(), ref.values()) << nG;
    }
}

TEST(Rauschfilter6017, ParametersStepsAndTimeTable) {
    RauschfilterKrmGlt001 f;
    int ints[40] = {};
    // Every place gets its own number, so a value read from the wrong place shows up. Places 30
    // and 35 stay 0 in back because GetParameter does not write them.
    for (int i = 0; i < 40; ++i) ints[i] = 1000 + i;
    f.SetParameter(ints, nullptr);
    int back[40] = {};
    f.GetParameter(back, nullptr);
    EXPECT_EQ(back[31], 1031);
    EXPECT_EQ(back[34], 1034);
    EXPECT_EQ(back[30], 0);
    EXPECT_EQ(back[35], 0);
    Kamera(f);
    // The totals here fit the sum of the passes plus 2, where a count below 1 is taken as 1: 2 + 1
    // + 1 + 2 = 6, and 0, -2, 3 give 1 + 1 + 3 + 2 = 7.
    EXPECT_EQ(f.GetMaxSendCount(nullptr, nullptr), 6);
    EXPECT_EQ(f.GetMaxSendCount0(nullptr, nullptr), 1);
    ints[31] = 0;
    ints[32] = -2;
    ints[33] = 3;
    f.SetParameter(ints, nullptr);
    EXPECT_EQ(f.GetMaxSendCount(nullptr, nullptr), 3 + 1 + 3);

    RauschfilterLM200 lm;
    int lmInts[40] = {};
    lmInts[5] = 4;
    lmInts[9] = 2;
    lmInts[13] = 1;
    lm.SetParameter(lmInts, nullptr);
    EXPECT_EQ(lm.GetMaxSendCount(nullptr, nullptr), 6 + 2 + 1);

    // nG = 2, nR = 1, nB = 1: the entries of a run, in order.
    Kamera(f);
    // The filter is given pointers to the table and the monitor, so both must live until the run
    // is over.
    CTimeTable table;
    AblaufUeberwachung mon(5);
    mon.maxCount = 1000;
    f.SetZeitTabelle(&table);
    f.SetAblaufUeberwachung(&mon);
    Bild b(5, 6, 10, 20, 30);
    ASSERT_EQ(b.Lauf(f), 0);
    // The two green passes are followed by a copy, the single red and blue passes are not. The
    // texts are compared in full, including the blank at the end.
    const char* expected[] = {"Start Filterung : 1 1 0 0 ",
                              "FarbDifferenzenPur 16383 0  : 5 5 0 0 ",
                              "KrmGltFilter_Gruen 0 0  : 5 5 0 0 ",
                              "KrmGltFilter_Gruen 0 0  : 5 5 0 0 ",
                              "SchnelleBildCopy 0 0  : 5 5 0 0 ",
                              "KrmGltFilter_Rot 0 0  : 5 5 0 0 ",
                              "KrmGltFilter_Blau 0 0  : 5 5 0 0 ",
                              "FarbSummenPurMitGrenze 16383 0  : 5 5 0 0 "};
    ASSERT_EQ(table.count, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(table.ids[i], i);
        EXPECT_EQ(std::string(table.texts[i]), expected[i]);
    }
    EXPECT_EQ(mon.count, 7);  // one step per entry after the first
}

TEST(Rauschfilter6017, ColourSumsAreClamped) {
    // Blue far below green: after smoothing the difference, blue + green -
    // (m + 1) stays 0 instead of wrapping; red far above: clamped to m.
    Bild b(6, 6, 16383, 100, 0);
    b.rIn.at(3, 3) = 0;
    b.gIn.at(2, 2) = 5000;  // smoothing moves green and the differences apart
    RauschfilterKrmGlt001 f;
    Kamera(f);
    ASSERT_EQ(b.Lauf(f), 0);
    // An upper limit also catches a sum that fell below 0: stored in 16 bits without clamping, -1
    // would become 65535.
    for (int k = 0; k < 36; ++k) {
        EXPECT_LE(b.rOut.pixels[k], 16383);
        EXPECT_LE(b.bOut.pixels[k], 16383);
    }
}

TEST(Rauschfilter6017, FamilyMembersUseTheirKernelsAndParameterPlaces) {
    // 000 (kernel 002, counts at 31..33) and LM200 (the same procedure,
    // counts at 5, 9, 13) agree; 002 runs kernel 008 with the constant.
    const V nr = Zufall(11 * 13, 3000, 31u), ng = Zufall(11 * 13, 3000, 32u), nb = Zufall(11 * 13, 3000, 33u);
    // Gives each image the same noise, so differences between the outputs can come only from the
    // filters.
    auto fill = [&](Bild& b) {
        for (int k = 0; k < 11 * 13; ++k) {
            b.rIn.pixels[k] = static_cast<uint16_t>(2000 + nr[k]);
            b.gIn.pixels[k] = static_cast<uint16_t>(4000 + ng[k]);
            b.bIn.pixels[k] = static_cast<uint16_t>(1000 + nb[k]);
        }
    };
    Bild a(11, 13, 0, 0, 0), l(11, 13, 0, 0, 0), e(11, 13, 0, 0, 0);
    fill(a);
    fill(l);
    fill(e);
    const Ebene g0(11, 13, a.gIn.values());
    RauschfilterKrmGlt000 f0;
    int ints[40] = {};
    ints[31] = 3;
    ints[32] = 2;
    ints[33] = 1;
    f0.SetParameter(ints, nullptr);
    ASSERT_EQ(a.Lauf(f0), 0);
    RauschfilterLM200 lm;
    int lmInts[40] = {};
    lmInts[5] = 3;
    lmInts[9] = 2;
    lmInts[13] = 1;
    lm.SetParameter(lmInts, nullptr);
    ASSERT_EQ(lm.Filterung(&l.rIn.m, &l.gIn.m, &l.bIn.m, &l.rOut.m, &l.gOut.m, &l.bOut.m), 0);
    EXPECT_EQ(a.rOut.values(), l.rOut.values());
    EXPECT_EQ(a.gOut.values(), l.gOut.values());
    EXPECT_EQ(a.bOut.values(), l.bOut.values());
    // Without this, two filters that merely copied their input would agree as well.
    EXPECT_NE(a.gOut.values(), g0.values());

    RauschfilterKrmGlt002 f2;
    // Counts 2 and 1 for red and blue remain from above; only green is compared, and its one pass
    // must equal a single run of kernel 008 with 40.
    ints[31] = 1;
    ints[34] = 40;
    f2.SetParameter(ints, nullptr);
    ASSERT_EQ(e.Lauf(f2), 0);
    Ebene g1(11, 13, g0.values()), ref(11, 13);
    ASSERT_EQ(CKrmGltFilter008(40).Glaettung(&g1.m, &ref.m), 0);
    EXPECT_EQ(e.gOut.values(), ref.values());
}

TEST(Rauschfilter6017, ErrorsAreReturned) {
    RauschfilterKrmGlt001 f;
    Kamera(f);
    // Planes of another size: 8, nothing touched.
    Bild b(6, 6, 1, 2, 3);
    Ebene odd(6, 5, 9);
    // The size check comes before any writing: the input keeps its 1 and the odd plane its 9 in
    // all 30 pixels.
    EXPECT_EQ(f.Filterung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &odd.m, &b.bOut.m), 8);
    EXPECT_EQ(b.rIn.values(), V(36, 1));
    EXPECT_EQ(odd.values(), V(30, 9));
    EXPECT_EQ(f.Filterung(&b.rIn.m, &odd.m), 8);
    EXPECT_EQ(f.FilterungBayermask(&b.rIn.m, &odd.m), 8);

    // The monitor's abort code comes back.
    AblaufUeberwachung mon(5);
    // Stops at the first step, and each of the three entry points must pass on the 5 the monitor
    // was built with. The work planes must be released on this way out too.
    BeimErstenSchrittAbbrechen(mon);
    f.SetAblaufUeberwachung(&mon);
    EXPECT_EQ(b.Lauf(f), 5);
    EXPECT_EQ(f.Filterung(&b.gIn.m, &b.gOut.m), 5);
    EXPECT_EQ(f.FilterungBayermask(&b.gIn.m, &b.gOut.m), 5);
    EXPECT_EQ(f.work1.data, nullptr);
    EXPECT_EQ(f.work2.data, nullptr);
    // Detached so that the codes below come from the failed allocation and not from the monitor.
    f.SetAblaufUeberwachung(nullptr);

    // No work plane: 2, and nothing left allocated.
    for (int k = 1; k <= 2; ++k) {
        // The count goes up to 2 because there are two work planes: when the second cannot be had,
        // the first is already there and must be released.
        pfbase::AllocationFailureScope fail(k);
        EXPECT_EQ(f.FilterungBayermask(&b.gIn.m, &b.gOut.m), 2) << k;
        EXPECT_EQ(f.work1.data, nullptr);
        EXPECT_EQ(f.work2.data, nullptr);
    }
}

TEST(Rauschfilter6017, BayerRunSmoothsEachPhaseAndKeepsAnOddEdge) {
    // Four constant colours: each phase stays itself; the odd last row and
    // column belong to no phase and keep what the output held.
    Ebene in(9, 11), out(9, 11, 4444);
    const uint16_t colour[4] = {100, 2000, 7000, 16000};
    // Neighbouring pixels belong to different phases, so a pass across the raw mosaic would mix
    // values such as 100 and 16000; only smoothing within a phase leaves them unchanged.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 11; ++j) in.at(i, j) = colour[(i & 1) * 2 + (j & 1)];
    RauschfilterKrmGlt002 f;
    int ints[40] = {};
    ints[32] = 3;
    ints[34] = 50;
    f.SetParameter(ints, nullptr);
    ASSERT_EQ(f.FilterungBayermask(&in.m, &out.m), 0);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 11; ++j) {
            // In 9 x 11 each phase has 4 rows and 5 columns, which leaves row 8 and column 10
            // over. 4444 is none of the four colours, so a write there would show.
            const uint16_t want = (i == 8 || j == 10) ? 4444 : in.at(i, j);
            EXPECT_EQ(out.at(i, j), want) << i << "," << j;
        }
    // One plane, no passes: a copy.
    Ebene p(5, 5, 321), q(5, 5);
    // Places 31 and 33 were 0 from the start, so now no count asks for a pass, and the output must
    // still be filled.
    ints[32] = 0;
    f.SetParameter(ints, nullptr);
    ASSERT_EQ(f.Filterung(&p.m, &q.m), 0);
    EXPECT_EQ(q.values(), V(25, 321));
}

} // namespace
