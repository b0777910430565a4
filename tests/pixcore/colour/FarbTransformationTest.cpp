/*
 * Exercises colour transforms that multiply a matrix by terms computed from R, G and B. An
 * expansion object supplies the terms, FarbTransformation000 applies the matrix to one colour, and
 * Farbe_Trf2 runs it over three planes in place. Farbe_Trf3 and Farbe_Trf4 go through chromaticity
 * and luminance first, then through a 3 x 3 output matrix. The last test derives an XYZ to RGB
 * matrix from three primaries and a white.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pixcore/TestFarbEbenen.h"
#include "colour/FarbTransformation.h"
#include "pixcore/FarbTripel.h"
#include "colour/RGBErweiterung.h"
#include "colour/RGBrgbErweiterung.h"

using pixtest::Ebenen;

namespace {

// Values are given row by row. There must be no more of them than rows x columns, since the loop
// writes one element per value without checking.
void Fuelle(DMatrix& m, int rows, int columns, std::vector<double> werte) {
    m.Create(rows, columns);
    for (size_t i = 0; i < werte.size(); ++i) m.data[i] = werte[i];
}

TEST(FarbTransformation000, AppliesTheMatrixToTheTerms) {
    // Expansion 003: R, G, B, RG/S, RB/S, GB/S. Row 0 picks R + RG/S, row 1
    // 2 G, row 2 GB/S.
    RGBErweiterung003 e;
    DMatrix m;
    Fuelle(m, 3, 6, {1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    FarbTransformation000 t(&m, &e);
    EXPECT_EQ(t.n, 6);
    double o[3];
    EXPECT_EQ(t.Transformation(1, 2, 5, o), 1);
    EXPECT_DOUBLE_EQ(o[0], 1 + 2.0 / 8);
    EXPECT_DOUBLE_EQ(o[1], 4);
    EXPECT_DOUBLE_EQ(o[2], 10.0 / 8);
    double a, b, c;
    EXPECT_EQ(t.Transformation(1, 2, 5, a, b, c), 1);
    // Both overloads must agree to the last bit, so these are exact comparisons.
    EXPECT_EQ(a, o[0]);
    EXPECT_EQ(c, o[2]);
}

TEST(FarbTransformation000, UninitialisedOrMismatchedIsRefused) {
    FarbTransformation000 t;
    // The nines show that a refused call still overwrites the output with 0.
    double o[3] = {9, 9, 9};
    EXPECT_EQ(t.Transformation(1, 2, 3, o), 0);
    EXPECT_EQ(o[0], 0);
    RGBErweiterung006 e;  // 20 terms against a 3 x 3 matrix
    DMatrix m;
    Fuelle(m, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    t.Init(&m, &e);
    EXPECT_EQ(t.Transformation(1, 2, 3, o), 0);
}

TEST(FarbTransformation000, PlaneLoopClampsOnlyAbove16383) {
    RGBErweiterung002 e;
    DMatrix m;
    // The middle row negates green, so that a negative result reaches the lower clamp.
    Fuelle(m, 3, 3, {1, 0, 0, 0, -1, 0, 0, 0, 1});
    FarbTransformation000 t(&m, &e);
    Ebenen p({5000}, {3}, {20000});
    EXPECT_EQ(Farbe_Trf2(&t, &p.mr, &p.mg, &p.mb, 4095), 1);
    EXPECT_EQ(p.r[0], 5000);  // above max, below 16384: kept
    EXPECT_EQ(p.g[0], 0);     // -3
    EXPECT_EQ(p.b[0], 4095);  // above 16383: max

    // Only green is shorter; the loop must refuse before it writes a pixel.
    Ebenen schief({1, 2}, {1}, {1, 2});
    EXPECT_EQ(Farbe_Trf2(&t, &schief.mr, &schief.mg, &schief.mb, 4095), 0);
    EXPECT_EQ(schief.r, (std::vector<uint16_t>{1, 2}));
}

TEST(FarbTransformation000, ChromaticityModelPlaneLoops) {
    // x = r, y = g; Y = G (Trf3) or I = R + G + B (Trf4); identity output.
    RGBrgbErweiterung001 model;
    DMatrix C3, C4, m3;
    // The rows yield x, luminance and y in that order. In C3 the middle row picks G, in C4 it adds
    // all three channels.
    Fuelle(C3, 3, 3, {1, 0, 0, 0, 1, 0, 0, 1, 0});
    Fuelle(C4, 3, 3, {1, 0, 0, 1, 1, 1, 0, 1, 0});
    Fuelle(m3, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // For the first pixel r = 200/600, g = 300/600 and Y = 300, so X = 300 x r / g = 200 and Z =
    // 600 - 200 - 300 = 100.
    Ebenen p({200, 20000}, {300, 20000}, {100, 20000});
    EXPECT_EQ(Farbe_Trf3(&C3, &m3, &model, &p.mr, &p.mg, &p.mb), 1);
    EXPECT_NEAR(p.r[0], 200, 1);
    EXPECT_EQ(p.g[0], 300);
    EXPECT_NEAR(p.b[0], 100, 1);
    EXPECT_EQ(p.g[1], 16383);  // clamped

    Ebenen q({200}, {300}, {100});
    EXPECT_EQ(Farbe_Trf4(&C4, &m3, &model, &q.mr, &q.mg, &q.mb), 1);
    EXPECT_NEAR(q.r[0], 200, 1);
    // Here green is the product 600 x 0.5 rather than a value carried through, so it gets a
    // tolerance as well.
    EXPECT_NEAR(q.g[0], 300, 1);
    EXPECT_NEAR(q.b[0], 100, 1);

    DMatrix klein(2, 2);
    EXPECT_EQ(Farbe_Trf3(&C3, &klein, &model, &q.mr, &q.mg, &q.mb), 0);
}

TEST(TM_EBU, PrimariesToOwnChannelAndWhiteToOnes) {
    // sRGB primaries (Y = 1 each) and the D65 white.
    CIE_XYZ red(0.4124, 0.2126, 0.0193), green(0.3576, 0.7152, 0.1192), blue(0.1805, 0.0722, 0.9505);
    // The white is the sum of the three primaries, so a matrix that sends each primary to its own
    // channel alone sends the white to (1, 1, 1).
    CIE_XYZ white(0.9505, 1.0, 1.089);
    // Starts at the wrong size on purpose: the function has to resize it to 3 x 3.
    DMatrix out(1, 1);
    EXPECT_EQ(TM_EBU_von_XYZ_nach_RGB(&red, &green, &blue, &white, &out), 1);
    ASSERT_EQ(out.rows, 3);
    ASSERT_EQ(out.columns, 3);
    auto apply = [&out](const CIE_XYZ& c, int row) {
        const double* r = out.data + 3 * row;
        return r[0] * c.p1 + r[1] * c.p2 + r[2] * c.p3;
    };
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(apply(white, k), 1.0, 1e-2) << k;
    EXPECT_NEAR(apply(green, 0), 0.0, 1e-2);
    EXPECT_NEAR(apply(blue, 0), 0.0, 1e-2);
    EXPECT_NEAR(apply(red, 1), 0.0, 1e-2);
    EXPECT_NEAR(apply(green, 2), 0.0, 1e-2);

    // Scaled white: X becomes 2, and it maps to (5, 5, 5).
    EXPECT_EQ(TM_EBU_von_XYZ_nach_RGB(&red, &green, &blue, &white, 2.0, 5.0, &out), 1);
    // f is 2 / 0.9505, about 2.104, which lifts X to 2 and keeps the white's chromaticity. The
    // tolerance grows fivefold with the output.
    const double f = 2.0 / white.p1;
    const CIE_XYZ w2(white.p1 * f, white.p2 * f, white.p3 * f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(apply(w2, k), 5.0, 5e-2) << k;
    EXPECT_NEAR(apply(red, 2), 0.0, 5e-2);
}

}  // namespace
