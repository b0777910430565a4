// Single steps of the D-series members on samples laid out in code, and
// properties of whole runs that single members promise.
#include "DSeriesFixture.h"

#include "colour/KehrwertLut.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace dtest;

namespace {

// A plane of w columns around a centre sample, so kernels can look in all
// directions; Mitte() points at the centre.
struct Feld {
    explicit Feld(int w, uint16_t wert = 0) : w(w), v(static_cast<size_t>(w) * w, wert) {}
    uint16_t* Mitte() { return v.data() + (w / 2) * w + w / 2; }
    uint16_t& At(int dy, int dx) { return Mitte()[dy * w + dx]; }
    int w;
    std::vector<uint16_t> v;
};

// Members with their kernels reachable from a test.
struct D004 : BMFarbinterpolationD004 {};
struct D030 : BMFarbinterpolationD030 {
    void Spalten(int w) { outColumns = w; }
};
struct D001 : BMFarbinterpolationD001 {
    void Spalten(int w) { outColumns = w; }
};

}  // namespace

// Below two equal neighbour greens only the minus side corrects:
// 50 + 50 x (80 - 100) / 100 = 40.
TEST(DSeriesKernels, D004CorrelationBelowEqualGreensUsesTheMinusSide) {
    const uint16_t gruen[] = {100, 50, 100};
    const uint16_t farbe[] = {80, 0, 120};
    D004 a;
    EXPECT_EQ(a.FarbKorrelation3(gruen + 1, farbe + 1, 1, 1), 40);
    // Measure: |120 + 80 - 80| + |120 - 80|.
    EXPECT_EQ(a.letztesMass, 160);
}

TEST(DSeriesKernels, FarbAdditionLimitsToZeroAndTheMaximum) {
    D030 a;
    struct Fall {
        int differenz, gruen, ergebnis;
    };
    const Fall faelle[] = {{0x3fff - 600, 500, 0},        // colour below 0
                           {0x3fff + 300, 16200, 16383},  // beyond the maximum
                           {0x3fff + 10, 100, 110},
                           {0x3fff - 100, 100, 0}};  // exactly 0 is 0, not the minimum
    for (const Fall& f : faelle) {
        uint16_t c = static_cast<uint16_t>(f.differenz);
        const uint16_t g = static_cast<uint16_t>(f.gruen);
        a.FarbAddition(&c, &g);
        EXPECT_EQ(c, f.ergebnis) << f.differenz << " " << f.gruen;
    }
}

// The correction for the green's change moves a difference toward 0 and
// never across it.
TEST(DSeriesKernels, FarbDifferenzAnpassungKeepsTheSign) {
    D030 a;
    const int w = 5;
    for (int vorzeichen : {1, -1}) {
        Feld m(w, 5000), g(w, 5000);
        // Refined greens far from the measured ones: a large correction.
        g.At(0, -1) = g.At(0, 1) = 5800;
        g.At(-1, 0) = g.At(1, 0) = 5300;
        m.At(0, 0) = static_cast<uint16_t>(5000 + vorzeichen * 40);
        const int d = a.FarbDifferenzAnpassung(m.Mitte(), g.Mitte(), w, w) - 0x3fff;
        EXPECT_EQ(d, 0) << vorzeichen;
        m.At(0, 0) = static_cast<uint16_t>(5000 + vorzeichen * 4000);
        const int e = a.FarbDifferenzAnpassung(m.Mitte(), g.Mitte(), w, w) - 0x3fff;
        EXPECT_GT(e * vorzeichen, 0);
        EXPECT_LT(std::abs(e), 4000);
    }
}

// A candidate of exactly 0x8000 is the value 0 along the main diagonal.
TEST(DSeriesKernels, CandidateOf0x8000SetsTheShareToZero) {
    const int w = 5;
    D001 a;
    a.Spalten(w);
    Feld k(w, 0);
    k.At(0, 0) = 0x8000;
    uint16_t h = 20000;
    a.ersetzungen = 0;
    a.FarbtonGlaettung1(k.Mitte(), &h);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(a.ersetzungen, 1);
    // With a candidate on the main diagonal it blends: (h + 3 x 0) / 4.
    h = 20000;
    k.At(1, 1) = 5;
    a.FarbtonGlaettung1(k.Mitte(), &h);
    EXPECT_EQ(h, 5000);
    // A candidate of 0 changes nothing and counts nothing.
    k.At(0, 0) = 0;
    a.FarbtonGlaettung1(k.Mitte(), &h);
    EXPECT_EQ(h, 5000);
    EXPECT_EQ(a.ersetzungen, 2);
}

