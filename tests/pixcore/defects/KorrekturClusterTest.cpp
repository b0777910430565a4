/*
 * Checks the repair and the smoothing of pixel clusters on small synthetic frames with known
 * answers. The tests list clusters in a CBlemishPixel2, run one or both classes and compare pixels
 * and return codes. Cluster positions are sensor coordinates, from which the row and column
 * offsets are subtracted to reach the image. clusterCount is kept beside the list and is refreshed
 * from the return value of each append before a run. A run returns 1 when done, 2 when an
 * allocation failed and -1 on missing input.
 */
#include "defects/BlemishClusterGlaettung2.h"
#include "defects/BlemishClusterKorrektur3.h"

#include "pixcore/KorrekturTestBild.h"
#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korrekturtest;

namespace {

// Makes a new corrector per call, so a threshold raised by one run cannot carry into the next. ro
// and co are the sensor position of the image's first row and column.
int Korrigiere(Bild& b, CBlemishPixel2& m, int ro = 0, int co = 0) {
    BlemishClusterKorrektur3 k;
    int ints[4] = {ro, co, 800, 400};
    double d[1] = {0.5};
    k.SetParameter(ints, d);
    return k.Korrektur(&b.m, &m);
}

int Glaette(Bild& b, CBlemishPixel2& m, int ro = 0, int co = 0) {
    BlemishClusterGlaettung2 g;
    int ints[4] = {ro, co, 800, 400};
    g.SetParameter(ints, nullptr);
    return g.Glaettung(&b.m, &m);
}

// A single-pixel cluster at (r, c).
void Einzel(CBlemishPixel2& m, int r, int c) { m.clusterCount = m.clusters->AddClusterDefekt(r, c, 1, 1); }

} // namespace

TEST(BlemishClusterKorrektur3, FlatBayerFrameComesBackFlat) {
    CBlemishPixel2 m;
    m.clusterCount = m.clusters->AddClusterDefekt(10, 10, 5, 5);  // solid block
    const uint8_t L[] = {1, 0, 0, /**/ 1, 0, 0, /**/ 1, 1, 1};
    m.clusterCount = m.clusters->AddClusterDefekt(25, 30, 3, 3, L, 3);
    const uint8_t ring[] = {1, 1, 1, 1, /**/ 1, 0, 0, 1, /**/ 1, 0, 0, 1, /**/ 1, 1, 1, 1};
    m.clusterCount = m.clusters->AddClusterDefekt(8, 35, 4, 4, ring, 4);
    m.clusterCount = m.clusters->AddClusterDefekt(33, 4, 1, 12);  // row line at the left border margin
    // Column 51 is 56 - 5, the last one a cluster may touch, and row 4 is the first.
    m.clusterCount = m.clusters->AddClusterDefekt(4, 51, 8, 1);   // column line at the top and right margin
    Einzel(m, 20, 20);
    Bild b(40, 56);
    FlacheBayer(b);
    Pflanze(b, Abdeckung(m, 40, 56, 0, 0));
    // Guards against an empty test: the frame must be badly off before the run for a deviation of
    // 0 to mean anything.
    ASSERT_GT(VomFlachen(b).maximum, 10000);
    EXPECT_EQ(Korrigiere(b, m), 1);
    Abweichung a = VomFlachen(b);
    EXPECT_EQ(a.maximum, 0) << "at " << a.row << ", " << a.column;
    // Smoothing keeps a flat mosaic flat.
    EXPECT_EQ(Glaette(b, m), 1);
    a = VomFlachen(b);
    EXPECT_EQ(a.maximum, 0) << "at " << a.row << ", " << a.column;
}

TEST(BlemishClusterGlaettung2, SinglePixelsOnAFlatFrameBecomeTheirColoursMean) {
    CBlemishPixel2 m;
    Einzel(m, 6, 6);
    Einzel(m, 7, 12);
    Einzel(m, 13, 9);
    const uint8_t schach[] = {1, 0, 1, /**/ 0, 1, 0, /**/ 1, 0, 1};  // no two marks side by side or above
    m.clusterCount = m.clusters->AddClusterDefekt(20, 20, 3, 3, schach, 3);
    Bild b(32, 32);
    FlacheBayer(b);
    // The three pixels sit at even/even, odd/even and odd/odd places of the mosaic; the
    // checkerboard starts with good values and must not drift.
    b.at(6, 6) = 3;
    b.at(7, 12) = 16000;
    b.at(13, 9) = 8000;
    const Abweichung vorher = VomFlachen(b);
    EXPECT_EQ(Glaette(b, m), 1);
    EXPECT_EQ(VomFlachen(b).maximum, 0);
    EXPECT_GT(vorher.maximum, 0);
}

