// Colour smoothing 9002 (FarbGlaettung001) and 9003 (FarbGlaettung002).
#include "filters/FarbGlaettung.h"

#include "Abbruch.h"
#include "pixcore/TestEbenen.h"
#include "pixcore/Ablauf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using pixtest::Ebene;
using pixtest::SechsEbenen;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;

// Inherits the constructors, so a test gives size and fill colour and then overwrites single
// pixels. The inputs must be complete before Lauf; the outputs start at 0.
struct Bild : SechsEbenen {
    using SechsEbenen::SechsEbenen;
    int Lauf(FarbGlaettung000& f) { return f.Glaettung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m); }
};

// The variant must be 0, 1 or 2: any other value leaves f null, and SetParameter is then called
// through it. ints[4] carries the iteration count.
std::unique_ptr<FarbGlaettung000> Filter(int variant, int iterations = 2) {
    std::unique_ptr<FarbGlaettung000> f;
    if (variant == 0) f = std::make_unique<FarbGlaettung000>();
    if (variant == 1) f = std::make_unique<FarbGlaettung001>();
    if (variant == 2) f = std::make_unique<FarbGlaettung002>();
    int ints[7] = {0, 0, 0, 0, iterations, 0, 100};
    f->SetParameter(ints, nullptr);
    return f;
}

TEST(FarbGlaettung, GreyAndBlackComeBackUpToRounding) {
    for (int variant = 0; variant <= 2; ++variant) {
        Bild b(12, 14, 1000, 1000, 1000);
        // One black pixel amid grey covers the zero sum of channels: it must come back as 0, and
        // its neighbours must still reach 999, so the hole may not spread.
        b.rIn.at(6, 6) = b.gIn.at(6, 6) = b.bIn.at(6, 6) = 0;
        // The temporary filter lives until the end of the full expression, so the reference passed
        // to Lauf stays valid for the whole run.
        ASSERT_EQ(b.Lauf(*Filter(variant)), 0);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 14; ++j) {
                // Shares 10922, green share 10923: 1000 comes back as 999.
                const uint16_t want = (i == 6 && j == 6) ? 0 : 999;
                // 10922 * 1000 / 10923 is 999.9, which truncates to 999. Green is compared with
                // its input because it passes through unchanged.
                EXPECT_EQ(b.rOut.at(i, j), want) << variant << " " << i << "," << j;
                EXPECT_EQ(b.bOut.at(i, j), want);
                EXPECT_EQ(b.gOut.at(i, j), b.gIn.at(i, j));
            }
    }
}

TEST(FarbGlaettung, RedSpikeIsReplacedByItsDiagonalNeighbours) {
    // Uniform (1000, 2000, 1000) with R = 3000 at the even-set pixel (8, 8).
    for (int variant : {1, 2}) {
        Bild b(17, 17, 1000, 2000, 1000);
        // Row and column 8 are the middle of 17, well inside the border of 4 that peak removal
        // leaves alone.
        b.rIn.at(8, 8) = 3000;
        ASSERT_EQ(b.Lauf(*Filter(variant, 1)), 0);
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 17; ++j) {
                // Checking the whole plane also shows that the spike is not smeared into its
                // neighbours; the tolerance of 1 absorbs the rounding of the round trip.
                EXPECT_NEAR(b.rOut.at(i, j), 1000, 1) << variant << " " << i << "," << j;
                EXPECT_NEAR(b.bOut.at(i, j), 1000, 1);
            }
    }
    // Without peak removal (000, or 001 with 0 iterations) it stays.
    for (int variant : {0, 1}) {
        Bild b(17, 17, 1000, 2000, 1000);
        b.rIn.at(8, 8) = 3000;
        ASSERT_EQ(b.Lauf(*Filter(variant, 0)), 0);
        EXPECT_GT(b.rOut.at(8, 8), 2900) << variant;
    }
}

TEST(FarbGlaettung, BorderOfFourKeepsItsChromaticities) {
    // Only the working area is re-estimated: outside it both a run with
    // peak removal and one without give what the bare round trip through
    // chromaticities gives; inside, peak removal changes something.
    const int R = 16, C = 19;
    // Both sets get identical inputs, so any difference in the outputs comes from the filter
    // variant. With 16 x 19 the working area is rows 4 to 11 and columns 4 to 14.
    Bild a(R, C, 0, 0, 0), z(R, C, 0, 0, 0);
    const V nr = Zufall(R * C, 8000, 1u), ng = Zufall(R * C, 8000, 2u), nb = Zufall(R * C, 8000, 3u);
    for (int k = 0; k < R * C; ++k) {
        a.rIn.pixels[k] = z.rIn.pixels[k] = static_cast<uint16_t>(1000 + nr[k]);
        a.gIn.pixels[k] = z.gIn.pixels[k] = static_cast<uint16_t>(1000 + ng[k]);
        a.bIn.pixels[k] = z.bIn.pixels[k] = static_cast<uint16_t>(1000 + nb[k]);
    }
    ASSERT_EQ(a.Lauf(*Filter(1, 3)), 0);
    ASSERT_EQ(z.Lauf(*Filter(0)), 0);
    int changed = 0;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            const bool border = i < 4 || j < 4 || i >= R - 4 || j >= C - 4;
            if (border) {
                EXPECT_EQ(a.rOut.at(i, j), z.rOut.at(i, j)) << i << "," << j;
                EXPECT_EQ(a.bOut.at(i, j), z.bOut.at(i, j)) << i << "," << j;
            } else {
                changed += a.rOut.at(i, j) != z.rOut.at(i, j) || a.bOut.at(i, j) != z.bOut.at(i, j);
            }
        }
    // Without this check the border comparison would also pass if peak removal did nothing at all.
    EXPECT_GT(changed, 0);
}

