// Seam mixing of the dual-output corrections on generated frames.
#include "core/DualOutputKorrektur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Owns the samples in px, while m is a matrix header that is lent the same buffer. Copying a Bild
// copies px but leaves the copied m pointing at the source's samples, so a copy needs m.Init on
// its own px.
struct Bild {
    Bild(int rows, int columns) : px(static_cast<size_t>(rows) * columns) { m.Init(rows, columns, px.data()); }
    uint16_t& At(int r, int c) { return px[static_cast<size_t>(r) * m.columns + c]; }
    std::vector<uint16_t> px;
    CI2Matrix m;
};

// Level 1000 with noise of about +-10, plus `stufe` right of / below each
// seam the mode treats.
Bild Verrauscht(int rows, int columns, int stufe, bool vertikal) {
    Bild b(rows, columns);
    uint32_t s = 12345;
    // With 300 columns the vertical seams lie at 92 and 208, with 200 rows the horizontal one at
    // 100. The tests below work out or write down these positions again, so both places must
    // change together.
    const int n1 = columns / 3 - 8, n2 = (2 * columns) / 3 + 8, h = rows / 2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The fixed start value gives the same noise on each run, which keeps the thresholds
            // repeatable. The noise is taken from bit 16 up because the low bits of such a
            // generator repeat after short periods.
            s = s * 1103515245u + 12345u;
            const int rausch = static_cast<int>((s >> 16) % 21) - 10;
            int v = 1000 + rausch;
            // The raised strip ends before n2, so the step is +stufe at the first seam and -stufe
            // at the second; the vertical test therefore compares magnitudes.
            if (vertikal && c >= n1 && c < n2) v += stufe;
            if (!vertikal && r >= h) v += stufe;
            b.At(r, c) = static_cast<uint16_t>(v);
        }
    return b;
}

// GetParameter hands the integers back in this same order. For RR00, modus 1 treats the vertical
// seams, 2 the horizontal one and 3 both.
void Setze(CDualOutputCorrectionRR00& k, int band, int stat, int modus, double faktor) {
    int ints[3] = {band, stat, modus};
    k.SetParameter(ints, &faktor);
}

// Mean of one side of a vertical seam over `breite` columns, all rows.
double Spaltenmittel(Bild& b, int von, int bis) {
    double s = 0;
    for (int r = 0; r < b.m.rows; ++r)
        for (int c = von; c < bis; ++c) s += b.At(r, c);
    return s / (b.m.rows * (bis - von));
}

// Averages rows von to bis - 1 over the full width; the range must not be empty, since its length
// is a divisor.
double Zeilenmittel(Bild& b, int von, int bis) {
    double s = 0;
    for (int r = von; r < bis; ++r)
        for (int c = 0; c < b.m.columns; ++c) s += b.At(r, c);
    return s / (b.m.columns * (bis - von));
}

TEST(DualOutputKorrektur, ParametersRoundTripAndDefaults) {
    CDualOutputCorrectionRR00 k;
    int ints[3];
    double d;
    EXPECT_EQ(k.GetParameter(ints, &d), 1);
    EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{576, 40, 3}));
    EXPECT_EQ(d, 2.6);
    Setze(k, 600, 50, 3, 2.0);
    EXPECT_EQ(k.GetParameter(ints, &d), 1);
    EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{600, 50, 3}));
    EXPECT_EQ(d, 2.0);
}

TEST(DualOutputKorrektur, UniformFrameAndModeZeroStayUnchanged) {
    Bild gleich(200, 300);
    for (auto& v : gleich.px) v = 777;
    const auto vorher = gleich.px;
    CDualOutputCorrectionRR00 rr00;
    Setze(rr00, 64, 16, 3, 2.6);
    EXPECT_EQ(rr00.Korrektur(&gleich.m), 0);
    EXPECT_EQ(gleich.px, vorher);

    Bild stufe = Verrauscht(200, 300, 30, false);
    const auto stufeVorher = stufe.px;
    Setze(rr00, 64, 16, 0, 2.6);
    EXPECT_EQ(rr00.Korrektur(&stufe.m), 0);
    EXPECT_EQ(stufe.px, stufeVorher);
    // The uniform mixing ignores the mode bits.
    CDualOutputCorrectionRR01 rr01;
    // Mode 0 left this frame as it was, so it can serve again as input with stufeVorher still its
    // reference.
    Setze(rr01, 64, 16, 0, 2.6);
    EXPECT_EQ(rr01.Korrektur(&stufe.m), 0);
    EXPECT_NE(stufe.px, stufeVorher);
}

