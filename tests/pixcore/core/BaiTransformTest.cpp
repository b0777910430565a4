/*
 * Checks the Fourier and wavelet transforms against values found by hand or by direct summation.
 * The exponent given to a constructor caps the length that object accepts, and a refused call
 * returns -1 where a completed one returns 0. Wavelet output is fed back through the inverse,
 * which must reproduce the input.
 */
#include "core/DWT.h"
#include "core/FFT01.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Square root of one half, cut to fifteen digits. The full-precision root would move 2 * kC by
// about five units in the last place, more than the four EXPECT_DOUBLE_EQ allows.
constexpr double kC = 0.707106781186547;

TEST(BaiFFT, FourPointTransformHasThePositiveExponent) {
    FFT01 f(14);
    struct Case {
        double in[4];
        double re[4];
        double im[4];
    };
    // The impulse at index 0 carries no phase, so only the second case tells the sign of the
    // exponent: a negative one would give 1, -i, -1, i.
    const Case cases[] = {
        {{1, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        // 1, i, -1, -i.
        {{0, 1, 0, 0}, {1, 0, -1, 0}, {0, 1, 0, -1}},
    };
    for (const Case& c : cases) {
        double zero[4] = {}, re[4], im[4];
        ASSERT_EQ(f.Transformation(2, c.in, zero, re, im), 0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(re[k], c.re[k], 1e-12);
            EXPECT_NEAR(im[k], c.im[k], 1e-12);
        }
    }
}

TEST(BaiFFT, RealTransformMatchesTheDftOfTheMirroredSignal) {
    FFT01 f(14);
    const double x[5] = {3, 1, 4, 1, 5};
    // Five samples are extended to eight by mirroring with the last one repeated: entries 5, 6 and
    // 7 are x[4], x[3] and x[2].
    const double ext[8] = {3, 1, 4, 1, 5, 5, 1, 4};
    double re[5], im[5];
    ASSERT_EQ(f.TransformationReell(5, x, re, im), 0);
    for (int k = 0; k < 5; ++k) {
        double er = 0, ei = 0;
        for (int j = 0; j < 8; ++j) {
            er += ext[j] * std::cos(2 * M_PI * j * k / 8);
            ei += ext[j] * std::sin(2 * M_PI * j * k / 8);
        }
        EXPECT_NEAR(re[k], er, 1e-9) << k;
        EXPECT_NEAR(im[k], ei, 1e-9) << k;
    }
}

TEST(BaiFFT, LengthsTheObjectCannotTakeAreRefused) {
    FFT01 f(3);
    std::vector<double> x(16, 1.0), re(16, -7.0), im(16, -7.0);
    EXPECT_EQ(f.TransformationReell(9, x.data(), re.data(), im.data()), -1);
    EXPECT_EQ(f.TransformationReell(1, x.data(), re.data(), im.data()), -1);
    EXPECT_EQ(f.Transformation(4, x.data(), x.data(), re.data(), im.data()), -1);
    // The sentinel survives all three refusals, so a refused length leaves the output alone.
    EXPECT_EQ(re[0], -7.0);
    EXPECT_EQ(f.TransformationReell(8, x.data(), re.data(), im.data()), 0);
    EXPECT_NEAR(re[0], 8.0, 1e-12);
}

TEST(BaiDWT, HaarStep) {
    DWT02 haar(14);
    const double four[4] = {1, 1, 1, 1};
    double out[8];
    ASSERT_EQ(haar.TransformationStufen(2, four, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 2 * kC);
    EXPECT_DOUBLE_EQ(out[1], 2 * kC);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    const double eight[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Exponent 3 runs two levels and stops at two coarse values: 1 becomes 2 * kC, then 4 * kC *
    // kC. Exponent 2 above ran one level.
    ASSERT_EQ(haar.TransformationStufen(3, eight, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 4 * kC * kC);
    EXPECT_DOUBLE_EQ(out[1], 4 * kC * kC);
    for (int k = 2; k < 8; ++k) EXPECT_EQ(out[k], 0);
    const double pair[4] = {3, 1, 0, 0};
    haar.TransformationSchritt(4, pair, out, out + 2);
    EXPECT_DOUBLE_EQ(out[0], 4 * kC);
    EXPECT_DOUBLE_EQ(out[2], 2 * kC);
}

TEST(BaiDWT, ForwardThenInverseReproducesTheSignal) {
    DWT01 daub(14);
    DWT02 haar(14);
    const std::vector<double> x = {5, -2, 7, 7, 0, 3, 11, -4};
    // The casts give both list entries one type, without which the loop could not deduce it.
    for (DWT00* t : {static_cast<DWT00*>(&daub), static_cast<DWT00*>(&haar)}) {
        std::vector<double> y(8), z(8);
        ASSERT_EQ(t->Transformation(8, x.data(), y.data()), 0);
        ASSERT_EQ(t->RueckTransformation(8, y.data(), z.data()), 0);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(z[k], x[k], 1e-9);
        // In place as well.
        ASSERT_EQ(t->RueckTransformationStufen(3, y.data(), y.data()), 0);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(y[k], x[k], 1e-9);
    }
    // A length that is not a power of two passes its tail through.
    std::vector<double> y(11), z(11), w(11);
    for (int k = 0; k < 11; ++k) w[k] = k * k;
    daub.Transformation(11, w.data(), y.data());
    EXPECT_EQ(y[10], 100);
    daub.RueckTransformation(11, y.data(), z.data());
    for (int k = 0; k < 11; ++k) EXPECT_NEAR(z[k], w[k], 1e-9);
}

TEST(BaiDWT, InverseOfOneLevelWritesNothingAndLimitsHold) {
    DWT01 t(3);
    // Sixteen entries keep even the exponent 4 call inside the arrays.
    double in[16] = {1, 2}, out[16] = {9, 9};
    EXPECT_EQ(t.RueckTransformationStufen(1, in, out), 0);
    EXPECT_EQ(out[0], 9);
    // Eight values fit forward (2^3), back only four (2^(3 - 1)).
    EXPECT_EQ(t.TransformationStufen(3, in, out), 0);
    EXPECT_EQ(t.RueckTransformationStufen(3, in, out), -1);
    EXPECT_EQ(t.TransformationStufen(4, in, out), -1);
}

} // namespace