TEST(BlemishClusterKorrektur3, ClustersWithinFourPixelsOfTheBorderAreLeftAlone) {
    // 20 x 20, row offset 10 and column offset 20: a cluster is used when its
    // box lies in image rows and columns 4 .. 15.
    struct Fall {
        int row, column, height, width;
        bool benutzt;
    };
    // Row 13 maps to 3 and row 26 to 16, each one outside. A box of height 12 from row 14 ends at
    // 14 - 10 + 11 = 15 and is used; one of height 13 ends at 16 and is skipped as a whole. A
    // height of 0 covers no pixel and must leave the frame unchanged.
    const Fall faelle[] = {{14, 24, 1, 1, true},   {13, 24, 1, 1, false}, {14, 23, 1, 1, false},
                           {25, 35, 1, 1, true},   {26, 35, 1, 1, false}, {25, 36, 1, 1, false},
                           {14, 24, 12, 12, true}, {14, 24, 13, 12, false}, {14, 24, 12, 13, false},
                           {14, 24, 0, 3, false}};
    for (const Fall& f : faelle) {
        for (int klasse = 0; klasse < 2; ++klasse) {
            CBlemishPixel2 m;
            m.clusterCount = m.clusters->AddClusterDefekt(f.row, f.column, f.height, f.width);
            Bild b(20, 20, 1000);
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const int r = f.row - 10 + y, c = f.column - 20 + x;
                    if (r >= 0 && r < 20 && c >= 0 && c < 20) b.at(r, c) = 9000;
                }
            const std::vector<uint16_t> vorher = b.pixels;
            EXPECT_EQ(klasse ? Glaette(b, m, 10, 20) : Korrigiere(b, m, 10, 20), 1);
            if (f.benutzt && klasse == 0) {
                for (uint16_t v : b.pixels) EXPECT_EQ(v, 1000) << f.row << ", " << f.column;
            } else if (!f.benutzt) {
                EXPECT_EQ(b.pixels, vorher) << f.row << ", " << f.column << " class " << klasse;
            }
        }
    }
}

TEST(BlemishClusterKorrektur3, ZeroMismatchOnTheLeftDecidesAloneAndTheValueIsClampedToZero) {
    // Left of a single pixel Q(1) .. Q(4) with (Q(2) - Q(4)) - (Q(1) - Q(3))
    // = 0: the result is 2 Q(2) - Q(4) whatever the other directions hold,
    // clamped to 0 (not 1) at the bottom.
    struct Fall {
        uint16_t links[4];
        int erwartet;
    };
    // First case: (600 - 550) - (500 - 450) = 0, so 2 x 600 - 550 = 650. Second: (300 - 1000) -
    // (100 - 800) = 0, so 2 x 300 - 1000 = -400, clamped to 0.
    const Fall faelle[] = {{{500, 600, 450, 550}, 650}, {{100, 300, 800, 1000}, 0}};
    for (const Fall& f : faelle) {
        Bild b(9, 9);
        for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = static_cast<uint16_t>(300 + (i * 97) % 400);
        for (int k = 1; k <= 4; ++k) b.at(4, 4 - k) = f.links[k - 1];
        CBlemishPixel2 m;
        Einzel(m, 4, 4);
        EXPECT_EQ(Korrigiere(b, m), 1);
        EXPECT_EQ(b.at(4, 4), f.erwartet);
    }
}

TEST(BlemishClusterKorrektur3, SteepSurroundingsWaitForALooserThresholdAndAHalvedStep) {
    // A cone rising 450 per ring: every direction has gradient -900, which
    // the first pass (threshold 800) refuses; the second (1800, gain 0.5)
    // takes 1900 - 450.
    Bild b(13, 13);
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 13; ++c) b.at(r, c) = static_cast<uint16_t>(1000 + 450 * std::max(std::abs(r - 6), std::abs(c - 6)));
    b.at(6, 6) = 16000;
    CBlemishPixel2 m;
    Einzel(m, 6, 6);
    BlemishClusterKorrektur3 k;
    EXPECT_EQ(k.Korrektur(&b.m, &m), 1);
    // Going outwards the rings hold 1450, 1900, 2350, 2800. The gradient is 1450 - 2350 = -900,
    // and the full step would give 1900 - 900 = 1000; halved it gives 1450.
    EXPECT_EQ(b.at(6, 6), 1450);
    EXPECT_EQ(k.threshold, 1800);
}

