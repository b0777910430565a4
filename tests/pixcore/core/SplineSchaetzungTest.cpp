// Extension vectors and the least-squares B-spline fit.
#include "core/SplineSchaetzung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int> Auslesen(const CSplineSchaetzung& s, std::vector<int>* gewichte = nullptr) {
    int len = 0;
    EXPECT_EQ(s.GetErweiterungsVektorenLen(len), 0);
    std::vector<int> w(len), v(len);
    EXPECT_EQ(s.GetErweiterungsVektoren(len, w.data(), v.data()), 0);
    if (gewichte) *gewichte = w;
    return v;
}

TEST(SplineSchaetzung, ExtendedLengthAndKeptCoefficients) {
    struct Fall {
        int n, h, laenge, behalten;
    };
    for (const Fall& f : {Fall{1024, 64, 2048, 19}, Fall{32, 8, 160, 7}}) {
        SCOPED_TRACE(f.n);
        std::vector<int> w(f.n, 1), v(f.n);
        for (int i = 0; i < f.n; ++i) v[i] = i;
        CSplineSchaetzung s;
        ASSERT_EQ(s.SplineKurvenSchaetzungMitOffset(f.n, f.h, w.data(), v.data(), 0), 0);
        int len = 0;
        EXPECT_EQ(s.GetErweiterungsVektorenLen(len), 0);
        EXPECT_EQ(len, f.laenge);
        int header[4] = {77, 0, 0, 0};
        std::vector<double> werte(64);
        EXPECT_EQ(s.UpdateSplineVektoren(header, werte.data()), f.behalten);
        EXPECT_EQ(header[0], 77);
        EXPECT_EQ(header[1], 3);
        EXPECT_EQ(header[2], f.h);
        EXPECT_EQ(header[3], f.n);
    }
}

TEST(SplineSchaetzung, LeftSideIsTheOddMirrorAboutTheZeroIndex) {
    const int n = 40, h = 4, E = 16;
    std::vector<int> w(n, 1), v(n);
    for (int i = 0; i < n; ++i) v[i] = 3 * i * i - 50 * i + 7;
    w[9] = 0;
    for (int z : {0, 5}) {
        SCOPED_TRACE(z);
        CSplineSchaetzung s;
        ASSERT_EQ(s.BerechneErweiterungsVektoren(n, h, w.data(), v.data(), z), 0);
        std::vector<int> g;
        const std::vector<int> y = Auslesen(s, &g);
        ASSERT_EQ(y.size(), static_cast<size_t>(n + 4 * E));
        const int mitte = 2 * E + z;
        // Delivered values are the extended ones plus 0.5, truncated toward
        // zero: -2.7 comes out as -2, and so -40 as -39.
        auto geliefert = [](double x) { return static_cast<int>(x + 0.5); };
        for (int t = 0; t < E + z && z + 1 + t < n; ++t) {
            EXPECT_EQ(y[mitte + 1 + t], geliefert(v[z + 1 + t])) << t;
            EXPECT_EQ(y[mitte - 1 - t], geliefert(-v[z + 1 + t])) << t;
            EXPECT_EQ(g[mitte - 1 - t], g[mitte + 1 + t]) << t;
        }
        EXPECT_EQ(y[mitte], geliefert(v[z]));
        // Right: point mirror through the last sample, then the edge value.
        const int letzte = 2 * E + n - 1;
        for (int t = 1; t <= E; ++t) EXPECT_EQ(y[letzte + t], geliefert(2 * v[n - 1] - v[n - 1 - t])) << t;
        EXPECT_EQ(y.back(), y[letzte + E]);
    }
}

TEST(SplineSchaetzung, ContinuedFormTakesTheFollowingSamples) {
    const int gesamt = 64, n = 32, h = 4, E = 16;
    std::vector<int> w(gesamt, 1), v(gesamt);
    for (int i = 0; i < gesamt; ++i) v[i] = 10 * i + 1;
    w[n + 3] = 0;
    CSplineSchaetzung s;
    ASSERT_EQ(s.BerechneErweiterungsVektoren2(gesamt, n, h, w.data(), v.data(), 0), 0);
    std::vector<int> g;
    const std::vector<int> y = Auslesen(s, &g);
    for (int t = 0; t < E; ++t) {
        EXPECT_EQ(y[2 * E + n + t], v[n + t]);
        EXPECT_EQ(g[2 * E + n + t], t == 3 ? 0 : 1);
    }
}

TEST(SplineSchaetzung, KnownSplineIsFittedBack) {
    // A bump far enough from both ends that the mirrors and the padding
    // stay zero, so the extended curve is itself a spline on the knot grid.
    const int n = 144, h = 8, behalten = n / h + 3;
    std::vector<double> c(behalten, 0.0);
    c[9] = 6000;
    c[10] = 18000;
    c[11] = -4000;
    c[12] = 2000;
    std::vector<int> w(n, 1), v(n);
    for (int x = 0; x < n; ++x) {
        const int g = x / h;
        const double t = static_cast<double>(x) / h - g, u = 1 - t;
        const double f = c[g] * u * u * u / 6 + c[g + 1] * (3 * t * t * t - 6 * t * t + 4) / 6 +
                         c[g + 2] * (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6 + c[g + 3] * t * t * t / 6;
        v[x] = static_cast<int>(std::lround(f));
    }
    // A few invalid samples carry nonsense the weights must hide.
    w[60] = w[61] = 0;
    v[60] = v[61] = 30000;
    CSplineSchaetzung s;
    ASSERT_EQ(s.SplineKurvenSchaetzungMitOffset(n, h, w.data(), v.data(), 0), 0);
    int header[4];
    std::vector<double> werte(64);
    ASSERT_EQ(s.UpdateSplineVektoren(header, werte.data()), behalten);
    // The inversion stops at a residual of 0.001, which leaves a few grey
    // levels on coefficients of 18000.
    for (int j = 0; j < behalten; ++j) EXPECT_NEAR(werte[j], c[j], 4.0) << j;
}

TEST(SplineSchaetzung, RefusalsLeaveTheVectors) {
    std::vector<int> w(64, 1), v(64, 5);
    CSplineSchaetzung s;
    EXPECT_EQ(s.XYVektorInit(), 1);
    int len = 123;
    EXPECT_EQ(s.GetErweiterungsVektorenLen(len), -1);
    EXPECT_EQ(len, 123);
    ASSERT_EQ(s.BerechneErweiterungsVektoren(16, 2, w.data(), v.data(), 0), 0);
    const std::vector<int> vorher = Auslesen(s);
    // A zero index outside the input, a continued form short of n + E
    // samples, no samples at all.
    EXPECT_EQ(s.BerechneErweiterungsVektoren(16, 2, w.data(), v.data(), 16), 1);
    EXPECT_EQ(s.BerechneErweiterungsVektoren(16, 2, w.data(), v.data(), -1), 1);
    EXPECT_EQ(s.BerechneErweiterungsVektoren2(23, 16, 2, w.data(), v.data(), 0), 1);
    EXPECT_EQ(s.BerechneErweiterungsVektoren(0, 2, w.data(), v.data(), 0), 1);
    EXPECT_EQ(Auslesen(s), vorher);
    // Capacity one short: nothing written.
    std::vector<int> g(vorher.size(), -9), y(vorher.size(), -9);
    EXPECT_EQ(s.GetErweiterungsVektoren(static_cast<int>(vorher.size()) - 1, g.data(), y.data()), -1);
    EXPECT_EQ(y, std::vector<int>(vorher.size(), -9));
    EXPECT_EQ(g, std::vector<int>(vorher.size(), -9));
}

}  // namespace
