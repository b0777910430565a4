/*
 * Checks the 3 x 3 colour transforms on a few hand-computed pixels. Lauf spreads the pixels over
 * planes, lets a transform overwrite them and collects the result, so the tests can compare whole
 * pixels. Behaviour common to the single-matrix forms, such as clamping, is checked in a loop over
 * kVarianten, while tests of rounding call particular forms and expect them to differ. The
 * two-matrix forms have another signature and are called directly on single pixels.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pixcore/TestFarbEbenen.h"
#include "colour/Farb3x3.h"

using pixtest::Ebenen;
using pixtest::Pixel;

namespace {

using Einfach3x3 = int (*)(int, double*, int, int, unsigned short*, unsigned short*, unsigned short*);

// Runs a transform on a one-row image of the given pixels.
std::vector<Pixel> Lauf(Einfach3x3 f, int max, std::array<double, 9> m, const std::vector<Pixel>& px,
                        int* result = nullptr) {
    Ebenen e(px);
    const int res = f(max, m.data(), static_cast<int>(px.size()), 1, e.r.data(), e.g.data(), e.b.data());
    // The return code is optional, so tests that look only at pixels can leave it out.
    if (result) *result = res;
    return e.Pixels();
}

struct Variante {
    const char* name;
    Einfach3x3 f;
};

const Variante kVarianten[] = {
    {"Double", FarbTransformationDouble_3x3},
    {"Float", FarbTransformationFloat_3x3},
    {"Int", FarbTransformationInt_3x3},
    {"Einfach", FarbTransformationEinfach_3x3},
};

// Coefficients are stored row by row, with one row for each output channel.
constexpr std::array<double, 9> kEins = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(Farb3x3, IdentityKeepsValuesAndClampsInputsToMax) {
    for (const Variante& v : kVarianten) {
        int res = -5;
        const auto out = Lauf(v.f, 4095, kEins, {{0, 4095, 17}, {5000, 65535, 4096}}, &res);
        EXPECT_EQ(res, 0) << v.name;
        EXPECT_EQ(out[0], (Pixel{0, 4095, 17})) << v.name;
        EXPECT_EQ(out[1], (Pixel{4095, 4095, 4095})) << v.name;
    }
}

TEST(Farb3x3, IntAndDoublePathsOnAKnownTriplet) {
    // Coefficients with fractions that the fixed point truncates.
    const std::array<double, 9> m = {1.2, -0.15, -0.05, -0.1, 1.3, -0.2, 0.02, -0.4, 1.38};
    const std::vector<Pixel> px = {{1000, 2000, 3000}};
    const auto d = Lauf(FarbTransformationDouble_3x3, 16383, m, px);
    // 1.2*1000 - 0.15*2000 - 0.05*3000 = 750; -100 + 2600 - 600 = 1900;
    // 20 - 800 + 4140 = 3360 (within double rounding, truncated).
    EXPECT_NEAR(d[0][0], 750, 1);
    EXPECT_NEAR(d[0][1], 1900, 1);
    EXPECT_NEAR(d[0][2], 3360, 1);
    // trunc(1024 m) = 1228, -153, -51 | -102, 1331, -204 | 20, -409, 1413.
    const auto i = Lauf(FarbTransformationInt_3x3, 16383, m, px);
    EXPECT_EQ(i[0][0], (1228 * 1000 - 153 * 2000 - 51 * 3000) >> 10);
    // Truncation toward zero also shrinks the negative coefficients, so a sum can rise: green is
    // 1948000 >> 10 = 1902 here, against about 1900 in double.
    EXPECT_EQ(i[0][1], (-102 * 1000 + 1331 * 2000 - 204 * 3000) >> 10);
    EXPECT_EQ(i[0][2], (20 * 1000 - 409 * 2000 + 1413 * 3000) >> 10);
    // No tolerance here: the table form must match the double form exactly.
    EXPECT_EQ(Lauf(FarbTransformationEinfach_3x3, 16383, m, px), d);
}

TEST(Farb3x3, FixedPointTruncatesTheCoefficient) {
    const std::array<double, 9> m = {0.999, 0, 0, 0, 1, 0, 0, 0, 1};
    // 0.999 * 1024 = 1022.976 is cut to 1022, and 1022 * 1000 >> 10 gives 998, one less than the
    // double path.
    EXPECT_EQ(Lauf(FarbTransformationInt_3x3, 16383, m, {{1000, 0, 0}})[0][0], 998);
    EXPECT_EQ(Lauf(FarbTransformationDouble_3x3, 16383, m, {{1000, 0, 0}})[0][0], 999);
}

TEST(Farb3x3, FloatPathRoundsCoefficientsToSinglePrecision) {
    // 0.0999999999 x 60000 is just below 6000; as a float the coefficient
    // becomes 0.100000001490116, which lands just above.
    const std::array<double, 9> m = {0.0999999999, 0, 0, 0, 1, 0, 0, 0, 1};
    // The result is truncated, not rounded, so a tiny coefficient difference shows up as a whole
    // step.
    EXPECT_EQ(Lauf(FarbTransformationDouble_3x3, 65535, m, {{60000, 0, 0}})[0][0], 5999);
    EXPECT_EQ(Lauf(FarbTransformationFloat_3x3, 65535, m, {{60000, 0, 0}})[0][0], 6000);
}

TEST(Farb3x3, NegativeAndOverflowingSumsClamp) {
    // 20 x 65535 x 3 in fixed point passes 32 bits; it must clamp to max,
    // not wrap to a negative sum.
    const std::array<double, 9> big = {20, 20, 20, -1, 0, 0, 0, 0, 1};
    // In fixed point 20 becomes 20480, and even with inputs clamped to 65000 the sum is
    // 3993600000, above the signed limit of 2147483647. The second pixel gives -1 * 10 = -10 for
    // green, which must become 0.
    for (const Variante& v : kVarianten) {
        const auto out = Lauf(v.f, 65000, big, {{65535, 65535, 65535}, {10, 0, 0}});
        EXPECT_EQ(out[0][0], 65000) << v.name;
        EXPECT_EQ(out[1][1], 0) << v.name;
    }
}

TEST(Farb3x3, TableTransformRefusesUnsupportedMaxima) {
    for (int max : {65526, 70000, -1}) {
        int res = 0;
        const auto out = Lauf(FarbTransformationEinfach_3x3, max, kEins, {{1, 2, 3}}, &res);
        EXPECT_EQ(res, -1) << max;
        EXPECT_EQ(out[0], (Pixel{1, 2, 3})) << max;
    }
    // 65525 is the largest maximum accepted, directly below the refused 65526; res starts at -1 so
    // that the 0 must come from the call.
    int res = -1;
    Lauf(FarbTransformationEinfach_3x3, 65525, kEins, {{1, 2, 3}}, &res);
    EXPECT_EQ(res, 0);
}

TEST(Farb3x3, TwoMatrixVariantsChooseByChannelOrder) {
    // m1 zeroes everything, m2 is the identity: the output tells which ran.
    std::array<double, 9> m1{};
    std::array<double, 9> m2 = kEins;
    using Zwei = int (*)(int, double*, double*, int, int, unsigned short*, unsigned short*, unsigned short*);
    struct Fall {
        Zwei f;
        Pixel px;
        bool ersteMatrix;
    };
    // The first matrix applies only if the first channel in the function's suffix is strictly
    // smaller than the second: RG takes m1 for 5 < 6, while the tie 6, 6 goes to m2.
    const Fall faelle[] = {
        {FarbTransformationIntRG_3x3, {5, 6, 0}, true},   {FarbTransformationIntRG_3x3, {6, 6, 0}, false},
        {FarbTransformationIntRG_3x3, {7, 6, 0}, false},  {FarbTransformationIntBG_3x3, {0, 6, 5}, true},
        {FarbTransformationIntBG_3x3, {0, 6, 6}, false},  {FarbTransformationIntRB_3x3, {5, 0, 6}, true},
        {FarbTransformationIntRB_3x3, {6, 0, 6}, false},
    };
    for (const Fall& c : faelle) {
        unsigned short r = c.px[0], g = c.px[1], b = c.px[2];
        // The maximum of 100 lies above every sample, so the identity returns the pixel unclamped.
        EXPECT_EQ(c.f(100, m1.data(), m2.data(), 1, 1, &r, &g, &b), 0);
        const Pixel out{r, g, b};
        const Pixel erwartet = c.ersteMatrix ? Pixel{0, 0, 0} : c.px;
        EXPECT_EQ(out, erwartet);
    }
}

}  // namespace