TEST(BlemishClusterGlaettung2, OnlyContrastAboveTheThresholdIsSmoothed) {
    // On a flat 1000 every line's contrast is 2 |p - 1000|.
    struct Fall {
        uint16_t p, erwartet;
    };
    // 1200 gives a contrast of 400, which is not above the limit of 400, so it stays; 1201 gives
    // 402 and is replaced by 1000. The limit works alike on the dark side, at 800 and 799.
    const Fall faelle[] = {{1200, 1200}, {1201, 1000}, {799, 1000}, {800, 800}};
    for (const Fall& f : faelle) {
        Bild b(9, 9, 1000);
        b.at(4, 4) = f.p;
        CBlemishPixel2 m;
        Einzel(m, 4, 4);
        EXPECT_EQ(Glaette(b, m), 1);
        EXPECT_EQ(b.at(4, 4), f.erwartet) << f.p;
    }
}

TEST(BlemishClusterGlaettung2, WrittenMeansStayInTheGreyRange) {
    Bild b(9, 9, 20000);
    b.at(4, 4) = 0;
    CBlemishPixel2 m;
    Einzel(m, 4, 4);
    EXPECT_EQ(Glaette(b, m), 1);
    // The surroundings lie above the grey range, so their mean of 20000 has to be cut to 16383 on
    // writing.
    EXPECT_EQ(b.at(4, 4), 16383);
}

TEST(BlemishClusterKorrektur3, OffsetsPlaceClustersAndMaskHolesStay) {
    // Image = sensor rows 50 .. 69, columns 100 .. 129.
    CBlemishPixel2 m;
    const uint8_t loch[] = {1, 1, 1, /**/ 1, 0, 1, /**/ 1, 1, 1};
    m.clusterCount = m.clusters->AddClusterDefekt(58, 110, 3, 3, loch, 3);  // image (8, 10)
    Einzel(m, 10, 20);  // outside; image (10, 20) if offsets were ignored
    Bild b(20, 30, 1000);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) b.at(8 + y, 10 + x) = loch[y * 3 + x] ? 5 : 4321;
    b.at(10, 20) = 9000;
    EXPECT_EQ(Korrigiere(b, m, 50, 100), 1);
    EXPECT_EQ(b.at(9, 11), 4321);  // not in the mask
    EXPECT_EQ(b.at(10, 20), 9000);
    EXPECT_EQ(Glaette(b, m, 50, 100), 1);
    EXPECT_EQ(b.at(9, 11), 4321);
    EXPECT_EQ(b.at(10, 20), 9000);
    // With the two untouched marks evened out, one sweep shows that the eight masked pixels became
    // 1000 and nothing else changed. It also shows that the hole's 4321 did not enter the repair.
    b.at(9, 11) = 1000;
    b.at(10, 20) = 1000;
    for (uint16_t v : b.pixels) EXPECT_EQ(v, 1000);
}

TEST(BlemishClusterKorrektur3, AllocationFailureLeavesTheClusterAndReportsTwo) {
    // n selects which allocation of the run fails. Just that one fails, since the cluster at (14,
    // 14) then gets its buffers.
    for (int n : {1, 2}) {
        CBlemishPixel2 m;
        m.clusterCount = m.clusters->AddClusterDefekt(6, 6, 2, 2);
        Einzel(m, 14, 14);
        Bild b(24, 24, 1000);
        b.at(6, 6) = b.at(6, 7) = b.at(7, 6) = b.at(7, 7) = 5;
        b.at(14, 14) = 9000;
        BlemishClusterKorrektur3 k;
        int rc = 0;
        {
            pfbase::AllocationFailureScope scope(n);  // the mark buffer, then the row counters
            rc = k.Korrektur(&b.m, &m);
        }
        EXPECT_EQ(rc, 2) << n;
        EXPECT_EQ(b.at(6, 6), 5);
        EXPECT_EQ(b.at(14, 14), 1000);  // the next cluster is still repaired
        // No mark buffer is left behind by the failed run, and the same object can repair the
        // cluster once the scope has ended.
        EXPECT_EQ(k.marks, nullptr);
        EXPECT_EQ(k.Korrektur(&b.m, &m), 1);
        EXPECT_EQ(b.at(6, 6), 1000);
    }
}

TEST(BlemishClusterGlaettung2, AllocationFailureLeavesTheClusterAndReportsTwo) {
    CBlemishPixel2 m;
    Einzel(m, 6, 6);
    Bild b(16, 16, 1000);
    b.at(6, 6) = 9000;
    BlemishClusterGlaettung2 g;
    int rc = 0;
    {
        pfbase::AllocationFailureScope scope(1);
        rc = g.Glaettung(&b.m, &m);
    }
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(b.at(6, 6), 9000);
    EXPECT_EQ(g.Glaettung(&b.m, &m), 1);
    EXPECT_EQ(b.at(6, 6), 1000);
}

