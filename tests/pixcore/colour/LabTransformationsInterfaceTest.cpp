#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pixcore/TestFarbEbenen.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/PavetLabTransformationsInterface.h"
#include "pixcore/DMatrix.h"

using pixtest::Ebenen;
using pixtest::Pixel;

namespace {

using Lab = std::unique_ptr<PavetLabTransformationsInterface>;

// sRGB primaries to XYZ (D65): a realistic camera matrix with off-diagonal
// terms.
const double kMatrix[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};

const double kEins[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

Lab Bereit(double FL, double Fab, int gw, double R, double G, double B, const double* matrix = kMatrix) {
    Lab lab(CreatePavetLabTransformationsInterface());
    DMatrix m(3, 3);
    std::copy(matrix, matrix + 9, m.data);
    EXPECT_EQ(lab->Init(&m), 0);
    lab->SetFaktor_L(FL);
    lab->SetFaktor_ab(Fab);
    lab->SetGwMax(gw);
    EXPECT_EQ(lab->SetWeiss(R, G, B), 0);
    return lab;
}

// L*, a*, b* of a camera colour against the white scaled to gw, through the
// triplet classes: an independent double-precision reference.
CIE_Lab Referenz(double R, double G, double B, const double* weiss, int gw) {
    const double s = gw / std::max({weiss[0], weiss[1], weiss[2]});
    auto xyz = [](double r, double g, double b) {
        return CIE_XYZ(kMatrix[0] * r + kMatrix[1] * g + kMatrix[2] * b,
                       kMatrix[3] * r + kMatrix[4] * g + kMatrix[5] * b,
                       kMatrix[6] * r + kMatrix[7] * g + kMatrix[8] * b);
    };
    CIE_XYZ w = xyz(weiss[0] * s, weiss[1] * s, weiss[2] * s);
    CIE_XYZ c = xyz(R, G, B);
    CIE_Lab lab;
    lab.XYZInit(c.p1, c.p2, c.p3, &w);
    return lab;
}

TEST(Labtransformationsinterface, GetMax2erPotenz) {
    Lab lab(CreatePavetLabTransformationsInterface());
    const int faelle[][2] = {{-5, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {1024, 10}, {1025, 11},
                             {2147483647, 31}};
    for (const auto& f : faelle) EXPECT_EQ(lab->GetMax2erPotenz(f[0]), f[1]) << f[0];
}

TEST(Labtransformationsinterface, TransformsBeforeAWhiteAnswerNotReadyAndTouchNothing) {
    Lab lab(CreatePavetLabTransformationsInterface());
    int L = -7, a = -7, b = -7;
    EXPECT_EQ(lab->Transformation(100, 200, 300, L, a, b), kLabFehlerNichtBereit);
    EXPECT_EQ(L, -7);
    double dL = -7, da = -7, db = -7;
    EXPECT_EQ(lab->Transformation(100.0, 200.0, 300.0, dL, da, db), kLabFehlerNichtBereit);
    EXPECT_EQ(dL, -7);
    Ebenen e({{100, 200, 300}});
    std::vector<uint16_t> zellen(16, 9);
    CI2Matrix h;
    h.Init(4, 4, zellen.data());
    EXPECT_EQ(lab->Transformation(&e.mr, &e.mg, &e.mb), kLabFehlerNichtBereit);
    EXPECT_EQ(lab->Transformationd(&e.mr, &e.mg, &e.mb), kLabFehlerNichtBereit);
    EXPECT_EQ(lab->Berechne_abHistogrammL2(&e.mr, &e.mg, &e.mb, &h), kLabFehlerNichtBereit);
    EXPECT_EQ(e.Pixels(), (std::vector<Pixel>{{100, 200, 300}}));
    EXPECT_EQ(zellen, std::vector<uint16_t>(16, 9));
    // GetWeiss before SetWeiss gives the zero white and builds nothing.
    double R = -1, G = -1, B = -1;
    EXPECT_EQ(lab->GetWeiss(R, G, B), kLabFehlerNichtBereit);
    EXPECT_EQ(R + G + B, 0);
}

TEST(Labtransformationsinterface, DegenerateWhitesMatricesAndResolutionsAreRefusedKeepingTheOldTables) {
    auto lab = Bereit(1, 1, 16383, 1, 1, 1);
    int L0, a0, b0;
    ASSERT_EQ(lab->Transformation(8000, 8000, 8000, L0, a0, b0), 0);
    // No positive component, a NaN.
    EXPECT_EQ(lab->SetWeiss(0, 0, 0), kLabFehlerNichtBereit);
    EXPECT_EQ(lab->SetWeiss(-1, -2, -3), kLabFehlerNichtBereit);
    EXPECT_EQ(lab->SetWeiss(NAN, 1, 1), kLabFehlerNichtBereit);
    double R, G, B;
    lab->GetWeiss(R, G, B);
    EXPECT_EQ(R, 1);
    // A matrix row that sends the white to 0.
    DMatrix m(3, 3);
    std::copy(kMatrix, kMatrix + 9, m.data);
    m.data[3] = m.data[4] = m.data[5] = 0;
    ASSERT_EQ(lab->Init(&m), 0);
    EXPECT_EQ(lab->SetWeiss(1, 1, 1), kLabFehlerNichtBereit);
    std::copy(kMatrix, kMatrix + 9, m.data);
    lab->Init(&m);
    // Shifts that cannot be built.
    lab->SetXYZAufloesung(30);
    EXPECT_EQ(lab->SetWeiss(1, 1, 1), kLabFehlerNichtBereit);
    lab->SetXYZAufloesung(14);
    lab->SetTMAufloesung(-1);
    EXPECT_EQ(lab->SetWeiss(1, 1, 1), kLabFehlerNichtBereit);
    int L, a, b;
    ASSERT_EQ(lab->Transformation(8000, 8000, 8000, L, a, b), 0);
    EXPECT_EQ(L, L0);
    EXPECT_EQ(a, a0);
    // Init refuses anything but 3 x 3.
    DMatrix schmal(3, 2), flach(2, 3);
    EXPECT_EQ(lab->Init(&schmal), 1);
    EXPECT_EQ(lab->Init(&flach), 1);
    EXPECT_EQ(lab->Init(nullptr), 1);
}

TEST(Labtransformationsinterface, TheWhiteGivesFullLightnessAndNoChroma) {
    for (double FL : {1.0, 10.0}) {
        auto lab = Bereit(FL, 0.4, 4095, 0.5, 1.0, 0.8);
        double L, a, b;
        ASSERT_EQ(lab->Transformation(0.5 * 4095, 4095.0, 0.8 * 4095, L, a, b), 0);
        EXPECT_NEAR(L, 100 * FL, 1e-9);
        EXPECT_NEAR(a, 0, 1e-9);
        EXPECT_NEAR(b, 0, 1e-9);
        int iL, ia, ib;
        ASSERT_EQ(lab->Transformation(2047, 4095, 3276, iL, ia, ib), 0);
        EXPECT_NEAR(iL, 100 * FL, 1 + 0.01 * FL);
        EXPECT_LE(iL, 100 * FL);
        EXPECT_LE(std::abs(ia), 2);
        EXPECT_LE(std::abs(ib), 2);
    }
}

// The fixed-point rounding of the integer path: coefficients of about T = 10
// bits (k = trunc(2^S c) with 2^S >= 2^T / the largest normalised
// coefficient m) and a shift by Q = 10 bits lose less than (R + G + B + 2^Q)
// m / 2^T of each ratio X/Xn, Y/Yn, Z/Zn; the tables then truncate f to
// 2^-14 and L and the chroma to whole units. The allowed deviation is that
// ratio error times the steepest slope of L* and f next to the ratio.
struct Rundung {
    double L, a, b;
};

Rundung Grenzen(int R, int G, int B, const double* weiss, int gw, double FL, double F) {
    const double s = gw / std::max({weiss[0], weiss[1], weiss[2]});
    double m = 0, t[3];
    for (int z = 0; z < 3; ++z) {
        const double* k = kMatrix + 3 * z;
        const double d = k[0] * weiss[0] * s + k[1] * weiss[1] * s + k[2] * weiss[2] * s;
        for (int j = 0; j < 3; ++j) m = std::max(m, k[j] / d);
        t[z] = (k[0] * R + k[1] * G + k[2] * B) / d;
    }
    const double eps = 1.01 * (R + G + B + 1024.0) * m / 1024;
    auto steigungL = [&](double x) {
        const double unten = x - eps;
        return unten > 0.008856 ? 116.0 / 3 * std::pow(unten, -2.0 / 3) : 903.3;
    };
    auto steigungF = [&](double x) { return steigungL(x) / 116; };
    const double ft = 2.0 / 16384;
    return {1 + FL * steigungL(t[1]) * eps,
            1 + 500 * F * ((steigungF(t[0]) + steigungF(t[1])) * eps + ft),
            1 + 200 * F * ((steigungF(t[1]) + steigungF(t[2])) * eps + ft)};
}

TEST(Labtransformationsinterface, DoubleAndIntegerPathsAgreeWithAReferenceConversion) {
    struct Einstellung {
        double FL, Fab;
        int gw;
        double weiss[3];
    };
    const Einstellung einstellungen[] = {{1, 1, 16383, {1, 1, 1}}, {10, 0.4, 971, {0.7, 1, 0.9}},
                                         {1, 1, 4095, {1, 0.6, 0.3}}};
    for (const Einstellung& e : einstellungen) {
        auto lab = Bereit(e.FL, e.Fab, e.gw, e.weiss[0], e.weiss[1], e.weiss[2]);
        const double F = e.FL * e.Fab;
        int geprueft = 0;
        for (int R = 0; R <= e.gw; R += e.gw / 7)
            for (int G = 0; G <= e.gw; G += e.gw / 5)
                for (int B = 0; B <= e.gw; B += e.gw / 6) {
                    const CIE_Lab soll = Referenz(R, G, B, e.weiss, e.gw);
                    double L, a, b;
                    ASSERT_EQ(lab->Transformation(double(R), double(G), double(B), L, a, b), 0);
                    EXPECT_NEAR(L, e.FL * soll.p1, 1e-9 * e.FL * 100);
                    EXPECT_NEAR(a, F * soll.p2, 1e-9 * F * 500);
                    EXPECT_NEAR(b, F * soll.p3, 1e-9 * F * 500);
                    int iL, ia, ib;
                    ASSERT_EQ(lab->Transformation(R, G, B, iL, ia, ib), 0);
                    const Rundung r = Grenzen(R, G, B, e.weiss, e.gw, e.FL, F);
                    EXPECT_NEAR(iL, e.FL * soll.p1, r.L) << R << " " << G << " " << B;
                    EXPECT_NEAR(ia, F * soll.p2, r.a) << R << " " << G << " " << B;
                    EXPECT_NEAR(ib, F * soll.p3, r.b) << R << " " << G << " " << B;
                    ++geprueft;
                }
        EXPECT_GT(geprueft, 300);
    }
}

TEST(Labtransformationsinterface, BrightColoursStayWithinAFewUnitsInTheIntegerPath) {
    // Where the ratios are large the slopes are small: the bound above is
    // then a few units, so a fault in the tables cannot hide behind it.
    const double weiss[3] = {1, 1, 1};
    auto lab = Bereit(10, 0.4, 971, 1, 1, 1);
    for (const Pixel& p : std::vector<Pixel>{{900, 900, 900}, {500, 700, 600}, {960, 400, 500}, {300, 800, 950}}) {
        const CIE_Lab soll = Referenz(p[0], p[1], p[2], weiss, 971);
        int L, a, b;
        ASSERT_EQ(lab->Transformation(p[0], p[1], p[2], L, a, b), 0);
        const Rundung r = Grenzen(p[0], p[1], p[2], weiss, 971, 10, 4);
        EXPECT_LT(r.L, 3);
        EXPECT_LT(r.a, 12);
        EXPECT_NEAR(L, 10 * soll.p1, r.L);
        EXPECT_NEAR(a, 4 * soll.p2, r.a);
        EXPECT_NEAR(b, 4 * soll.p3, r.b);
    }
}

TEST(Labtransformationsinterface, ImageTransformsOffsetClampAndCountSaturatedPixels) {
    // With X = R and Z = B a pure red or blue lies far outside any gamut.
    auto lab = Bereit(1, 1, 4095, 1, 1, 1, kEins);
    const std::vector<Pixel> px = {{2000, 2000, 2000}, {4095, 10, 10}, {4094, 4094, 4094}, {4000, 0, 0},
                                   {0, 0, 4000}};
    Ebenen ganz(px), fliess(px);
    EXPECT_EQ(lab->Transformation(&ganz.mr, &ganz.mg, &ganz.mb), 1);
    EXPECT_EQ(lab->Transformationd(&fliess.mr, &fliess.mg, &fliess.mb), 0);
    const auto g = ganz.Pixels(), d = fliess.Pixels();
    // Neutral grey: a = b = offset 50.
    EXPECT_NEAR(g[0][0], 50, 1);
    EXPECT_NEAR(g[0][2], 50, 1);
    EXPECT_EQ(d[0][0], 50);
    // One channel at gw: saturated, lightness 200; gw - 1 is not.
    EXPECT_EQ(g[1][1], 200);
    EXPECT_EQ(d[1][1], 200);
    EXPECT_NEAR(g[2][1], 100, 1);
    EXPECT_NEAR(d[2][1], 100, 1);
    // Far out of gamut: chroma clamped to 0 .. 400.
    EXPECT_EQ(g[3][0], 400);
    EXPECT_EQ(d[3][0], 400);
    EXPECT_EQ(g[4][2], 0);
    EXPECT_EQ(d[4][2], 0);
    // Between the two paths, within the fixed point.
    for (size_t i = 0; i < px.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(g[i][k] - d[i][k]), 2) << i << " " << k;
}

TEST(Labtransformationsinterface, TheIntegerChromaFactorsFollowOnlySetFaktorAb) {
    Lab lab(CreatePavetLabTransformationsInterface());
    int a = 0;
    // Factor 1 from construction: 500 per unit of f (2^14).
    lab->Transformation_a(1 << 14, 0, a);
    EXPECT_EQ(a, 500);
    lab->SetFaktor_ab(0.4);
    lab->Transformation_a(1 << 14, 0, a);
    EXPECT_EQ(a, 200);
    lab->SetFaktor_L(10);
    lab->Transformation_a(1 << 14, 0, a);
    EXPECT_EQ(a, 200);
    lab->SetFaktor_ab(0.4);
    lab->Transformation_a(1 << 14, 0, a);
    EXPECT_EQ(a, 2000);
    int b = 0;
    lab->Transformation_b(0, 1 << 14, b);
    EXPECT_EQ(b, -800);
    // Arithmetic shift: -1 x 2000 >> 14 is -1, not 0.
    lab->Transformation_a(0, 1, a);
    EXPECT_EQ(a, -1);
}

TEST(Labtransformationsinterface, TheChromaHistogramKeepsTheBrightestLightnessPerCell) {
    const double weiss[3] = {0.8, 1, 0.6};
    auto lab = Bereit(10, 0.4, 971, weiss[0], weiss[1], weiss[2]);
    // Neutral at two brightnesses, one coloured pixel, one saturated.
    const std::vector<Pixel> px = {{400, 500, 300}, {640, 800, 480}, {700, 300, 200}, {971, 10, 10}};
    Ebenen e(px);
    CI2Matrix h;
    ASSERT_EQ(h.Create(1000, 1000), 0);
    for (int i = 0; i < 1000 * 1000; ++i) h.data[i] = 77;
    EXPECT_EQ(lab->Berechne_abHistogrammL2(&e.mr, &e.mg, &e.mb, &h), 1);
    auto zelle = [&](int r, int c) { return int{h.data[r * 1000 + c]}; };
    const CIE_Lab hell = Referenz(640, 800, 480, weiss, 971);
    EXPECT_NEAR(zelle(500, 500), 10 * hell.p1, 1.5);
    const CIE_Lab farbig = Referenz(700, 300, 200, weiss, 971);
    const double spalte = 400 * farbig.p2 / farbig.p1 + 500, zeile = 400 * farbig.p3 / farbig.p1 + 500;
    int gefunden = 0, belegt = 0;
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 1000; ++c) {
            if (zelle(r, c) == 0) continue;
            ++belegt;
            if (r == 500 && c == 500) continue;
            EXPECT_NEAR(r, zeile, 2);
            EXPECT_NEAR(c, spalte, 2);
            EXPECT_NEAR(zelle(r, c), 10 * farbig.p1, 1.5);
            ++gefunden;
        }
    EXPECT_EQ(gefunden, 1);
    EXPECT_EQ(belegt, 2);
    // Wrong input leaves the histogram.
    EXPECT_EQ(lab->Berechne_abHistogrammL2(&e.mr, &e.mg, &e.mb, nullptr), kLabFehlerArgument);
    CI2Matrix leer;
    leer.Init(3, 3, nullptr);
    EXPECT_EQ(lab->Berechne_abHistogrammL2(&e.mr, &e.mg, &e.mb, &leer), kLabFehlerArgument);
    h.Clear();
}

}  // namespace
