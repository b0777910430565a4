/*
 * Tests the chromaticity expansions, whose terms are built from r, g, b (a channel over the sum R
 * + G + B), and the step from them to X, Y, Z through a coefficient matrix. Its first and third
 * rows act on the chromaticity terms and give x and y; the middle row acts on R, G, B themselves
 * and yields Y in ComputeXYZ and the intensity in ComputeXYZ1.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "pixcore/FarbTripel.h"
#include "colour/RGBrgbErweiterung.h"
#include "pixcore/DMatrix.h"

namespace {

// A 3 x 3 coefficient matrix from its rows.
void Setze(DMatrix& C, std::initializer_list<double> werte) {
    // Fills row by row; exactly nine values are needed, since a tenth would run past the matrix.
    C.Create(3, 3);
    int i = 0;
    for (double w : werte) C.data[i++] = w;
}

TEST(RGBrgbErweiterung, TermCountsAndSumGuardBelowOne) {
    RGBrgbErweiterung001 e1;
    RGBrgbErweiterung002 e2;
    RGBrgbErweiterung003 e3;
    EXPECT_EQ(e1.nChrom, 3);
    EXPECT_EQ(e2.nChrom, 6);
    EXPECT_EQ(e3.nChrom, 9);
    EXPECT_EQ(e3.nRGB, 3);

    double t[9];
    e1.UpdateVektor_rgb(0.2, 0.3, 0.1, t);  // sum 0.6 raised to 1
    EXPECT_DOUBLE_EQ(t[0], 0.2);
    EXPECT_DOUBLE_EQ(t[1], 0.3);
    EXPECT_DOUBLE_EQ(t[2], 0.1);
    e1.UpdateVektor_rgb(200, 300, 100, t);
    EXPECT_DOUBLE_EQ(t[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(t[1], 0.5);
    EXPECT_DOUBLE_EQ(t[2], 1.0 / 6);

    e3.UpdateVektor_rgb(1, 1, 2, t);
    EXPECT_DOUBLE_EQ(t[5], 0.25);
    EXPECT_DOUBLE_EQ(t[8], 0.125);

    Sensor_RGB rgb(1, 1, 2);
    e2.InitVektor_rgb(&rgb);
    e2.InitVektor_RGB(&rgb);
    EXPECT_DOUBLE_EQ(e2.chrom[3], 0.0625);
    EXPECT_DOUBLE_EQ(e2.RGB[2], 2);
}

TEST(RGBrgbErweiterung, ComputeXYZNormalisesChromaticitiesAboveOne) {
    // x = 0.6 and y = 0.6 regardless of the colour (r + g + b = 1); Y = G.
    RGBrgbErweiterung001 e;
    DMatrix C;
    // The fitted 0.6 + 0.6 = 1.2 exceeds 1, so both are scaled to 0.5; then X = 20 · 0.5 / 0.5 =
    // 20, and z = 1 - 1 gives Z = 0.
    Setze(C, {0.6, 0.6, 0.6, 0, 1, 0, 0.6, 0.6, 0.6});
    double X = -1, Y = -1, Z = -1;
    EXPECT_EQ(e.ComputeXYZ(10, 20, 30, &C, X, Y, Z), 1);
    EXPECT_DOUBLE_EQ(Y, 20);
    EXPECT_DOUBLE_EQ(X, 20);  // x = y = 0.5
    EXPECT_DOUBLE_EQ(Z, 0);
}

TEST(RGBrgbErweiterung, ComputeXYZWithZeroY) {
    RGBrgbErweiterung001 e;
    DMatrix C;
    Setze(C, {0.3, 0.3, 0.3, 0, 1, 0, -1, -1, -1});  // y fitted negative -> 0
    double X = -1, Y = -1, Z = -1;
    // With y at 0 the ratio x / y has no value; X and Z become 0 while Y keeps its fitted 20.
    e.ComputeXYZ(10, 20, 30, &C, X, Y, Z);
    EXPECT_EQ(X, 0);
    EXPECT_EQ(Z, 0);
    EXPECT_DOUBLE_EQ(Y, 20);
}

TEST(RGBrgbErweiterung, ComputeXYZ1FromIntensity) {
    // x = y = 1/3 and I = R + G + B = 3.
    RGBrgbErweiterung001 e;
    DMatrix C;
    const double d = 1.0 / 3;
    Setze(C, {d, d, d, 1, 1, 1, d, d, d});
    double X, Y, Z;
    EXPECT_EQ(e.ComputeXYZ1(1, 1, 1, &C, X, Y, Z), 1);
    EXPECT_NEAR(X, 1, 1e-15);
    EXPECT_NEAR(Y, 1, 1e-15);
    EXPECT_NEAR(Z, 1, 1e-15);
}

TEST(RGBrgbErweiterung, MatrixTooSmallForTheTermsIsRefused) {
    RGBrgbErweiterung003 e;  // 9 chromaticity terms
    DMatrix C;
    // Three columns cannot serve nine terms; the 7s show that the refusal comes before the outputs
    // are touched.
    Setze(C, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    double X = 7, Y = 7, Z = 7;
    EXPECT_EQ(e.ComputeXYZ(1, 2, 3, &C, X, Y, Z), 0);
    EXPECT_EQ(e.ComputeXYZ1(1, 2, 3, &C, X, Y, Z), 0);
    EXPECT_EQ(X, 7);
    EXPECT_EQ(Y, 7);
    EXPECT_EQ(Z, 7);
}

}  // namespace
