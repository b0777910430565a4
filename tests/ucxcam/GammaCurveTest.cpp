/*
 * Checks fitted gamma curves by their properties, not by a table of values, each on a curve that
 * Fitted builds and Eval samples.
 */
#include "GammaCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ucx::GammaCurve;

GammaCurve Fitted(double gamma) {
    GammaCurve c;
    c.Fit(gamma);
    return c;
}

TEST(GammaCurve, FitOfOneIsTheIdentity) {
    const GammaCurve c = Fitted(1.0);
    for (double v = 0.05; v <= 1.0; v += 0.05) EXPECT_NEAR(c.Eval(v), v, 1e-15);
}

TEST(GammaCurve, EveryFittedCurveRunsFromZeroToOne) {
    for (double g : {0.2, 0.45, 0.8, 0.99, 1.25, 2.2, 5.0}) {
        const GammaCurve c = Fitted(g);
        EXPECT_EQ(c.Eval(0.0), 0.0) << g;
        EXPECT_EQ(c.Eval(-0.5), 0.0) << g;
        EXPECT_NEAR(c.Eval(1.0), 1.0, 1e-12) << g;
    }
}

TEST(GammaCurve, CurvesOfGammaAndItsReciprocalAreInverse) {
    const GammaCurve forward = Fitted(0.45), back = Fitted(1.0 / 0.45);
    // Steps of 1/64 are exact in binary, so the loop does reach 1.0.
    for (double v = 0.0; v <= 1.0; v += 1.0 / 64) EXPECT_NEAR(back.Eval(forward.Eval(v)), v, 1e-12) << v;
    // A real bend, not two identities.
    EXPECT_GT(forward.Eval(0.25), 0.4);
}

TEST(GammaCurve, SlopeAtZeroIsFinite) {
    // The fit's fixed point gives the curve for e < 1 a slope of e^-3 at 0.
    const double e = 0.45;
    const GammaCurve c = Fitted(e);
    const double v = 1e-9;
    // For 0.45 the slope is 1 / 0.091125, about 10.97. The plain power v^0.45 would give a
    // quotient that grows without bound as v nears 0.
    EXPECT_NEAR(c.Eval(v) / v, std::pow(e, -3.0), 1e-4);
}

TEST(GammaCurve, GammaWithoutCurveGivesTheIdentity) {
    for (double g : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const GammaCurve c = Fitted(g);
        EXPECT_NEAR(c.Eval(0.3), 0.3, 1e-15) << g;
    }
}

} // namespace