TEST(BlemishClusterKorrektur3, ParametersAreReportedButTheRunUsesItsOwnThresholds) {
    BlemishClusterKorrektur3 k;
    int ints[4] = {3, 4, 5000, 0};
    double d[1] = {0.9};
    EXPECT_EQ(k.SetParameter(ints, d), 1);
    int aus[4] = {0, 0, 0, 0};
    double dAus[1] = {0};
    EXPECT_EQ(k.GetParameter(aus, dAus), 1);
    EXPECT_EQ(aus[0], 3);
    EXPECT_EQ(aus[1], 4);
    EXPECT_EQ(aus[2], 5000);
    EXPECT_DOUBLE_EQ(dAus[0], 0.9);
    EXPECT_EQ(k.SetParameter(nullptr, d), -1);
    EXPECT_EQ(k.SetParameter(ints, nullptr), -1);
    EXPECT_EQ(k.GetParameter(aus, nullptr), -1);

    // The steep cone: with threshold 5000 and decay 0.9 the first pass would
    // take 1900 - 900; the run keeps 800 and 0.5.
    Bild b(13, 13);
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 13; ++c) b.at(r, c) = static_cast<uint16_t>(1000 + 450 * std::max(std::abs(r - 6), std::abs(c - 6)));
    CBlemishPixel2 m;
    // Adding the offsets 3 and 4 set above puts the cluster at image (6, 6); the refused calls
    // have not disturbed them.
    Einzel(m, 6 + 3, 6 + 4);
    EXPECT_EQ(k.Korrektur(&b.m, &m), 1);
    // The centre starts at 1000, just what a full step would give, so 1450 shows both that the
    // pixel was written and that the gain was 0.5.
    EXPECT_EQ(b.at(6, 6), 1450);

    BlemishClusterGlaettung2 g;
    int gi[4] = {1, 2, 0, 77};
    EXPECT_EQ(g.SetParameter(gi, nullptr), 1);
    int go[4] = {0, 0, 0, 0};
    EXPECT_EQ(g.GetParameter(go, nullptr), 1);
    EXPECT_EQ(go[0], 1);
    EXPECT_EQ(go[1], 2);
    EXPECT_EQ(go[3], 77);
    EXPECT_EQ(g.SetParameter(nullptr, nullptr), -1);
}

TEST(BlemishClusterKorrektur3, MissingInputIsRefusedAndCopiesOwnNoBuffers) {
    CBlemishPixel2 m;
    Einzel(m, 5, 5);
    Bild b(12, 12, 700);
    CI2Matrix ohneDaten;
    ohneDaten.rows = ohneDaten.columns = 12;
    BlemishClusterKorrektur3 k;
    BlemishClusterGlaettung2 g;
    EXPECT_EQ(k.Korrektur(nullptr, &m), -1);
    EXPECT_EQ(k.Korrektur(&b.m, nullptr), -1);
    EXPECT_EQ(k.Korrektur(&ohneDaten, &m), -1);
    EXPECT_EQ(g.Glaettung(nullptr, &m), -1);
    EXPECT_EQ(g.Glaettung(&b.m, nullptr), -1);
    EXPECT_EQ(g.Glaettung(&ohneDaten, &m), -1);
    // Working on one cluster needs what a successful run sets up; the refused runs above have left
    // nothing usable.
    EXPECT_EQ(k.ClusterdefektKorrektur(0), -1);  // no run yet

    // A copy taken while a cluster's buffers exist starts without them.
    ASSERT_EQ(k.Korrektur(&b.m, &m), 1);
    // InitMatrizen gives the object live buffers for cluster 0 after the run, so the copies below
    // are taken at the moment when a copied pointer would end up with two owners.
    ASSERT_EQ(k.InitMatrizen(0), 1);
    ASSERT_EQ(g.Glaettung(&b.m, &m), 1);
    ASSERT_EQ(g.InitMatrizen(0), 1);
    BlemishClusterKorrektur3 kk(k);
    BlemishClusterGlaettung2 gg(g);
    EXPECT_EQ(kk.marks, nullptr);
    EXPECT_EQ(gg.work, nullptr);
    kk = k;
    gg = g;
    // A copy carries over what the run set up, since an object without a run returned -1 above,
    // and it works without the source's buffers.
    EXPECT_EQ(kk.ClusterdefektKorrektur(0), 1);
    EXPECT_EQ(gg.ClusterdefektGlaettung(0), 1);
}