// D013's peak threshold: a peak of 50 is smoothed with threshold 0 and left
// alone (mask word cleared) with the default 100.
TEST(DSeriesKernels, D013PeakThresholdAndMask) {
    struct D013 : BMFarbinterpolationD013 {
        void Spalten(int w) { outColumns = w; }
    };
    const int w = 5;
    Feld h(w, 10000), g(w, 1000);
    h.At(0, 0) = 10050;
    for (int schwelle : {0, 100}) {
        D013 a;
        a.Spalten(w);
        int p[9] = {0, 0, 0, 0, 2, 1, schwelle, 1, 0};
        a.SetParameter(p, nullptr);
        uint16_t maske = 0x0101;
        const int k = a.FarbtonGlaettungM(h.Mitte(), g.Mitte(), &maske);
        if (schwelle == 0) {
            // Peaks on both diagonals of equal height: the anti-diagonal mean.
            EXPECT_EQ(k, 10000);
            EXPECT_EQ(maske, 0x0101);
        } else {
            EXPECT_EQ(k, 0);
            EXPECT_EQ(maske, 0);
        }
    }
}

// 16-bit data with the maximum value 65535: estimates beyond the int
// range and weight sums beyond the reciprocal table occur; every member
// runs through (the sanitizers watch the arithmetic) and keeps its planes
// in range.
TEST(DSeriesKernels, SixteenBitExtremesStayDefined) {
    for (const Mitglied& m : AlleMitglieder()) {
        SCOPED_TRACE(m.name);
        Bild bild(90, 100);
        uint32_t s = 99;
        for (auto& v : bild.bay) {
            s = s * 1103515245u + 12345u;
            v = (s >> 20) & 1 ? 65535 : static_cast<uint16_t>((s >> 8) & 3);
        }
        CBereich_Offset reg = Ganz(90, 100, 0);
        auto g = m.make();
        g->Obj().maxGrey = 0xffff;
        ASSERT_EQ(g->Run(&reg, bild), 0);
        const int rand = g->Obj().GetMaxRand();
        const int unten = m.art == Art::Anteile ? 1 : 0;
        for (int y = rand; y < 90 - rand; ++y)
            for (int x = rand; x < 100 - rand; ++x) {
                ASSERT_GE(bild.G(y, x), 1);
                ASSERT_GE(bild.R(y, x), unten);
                ASSERT_GE(bild.B(y, x), unten);
            }
    }
}

// With one refinement pass D016 is D013, D017 is D015 and D019 runs as D018
// apart from the share form; D031 and D032 differ only in rounding.
TEST(DSeriesKernels, MembersThatPromiseTheSameResult) {
    auto lauf = [](BMFarbinterpolationD001& a, Bild& b) {
        CBereich_Offset reg = Ganz(b.mBay.rows, b.mBay.columns, 0);
        return a.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &b.mB);
    };
    auto paar = [&](BMFarbinterpolationD001& x, BMFarbinterpolationD001& y) {
        Bild a(90, 100), b(90, 100);
        Textur(a, 16383, 21);
        Textur(b, 16383, 21);
        EXPECT_EQ(lauf(x, a), 0);
        EXPECT_EQ(lauf(y, b), 0);
        EXPECT_EQ(a.r, b.r);
        EXPECT_EQ(a.g, b.g);
        EXPECT_EQ(a.b, b.b);
    };
    BMFarbinterpolationD013 d13;
    BMFarbinterpolationD016 d16;
    paar(d13, d16);
    BMFarbinterpolationD015 d15;
    BMFarbinterpolationD017 d17;
    paar(d15, d17);
    // Above 14 bits D019 takes the floating-point form, as D018 does.
    BMFarbinterpolationD018 d18;
    BMFarbinterpolationD019 d19;
    d18.maxGrey = d19.maxGrey = 0x4000;
    paar(d18, d19);

    Bild a(90, 100), b(90, 100);
    Textur(a, 16383, 23);
    Textur(b, 16383, 23);
    BMFarbinterpolationD031 d31;
    BMFarbinterpolationD032 d32;
    ASSERT_EQ(lauf(d31, a), 0);
    ASSERT_EQ(lauf(d32, b), 0);
    int abweichend = 0, groesste = 0;
    const int rand = d32.GetMaxRand();
    for (int y = rand; y < 90 - rand; ++y)
        for (int x = rand; x < 100 - rand; ++x) {
            const int d = std::abs(a.R(y, x) - b.R(y, x)) + std::abs(a.B(y, x) - b.B(y, x));
            abweichend += d != 0;
            groesste = d > groesste ? d : groesste;
            ASSERT_EQ(a.G(y, x), b.G(y, x));
        }
    EXPECT_GT(abweichend, 0);
    EXPECT_LE(groesste, 8);
}