TEST(FarbGlaettung, InterpolationOfOnePixel) {
    // Green steps only downwards: the vertical estimate takes the upper
    // chromaticity (1000), the horizontal one the mean (1300); the vertical
    // cost 2000 + quarter terms, horizontal 200:
    // (2000 * 1300 + 200 * 1000) / 2200 = 1272 (float and integer alike).
    for (int variant : {0, 2}) {
        // 7 x 7 leaves three pixels on each side of the centre (3, 3), enough for the partners set
        // up to three away.
        Ebene x(7, 7, 0), g(7, 7, 100);
        g.at(4, 3) = 200;
        x.at(2, 3) = 1000;
        x.at(0, 3) = 1003;  // U3: a quarter term the integer form truncates
        x.at(4, 3) = 2000;
        x.at(6, 3) = 2000;
        x.at(3, 2) = 1200;
        x.at(3, 0) = 1200;
        x.at(3, 4) = 1400;
        x.at(3, 6) = 1400;
        auto f = Filter(variant);
        // The interpolation is called directly, without Glaettung, so the row length and the
        // three-row offset (3 * 7 = 21) are set by hand first.
        f->columns = 7;
        f->offset3 = 21;
        uint16_t* p = x.pixels.data() + 3 * 7 + 3;
        const uint16_t* q = g.pixels.data() + 3 * 7 + 3;
        if (variant == 0)
            f->FarbtonInterpolationFloat(p, q);
        else
            f->FarbtonInterpolationInt(p, q);
        // Each estimate is weighted with the cost of the other direction, so the smoother one
        // dominates: 2800000 / 2200 = 1272.7, stored as 1272. A vertical cost larger by 0.75 still
        // truncates to the same value.
        EXPECT_EQ(x.at(3, 3), 1272) << variant;
    }
}

TEST(FarbGlaettung, ParametersStepsAndTimeTable) {
    FarbGlaettung001 f;
    int ints[7] = {0, 0, 0, 0, 12, 0, -5};
    f.SetParameter(ints, nullptr);
    int back[7] = {};
    f.GetParameter(back, nullptr);
    // Out-of-range settings are limited, not rejected: 12 iterations become 10, and -5 becomes 0.
    EXPECT_EQ(back[4], 10);
    EXPECT_EQ(back[6], 0);
    ints[4] = 2;
    f.SetParameter(ints, nullptr);
    EXPECT_EQ(f.GetMaxSendCount(nullptr, nullptr), 8);
    EXPECT_EQ(FarbGlaettung000().GetMaxSendCount(nullptr, nullptr), 4);
    AblaufUeberwachung mon(5);
    f.SetAblaufUeberwachung(&mon);
    Bild b(10, 11, 100, 200, 300);
    ASSERT_EQ(b.Lauf(f), 0);
    // The steps reported during the run must match the number announced by GetMaxSendCount. The
    // time table holds one entry more, for the start.
    EXPECT_EQ(mon.count, 8);
    const CTimeTable& t = *f.timeTable;
    ASSERT_EQ(t.count, 9);
    EXPECT_EQ(std::string(t.texts[0]), "Start Glaettung : 0 0 0 0 ");
    EXPECT_EQ(std::string(t.texts[1]), "FarbtonBerechnung  : 10 11 0 0 ");
    EXPECT_EQ(std::string(t.texts[2]), "GlaettungsMarkierung  : 10 11 0 0 ");
    EXPECT_EQ(std::string(t.texts[8]), "FarbBerechnung  : 10 11 0 0 ");
    EXPECT_EQ(t.ids[8], 8);
}

TEST(FarbGlaettung, ErrorsAreReturned) {
    FarbGlaettung002 f;
    Bild b(10, 10, 1, 2, 3);
    Ebene odd(10, 9, 7);
    EXPECT_EQ(f.Glaettung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &odd.m, &b.bOut.m), 8);
    // The size mismatch must be found before anything is written: all 90 pixels keep their 7. The
    // parentheses matter, as V{90, 7} would be a vector of two values.
    EXPECT_EQ(odd.values(), V(90, 7));
    AblaufUeberwachung mon(5);
    BeimErstenSchrittAbbrechen(mon);
    f.SetAblaufUeberwachung(&mon);
    EXPECT_EQ(b.Lauf(f), 5);
    // Tiny planes have no working area but are still converted.
    FarbGlaettung002 g;
    // A fresh filter is used because f still holds the aborting monitor. 10922 * 500 / 10923 is
    // 499.95, hence 499.
    Bild tiny(3, 2, 500, 500, 500);
    ASSERT_EQ(tiny.Lauf(g), 0);
    EXPECT_EQ(tiny.rOut.values(), V(6, 499));
}

} // namespace
