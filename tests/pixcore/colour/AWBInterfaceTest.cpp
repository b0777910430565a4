#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "colour/PVAWBProcessing000.h"
#include "pixcore/PavetAWBInterface.h"
#include "pixcore/PavetLabTransformationsInterface.h"
#include "colour/SpaltenZeilenHistogramm.h"
#include "pixcore/DMatrix.h"
#include "pixcore/Matrizen.h"
#include "pixcore/TestFarbEbenen.h"

namespace {

// sRGB primaries to XYZ (D65) as the camera matrix.
const double kMatrix[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
const double kWeissB[3] = {1, 1, 1};        // daylight calibration
const double kWeissA[3] = {1, 0.75, 0.5};   // warm-light calibration
constexpr int kBits = 10;
constexpr int kGw = (1 << kBits) - 1;       // 1023
constexpr int kLevel = kGw * 95 / 100;      // 971

// A uniform colour image of n x n pixels over the test's own buffers.
struct Bild : pixtest::Ebenen {
    Bild(int n, std::array<int, 3> px)
        : Ebenen({n, n}, {static_cast<uint16_t>(px[0]), static_cast<uint16_t>(px[1]), static_cast<uint16_t>(px[2])}) {}
};

// The camera core's sequence: maximum grey value, matrix, B, then A.
std::unique_ptr<PavetAWBInterface> Kamera(int gw = kGw) {
    std::unique_ptr<PavetAWBInterface> awb(CreatePavetAWBInterface());
    EXPECT_TRUE(awb);
    awb->SetGwMax(gw);
    awb->SetFarbMatrix(const_cast<double*>(kMatrix));
    awb->SetReferenzWeissB(const_cast<double*>(kWeissB));
    awb->SetReferenzWeissA(const_cast<double*>(kWeissA));
    return awb;
}

void Matrix(DMatrix& m) {
    m.Create(3, 3);
    std::copy(kMatrix, kMatrix + 9, m.data);
}

// The samples of a colour of the given chromaticity at lightness L* against
// the run's mid white: Y/Yn = ((L* + 16) / 116)^3 with Yn the luminance of
// the mid white scaled to the level.
std::array<int, 3> MitHelligkeit(const double* farbe, double Lstern, int level = kLevel) {
    DMatrix m;
    Matrix(m);
    PVAWBProcessing000 lauf(level, &m);
    lauf.SetReferenzWeissAB(kWeissB, kWeissA);
    const double* mitte = lauf.weissMitte;
    const double s = level / std::max({mitte[0], mitte[1], mitte[2]});
    const double Yn = (kMatrix[3] * mitte[0] + kMatrix[4] * mitte[1] + kMatrix[5] * mitte[2]) * s;
    const double Y1 = kMatrix[3] * farbe[0] + kMatrix[4] * farbe[1] + kMatrix[5] * farbe[2];
    const double k = std::pow((Lstern + 16) / 116, 3) * Yn / Y1;
    return {static_cast<int>(std::lround(farbe[0] * k)), static_cast<int>(std::lround(farbe[1] * k)),
            static_cast<int>(std::lround(farbe[2] * k))};
}

struct Ergebnis {
    int res;
    double weiss[3];
    int q1, q2;
};

Ergebnis Lauf(PavetAWBInterface& awb, Bild& bild) {
    Ergebnis e{-99, {1.0, 1.1, 1.2}, -1, -1};
    e.res = awb.AWBAusBild(0, &bild.mr, &bild.mg, &bild.mb, e.weiss, &e.q1, &e.q2);
    return e;
}

TEST(AutomatischerWeissabgleich, ANeutralGreyImageGivesAnEvenWhiteAndNormalQualities) {
    auto awb = Kamera();
    Bild bild(32, MitHelligkeit(kWeissB, 85));
    const Ergebnis e = Lauf(*awb, bild);
    ASSERT_EQ(e.res, 0);
    // Within 3 %: chroma grows with the cube root of the brightness while the
    // histogram divides by L*, so a grey at L* 85 lands a little beyond the
    // point of its reference white at full lightness, and the cells floor.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e.weiss[k], 1.0, 0.03) << k;
    EXPECT_EQ(*std::max_element(e.weiss, e.weiss + 3), 1.0);
    // On the reference white at L* = 85: no projection loss to speak of, and
    // the brightness the camera core reports as no problem (90 .. 110).
    EXPECT_GE(e.q1, 97);
    EXPECT_EQ(e.q2, 100);
}

TEST(AutomatischerWeissabgleich, ATintedImageGivesTheGainsThatNeutraliseTheTint) {
    auto awb = Kamera();
    const auto px = MitHelligkeit(kWeissA, 85);
    Bild bild(32, px);
    const Ergebnis e = Lauf(*awb, bild);
    ASSERT_EQ(e.res, 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e.weiss[k], kWeissA[k], 0.02) << k;
    // The camera core's gains are the reciprocals; they make the tint grey.
    double grau[3];
    for (int k = 0; k < 3; ++k) grau[k] = px[static_cast<size_t>(k)] / e.weiss[k];
    const double mittel = (grau[0] + grau[1] + grau[2]) / 3;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(grau[k] / mittel, 1.0, 0.03) << k;
    EXPECT_GE(e.q1, 95);
    EXPECT_EQ(e.q2, 100);
}

TEST(AutomatischerWeissabgleich, ATintHalfwayGivesTheWhiteHalfwayAlongTheLine) {
    auto awb = Kamera();
    const double halb[3] = {1, 0.875, 0.75};
    Bild bild(16, MitHelligkeit(halb, 85));
    std::vector<uint16_t> zellen(1000 * 1000);
    CI2Matrix h;
    h.Init(1000, 1000, zellen.data());
    double spalte = 0, zeile = 0, weiss[3];
    int q1 = -1, q2 = -1;
    ASSERT_EQ(awb->AWBAusBildMitHistogramm(0, &bild.mr, &bild.mg, &bild.mb, &h, &spalte, &zeile, weiss, &q1, &q2),
              0);

    DMatrix m;
    Matrix(m);
    PVAWBProcessing000 lauf(kLevel, &m);
    lauf.SetReferenzWeissAB(kWeissB, kWeissA);
    // The run finds the tint's cell: within two cells of the tint's point at
    // full lightness (cells floor, and L* 85 places the chroma a little off).
    double tint[3];
    lauf.RGBZuHistogrammPunkt(halb, tint);
    EXPECT_NEAR(spalte, tint[0], 2.0);
    EXPECT_NEAR(zeile, tint[2], 2.0);
    // Halfway in camera RGB is 0.41 of the way from B to A in the histogram.
    std::copy(tint, tint + 3, lauf.punktW);
    lauf.ProjiziereWeiss();
    EXPECT_NEAR(lauf.t, 0.407, 0.001);
    // The white is that point projected onto the line from B to A and
    // converted back, exactly as the formula gives it.
    lauf.punktW[0] = spalte;
    lauf.punktW[1] = 1000;
    lauf.punktW[2] = zeile;
    lauf.ProjiziereWeiss();
    double erwartet[3];
    int g1 = -1, g2 = -1;
    lauf.GetAWBErgebnis(erwartet, &g1, &g2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(weiss[k], erwartet[k], 1e-12) << k;
    EXPECT_EQ(q1, g1);
    // Two cells move the white by about 0.02 along the line; the tint lies
    // on it, so the white found is the tint's own within a hundredth.
    EXPECT_NEAR(lauf.t, 0.407, 0.02);
    EXPECT_GE(q1, 98);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(weiss[k], halb[k], 0.011) << k;
}

TEST(AutomatischerWeissabgleich, DarkAndBrightImagesGiveTheQualityLimits) {
    struct Fall {
        const char* was;
        std::array<int, 3> px;
        int q2min, q2max;
    };
    const Fall faelle[] = {
        // Dark: the brightest cells far below L* 85, quality 2 drops to 0.
        {"dark", MitHelligkeit(kWeissB, 20), 0, 0},
        {"black", {0, 0, 0}, 0, 0},
        // Bright but unsaturated: L* about 100, 125 at the threshold 1000.
        {"bright", MitHelligkeit(kWeissB, 99.9), 123, 125},
        // Saturated: every pixel at the level, far more than 100.
        {"saturated", {kLevel, kLevel, kLevel}, 125, 125},
        {"clipped", {1023, 1023, 1023}, 125, 125},
    };
    for (const Fall& f : faelle) {
        auto awb = Kamera();
        Bild bild(16, f.px);
        const Ergebnis e = Lauf(*awb, bild);
        ASSERT_EQ(e.res, 0) << f.was;
        EXPECT_GE(e.q2, f.q2min) << f.was;
        EXPECT_LE(e.q2, f.q2max) << f.was;
        EXPECT_GE(e.q1, 0) << f.was;
        EXPECT_LE(e.q1, 100) << f.was;
        // A white comes back even without a usable cell.
        EXPECT_EQ(*std::max_element(e.weiss, e.weiss + 3), 1.0) << f.was;
    }
}

TEST(AutomatischerWeissabgleich, MoreThanAHundredSaturatedPixelsAtTheLevelMakeTheImageTooBright) {
    // 4095 with 95 % gives the level 3890; one channel at the level counts.
    // The blue-only pixels are dark, so unsaturated they do not change the
    // brightest cells.
    struct Fall {
        int blau;
        size_t anzahl;
        int q2;
    };
    const Fall faelle[] = {{3889, 101, 100}, {3890, 101, 125}, {3890, 100, 100}, {4095, 101, 125}};
    for (const Fall& f : faelle) {
        auto awb = Kamera(4095);
        Bild bild(16, MitHelligkeit(kWeissB, 85, 3890));
        for (size_t i = 0; i < f.anzahl; ++i) {
            bild.r[i] = bild.g[i] = 0;
            bild.b[i] = static_cast<uint16_t>(f.blau);
        }
        const Ergebnis e = Lauf(*awb, bild);
        ASSERT_EQ(e.res, 0);
        EXPECT_EQ(e.q2, f.q2) << f.blau << " x " << f.anzahl;
    }
}

TEST(AutomatischerWeissabgleich, TheCallersHistogramShowsTheRun) {
    auto awb = Kamera();
    Bild bild(8, MitHelligkeit(kWeissA, 85));
    CI2Matrix h;
    ASSERT_EQ(h.Create(1000, 1000), 0);
    double spalte = 0, zeile = 0, weiss[3];
    int q1 = 0, q2 = 0;
    ASSERT_EQ(awb->AWBAusBildMitHistogramm(0, &bild.mr, &bild.mg, &bild.mb, &h, &spalte, &zeile, weiss, &q1, &q2),
              0);
    auto zelle = [&](int r, int c) { return int{h.data[r * 1000 + c]}; };
    // Axes, and the centroid mark over the found white.
    EXPECT_EQ(zelle(500, 10), 8192);
    EXPECT_EQ(zelle(10, 500), 8192);
    // The centroid (0x3fff) lies under the markers of A (8192) and of the
    // projected point (4096), next to the tint; B's marker stands apart.
    EXPECT_GT(std::count(h.data, h.data + 1000 * 1000, 0x3fff), 0);
    EXPECT_EQ(std::count(h.data, h.data + 1000 * 1000, 4096), 64);
    DMatrix m;
    Matrix(m);
    PVAWBProcessing000 lauf(kLevel, &m);
    lauf.SetReferenzWeissAB(kWeissB, kWeissA);
    EXPECT_EQ(zelle(static_cast<int>(lauf.punktB[2]), static_cast<int>(lauf.punktB[0])), 8192);
    EXPECT_NEAR(spalte, lauf.punktA[0], 3);
    EXPECT_NEAR(zeile, lauf.punktA[2], 3);
    h.Clear();
}

TEST(AutomatischerWeissabgleich, AColourIsPlacedAndMarkedInTheHistogram) {
    auto awb = Kamera();
    CI2Matrix h;
    ASSERT_EQ(h.Create(1000, 1000), 0);
    std::fill(h.data, h.data + 1000 * 1000, 0);
    double x = 0, z = 0;
    ASSERT_EQ(awb->AWBAusBild2(0, &h, const_cast<double*>(kWeissA), &x, &z, 1234), 0);
    DMatrix m;
    Matrix(m);
    PVAWBProcessing000 lauf(kLevel, &m);
    lauf.SetReferenzWeissAB(kWeissB, kWeissA);
    EXPECT_DOUBLE_EQ(x, lauf.punktA[0]);
    EXPECT_DOUBLE_EQ(z, lauf.punktA[2]);
    EXPECT_EQ(h.data[static_cast<int>(z) * 1000 + static_cast<int>(x)], 1234);
    EXPECT_EQ(std::count(h.data, h.data + 1000 * 1000, 1234), 64);
    h.Clear();
}

TEST(AutomatischerWeissabgleich, BadInputIsRefusedAndTheWhiteStaysAsItWas) {
    auto awb = Kamera();
    Bild bild(8, {500, 500, 500});
    Bild klein(4, {500, 500, 500});
    double weiss[3] = {1.0, 1.1, 1.2};
    int q1 = -1, q2 = -1;
    EXPECT_EQ(awb->AWBAusBild(0, &bild.mr, &klein.mg, &bild.mb, weiss, &q1, &q2), kAwbFehlerArgument);
    EXPECT_EQ(awb->AWBAusBild(0, nullptr, &bild.mg, &bild.mb, weiss, &q1, &q2), kAwbFehlerArgument);
    EXPECT_EQ(awb->AWBAusBild(0, &bild.mr, &bild.mg, &bild.mb, nullptr, &q1, &q2), kAwbFehlerArgument);
    CI2Matrix leer;
    double s = 0, z = 0;
    EXPECT_EQ(awb->AWBAusBildMitHistogramm(0, &bild.mr, &bild.mg, &bild.mb, &leer, &s, &z, weiss, &q1, &q2),
              kAwbFehlerArgument);
    EXPECT_EQ(awb->AWBAusBild2(0, &leer, weiss, &s, &z, 1), kAwbFehlerArgument);
    EXPECT_EQ(weiss[1], 1.1);
    EXPECT_EQ(awb->SetFarbMatrix(nullptr), kAwbFehlerArgument);

    // A matrix that sends every white to 0 leaves no table to build.
    double null[9] = {};
    awb->SetFarbMatrix(null);
    EXPECT_EQ(awb->AWBAusBild(0, &bild.mr, &bild.mg, &bild.mb, weiss, &q1, &q2), kLabFehlerNichtBereit);
    EXPECT_EQ(weiss[2], 1.2);
    EXPECT_EQ(q1, 0);
    EXPECT_EQ(q2, 0);
    // So does a maximum grey value that leaves no level.
    awb->SetFarbMatrix(const_cast<double*>(kMatrix));
    awb->SetGwMax(0);
    EXPECT_EQ(awb->AWBAusBild(0, &bild.mr, &bild.mg, &bild.mb, weiss, &q1, &q2), kLabFehlerNichtBereit);
    EXPECT_EQ(weiss[0], 1.0);
}

TEST(AutomatischerWeissabgleich, SettingsStartAtTheirDefaultsAndRoundTrip) {
    std::unique_ptr<PavetAWBInterface> awb(CreatePavetAWBInterface());
    int ints[3];
    double doubles[4];
    ASSERT_EQ(awb->GetParameter(ints, doubles), 0);
    EXPECT_EQ(ints[0], 1023);
    EXPECT_EQ(ints[1], 100);
    EXPECT_EQ(ints[2], 95);
    EXPECT_EQ(doubles[0], 0.4);
    EXPECT_EQ(doubles[1], 10.0);
    EXPECT_EQ(doubles[2], 0.1);
    EXPECT_EQ(doubles[3], 85.0);
    double m[9];
    awb->GetFarbMatrix(m);
    EXPECT_EQ(std::vector<double>(m, m + 9), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    double w[3];
    awb->GetReferenzWeissA(w);
    EXPECT_EQ(w[0] + w[1] + w[2], 3.0);
    int neu[3] = {4095, 50, 90};
    double neuD[4] = {0.5, 3, 0.2, 80};
    awb->SetParameter(neu, neuD);
    awb->GetParameter(ints, doubles);
    EXPECT_EQ(ints[2], 90);
    EXPECT_EQ(doubles[3], 80);
    int gw = 0;
    awb->GetGwMax(&gw);
    EXPECT_EQ(gw, 4095);
    int a, b, c;
    awb->GetVersion(&a, &b, &c);
    EXPECT_EQ(a * 100 + b * 10 + c, 106);
    EXPECT_EQ(awb->GetLastError(), 0);
}

// ---- The run's steps ----

TEST(AWBLauf, TheProjectionClampsTheOvershootAndRatesTheDistance) {
    struct Fall {
        const char* was;
        double A[2], W[2];
        double t, q1;
    };
    // B at (500, 500); W given in (x, z).
    const Fall faelle[] = {
        {"at B", {600, 400}, {500, 500}, 0, 100},
        {"at A", {600, 400}, {600, 400}, 1, 100},
        {"beyond A", {600, 400}, {650, 350}, 1.5, 65},   // e 1.3, o 0.5, r 0.2 g
        {"before B", {600, 400}, {450, 550}, -0.5, 65},  // e -0.3, o 0.5, r 0.2 g
        {"off the line", {600, 400}, {650, 550}, 0.5, 50},  // r = g
        {"A equals B", {500, 500}, {501.5, 500}, 0, 25},
    };
    DMatrix m;
    Matrix(m);
    for (const Fall& f : faelle) {
        PVAWBProcessing000 lauf(kLevel, &m);
        lauf.punktB[0] = lauf.punktB[2] = 500;
        lauf.punktA[0] = f.A[0];
        lauf.punktA[2] = f.A[1];
        lauf.punktW[0] = f.W[0];
        lauf.punktW[1] = 1000;
        lauf.punktW[2] = f.W[1];
        lauf.ProjiziereWeiss();
        EXPECT_NEAR(lauf.t, f.t, 1e-4) << f.was;
        const double e = std::clamp(f.t, -0.3, 1.3);
        EXPECT_NEAR(lauf.punktP[0], 500 + e * (f.A[0] - 500), 1e-9) << f.was;
        EXPECT_EQ(lauf.punktP[1], 1000) << f.was;
        EXPECT_NEAR(lauf.guete1, f.q1, 1) << f.was;
    }
}

TEST(AWBLauf, QualityTwoFollowsTheBrightestCellsAndTheSaturatedCount) {
    struct Fall {
        int zelle, gesaettigt, q2;
    };
    // s = |850 - 1000| = 150; q2 = 100 - trunc(25 (850 - T) / 150).
    const Fall faelle[] = {{850, 0, 100}, {700, 0, 75}, {1000, 0, 125}, {940, 0, 115},
                           {850, 100, 100}, {850, 101, 125}, {0, 0, 0}};
    DMatrix m;
    Matrix(m);
    for (const Fall& f : faelle) {
        CI2Matrix h;
        ASSERT_EQ(h.Create(20, 20), 0);
        std::fill(h.data, h.data + 400, 0);
        h.data[7 * 20 + 3] = static_cast<uint16_t>(f.zelle);
        PVAWBProcessing000 lauf(kLevel, &m);
        lauf.gesaettigt = f.gesaettigt;
        lauf.BerechneHelligkeitsGuete(&h);
        EXPECT_EQ(lauf.guete2, f.q2) << f.zelle << " " << f.gesaettigt;
        if (f.zelle > 0) {
            // Column counted from 1, row from 0.
            EXPECT_EQ(lauf.punktW[0], 4);
            EXPECT_EQ(lauf.punktW[2], 7);
        } else {
            EXPECT_EQ(lauf.punktW[0], -1);
            EXPECT_EQ(lauf.punktW[2], -1);
        }
        EXPECT_EQ(lauf.punktW[1], 1000);
        h.Clear();
    }
}

TEST(AWBLauf, HistogramPointsAndColoursConvertBackAndForth) {
    DMatrix m;
    Matrix(m);
    PVAWBProcessing000 lauf(kLevel, &m);
    lauf.SetReferenzWeissAB(kWeissB, kWeissA);
    // The mid white is the neutral centre at full lightness.
    double p[3];
    lauf.RGBZuHistogrammPunkt(lauf.weissMitte, p);
    EXPECT_NEAR(p[0], 500, 1e-3);
    EXPECT_NEAR(p[1], 1000, 1e-3);
    EXPECT_NEAR(p[2], 500, 1e-3);
    // The centre lies about halfway between B and A (the placing is not
    // linear in lightness, so only about).
    EXPECT_NEAR((lauf.punktA[0] + lauf.punktB[0]) / 2, 500, 6.0);
    EXPECT_NEAR((lauf.punktA[2] + lauf.punktB[2]) / 2, 500, 6.0);
    EXPECT_GT(std::hypot(lauf.punktA[0] - lauf.punktB[0], lauf.punktA[2] - lauf.punktB[2]), 50);
    // Back from A's point: about A, with its largest component 1. (The
    // lightness factor of the forward conversion is not undone, so A is met
    // only as closely as its lightness is to that of the mid white.)
    double rgb[3];
    lauf.HistogrammPunktZuRGB(lauf.punktA, rgb);
    EXPECT_EQ(*std::max_element(rgb, rgb + 3), 1.0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], kWeissA[k], 0.03) << k;
    // Any colour's scale does not matter.
    double doppelt[3] = {2, 1.5, 1}, q[3];
    lauf.RGBZuHistogrammPunkt(doppelt, q);
    EXPECT_NEAR(q[0], lauf.punktA[0], 1e-9);
    // A black colour has no scale and stays where it is, without NaN.
    double schwarz[3] = {0, 0, 0};
    lauf.RGBZuHistogrammPunkt(schwarz, q);
    EXPECT_FALSE(std::isnan(q[0]));
}

// ---- The histogram evaluation ----

struct Histogramm {
    std::vector<uint16_t> zellen;
    CI2Matrix m;
    Histogramm(int rows, int columns) : zellen(static_cast<size_t>(rows * columns), 0) {
        m.Init(rows, columns, zellen.data());
    }
    uint16_t& at(int r, int c) { return zellen[static_cast<size_t>(r * m.columns + c)]; }
};

TEST(SpaltenZeilenHistogramm, TheThresholdKeepsTheBrightestCellsUpToTheLimit) {
    Histogramm h(10, 10);
    for (int i = 0; i < 3; ++i) h.at(1, i) = 1000;
    for (int i = 0; i < 5; ++i) h.at(3, i + 2) = 900;
    for (int i = 0; i < 10; ++i) h.at(6, i) = 500;
    h.at(9, 9) = h.at(9, 8) = 1023;  // at the maximum: not a cell of the centroid
    SpaltenZeilenHistogramm z;
    EXPECT_EQ(z.BerechneWertHistogrammGrenzeOben(4, 100), 1);
    z.SetHistogramm(&h.m);
    ASSERT_EQ(z.BerechneWertHistogramm(), 0);
    EXPECT_EQ(z.belegt, 18);
    EXPECT_EQ(z.wertHistogramm[1023], 2);
    // Limit 4: the 3 cells at 1000 do not exceed it, with the 900s they do.
    z.BerechneWertHistogrammGrenzeOben(4, 100);
    EXPECT_EQ(z.schwelle, 900);
    double r, c;
    z.BerechneMaximaSchwerpunkt(r, c);
    EXPECT_DOUBLE_EQ(r, (3 * 1 + 5 * 3) / 8.0);
    EXPECT_DOUBLE_EQ(c, (1 + 2 + 3 + 3 + 4 + 5 + 6 + 7) / 8.0);
    // 0.1 % of 18 cells is no cell: the first value with any cell.
    z.BerechneWertHistogrammGrenzeOben(100, 0.1);
    EXPECT_EQ(z.schwelle, 1000);
}

TEST(SpaltenZeilenHistogramm, AnEmptyHistogramMarksTheCornerAndDrawsTheAxes) {
    Histogramm h(10, 12);
    SpaltenZeilenHistogramm z;
    double c = 0, r = 0;
    z.BerechneUndZeichneMaximaSchwerpunkt(&h.m, c, r, 100, 0.1);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(z.schwelle, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.at(i, i), 0x3fff);
        EXPECT_EQ(h.at(0, i), 0x3fff);
    }
    EXPECT_EQ(h.at(4, 4), 0);
    EXPECT_EQ(h.at(5, 11), 8192);
    EXPECT_EQ(h.at(9, 6), 8192);
    // Markers never leave the image, wherever they are aimed.
    EXPECT_EQ(z.MatrixBelegungQuadrat(-1000000, 2000000000, 7), 0);
    EXPECT_EQ(h.at(0, 11), 7);
    EXPECT_EQ(z.MatrixBelegungZeile(10, 1), 1);
    EXPECT_EQ(z.MatrixBelegungSpalte(-1, 1), 1);
    SpaltenZeilenHistogramm ohne;
    EXPECT_EQ(ohne.MatrixBelegungQuadrat(1, 1, 1), 1);
}

TEST(SpaltenZeilenHistogramm, TheFrequencyEllipseFollowsTheSpread) {
    Histogramm h(40, 40);
    // Cells along a diagonal: the major axis runs along it, the minor is 0.
    for (int i = 5; i < 30; ++i) h.at(i, i) = 10;
    SpaltenZeilenHistogramm z;
    double aus[8];
    ASSERT_EQ(z.BerechneUndZeichneHaeufigkeitsellipse(&h.m, aus), 0);
    EXPECT_DOUBLE_EQ(aus[1], 17);  // mean row
    EXPECT_DOUBLE_EQ(aus[0], 18);  // mean column, counted from 1
    EXPECT_NEAR(aus[2], 0, 1e-6);
    // Rows and columns each spread like 5 .. 29 (with weight 10 per cell).
    const double vr = 250 * 52.0 / 249;
    EXPECT_NEAR(aus[3], std::sqrt(2 * vr), 1e-6);
    EXPECT_NEAR(std::fabs(aus[4]), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(std::fabs(aus[6]), std::sqrt(0.5), 1e-9);
    EXPECT_EQ(h.at(17, 18), 0x3fff);

    // Uncorrelated spread along the rows only: the row axis, no 0 / 0.
    Histogramm s(20, 20);
    for (int i = 2; i < 12; ++i) s.at(i, 5) = 1;
    SpaltenZeilenHistogramm zs;
    ASSERT_EQ(zs.BerechneUndZeichneHaeufigkeitsellipse(&s.m, aus), 0);
    EXPECT_EQ(std::fabs(aus[6]), 1.0);
    EXPECT_EQ(aus[4], 0.0);
    for (double v : aus) EXPECT_FALSE(std::isnan(v));

    // One cell, and none: no spread and nothing undefined.
    Histogramm eins(5, 5);
    eins.at(2, 2) = 1;
    SpaltenZeilenHistogramm ze;
    ASSERT_EQ(ze.BerechneUndZeichneHaeufigkeitsellipse(&eins.m, aus), 0);
    EXPECT_EQ(aus[3], 0.0);
    Histogramm leer(5, 5);
    ASSERT_EQ(ze.BerechneUndZeichneHaeufigkeitsellipse(&leer.m, aus), 0);
    for (double v : aus) EXPECT_FALSE(std::isnan(v));
}

}  // namespace