TEST(DualOutputKorrektur, VerticalStepsAreHiddenWhileAStructureStays) {
    Bild b = Verrauscht(200, 300, 20, true);
    const int n1 = 300 / 3 - 8, n2 = 600 / 3 + 8;
    // A bright stripe crossing the first seam in rows 0 to 19.
    for (int r = 0; r < 20; ++r)
        for (int c = n1 - 6; c < n1 + 6; ++c) b.At(r, c) = 4000;
    Bild vorher = b;
    vorher.m.Init(200, 300, vorher.px.data());
    CDualOutputCorrectionRR00 k;
    Setze(k, 64, 16, 1, 2.6);
    ASSERT_EQ(k.Korrektur(&b.m), 0);
    for (int naht : {n1, n2}) {
        SCOPED_TRACE(naht);
        // Each side averages 16 columns by 200 rows, 3200 samples, of which 120 belong to the
        // stripe at the first seam. They nearly cancel: about 1112.5 on the left and 1131.75 on
        // the right still show 19 of the step of 20.
        const double davor = Spaltenmittel(vorher, naht, naht + 16) - Spaltenmittel(vorher, naht - 16, naht);
        const double danach = Spaltenmittel(b, naht, naht + 16) - Spaltenmittel(b, naht - 16, naht);
        EXPECT_GT(std::fabs(davor), 15.0);
        EXPECT_LT(std::fabs(danach), std::fabs(davor) * 0.25);
    }
    for (int r = 0; r < 20; ++r)
        for (int c = n1 - 6; c < n1 + 6; ++c) ASSERT_EQ(b.At(r, c), 4000) << r << " " << c;
    // No stripe value wandered to a flat sample.
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 300; ++c) {
            // Noise and step together reach at most 1030, so a value of 4000 can only come from
            // the stripe.
            if (b.At(r, c) == 4000) {
                ASSERT_TRUE(r < 20 && c >= n1 - 6 && c < n1 + 6);
            }
        }
}

TEST(DualOutputKorrektur, HorizontalStepIsHiddenByBothMixings) {
    for (int art = 0; art < 2; ++art) {
        SCOPED_TRACE(art);
        Bild b = Verrauscht(200, 300, 20, false);
        Bild vorher = b;
        vorher.m.Init(200, 300, vorher.px.data());
        CDualOutputCorrectionRR00 rr00;
        CDualOutputCorrectionRR01 rr01;
        CDualOutputCorrectionRR00& k = art == 0 ? rr00 : rr01;
        // A band of 64 reaches 32 rows up from the seam at row 100, which makes row 68 the first
        // that may change.
        Setze(k, 64, 16, 2, 2.6);
        ASSERT_EQ(k.Korrektur(&b.m), 0);
        const double davor = Zeilenmittel(vorher, 100, 116) - Zeilenmittel(vorher, 84, 100);
        const double danach = Zeilenmittel(b, 100, 116) - Zeilenmittel(b, 84, 100);
        EXPECT_GT(davor, 15.0);
        EXPECT_LT(std::fabs(danach), davor * 0.25);
        // Rows outside the band are not touched.
        for (int r = 0; r < 68; ++r)
            for (int c = 0; c < 300; ++c) ASSERT_EQ(b.At(r, c), vorher.At(r, c));
    }
}

TEST(DualOutputKorrektur, SeamsThatDoNotFitAreSkipped) {
    // The last case has a single row: rows / 2 is 0, so no row lies above the middle.
    struct Fall {
        int rows, columns, band, stat, modus;
    };
    // A frame too narrow for the vertical bands, a statistics width outside
    // 2 .. band, a band too narrow for a pool of two.
    for (const Fall& f : {Fall{200, 60, 64, 16, 1}, Fall{200, 300, 64, 1, 3}, Fall{200, 300, 64, 65, 3},
                          Fall{200, 300, 30, 8, 3}, Fall{1, 300, 64, 16, 3}}) {
        // Names the failing case, for example 60016 for 60 columns with a statistics width of 16.
        SCOPED_TRACE(f.columns * 1000 + f.stat);
        Bild b = Verrauscht(f.rows, f.columns, 20, true);
        const auto vorher = b.px;
        CDualOutputCorrectionRR00 k;
        Setze(k, f.band, f.stat, f.modus, 2.6);
        // Skipping also returns 0, so it takes the pixel comparison to show that nothing was
        // mixed.
        EXPECT_EQ(k.Korrektur(&b.m), 0);
        EXPECT_EQ(b.px, vorher);
    }
    CDualOutputCorrectionRR00 k;
    EXPECT_EQ(k.Korrektur(nullptr), 0);
}

}  // namespace