// D016 with two refinement passes writes blue first and green last; the
// green it leaves differs from one pass.
TEST(DSeriesKernels, D016RefinementPassesAlternate) {
    Bild a(90, 100), b(90, 100);
    Textur(a, 16383, 25);
    Textur(b, 16383, 25);
    CBereich_Offset reg = Ganz(90, 100, 0);
    BMFarbinterpolationD016 eins, zwei;
    int p[9] = {0, 0, 0, 0, 2, 1, 100, 2, 0};
    zwei.SetParameter(p, nullptr);
    ASSERT_EQ(eins.Interpolate(&reg, &a.mBay, &a.mR, &a.mG, &a.mB), 0);
    ASSERT_EQ(zwei.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &b.mB), 0);
    EXPECT_NE(a.g, b.g);
    const CTimeTable* t = zwei.GetZeitTabelle();
    EXPECT_EQ(std::string(t->texts[4]).compare(0, 29, "GruenAufBlauInterpolation1..."), 0);
    EXPECT_EQ(std::string(t->texts[5]).compare(0, 29, "GruenAufBlauInterpolation1..."), 0);
}

// Steps that no run of the family calls.
TEST(DSeriesKernels, StepsNoRunCalls) {
    const int w = 5;
    D001 a;
    a.Spalten(w);
    // Axis cross: dh = 200, dv = 0 takes the vertical mean.
    Feld v(w, 0);
    v.At(0, -1) = 1000;
    v.At(0, 1) = 1200;
    v.At(-1, 0) = v.At(1, 0) = 500;
    a.AchsenKreuzInterpolation(v.Mitte());
    EXPECT_EQ(v.At(0, 0), 500);

    // Earlier correlation, equal positive greens: g0 + g0 (d+ + d-) / 2 with
    // d- = (150 - 100) / 100 and d+ = (50 - 100) / 100; measure |d+ - d-| = 1.
    const uint16_t gruen[] = {100, 80, 100};
    const uint16_t farbe[] = {150, 0, 50};
    EXPECT_EQ(a.FarbKorrelation3alt(gruen + 1, farbe + 1, 1, 1), 80);
    EXPECT_EQ(a.letztesMass, 1);
    // No positive green: the mean of the colours, measure |y- - y+|.
    const uint16_t dunkel[] = {0, 80, 0};
    EXPECT_EQ(a.FarbKorrelation3alt(dunkel + 1, farbe + 1, 1, 1), 100);
    EXPECT_EQ(a.letztesMass, 100);

    // Halved measures with an integer division (the T steps of D015).
    struct D015 : BMFarbinterpolationD015 {
        int K(int e1, int m1, int e2, int m2, bool halb) {
            halbeMasse = halb;
            const int r = Kombiniere(e1, m1, e2, m2);
            halbeMasse = false;
            return r;
        }
    } d;
    // Measures 3 and 1 halve to 1 and 0: (100 x 0 + 1 x 200) / 1.
    EXPECT_EQ(d.K(100, 3, 200, 1, true), 200);
    EXPECT_EQ(d.K(100, 1, 200, 1, true), 150);   // both halve to 0: the plain mean
    EXPECT_EQ(d.K(100, 1, 200, 3, false), 125);  // D013: (200 x 1 + 100 x 3) / 4
}

// A bright colour beside very dark greens makes correlation measures far
// beyond the reciprocal table; the weight sum is then divided directly
// (the address sanitizer would catch a read past the table).
TEST(DSeriesKernels, WeightSumsBeyondTheReciprocalTable) {
    const int w = 5;
    struct D : BMFarbinterpolationD001 {
        void Spalten(int n) {
            outColumns = n;
            outDiagMinus = diagMinus = n - 1;
            outDiagPlus = diagPlus = n + 1;
            maxGrey = obergrenze = 0xffff;
        }
    } a;
    a.Spalten(w);
    Feld gruen(w, 1), farbe(w, 65535);
    gruen.At(0, 0) = 1000;
    const int e = a.FarbKorrelation3m2(gruen.Mitte(), farbe.Mitte());
    EXPECT_GT(a.letztesMass, kKehrwertLutLaenge);
    // Both diagonals give the clamped maximum. Their weighted mean is the
    // maximum, less the truncation of a single-precision product: beyond the
    // table no entry fixes that rounding, so either level is right.
    EXPECT_GE(e, 65534);
    EXPECT_LE(e, 65535);
}
