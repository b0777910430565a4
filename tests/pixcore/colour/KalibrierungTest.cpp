/*
 * Checks colour calibration against data whose answer is known beforehand. A model expands sensor
 * colours into term vectors, the terms are fitted to reference XYZ under patch weights, and the
 * result is a 3 x n coefficient matrix, an estimated white and a list of Lab differences. The
 * Tafel helper runs this path backwards: it draws a matrix first and computes the XYZ from it, so
 * a fit has to find that matrix again. Other tests feed the weighting, kernel, statistics, test
 * image and comparison chart functions with small inputs whose results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "colour/KalibrierKernel.h"
#include "colour/KalibrierStatistik.h"
#include "colour/KalibriereKoeffModell.h"
#include "colour/RGBErweiterung.h"
#include "colour/RGBTestbilder.h"
#include "colour/XYZGewichtung.h"
#include "colour/XYZRGBVergleich.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"

namespace {

using Modell = std::unique_ptr<KalibriereKoeffModell000>;

// Vectors filled with one value.
struct IV : IVektor {
    // Used as an exclusion mask, where an entry other than 0 takes the patch out of the fit, so
    // IV(n, 0) excludes nothing.
    IV(int n, int v) { Create(n, v); }
};
struct DV : DVektor {
    DV(int n, double v) { Create(n, v); }
};

Modell NeuesModell(int nummer) {
    switch (nummer) {
        case 2: return Modell(new KalibriereKoeffModell002);
        case 3: return Modell(new KalibriereKoeffModell003);
        case 4: return Modell(new KalibriereKoeffModell004);
        case 5: return Modell(new KalibriereKoeffModell005);
        case 6: return Modell(new KalibriereKoeffModell006);
        case 7: return Modell(new KalibriereKoeffModell007);
        case 8: return Modell(new KalibriereKoeffModell008);
        case 9: return Modell(new KalibriereKoeffModell009);
        case 10: return Modell(new KalibriereKoeffModell010);
        case 11: return Modell(new KalibriereKoeffModell011);
        case 12: return Modell(new KalibriereKoeffModell012);
        case 13: return Modell(new KalibriereKoeffModell013);
        case 14: return Modell(new KalibriereKoeffModell014);
        default: return Modell(new KalibriereKoeffModell015);
    }
}

// A chart whose reference XYZ are made by an exact coefficient matrix from
// the terms of random sensor colours (patch 0 the brightest, used as white).
struct Tafel {
    Sensor_RGBVektor rgb;
    CIE_XYZVektor ref;
    DMatrix exakt;
    int n = 0;

    // Builds the chart backwards: colours first, then their terms, then a random matrix sized by
    // the term count, and last the XYZ as matrix times terms. Without noise, a fit over at least n
    // independent patches has just one answer, exakt.
    Tafel(KalibriereKoeffModell000& m, int patches, unsigned seed) {
        std::mt19937 zufall(seed);
        std::uniform_real_distribution<double> anteil(0.05, 1.0);
        // The term sets divide by 256 in one model: there the colours are
        // 8-bit-like, elsewhere about 1, so that no normal matrix spans more
        // orders of magnitude than the inverse can resolve.
        const double skala = dynamic_cast<KalibriereKoeffModell015*>(&m) ? 200.0 : 1.0;
        rgb.AddRGB(1.0 * skala, 1.0 * skala, 1.0 * skala);
        // Drawn one by one: the order in which a call's arguments are
        // evaluated is the compiler's choice, and the table must be the same
        // under every compiler (blue first, as the table was first drawn).
        for (int k = 1; k < patches; ++k) {
            const double b = anteil(zufall), g = anteil(zufall), r = anteil(zufall);
            rgb.AddRGB(r * skala, g * skala, b * skala);
        }
        RGBErweiterungVektor terme(patches);
        m.InitRGBErweiterungsVektor(&rgb, &terme);
        n = terme.GetRGBLen();
        exakt.Create(3, n);
        std::uniform_real_distribution<double> koeff(0.0, 0.3);  // positive XYZ: every patch has Lab weights
        // Row r gets 60 / skala on top of its random value in column r: 60 at scale 1, 0.3 at
        // scale 200. This keeps X, Y and Z from being nearly the same combination of terms. The
        // data lies row by row, element (r, c) at r * n + c.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < n; ++c) exakt.data[r * n + c] = koeff(zufall) + (c == r ? 60.0 / skala : 0.0);
        for (int k = 0; k < patches; ++k) {
            const RGBErweiterung000* t = terme.GetRGBErweiterung(k);
            double v[3] = {0, 0, 0};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < n; ++c) v[r] += exakt.data[r * n + c] * t->terms[c];
            ref.AddXYZ(v[0], v[1], v[2]);
        }
    }
};

// Takes the size from a and reads b with the same index, so b must hold at least as many elements;
// where the shape is in question, check it first.
double GroessteAbweichung(const DMatrix& a, const DMatrix& b) {
    double m = 0;
    for (int i = 0; i < a.rows * a.columns; ++i) m = std::max(m, std::fabs(a.data[i] - b.data[i]));
    return m;
}

double GroessteLab(CIE_LabVektor& d) {
    double m = 0;
    for (int k = 0; k < d.count; ++k) {
        const CIE_Lab* e = d.GetElement(k);
        m = std::max({m, std::fabs(e->p1), std::fabs(e->p2), std::fabs(e->p3)});
    }
    return m;
}

using Fit = std::function<int(KalibriereKoeffModell000&, Sensor_RGBVektor*, CIE_XYZVektor*, CIE_XYZ*, DMatrix*,
                              CIE_LabVektor*)>;

struct FitArt {
    const char* name;
    Fit fit;
};

// The lambdas bring range and mask overloads to the common Fit signature. The empty range 0, 0 and
// a mask full of zeros both exclude nothing, so all four fits see the whole chart.
const FitArt kFits[] = {
    {"SU range", [](auto& m, auto* rgb, auto* ref, auto* w, auto* c, auto* d) { return m.KalibriereKoeffModell_SU(rgb, ref, w, 0, 0, c, d); }},
    {"SG mask", [](auto& m, auto* rgb, auto* ref, auto* w, auto* c, auto* d) { IV keine(ref->count, 0); return m.KalibriereKoeffModell_SG(rgb, ref, w, &keine, c, d); }},
    {"SGG range", [](auto& m, auto* rgb, auto* ref, auto* w, auto* c, auto* d) { return m.KalibriereKoeffModell_SGG(rgb, ref, w, 0, 0, c, d); }},
    {"K mask", [](auto& m, auto* rgb, auto* ref, auto* w, auto* c, auto* d) { IV keine(ref->count, 0); return m.KalibriereKoeffModell_K(rgb, ref, w, &keine, c, d); }},
};

TEST(Kalibrierung, EveryModelAndFitRecoversAnExactMatrix) {
    // One model per term count: 3, 6, 9, 11, 12, 16, 20 (and 015's scale).
    for (int nummer : {2, 7, 4, 8, 11, 5, 6, 15}) {
        // With 0 extra patches the count equals the number of terms and the system is just
        // determined; with 12 more it is overdetermined, and the weights must still not move the
        // exact solution.
        for (int extra : {0, 12}) {
            for (const FitArt& art : kFits) {
                Modell m = NeuesModell(nummer);
                m->WeissIndex = 0;
                // One grey colour is expanded only to learn how many terms this model makes,
                // because the chart needs at least that many patches and is not built yet.
                RGBErweiterungVektor probe(1);
                Sensor_RGBVektor eins(1);
                eins.AddRGB(1, 1, 1);
                m->InitRGBErweiterungsVektor(&eins, &probe);
                Tafel t(*m, probe.GetRGBLen() + extra, 100u * nummer + extra);
                DMatrix C(1, 1);
                CIE_XYZ weiss(95, 100, 108);
                CIE_LabVektor d(1);
                ASSERT_EQ(art.fit(*m, &t.rgb, &t.ref, &weiss, &C, &d), 1) << nummer << " " << art.name;
                ASSERT_EQ(C.rows, 3);
                ASSERT_EQ(C.columns, t.n);
                DMatrix null(3, t.n);
                std::fill(null.data, null.data + 3 * t.n, 0.0);
                // GroessteAbweichung against zeros is the largest absolute entry of the exact
                // matrix. The limit is relative to it, but never to less than 1: with a largest
                // entry of 60.2, a deviation of 0.006 passes.
                const double skala = std::max(1.0, GroessteAbweichung(t.exakt, null));
                EXPECT_LT(GroessteAbweichung(C, t.exakt) / skala, 1e-4) << "model " << nummer << " " << art.name
                                                                         << " patches " << t.ref.count;
                EXPECT_EQ(d.count, t.ref.count);
                EXPECT_LT(GroessteLab(d), 2e-3) << "model " << nummer << " " << art.name;
                // The white is the fit's estimate of patch WeissIndex.
                const CIE_XYZ* w0 = t.ref.GetElement(0);
                EXPECT_NEAR(weiss.p2, w0->p2, 1e-3 * std::fabs(w0->p2) + 1e-6) << nummer << " " << art.name;
            }
        }
    }
}

// Reference XYZ of a chart with one misfit patch, so that excluding it matters.
struct VerrauschteTafel : Tafel {
    // The factors touch only X and Z of patch 5, after the base has built its exact chart. rgb and
    // exakt keep their values, so exakt still describes the other 14 patches and the misfit shows
    // in a* and b*, not in L*.
    explicit VerrauschteTafel(KalibriereKoeffModell000& m) : Tafel(m, 15, 7) {
        CIE_XYZ* p = ref.GetElement(5);
        p->p1 *= 1.4;
        p->p3 *= 0.6;
    }
};

TEST(Kalibrierung, AZeroWeightPatchIsLeftOutOfTheFitButKeepsItsLabEntry) {
    KalibriereKoeffModell007 m;
    m.WeissIndex = 0;
    VerrauschteTafel t(m);
    IV maske(t.ref.count, 0);
    maske.data[5] = 1;
    DMatrix mit(1, 1), ohne(1, 1), voll(1, 1);
    CIE_XYZ w1, w2, w3;
    CIE_LabVektor d1(1), d2(1), d3(1);
    ASSERT_EQ(m.KalibriereKoeffModell_SU(&t.rgb, &t.ref, &w1, &maske, &mit, &d1), 1);
    ASSERT_EQ(m.KalibriereKoeffModell_SU(&t.rgb, &t.ref, &w3, 0, 0, &voll, &d3), 1);
    // The same chart without the patch.
    Sensor_RGBVektor rgb2(1);
    CIE_XYZVektor ref2(1);
    for (int k = 0; k < t.ref.count; ++k) {
        // Patch 5 lies behind patch 0, so dropping it leaves the white at index 0 in the shortened
        // chart of 14 patches.
        if (k == 5) continue;
        const Sensor_RGB* r = t.rgb.GetElement(k);
        const CIE_XYZ* x = t.ref.GetElement(k);
        rgb2.AddRGB(r->p1, r->p2, r->p3);
        ref2.AddXYZ(x->p1, x->p2, x->p3);
    }
    ASSERT_EQ(m.KalibriereKoeffModell_SU(&rgb2, &ref2, &w2, 0, 0, &ohne, &d2), 1);
    EXPECT_LT(GroessteAbweichung(mit, ohne), 1e-6);
    EXPECT_GT(GroessteAbweichung(mit, voll), 1e-3);  // the patch does count when weighted
    ASSERT_EQ(d1.count, t.ref.count);
    EXPECT_GT(std::fabs(d1.GetElement(5)->p2), 1.0);  // its Lab entry shows the misfit

    // A range excluding it gives the same matrix; a range with end beyond the
    // patches excludes nothing in SU, but drops patches first .. N - 1 in K.
    DMatrix bereich(1, 1);
    CIE_LabVektor d4(1);
    CIE_XYZ w4;
    // The end is exclusive: 5, 6 takes out patch 5 alone, the same as the mask.
    ASSERT_EQ(m.KalibriereKoeffModell_SU(&t.rgb, &t.ref, &w4, 5, 6, &bereich, &d4), 1);
    EXPECT_LT(GroessteAbweichung(bereich, ohne), 1e-6);
    ASSERT_EQ(m.KalibriereKoeffModell_SU(&t.rgb, &t.ref, &w4, 5, 99, &bereich, &d4), 1);
    EXPECT_LT(GroessteAbweichung(bereich, voll), 1e-9);
    ASSERT_EQ(m.KalibriereKoeffModell_SU(&t.rgb, &t.ref, &w4, 9, 3, &bereich, &d4), 1);  // first > end
    EXPECT_LT(GroessteAbweichung(bereich, voll), 1e-9);
}

TEST(Kalibrierung, FitsRefuseWhatTheyCannotFitAndLeaveTheirOutputs) {
    KalibriereKoeffModell007 m;  // six terms
    m.WeissIndex = 0;
    Tafel t(m, 8, 3);
    const DMatrix vorher(2, 2);
    struct Fall {
        const char* name;
        int erwartet;
        std::function<int(DMatrix*, CIE_XYZ*, CIE_LabVektor*)> lauf;
    };
    Sensor_RGBVektor kurz(1);
    kurz.AddRGB(1, 1, 1);
    IV viele(8, 1);  // excludes 8 of 8 patches
    // Patches 0 to 2 return to the fit, which leaves 3 patches for 6 terms.
    viele.data[0] = viele.data[1] = viele.data[2] = 0;
    // The first case pairs 1 colour with 8 references. The last one excludes patches 2 to 7 by
    // range and keeps 2, again fewer than the 6 terms.
    const Fall faelle[] = {
        {"counts differ", kModellAnzahlVerschieden,
         [&](DMatrix* c, CIE_XYZ* w, CIE_LabVektor* d) { return m.KalibriereKoeffModell_SG(&kurz, &t.ref, w, 0, 0, c, d); }},
        {"too few weighted (SU)", kCCZuWenigPatches,
         [&](DMatrix* c, CIE_XYZ* w, CIE_LabVektor* d) { return m.KalibriereKoeffModell_SU(&t.rgb, &t.ref, w, &viele, c, d); }},
        {"too few left (K)", kCCZuWenigPatches,
         [&](DMatrix* c, CIE_XYZ* w, CIE_LabVektor* d) { return m.KalibriereKoeffModell_K(&t.rgb, &t.ref, w, 2, 8, c, d); }},
    };
    // The outputs start with recognisable content (42, Y = 2, one Lab entry), so a refusal that
    // had already resized or written something would be seen.
    for (const Fall& f : faelle) {
        DMatrix c(2, 2);
        c.data[0] = 42;
        CIE_XYZ w(1, 2, 3);
        CIE_LabVektor d(1);
        d.AddLab(7, 7, 7);
        EXPECT_EQ(f.lauf(&c, &w, &d), f.erwartet) << f.name;
        EXPECT_EQ(c.rows, 2) << f.name;
        EXPECT_EQ(c.data[0], 42) << f.name;
        EXPECT_EQ(w.p2, 2) << f.name;
        EXPECT_EQ(d.count, 1) << f.name;
    }
    m.WeissIndex = 8;  // one past the last patch
    DMatrix c(2, 2);
    CIE_XYZ w;
    CIE_LabVektor d(1);
    EXPECT_EQ(m.KalibriereKoeffModell_SU(&t.rgb, &t.ref, &w, 0, 0, &c, &d), kModellWeissAusserhalb);
    EXPECT_EQ(m.KalibriereKoeffModell_K(&t.rgb, &t.ref, &w, 0, 0, &c, &d), kModellWeissAusserhalb);
    EXPECT_EQ(c.rows, 2);
}

TEST(Kalibrierung, SGGWeightsPatchesBeyondTwiceTheRmsTenTimes) {
    KalibriereKoeffModell002 m;
    m.WeissIndex = 0;
    VerrauschteTafel t(m);
    DMatrix sgg(1, 1), erwartet(3, 3);
    CIE_XYZ weiss;
    CIE_LabVektor d(1);
    ASSERT_EQ(m.KalibriereKoeffModell_SGG(&t.rgb, &t.ref, &weiss, 0, 0, &sgg, &d), 1);
    // The same by hand: SG weights, the first fit's Lab errors against the
    // reference white, the outliers ten times, the fit again.
    CIE_XYZ weissRef = *t.ref.GetElement(0);
    RGBErweiterungVektor terme(1);
    m.InitRGBErweiterungsVektor(&t.rgb, &terme);
    XYZGewichtVektor W(1);
    CreateGewichtungsvektorLab(&t.ref, &weissRef, &W);
    ASSERT_EQ(CCKoeffizientenMatrixMitG(&t.ref, &terme, &W, &erwartet), 1);
    CIE_LabVektor erste(1);
    CCLabDifferenz(&t.ref, &terme, &weissRef, &erwartet, &erste);
    const double vor = W.GetElement(5)->Y;
    // Changes W in place, so the second fit below uses the same vector with only the outliers
    // raised; vor had to be read before.
    MultipliziereGewichtungsvektor003(&W, &erste, 10);
    EXPECT_DOUBLE_EQ(W.GetElement(5)->Y, 10 * vor);  // the misfit patch is the outlier
    ASSERT_EQ(CCKoeffizientenMatrixMitG(&t.ref, &terme, &W, &erwartet), 1);
    EXPECT_LT(GroessteAbweichung(sgg, erwartet), 1e-9);
}

TEST(Kalibrierung, LabSensitivityWeightsAreCentralDifferences) {
    // Independent of the Lab code: L* = 116 f(Y/Yn) - 16, a* = 500 (f(X/Xn) -
    // f(Y/Yn)), b* = 200 (f(Y/Yn) - f(Z/Zn)), with f the cube root above
    // 0.008856 and 7.787 t + 16/116 below (patch 0's Z - 1 lies below). A step in X moves only a*, in Z only b*, in Y all three.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    CIE_XYZ weiss(95.047, 100.0, 108.883);
    CIE_XYZVektor patches(1);
    patches.AddXYZ(41.2, 21.3, 1.9);
    patches.AddXYZ(20.0, 30.0, 60.0);
    XYZGewichtVektor w(0);
    ASSERT_EQ(CreateGewichtungsvektorLab(&patches, &weiss, &w), 1);
    ASSERT_EQ(w.count, 2);
    for (int k = 0; k < 2; ++k) {
        const CIE_XYZ* p = patches.GetElement(k);
        // The step is one XYZ unit to each side and the difference is not divided by 2. For Z of
        // patch 0 the two points are 2.9 / 108.883 = 0.0266 and 0.9 / 108.883 = 0.0083, so the
        // upper one takes the cube root and the lower one the straight line.
        const double dx = f((p->p1 + 1) / weiss.p1) - f((p->p1 - 1) / weiss.p1);
        const double dy = f((p->p2 + 1) / weiss.p2) - f((p->p2 - 1) / weiss.p2);
        const double dz = f((p->p3 + 1) / weiss.p3) - f((p->p3 - 1) / weiss.p3);
        // A step in Y changes L*, a* and b* by 116, 500 and 200 times dy, so its weight is the
        // length of that vector, about 550.9 dy.
        const double erwartet[3] = {500 * dx, dy * std::sqrt(116.0 * 116 + 500.0 * 500 + 200.0 * 200), 200 * dz};
        const double ist[3] = {w.GetElement(k)->X, w.GetElement(k)->Y, w.GetElement(k)->Z};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(ist[c], erwartet[c], 1e-9 * erwartet[c]) << k << " " << c;
    }
}

TEST(Kalibrierung, WeightScalingsAndBlanking) {
    XYZGewichtVektor w(0);
    CreateGewichtungsvektor000(9, &w);
    CIE_LabVektor d(1);
    for (int k = 0; k < 8; ++k) d.AddLab(1, 0, 0);
    d.AddLab(0, 20, 0);  // |d| = 20 against an rms of sqrt(408 / 8) = 7.1
    // Twice 7.14 is 14.3: the length 20 lies above it and its weight becomes 10, while the lengths
    // of 1 stay far below and keep weight 1. The divisor in the rms is the count less one, here 8.
    ASSERT_EQ(MultipliziereGewichtungsvektor003(&w, &d, 10), 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(w.GetElement(k)->X, 1);
    EXPECT_EQ(w.GetElement(8)->Z, 10);
    // Equal lengths: nothing passes twice the rms.
    XYZGewichtVektor g(0);
    CreateGewichtungsvektor000(4, &g);
    CIE_LabVektor gleich(1);
    for (int k = 0; k < 4; ++k) gleich.AddLab(3, 4, 0);
    ASSERT_EQ(MultipliziereGewichtungsvektor003(&g, &gleich, 10), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g.GetElement(k)->Y, 1);
    // 002: s = sqrt(4 x 25 / 3), every |d| = 5 > s / 2, so each weight is
    // multiplied by (5 / s)^2 = 3 / 4.
    ASSERT_EQ(MultipliziereGewichtungsvektor002(&g, &gleich, 0.5), 0);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(g.GetElement(k)->Y, 0.75);
    // g holds 4 weights and d 9 differences. Here 1 reports the refusal and 0 is success, the
    // reverse of the Ausblendung calls below, where 1 is success.
    EXPECT_EQ(MultipliziereGewichtungsvektor003(&g, &d, 10), 1);  // counts differ

    // The range excludes its end, so 5, 5 is empty and accepted. An end before the first gives -1,
    // an end beyond the 9 weights gives -2, and 2, 4 blanks weights 2 and 3. Weight 4 being still
    // 1 also shows that the refused 2, 10 wrote nothing there.
    EXPECT_EQ(GewichtungsvektorAusblendung(&w, 5, 5), 1);
    EXPECT_EQ(w.GetElement(5)->X, 1);
    EXPECT_EQ(GewichtungsvektorAusblendung(&w, 6, 5), -1);
    EXPECT_EQ(GewichtungsvektorAusblendung(&w, 2, 10), -2);
    EXPECT_EQ(GewichtungsvektorAusblendung(&w, 2, 4), 1);
    EXPECT_EQ(w.GetElement(1)->X, 1);
    EXPECT_EQ(w.GetElement(2)->X, 0);
    EXPECT_EQ(w.GetElement(3)->Z, 0);
    EXPECT_EQ(w.GetElement(4)->Y, 1);
    IV maske(2, 0);
    maske.data[1] = 3;
    EXPECT_EQ(GewichtungsvektorAusblendung(&w, &maske), 1);
    EXPECT_EQ(w.GetElement(1)->Y, 0);
    EXPECT_EQ(w.GetElement(0)->Y, 1);

    // Growth by 250 keeps the weights; a bad index answers weight 0.
    XYZGewichtVektor v(1);
    // Two steps of 250 from capacity 1 give 251 and then 501, the first size that holds 300
    // entries.
    for (int k = 0; k < 300; ++k) v.AddGewicht(k, 0, 0);
    EXPECT_EQ(v.count, 300);
    EXPECT_EQ(v.capacity, 501);
    EXPECT_EQ(v.GetElement(299)->X, 299);
    EXPECT_EQ(v.GetElement(300)->X, 0);
    XYZGewichtVektor kopie(v);
    EXPECT_EQ(kopie.GetElement(123)->X, 123);
}

TEST(Kalibrierung, BuiltInObserverMatchesThePublishedTable) {
    CIE_XYZVektor v(1);
    int start = 0, end = 0, step = 0;
    ASSERT_EQ(InitXYZSpektrum(&v, start, end, step), 0);
    EXPECT_EQ(v.count, 50);
    EXPECT_EQ(start, 300);
    EXPECT_EQ(end, 790);
    EXPECT_EQ(step, 10);
    // Maps a wavelength to its row: 550 nm gives (550 - 300) / 10 = 25. It holds for multiples of
    // 10 from 300 to 790, the 50 rows of the table.
    auto zeile = [&](int nm) { return v.GetElement((nm - 300) / 10); };
    EXPECT_EQ(zeile(550)->p1, 0.433);
    EXPECT_EQ(zeile(550)->p2, 0.995);
    EXPECT_EQ(zeile(600)->p1, 1.062);
    EXPECT_EQ(zeile(380)->p3, 0.006);
    for (int nm : {300, 350, 750, 790}) EXPECT_EQ(zeile(nm)->p1 + zeile(nm)->p2 + zeile(nm)->p3, 0.0) << nm;

    std::ifstream csv(CIE1931_CSV);
    ASSERT_TRUE(csv) << CIE1931_CSV;
    std::string text;
    std::set<int> abweichend;
    int gelesen = 0;
    while (std::getline(csv, text)) {
        if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) continue;
        std::istringstream s(text);
        int nm;
        char komma;
        double w[3];
        s >> nm >> komma >> w[0] >> komma >> w[1] >> komma >> w[2];
        // Wavelengths between the table's steps have no row to compare with. The 39 rows expected
        // below correspond to 360 to 740 nm in steps of 10.
        if (nm % 10 != 0 || nm > 740) continue;
        ++gelesen;
        const CIE_XYZ* e = zeile(nm);
        const double t[3] = {e->p1, e->p2, e->p3};
        for (int c = 0; c < 3; ++c) {
            const double gerundet = std::round(w[c] * 1000) / 1000;
            EXPECT_NEAR(t[c], w[c], 0.0011) << nm;
            if (std::fabs(t[c] - gerundet) > 1e-9) abweichend.insert(nm);
        }
    }
    EXPECT_EQ(gelesen, 39);
    // The built-in table differs from the published one rounded half up to
    // three decimals in these rows only, by one in the last digit (530, 560
    // and 650 are ties written rounded down).
    EXPECT_EQ(abweichend, (std::set<int>{520, 530, 560, 650, 740}));
}

TEST(Kalibrierung, JointKernelBlocksAndRefusals) {
    DMatrix m[5];
    for (int i = 0; i < 5; ++i) {
        m[i].Create(1, 1);
        m[i].data[0] = i + 1;
    }
    DMatrix out(1, 1);
    ASSERT_EQ(CCMatrixZusammenbau_Krl(&m[0], &m[1], &m[2], &m[3], &m[4], &out), 1);
    // The five inputs are 1 x 1 blocks holding 1 to 5. The first, third and fifth form the
    // diagonal, the second and fourth appear on both sides of it, and the corners stay 0 because
    // the outer blocks are not coupled.
    const std::vector<double> block = {1, 2, 0, 2, 3, 4, 0, 4, 5};
    EXPECT_EQ(std::vector<double>(out.data, out.data + 9), block);

    DVektor v(9);
    for (int i = 0; i < 9; ++i) v.data[i] = i;
    DMatrix z(3, 3);
    EXPECT_EQ(CCVektorMatrixTransformation_Krl(&v, &z), 1);
    EXPECT_EQ(z.data[5], 5);
    DVektor acht(8);
    EXPECT_EQ(CCVektorMatrixTransformation_Krl(&acht, &z), -1);
    // 2 x 4 has the 8 elements of v8, so the count passes and the answer -2 is about the shape,
    // while 8 values for a 3 x 3 matrix gave -1.
    DMatrix zwei(2, 4);
    DVektor v8(8);
    EXPECT_EQ(CCVektorMatrixTransformation_Krl(&v8, &zwei), -2);

    KalibriereKoeffModell002 modell;
    Sensor_RGBVektor rgb(1);
    rgb.AddRGB(1, 2, 3);
    RGBErweiterungVektor t(1);
    modell.InitRGBErweiterungsVektor(&rgb, &t);
    DV w(1, 1.0);
    // Model 002 gives 3 terms per patch, so the matrix has to be 3 x 3: 3 x 4 fails as not square,
    // 4 x 4 as square but of the wrong size.
    DMatrix r34(3, 4), r44(4, 4);
    EXPECT_EQ(CCStatistikTeilMatrixKrl(&t, &w, &r34), -1);
    EXPECT_EQ(CCStatistikTeilMatrixKrl(&t, &w, &r44), -2);
}

TEST(Kalibrierung, SumNormalisedFitReturnsAnExactMatrix) {
    const double M[9] = {0.8, 0.3, 0.1, 0.35, 0.9, 0.05, 0.02, 0.15, 1.1};
    Sensor_RGBVektor rgb(1);
    CIE_XYZVektor xyz(1);
    std::mt19937 zufall(11);
    std::uniform_real_distribution<double> u(5, 100);
    for (int k = 0; k < 12; ++k) {
        const double r[3] = {u(zufall), u(zufall), u(zufall)};
        rgb.AddRGB(r[0], r[1], r[2]);
        xyz.AddXYZ(M[0] * r[0] + M[1] * r[1] + M[2] * r[2], M[3] * r[0] + M[4] * r[1] + M[5] * r[2],
                   M[6] * r[0] + M[7] * r[1] + M[8] * r[2]);
    }
    SpektralMatrixKalibrierung s;
    Sensor_RGB mittel;
    CIE_XYZ weiss;
    DMatrix out(3, 3);
    CIE_LabVektor lab(1);
    ASSERT_EQ(s.Kalibriere3x3(&rgb, &xyz, &mittel, &weiss, &out, &lab), 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.data[i], M[i], 1e-6) << i;
    EXPECT_NEAR(weiss.p1, s.mittelXYZ.p1, 1e-6);
    EXPECT_NEAR(weiss.p3, s.mittelXYZ.p3, 1e-6);
    EXPECT_EQ(lab.count, 12);
    EXPECT_LT(GroessteLab(lab), 1e-4);

    // A channel summing to 0 is refused with the outputs as they were.
    Sensor_RGBVektor schwarz(1);
    schwarz.AddRGB(1, 0, 2);
    // G is 0 in both colours, so its sum cannot serve as a divisor. The 77 and the 12 old Lab
    // entries show that the refusal leaves the outputs alone.
    schwarz.AddRGB(3, 0, 1);
    out.data[0] = 77;
    EXPECT_EQ(s.SummenNormierungRGB(&schwarz), -1);
    EXPECT_EQ(s.Kalibriere3x3(&schwarz, &xyz, &mittel, &weiss, &out, &lab), -1);
    EXPECT_EQ(out.data[0], 77);
    EXPECT_EQ(lab.count, 12);

    // Cross sums run to the longer vector, pairing with element 0.
    Sensor_RGBVektor a(1), b(1);
    for (int k = 0; k < 3; ++k) a.AddRGB(1, 0, 0);
    // For the last two elements a is continued with its element 0, which is 1: 1 + 2 + 3 + 4 + 5 =
    // 15. Stopping at the shorter vector would give 6.
    for (int k = 0; k < 5; ++k) b.AddRGB(k + 1, 0, 0);
    DMatrix kreuz(3, 3);
    s.KreuzproduktSumme(&a, &b, &kreuz);
    EXPECT_EQ(kreuz.data[0], 15);
}

TEST(Kalibrierung, BandSums) {
    FarbTripelVektor src(1);
    for (int k = 0; k < 50; ++k) src.AddFarbTripel(k, 2 * k, 1);
    FarbTripelVektor dst(1);
    // 20 samples to each side make a band of 41. Centres 20 to 29 fit into 50 samples, and with
    // the separate element 0 that makes 11 results.
    EXPECT_EQ(BandSummen(&src, &dst, 20), 11);
    EXPECT_EQ(dst.count, 11);
    double summe = 0;
    for (int k = 0; k <= 40; ++k) summe += k;  // band centred on sample 20
    EXPECT_EQ(dst.GetElement(1)->p1, summe);
    EXPECT_EQ(dst.GetElement(1)->p3, 41);
    // Element 0 is no band: with ones in the third component it holds the total 50 plus 50 / 50,
    // so 51.
    EXPECT_DOUBLE_EQ(dst.GetElement(0)->p3, 50 + 50.0 / 50);
    // A width of 0 acts like 1 here: elements 1 to 48 sum the neighbours k - 1, k and k + 1, which
    // is 3k.
    EXPECT_EQ(BandSummen(&src, &dst, 0), 49);
    for (int k = 1; k < 49; ++k) EXPECT_EQ(dst.GetElement(k)->p1, 3.0 * k) << k;
    FarbTripelVektor kurz(1);
    for (int k = 0; k < 5; ++k) kurz.AddFarbTripel(1, 1, 1);
    // Three samples to each side need 7, and only 5 exist: the call returns 0 and dst keeps the
    // previous 49 results.
    EXPECT_EQ(BandSummen(&kurz, &dst, 3), 0);
    EXPECT_EQ(dst.count, 49);  // untouched
}

TEST(Kalibrierung, StatisticsAssemblyWhitesAndBalance) {
    DV a(3, 1.0), b(2, 2.0), d(3, 3.0), lang(4, 5.0);
    DMatrix M(3, 3);
    ASSERT_EQ(CCVektorZusammenfassung1(&a, &b, &d, &M), 1);
    EXPECT_EQ(std::vector<double>(M.data + 3, M.data + 6), (std::vector<double>{2, 2, 0}));
    M.data[0] = 9;
    // Four values do not fit a row of 3, and the 9 put in beforehand shows that nothing was
    // written. CCVektorZusammenfassung below already refuses the shorter b, which
    // CCVektorZusammenfassung1 fills up with 0.
    EXPECT_EQ(CCVektorZusammenfassung1(&a, &lang, &d, &M), -1);
    EXPECT_EQ(M.data[0], 9);
    EXPECT_EQ(CCVektorZusammenfassung(&a, &b, &d, &M), -1);

    // Element 113 whatever the chart.
    CIE_XYZVektor v24(1), v140(1);
    // Each patch carries its own index as X, so X of the white tells which patch was taken; a
    // chart of only 24 patches has no element 113 and yields 0.
    for (int k = 0; k < 24; ++k) v24.AddXYZ(k, 0, 0);
    for (int k = 0; k < 140; ++k) v140.AddXYZ(k, 0, 0);
    CIE_XYZ w;
    CCGetWeiss(&v24, &w);
    EXPECT_EQ(w.p1, 0);
    CCGetWeiss(&v140, &w);
    EXPECT_EQ(w.p1, 113);

    Sensor_RGBVektor in(1), out(1);
    in.AddRGB(1, 1, 1);
    in.AddRGB(0.5, 1.0, 0.25);
    // The white equals patch 1, and the channels are divided by it: patch 0 becomes 1 / 0.5 = 2 in
    // R and 1 / 0.25 = 4 in B.
    Sensor_RGB weiss(0.5, 1.0, 0.25);
    ASSERT_EQ(CCWeissAbgleich(&in, &weiss, &out), 0);
    EXPECT_EQ(out.GetElement(0)->p1, 2);
    EXPECT_EQ(out.GetElement(0)->p3, 4);
    // With a 0 in the white, patch 1 keeps its 0.5 in R instead of becoming 0.5 / 0.5 = 1,
    // although that channel itself could be divided.
    Sensor_RGB null(0.5, 0, 1);
    Sensor_RGBVektor out2(1);
    CCWeissAbgleich(&in, &null, &out2);
    EXPECT_EQ(out2.GetElement(1)->p1, 0.5);
    Sensor_RGBVektor out3(1);
    CCWeissAbgleichNorm(&in, 1, &out3);
    EXPECT_EQ(out3.GetElement(1)->p1, 1);
    EXPECT_EQ(out3.GetElement(1)->p2, 1);
    EXPECT_EQ(out3.GetElement(1)->p3, 1);

    // Lab-error weights: the squared form is the square of the whole error.
    KalibriereKoeffModell002 m;
    m.WeissIndex = 0;
    VerrauschteTafel t(m);
    RGBErweiterungVektor terme(1);
    m.InitRGBErweiterungsVektor(&t.rgb, &terme);
    CIE_XYZ rw = *t.ref.GetElement(0);
    XYZGewichtVektor g1(1), g2(1);
    CCLabDifferenzXYZ1(&t.ref, &terme, &rw, &t.exakt, &g1);
    CCLabDifferenzXYZ2(&t.ref, &terme, &rw, &t.exakt, &g2);
    ASSERT_EQ(g1.count, t.ref.count);
    EXPECT_GT(g1.GetElement(5)->X, 1);
    for (int k = 0; k < g1.count; ++k) {
        EXPECT_DOUBLE_EQ(g2.GetElement(k)->X, g1.GetElement(k)->X * g1.GetElement(k)->X);
        EXPECT_DOUBLE_EQ(g2.GetElement(k)->Z, g1.GetElement(k)->Y * g1.GetElement(k)->Y);
    }

    // The chromaticity estimate with y = 0 and Y > 0 has no X and Z: 0.
    RGBErweiterungVektor tChrom(1), tRGB(1);
    double eins[3] = {1, 1, 1};
    tChrom.AddRGBErweiterung(3, eins);
    tRGB.AddRGBErweiterung(3, eins);
    DMatrix C(3, 3);
    // With all terms 1 each row just sums up: x = 0.3, Y = 3 and y = 0. The 5s in e show that X
    // and Z are really set to 0 and not left alone.
    const double c[9] = {0.1, 0.1, 0.1, 1, 1, 1, 0, 0, 0};
    std::copy(c, c + 9, C.data);
    CIE_XYZ e(5, 5, 5);
    CCGetWeiss(0, &tRGB, &tChrom, &C, &e);
    EXPECT_EQ(e.p1, 0);
    EXPECT_EQ(e.p2, 3);
    EXPECT_EQ(e.p3, 0);
}

struct Planes {
    CI2Matrix e[3];
    Planes(int rows, int cols) {
        for (CI2Matrix& p : e) {
            p.Create(rows, cols);
            // 5555 marks untouched samples, so a test can tell a refused call from one that
            // painted 0.
            std::fill(p.data, p.data + rows * cols, 5555);
        }
    }
    ~Planes() {
        for (CI2Matrix& p : e) p.Clear();
    }
    int At(int c, int r, int col) const { return e[c].data[r * e[c].columns + col]; }
};

TEST(Kalibrierung, TestImages) {
    Planes p(4, 4);
    ASSERT_EQ(CreateRGBTestbild(&p.e[0], &p.e[1], &p.e[2], 0, 1), 1);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(p.At(0, 0, j), j);
        EXPECT_EQ(p.At(1, 0, j), 3);
        EXPECT_EQ(p.At(2, 0, j), j == 3 ? 0 : 1) << j;
    }
    Planes q(3, 3);
    ASSERT_EQ(Create_rgb_Testbild(&q.e[0], &q.e[1], &q.e[2], 1000), 1);
    // The shares 1/4, 3/4 and 0 add up to 1, so this corner splits the 1000 into 250, 750 and 0.
    EXPECT_EQ(q.At(0, 0, 0), 250);
    EXPECT_EQ(q.At(1, 0, 0), 750);
    EXPECT_EQ(q.At(2, 0, 0), 0);

    // Quadrants of the four gradients: the bottom-right one unmirrored.
    Planes v(8, 8);
    ASSERT_EQ(CreateRGBTestbild4(&v.e[0], &v.e[1], &v.e[2], 10, 2), 1);
    EXPECT_EQ(v.At(0, 4, 4), 10 + 2 * 0);          // min(0, 3 - 0)
    EXPECT_EQ(v.At(2, 4, 7), 10 + 2 * 3);          // column 3 of the quadrant
    EXPECT_EQ(v.At(0, 0, 0), 10 + 2 * 3);          // top-left: mirrored, pattern column 3
    EXPECT_EQ(v.At(1, 3, 4), 10 + 2 * 3);          // top-right: row 0 at the bottom, G = n - 1 - 0

    // Triangle with a mark: an equal-energy mark lands on the diagonal's far
    // side (row min, column max of its two indices) with its own colour.
    Planes t(12, 12);
    Sensor_RGBVektor marks(1);
    marks.AddRGB(1, 1, 1);
    ASSERT_EQ(Create_rgb_Testbild(&marks, &t.e[0], &t.e[1], &t.e[2], 900), 1);
    // The mark's shares are 1/3 each. With 12 columns, I = 2/3 * 13 - 1 = 7.67, cut to 7, and K =
    // 13/3 - 1 = 3.33, cut to 3, so the mark sits in row 3, column 7 with 900 / 3 = 300.
    const int I = static_cast<int>((1 - 1.0 / 3) * 13 - 1), K = static_cast<int>(1.0 / 3 * 13 - 1);
    EXPECT_EQ(p.At(0, 0, 0), 0);
    EXPECT_EQ(t.At(0, std::min(I, K), std::max(I, K)), 300);
    EXPECT_EQ(t.At(1, 0, 11), 0);  // above the diagonal, away from the mark: black

    // Strip form: 12 columns, 3 strip rows below the square; the ramp of the
    // white mark reaches top / columns * k.
    Planes s(15, 12);
    Sensor_RGBVektor w(1);
    w.AddRGB(2, 2, 2);
    ASSERT_EQ(Create_rgb_Testbild(&w, 0, &s.e[0], &s.e[1], &s.e[2], 900, 2, 3, 1200), 1);
    // Rows 12 to 14 are the strip, and its column 6 holds 1200 / 12 * 6 = 600.
    EXPECT_EQ(s.At(0, 13, 6), 600);
    EXPECT_EQ(Create_rgb_Testbild(&w, 0, &s.e[0], &s.e[1], &s.e[2], 900, 2, 2, 1200), -1);

    // Not square: -1, untouched.
    Planes r(3, 4);
    EXPECT_EQ(CreateRGBTestbild(&r.e[0], &r.e[1], &r.e[2], 0, 1), -1);
    EXPECT_EQ(Create_rgb_Testbild(&r.e[0], &r.e[1], &r.e[2], 10), -1);
    EXPECT_EQ(r.At(0, 0, 0), 5555);
}

TEST(Kalibrierung, ComparisonCells) {
    Planes p(20, 20);
    XYZRGBVergleich000 v(1, 1);
    ASSERT_EQ(v.Init(&p.e[0], &p.e[1], &p.e[2]), 1);
    RGBIntTripel oben(100, 200, 300), unten(7, 8, 9);
    ASSERT_EQ(v.FarbfeldMalen(0, 0, &oben, &unten), 1);
    struct Punkt {
        int r, c, wert;
    };
    // The points sit next to the edges. Rows and columns 4 to 16 are the painted cell with 0
    // around it, and from row 10 the lower colour takes over. Columns 8 to 12 carry an inset with
    // the colours swapped, in rows 7 to 9 above and 10 to 13 below.
    const Punkt punkte[] = {{4, 4, 100},  {6, 8, 100},  {10, 4, 7},  {16, 16, 7}, {17, 4, 0}, {3, 4, 0},
                            {4, 17, 0},   {7, 8, 7},    {9, 12, 7},  {10, 8, 100}, {13, 12, 100}, {14, 8, 7},
                            {4, 16, 100}, {13, 13, 7}};
    for (const Punkt& q : punkte) EXPECT_EQ(p.At(0, q.r, q.c), q.wert) << q.r << "," << q.c;

    // A 2 x 3 grid on 600 x 1000: patches of 300 x 333, column by column.
    Planes gross(600, 1000);
    XYZRGBVergleich000 g(2, 3);
    g.Init(&gross.e[0], &gross.e[1], &gross.e[2]);
    EXPECT_EQ(g.patchWidth, 333);
    EXPECT_EQ(g.patchHeight, 300);
    FarbTripelVektor farben(1);
    // Only R differs from patch to patch and so identifies it; 20000 and -5 lie outside 0..16383
    // and show the limits.
    for (int k = 0; k < 6; ++k) farben.AddFarbTripel(1000 * (k + 1), 20000, -5);
    ASSERT_EQ(g.FarbvergleichsTafel(&farben), 1);
    EXPECT_EQ(gross.At(0, 5, 5), 1000);
    EXPECT_EQ(gross.At(0, 305, 5), 2000);
    EXPECT_EQ(gross.At(0, 5, 338), 3000);
    EXPECT_EQ(gross.At(1, 5, 5), 16383);  // limited
    EXPECT_EQ(gross.At(2, 5, 5), 0);

    // A grid without rows paints nothing.
    Planes leer(10, 10);
    XYZRGBVergleich000 n(0, 3);
    n.Init(&leer.e[0], &leer.e[1], &leer.e[2]);
    EXPECT_EQ(n.FarbvergleichsTafel(&farben), 1);
    EXPECT_EQ(leer.At(0, 0, 0), 5555);
}

TEST(Kalibrierung, ComparisonChartWithLabDifferences) {
    KalibriereKoeffModell002 m;
    m.WeissIndex = 0;
    Tafel t(m, 6, 21);
    RGBErweiterungVektor terme(1);
    m.InitRGBErweiterungsVektor(&t.rgb, &terme);
    DMatrix D(3, 3);
    // 100 times the identity turns XYZ into plane values directly: X = 20.5 appears as 2050 in the
    // first plane.
    const double d[9] = {100, 0, 0, 0, 100, 0, 0, 0, 100};
    std::copy(d, d + 9, D.data);
    Planes p(60, 90);
    XYZRGBVergleich000 v(2, 3);
    v.Init(&p.e[0], &p.e[1], &p.e[2]);
    CIE_XYZ weiss = *t.ref.GetElement(0);
    CIE_LabVektor out(1);
    out.AddLab(9, 9, 9);
    ASSERT_EQ(v.FarbvergleichsTafel(&t.ref, &terme, &t.exakt, &D, &weiss, &out), 1);
    ASSERT_EQ(out.count, 6);
    EXPECT_LT(GroessteLab(out), 1e-9);  // the exact matrix reproduces every patch
    // Upper and lower halves of patch 1 (below patch 0) agree.
    EXPECT_EQ(p.At(0, 30 + 5, 5), p.At(0, 30 + 20, 5));
    // Cells are 60 / 2 = 30 rows high, so patch 1 starts at row 30 and its halves meet at row 45;
    // rows 35 and 50 lie on either side.
    EXPECT_EQ(p.At(0, 30 + 5, 5), static_cast<int>(std::min(16383.0, 100 * t.ref.GetElement(1)->p1)));
}

}  // namespace
