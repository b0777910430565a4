/*
 * Exercises the colour calibration through its abstract interface, mostly on synthetic charts
 * whose correct result is known in advance. A chart's reference values are drawn at random, its
 * measurement is computed from them, and the matrix read back after calibration is compared with
 * one composed by hand or fitted directly. Primaries, whites, reference vector and mask have to be
 * set before a calibration, since it checks the measurement against them. Refusal tests first
 * store a good state, then provoke an error and read the state back. The light source tests go
 * from a temperature to a colour and back again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "colour/FarbTabellen.h"
#include "colour/FarbTransformation.h"
#include "colour/KalibriereKoeffModell.h"
#include "colour/KalibrierStatistik.h"
#include "colour/Lichtquellen.h"
#include "colour/PavetFarbmanagementInterface1.h"
#include "colour/XYZGewichtung.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/PavetFarbmanagementInterface.h"

namespace {

using Fm = std::unique_ptr<PavetFarbmanagementInterface>;

// The value passed here comes back from GetGwMax. Each call gives a new object, so a test never
// sees matrices or masks left by another one.
Fm Neu() { return Fm(CreatePavetFarbmanagementInterface(0x3FFF)); }

// The primaries and whites the camera core passes (chromaticity triples).
CIE_XYZ Chroma(double x, double y) { return CIE_XYZ(x, y, 1 - x - y); }
// Only x and y are given; Chroma fills z so that the triple sums to 1. The D50 white below has its
// three components written out and sums to 1 as well.
const CIE_XYZ kRot = Chroma(0.64, 0.33), kGruen = Chroma(0.30, 0.60), kBlau = Chroma(0.15, 0.06);
const CIE_XYZ kD65 = Chroma(0.3127, 0.3290), kD50(0.3457, 0.3586, 0.2957);

struct Matrix3 {
    double m[9];
};

// Gives a vector a known length before a call that must be refused; if n is still 2 afterwards,
// the call did not resize it.
struct DV : DVektor {
    DV(int n, double v) { Create(n, v); }
};

// A chart of n patches, white patch w brightest, measured through mix.
struct Tafel {
    // The 1 is not an element: the vectors start empty, so after n additions count is n.
    CIE_XYZVektor ref{1};
    Sensor_RGBVektor rgb{1};
    IVektor maske;
    // The seed is fixed, so two charts built with the same arguments are equal; the refusal tests
    // rely on this when they build a good and a spoilt copy. The white patch draws no random
    // numbers, and its 95, 100, 108 lie above the range 5 to 80 of the others.
    Tafel(int n, int w, const Matrix3& mix, unsigned seed) {
        std::mt19937 z(seed);
        std::uniform_real_distribution<double> u(5, 80);
        for (int k = 0; k < n; ++k) {
            const double X = k == w ? 95.0 : u(z), Y = k == w ? 100.0 : u(z), Zz = k == w ? 108.0 : u(z);
            ref.AddXYZ(X, Y, Zz);
            const double* m = mix.m;
            // mix is stored row by row and takes XYZ to RGB. With the diagonal 0.8, 1.1, 0.6 the
            // white patch measures 76, 110 and 64.8.
            rgb.AddRGB(m[0] * X + m[1] * Y + m[2] * Zz, m[3] * X + m[4] * Y + m[5] * Zz, m[6] * X + m[7] * Y + m[8] * Zz);
        }
        // The mask must be as long as the chart or the calibration refuses it. Small charts keep
        // all zeros; the 240-patch chart marks patches 216 to 227, the same twelve a fresh object
        // marks by default.
        maske.Create(n, 0);
        if (n == 240)
            for (int k = 216; k < 228; ++k) maske.data[k] = 1;
    }
};

// Sets what a calibration needs apart from the measurement. The constants are copied into locals
// because the setters take pointers to non-const. A failing ASSERT leaves only this helper, and
// the calling test runs on.
void KameraKern(PavetFarbmanagementInterface& f, Tafel& t, int typ, int weiss) {
    CIE_XYZ r = kRot, g = kGruen, b = kBlau, w = kD65, pcs = kD50;
    ASSERT_EQ(f.SetRGBPrimaerfarben(&r, &g, &b, &w), 0);
    ASSERT_EQ(f.SetPCSWeiss(&pcs), 0);
    // This setter answers with the number of patches, where its neighbours answer 0.
    ASSERT_EQ(f.SetReferenzVektor(&t.ref, typ, weiss), t.ref.count);
    ASSERT_EQ(f.SetFarbfeldMaske(&t.maske), 0);
}

// K composed by hand: E diag(rgbWhite / pcs) diag(pcs / refWhite) mix^-1 diag(rgb of the white patch).
std::vector<double> Erwartet(const Matrix3& mixInvers, const CIE_XYZ& refWeiss, const Sensor_RGB& rgbWeiss) {
    // E takes XYZ to RGB for the given primaries and white; the whites and the inverse mixing are
    // then multiplied in from the right.
    CIE_XYZ r = kRot, g = kGruen, b = kBlau, w = kD65;
    DMatrix E(3, 3);
    TM_EBU_von_XYZ_nach_RGB(&r, &g, &b, &w, &E);
    const double rw[3] = {kD65.p1, kD65.p2, kD65.p3}, ref[3] = {refWeiss.p1, refWeiss.p2, refWeiss.p3};
    const double cw[3] = {rgbWeiss.p1, rgbWeiss.p2, rgbWeiss.p3};
    // diag(rw / pcs) diag(pcs / ref) = diag(rw / ref).
    std::vector<double> K(9, 0.0);
    // Check for the product: applied to a white-normalised (1, 1, 1), the factor cw restores the
    // measured white, mixInvers turns it into the reference white, rw / ref turns that into D65,
    // and E gives the RGB of D65.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += E.data[i * 3 + k] * (rw[k] / ref[k]) * mixInvers.m[k * 3 + j];
            // The factor depends on the column j alone, because the diagonal matrix of the
            // measured white stands at the right end of the product. Using cw[i] would scale the
            // output channels instead.
            K[i * 3 + j] = s * cw[j];
        }
    return K;
}

// The camera core's road on a fresh object: calibrated with model 1, K read.
Fm Kalibriert(Tafel& t, int typ, int weiss, CIE_LabVektor& lab, DMatrix& K) {
    // EXPECT is used in here because ASSERT needs a function returning void. The calibrated object
    // is handed back so that callers can go on testing its state.
    Fm f = Neu();
    KameraKern(*f, t, typ, weiss);
    EXPECT_EQ(f->Kalibrierung(1, &t.rgb, &lab, nullptr), 0);
    EXPECT_EQ(f->GetKalibrierMatrix(&K), 0);
    return f;
}

// Largest absolute component over the whole vector. An empty vector gives 0 and would pass an
// upper limit, which is why the callers check the count as well.
double GroessteLab(CIE_LabVektor& d) {
    double m = 0;
    for (int k = 0; k < d.count; ++k) {
        const CIE_Lab* e = d.GetElement(k);
        m = std::max({m, std::fabs(e->p1), std::fabs(e->p2), std::fabs(e->p3)});
    }
    return m;
}

// With a diagonal mixing the ratios X/R, Y/G and Z/B are the same on each patch, so a correction
// by such ratios finds no uneven light, and a 3 x 3 matrix can undo the measurement exactly.
TEST(Farbmanagement, CameraCoreRoadOnA240PatchChartUnderEvenLight) {
    const Matrix3 mix = {{0.8, 0, 0, 0, 1.1, 0, 0, 0, 0.6}};
    const Matrix3 invers = {{1 / 0.8, 0, 0, 0, 1 / 1.1, 0, 0, 0, 1 / 0.6}};
    Tafel t(240, 113, mix, 4);
    CIE_LabVektor lab(1);
    DMatrix K(1, 1);
    Fm f = Kalibriert(t, 1, 113, lab, K);
    ASSERT_EQ(K.rows, 3);
    ASSERT_EQ(K.columns, 3);
    const std::vector<double> e = Erwartet(invers, *t.ref.GetElement(113), *t.rgb.GetElement(113));
    // The tolerance is relative, with a small absolute part so that entries near 0 are not held to
    // an impossible limit.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(K.data[i], e[i], 1e-5 * std::fabs(e[i]) + 1e-9) << i;
    EXPECT_EQ(lab.count, 240);
    EXPECT_LT(GroessteLab(lab), 1e-3);
    // The caller's mask is the one it set.
    IVektor m;
    f->GetFarbfeldMaske(&m);
    EXPECT_EQ(m.n, 240);
    // 216 is the first marked patch and 215 the last one before it, so a mask shifted by one entry
    // would fail here.
    EXPECT_EQ(m.data[216], 1);
    EXPECT_EQ(m.data[215], 0);
}

// Here each channel mixes X, Y and Z, so the matrix has to undo crosstalk as well as gains. The
// chart is small and of type 3, and its white is patch 3.
TEST(Farbmanagement, CameraCoreRoadOnA24PatchChartThroughAFullMixing) {
    const Matrix3 mix = {{0.7, 0.2, 0.05, 0.15, 0.9, 0.1, 0.02, 0.1, 0.8}};
    Tafel t(24, 3, mix, 8);
    // The inverse of the mixing, for the chain by hand.
    DMatrix M(3, 3), Mi(3, 3);
    // Both sides hold nine values row by row, so a plain copy is enough in either direction.
    std::copy(mix.m, mix.m + 9, M.data);
    MInvers(&M, &Mi, 1e-12, 1000);
    Matrix3 invers;
    std::copy(Mi.data, Mi.data + 9, invers.m);
    Fm f = Neu();
    KameraKern(*f, t, 3, 3);
    CIE_LabVektor lab(1);
    ASSERT_EQ(f->Kalibrierung(1, &t.rgb, &lab, nullptr), 0);
    DMatrix K(1, 1);
    f->GetKalibrierMatrix(&K);
    const std::vector<double> e = Erwartet(invers, *t.ref.GetElement(3), *t.rgb.GetElement(3));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(K.data[i], e[i], 1e-5 * std::fabs(e[i]) + 1e-9) << i;
    EXPECT_EQ(lab.count, 24);
    EXPECT_LT(GroessteLab(lab), 1e-3);
    // Type 3 is not chart-normalised: the measured vector is the caller's.
    Sensor_RGBVektor zurueck(1);
    f->GetSensorVektor(&zurueck);
    // Exact equality is meant: any scaling of the stored measurement, however small, would show.
    EXPECT_EQ(zurueck.GetElement(7)->p2, t.rgb.GetElement(7)->p2);
}

// Repeats the second and third fit directly on the model class and compares them with what the
// interface wrote. The second works on the raw vectors, the third on the white-normalised
// measurement and the reference adapted to the PCS white.
TEST(Farbmanagement, LabHoldsTheSecondFitAndLab2TheThird) {
    // A measurement with a gamma: no fit is exact, so the differences show
    // which fit wrote them.
    Tafel t(24, 3, {{1, 0, 0, 0, 1, 0, 0, 0, 1}}, 12);
    // GetElement gives access to the stored element, so the chart is changed in place. The
    // exponents 0.8, 0.9 and 1.1 differ by channel, so no common curve remains.
    for (int k = 0; k < t.rgb.count; ++k) {
        Sensor_RGB* e = t.rgb.GetElement(k);
        *e = Sensor_RGB(std::pow(e->p1, 0.8), std::pow(e->p2, 0.9), std::pow(e->p3, 1.1));
    }
    Fm f = Neu();
    KameraKern(*f, t, 3, 3);
    CIE_LabVektor lab(1), lab2(1);
    ASSERT_EQ(f->Kalibrierung(4, &t.rgb, &lab, &lab2), 0);  // model 003, SG

    KalibriereKoeffModell003 m;
    // The fit has no parameter for the white patch and takes it from this field, so the field must
    // be set before the first fit.
    m.WeissIndex = 3;
    DMatrix C(1, 1);
    CIE_XYZ w;
    CIE_LabVektor d2(1), d3(1);
    // The model answers 1 on success, whereas the interface answers 0.
    ASSERT_EQ(m.KalibriereKoeffModell_SG(&t.rgb, &t.ref, &w, &t.maske, &C, &d2), 1);
    Sensor_RGBVektor norm(1);
    CCWeissAbgleichNorm(&t.rgb, 3, &norm);
    const CIE_XYZ* rw = t.ref.GetElement(3);
    // Multiplying the reference white by this ratio gives exactly kD50; for X, 95 times 0.3457 /
    // 95.
    CIE_XYZ q(kD50.p1 / rw->p1, kD50.p2 / rw->p2, kD50.p3 / rw->p3);
    CIE_XYZVektor adapt(1);
    CCWeissAbgleich(&t.ref, &q, &adapt);
    ASSERT_EQ(m.KalibriereKoeffModell_SG(&norm, &adapt, &w, &t.maske, &C, &d3), 1);
    ASSERT_EQ(lab.count, 24);
    ASSERT_EQ(lab2.count, 24);
    // Guards the comparison below: if the fit were exact, the differences would be near zero in
    // both vectors and a mix-up of the two could pass.
    EXPECT_GT(GroessteLab(d2), 0.01);
    for (int k = 0; k < 24; ++k) {
        EXPECT_NEAR(lab.GetElement(k)->p2, d2.GetElement(k)->p2, 1e-9) << k;
        EXPECT_NEAR(lab2.GetElement(k)->p3, d3.GetElement(k)->p3, 1e-9) << k;
    }
}

// Walks through the model indices and argument errors. An unknown model gives -1, unsuitable data
// gives kFmArgument, and after either the last good matrix and measurement must still be there.
TEST(Farbmanagement, ModelIndicesAndRefusals) {
    Tafel t(24, 3, {{0.7, 0.2, 0.05, 0.15, 0.9, 0.1, 0.02, 0.1, 0.8}}, 8);
    Fm f = Neu();
    KameraKern(*f, t, 3, 3);
    CIE_LabVektor lab(1);
    ASSERT_EQ(f->Kalibrierung(0, &t.rgb, &lab, nullptr), 0);
    DMatrix null0(1, 1), K(1, 1);
    f->GetKalibrierMatrix(&null0);
    // These indices must give bit for bit the matrix of model 0, so the comparison has no
    // tolerance.
    for (int model : {36, 47, 53, 72, 76}) {
        ASSERT_EQ(f->Kalibrierung(model, &t.rgb, &lab, nullptr), 0) << model;
        f->GetKalibrierMatrix(&K);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(K.data[i], null0.data[i]) << model;
    }
    // 79 and a negative index: -1, nothing changes.
    Sensor_RGBVektor anders(1);
    // The length is right, so only the model index can cause the refusal, and the constant values
    // would be recognised if they had replaced the stored measurement.
    for (int k = 0; k < 24; ++k) anders.AddRGB(1, 2, 3);
    EXPECT_EQ(f->Kalibrierung(79, &anders, &lab, nullptr), -1);
    EXPECT_EQ(f->Kalibrierung(-1, &anders, &lab, nullptr), -1);
    f->GetKalibrierMatrix(&K);
    EXPECT_EQ(K.data[4], null0.data[4]);
    Sensor_RGBVektor zurueck(1);
    f->GetSensorVektor(&zurueck);
    EXPECT_EQ(zurueck.GetElement(5)->p1, t.rgb.GetElement(5)->p1);

    // Refused before any member changes: counts, white index, null lab.
    Sensor_RGBVektor kurz(1);
    // One patch fewer than the 24 of the reference.
    for (int k = 0; k < 23; ++k) kurz.AddRGB(1, 2, 3);
    EXPECT_EQ(f->Kalibrierung(1, &kurz, &lab, nullptr), kFmArgument);
    EXPECT_EQ(f->Kalibrierung(1, &t.rgb, nullptr, nullptr), kFmArgument);
    // Valid white indices run from 0 to 23. The setter's answer is not looked at; the error has to
    // be reported when the calibration runs.
    f->SetReferenzVektor(&t.ref, 3, 24);
    EXPECT_EQ(f->Kalibrierung(1, &t.rgb, &lab, nullptr), kFmArgument);
    f->SetReferenzVektor(&t.ref, 1, 3);  // a 240-patch type with 24 patches
    EXPECT_EQ(f->Kalibrierung(1, &t.rgb, &lab, nullptr), kFmArgument);
    // Back to a valid reference, so that the next refusal can come only from the mask, which is
    // one entry too long.
    f->SetReferenzVektor(&t.ref, 3, 3);
    IVektor lang;
    lang.Create(25, 0);
    f->SetFarbfeldMaske(&lang);
    EXPECT_EQ(f->Kalibrierung(1, &t.rgb, &lab, nullptr), kFmArgument);
    f->GetSensorVektor(&zurueck);
    EXPECT_EQ(zurueck.GetElement(5)->p1, t.rgb.GetElement(5)->p1);
    f->GetKalibrierMatrix(&K);
    EXPECT_EQ(K.data[4], null0.data[4]);

    // Matrix setters: 3 x the model's term count, or -2 with nothing changed.
    DMatrix falsch(3, 6), gut(3, 3);
    EinheitsMatrix(&gut, 3);
    EXPECT_EQ(f->SetKameraPCSMatrix(1, &falsch), kFmArgument);
    EXPECT_EQ(f->SetRohMatrix(1, &falsch), kFmArgument);
    EXPECT_EQ(f->SetInversMatrix(80, &gut), -1);
    Sensor_RGB eins(1, 1, 1);
    EXPECT_EQ(f->SetSensorXYZMatrix(4, &gut, 0, &eins), kFmArgument);  // model 4 has 6 terms
    f->GetKalibrierMatrix(&K);
    EXPECT_EQ(K.data[4], null0.data[4]);
    EXPECT_EQ(f->SetRohMatrix(4, &falsch), 0);
    int modell = -1;
    // Starts as 1 x 1; the getter gives it the stored size.
    DMatrix roh(1, 1);
    f->GetRohMatrix(&modell, &roh);
    EXPECT_EQ(modell, 4);
    EXPECT_EQ(roh.columns, 6);
}

// A chart that gives no finite matrix is refused: a reference white with a
// component of 0 (the PCS white is divided by it), below 0, or a value that
// is not finite. The matrix and the measured vector stay as they were and
// no value read back is NaN or infinite.
TEST(Farbmanagement, ChartsWithoutAFiniteMatrixAreRefused) {
    const Matrix3 mix = {{0.7, 0.2, 0.05, 0.15, 0.9, 0.1, 0.02, 0.1, 0.8}};
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // One spoilt value in an otherwise good chart.
    struct Fall {
        const char* was;
        int patch;        // the patch changed
        bool referenz;    // in the reference (else the measurement)
        int komponente;   // 0 X/R, 1 Y/G, 2 Z/B
        double wert;
    };
    const Fall faelle[] = {
        {"reference white X 0", 3, true, 0, 0.0}, {"reference white Y 0", 3, true, 1, 0.0},
        {"reference white Z 0", 3, true, 2, 0.0}, {"reference white Z below 0", 3, true, 2, -1.0},
        {"reference white NaN", 3, true, 1, nan}, {"reference patch infinite", 9, true, 0, inf},
        {"measured patch NaN", 11, false, 2, nan}, {"measured white infinite", 3, false, 0, inf},
    };
    // Each case starts with a new object that has been calibrated on a good chart, so there is a
    // matrix and a measurement to lose, and no case depends on the one before.
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.was);
        Tafel gut(24, 3, mix, 8);
        CIE_LabVektor lab(1);
        DMatrix vorher(1, 1);
        Fm f = Kalibriert(gut, 3, 3, lab, vorher);

        Tafel t(24, 3, mix, 8);
        // The two vectors have different element types, so both pointers are cast to their common
        // base to let the conditional expression yield one type.
        FarbTripel* e = fall.referenz ? static_cast<FarbTripel*>(t.ref.GetElement(fall.patch))
                                      : static_cast<FarbTripel*>(t.rgb.GetElement(fall.patch));
        (fall.komponente == 0 ? e->p1 : fall.komponente == 1 ? e->p2 : e->p3) = fall.wert;
        // The measurement scaled, so that a calibration that went through
        // would show in the measured vector.
        for (int k = 0; k < t.rgb.count; ++k) {
            // Doubling keeps the spoilt value spoilt, since twice NaN is NaN and twice infinity is
            // infinity.
            Sensor_RGB* m = t.rgb.GetElement(k);
            *m = Sensor_RGB(m->p1 * 2, m->p2 * 2, m->p3 * 2);
        }
        // Only the reference is replaced. Primaries, whites and mask remain from the good
        // calibration.
        f->SetReferenzVektor(&t.ref, 3, 3);
        EXPECT_EQ(f->Kalibrierung(1, &t.rgb, &lab, nullptr), kFmArgument);
        DMatrix K(1, 1), P(1, 1);
        f->GetKalibrierMatrix(&K);
        // ASSERT, because the loop below reads nine values.
        ASSERT_EQ(K.rows * K.columns, 9);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(K.data[i], vorher.data[i]) << i;
        int modell = -1;
        f->GetKameraPCSMatrix(&modell, &P);
        for (int i = 0; i < P.rows * P.columns; ++i) EXPECT_TRUE(std::isfinite(P.data[i])) << i;
        Sensor_RGBVektor zurueck(1);
        f->GetSensorVektor(&zurueck);
        // None of the cases touches patch 5, so a measurement taken over by mistake would show
        // here as exactly twice the expected value.
        EXPECT_EQ(zurueck.GetElement(5)->p1, gut.rgb.GetElement(5)->p1);
    }
}

// The calibration from spectra divides by the reference white the spectra
// give: a white remission of 0 is refused, the matrix unchanged.
TEST(Farbmanagement, SpectraWithADarkWhiteAreRefused) {
    // No calibration comes first: the matrix of a fresh object serves as the state that must
    // survive.
    Fm f = Neu();
    DMatrix vorher(1, 1), K(1, 1);
    f->GetKalibrierMatrix(&vorher);
    // Wavelengths in row 0 (tenths of nm), then one remission row per
    // patch; patch 0, the white, reflects nothing.
    CI2Matrix tafel;
    tafel.Create(4, 3);
    // Three wavelengths of 400, 550 and 700 nm, then three patches. The two patches after the
    // white have ordinary values, so the zero row is the only cause of refusal.
    const uint16_t werte[12] = {4000, 5500, 7000, 0, 0, 0, 500, 600, 700, 300, 900, 200};
    std::copy(werte, werte + 12, tafel.data);
    // The table itself is accepted; the dark white is reported only by the calibration that would
    // divide by it.
    ASSERT_EQ(f->SetRemissionsSpektren(&tafel, 0, 0), 0);
    CIE_LabVektor lab(1);
    EXPECT_EQ(f->KalibrierungAusSpektren(1, &lab, nullptr), kFmArgument);
    f->GetKalibrierMatrix(&K);
    ASSERT_EQ(K.rows * K.columns, vorher.rows * vorher.columns);
    for (int i = 0; i < K.rows * K.columns; ++i) EXPECT_EQ(K.data[i], vorher.data[i]) << i;
    tafel.Clear();
}

// Matrix setters take only finite matrices.
TEST(Farbmanagement, MatrixSettersRefuseValuesThatAreNotFinite) {
    Fm f = Neu();
    DMatrix m(3, 3);
    EinheitsMatrix(&m, 3);
    // Index 4 is the centre of the 3 x 3 matrix. The other entries are those of the identity, so
    // this value alone causes the refusals.
    m.data[4] = std::nan("");
    Sensor_RGB eins(1, 1, 1);
    EXPECT_EQ(f->SetSensorXYZMatrix(1, &m, 0, &eins), kFmArgument);
    EXPECT_EQ(f->SetKameraPCSMatrix(1, &m), kFmArgument);
    EXPECT_EQ(f->SetRohMatrix(1, &m), kFmArgument);
    m.data[4] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(f->SetInversMatrix(1, &m), kFmArgument);
    DMatrix K(1, 1);
    f->GetKalibrierMatrix(&K);
    for (int i = 0; i < K.rows * K.columns; ++i) EXPECT_TRUE(std::isfinite(K.data[i])) << i;
    // Whites that give no finite camera matrix: a black camera white leaves
    // nothing to adapt by, a white that is not finite nothing to divide.
    EinheitsMatrix(&m, 3);
    // The bad values sit in the first component of their whites, and it is the first components
    // that are checked after reading back.
    CIE_XYZ weiss(0.9642, 1, 0.8249), unendlich(std::numeric_limits<double>::infinity(), 1, 1);
    Sensor_RGB schwarz(0, 0, 0), nan(std::nan(""), 1, 1);
    EXPECT_EQ(f->SetKameraPCSMatrix(1, &m, &weiss, &schwarz, 0), kFmArgument);
    EXPECT_EQ(f->SetKameraPCSMatrix(1, &m, &unendlich, &eins, 0), kFmArgument);
    EXPECT_EQ(f->SetSensorXYZMatrix(1, &m, 0, &nan), kFmArgument);
    DMatrix C(1, 1);
    int modell = -1;
    CIE_XYZ pcs;
    Sensor_RGB kamera;
    // Reads back what the refused calls could have left behind: matrix, PCS white and camera
    // white.
    f->GetSensorXYZMatrix(&modell, &C, &pcs, &kamera);
    for (int i = 0; i < C.rows * C.columns; ++i) EXPECT_TRUE(std::isfinite(C.data[i])) << i;
    EXPECT_TRUE(std::isfinite(pcs.p1) && std::isfinite(kamera.p1));
    f->GetKalibrierMatrix(&K);
    for (int i = 0; i < K.rows * K.columns; ++i) EXPECT_TRUE(std::isfinite(K.data[i])) << i;
    // Sound whites are taken.
    EXPECT_EQ(f->SetKameraPCSMatrix(1, &m, &weiss, &eins, 0), 0);
}

// Calibrates the same chart twice, once with the spoilt patches masked by hand and once with the
// plane finding them. Equal matrices show that both ways leave out the same patches.
TEST(Farbmanagement, TheExclusionPlaneActsOnTheFitsOnly) {
    const Matrix3 mix = {{0.7, 0.2, 0.05, 0.15, 0.9, 0.1, 0.02, 0.1, 0.8}};
    Tafel t(24, 3, mix, 8);
    // Spoil three patches, each with a red well above its green after the
    // white normalisation; the plane R - G > 0.01 finds them.
    for (int k : {5, 11, 17}) {
        Sensor_RGB* e = t.rgb.GetElement(k);
        // After division by the white, red is three times green here, so R - G equals twice the
        // normalised green, well above 0.01.
        e->p1 = 3 * e->p2 * t.rgb.GetElement(3)->p1 / t.rgb.GetElement(3)->p2;
    }
    // The reference: the same chart with those patches masked by the caller.
    Fm a = Neu();
    KameraKern(*a, t, 3, 3);
    IVektor maske;
    maske.Create(24, 0);
    std::vector<int> verdorben;
    for (int k = 0; k < 24; ++k) {
        const Sensor_RGB* e = t.rgb.GetElement(k);
        const Sensor_RGB* w = t.rgb.GetElement(3);
        // The same condition as the plane with normal (1, -1, 0), written out by hand. Patches
        // that happen to satisfy it without being spoilt are masked too, hence the check for at
        // least three below.
        if (e->p1 / w->p1 - e->p2 / w->p2 > 0.01) {
            maske.data[k] = 1;
            verdorben.push_back(k);
        }
    }
    ASSERT_GE(verdorben.size(), 3u);
    a->SetFarbfeldMaske(&maske);
    CIE_LabVektor lab(1);
    ASSERT_EQ(a->Kalibrierung(1, &t.rgb, &lab, nullptr), 0);
    DMatrix Ka(1, 1), Kb(1, 1);
    a->GetKalibrierMatrix(&Ka);

    Fm b = Neu();
    KameraKern(*b, t, 3, 3);
    // The mask of this object is all zeros, so only the plane can exclude patches.
    Sensor_RGB normale(1, -1, 0);
    b->SetAusblendEbene(&normale);
    ASSERT_EQ(b->Kalibrierung(1, &t.rgb, &lab, nullptr), 0);
    b->GetKalibrierMatrix(&Kb);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(Kb.data[i], Ka.data[i], 1e-9) << i;
    IVektor zurueck;
    // The patches found by the plane must not be written into the mask the caller set.
    b->GetFarbfeldMaske(&zurueck);
    for (int k = 0; k < 24; ++k) EXPECT_EQ(zurueck.data[k], 0) << k;
    EXPECT_EQ(lab.count, 24);  // excluded patches keep their Lab entries
}

// Checks the defaults of a new object, then how the white, mask and reference setters change them,
// and finally the white adaptation on its own.
TEST(Farbmanagement, FreshObjectWhitesAndAdaptation) {
    Fm f = Neu();
    int a = 0, b = 0, c = 0;
    f->GetVersion(a, b, c);
    EXPECT_EQ(a * 10000 + b * 100 + c, 10925);
    EXPECT_EQ(f->GetGwMax(), 0x3FFF);
    CIE_XYZVektor leer(1);
    int typ = 0, weiss = 0;
    f->GetReferenzVektor(&leer, &typ, &weiss);
    EXPECT_EQ(typ, 1);
    EXPECT_EQ(weiss, 113);
    IVektor m;
    f->GetFarbfeldMaske(&m);
    ASSERT_EQ(m.n, 240);
    int gesetzt = 0;
    // The entries are 0 or 1, so the sum counts the marked patches.
    for (int k = 0; k < 240; ++k) gesetzt += m.data[k];
    EXPECT_EQ(gesetzt, 12);
    EXPECT_EQ(m.data[216] + m.data[227], 2);
    CIE_XYZ w;
    int art = 9;
    double kelvin = 0;
    f->GetPCSWeissUndTemperatur(&w, &art, &kelvin);
    EXPECT_EQ(art, 0);
    EXPECT_EQ(kelvin, 5000);
    ColorTableSearch_Prm suche;
    EXPECT_EQ(f->SetTabellensucheParameter(&suche), 1);  // where the other setters answer 0

    // SetPCSWeiss recomputes the temperature: the radiator of 6500 K.
    CIE_XYZVektor cmf(1);
    int s0, s1, s2;
    InitXYZSpektrum(&cmf, s0, s1, s2);
    FarbTripel p;
    PlanckStrahlungsTripel(6500, 300, 790, 10, &cmf, &p);
    // Scaled to Y = 1, as a white is given; the division leaves the chromaticity unchanged.
    CIE_XYZ planck(p.p1 / p.p2, 1, p.p3 / p.p2);
    f->SetPCSWeiss(&planck);
    f->GetPCSWeissUndTemperatur(&w, &art, &kelvin);
    // A white set without a temperature gets the kind -1 and a computed temperature. Set together
    // with both, as below, it keeps the given values unchanged.
    EXPECT_EQ(art, -1);
    EXPECT_NEAR(kelvin, 6500, 1);
    f->SetPCSWeissUndTemperatur(&planck, 3, 6500);
    f->GetPCSWeissUndTemperatur(&w, &art, &kelvin);
    EXPECT_EQ(art, 3);
    EXPECT_EQ(kelvin, 6500);

    // Mask ranges stay inside the mask.
    f->SetFarbfeldMaskenBereich(5, 3);
    // The range 5 to 3 is empty, and the twelve default marks are gone as well: setting a range
    // replaces the mask instead of adding to it.
    f->GetFarbfeldMaske(&m);
    gesetzt = 0;
    for (int k = 0; k < m.n; ++k) gesetzt += m.data[k];
    EXPECT_EQ(gesetzt, 0);
    IVektor kurz;
    kurz.Create(24, 0);
    f->SetFarbfeldMaske(&kurz);
    // The end lies past the 24 entries, so only 20 to 23 are marked.
    f->SetFarbfeldMaskenBereich(20, 228);
    f->GetFarbfeldMaske(&m);
    ASSERT_EQ(m.n, 24);
    EXPECT_EQ(m.data[23] + m.data[20], 2);
    EXPECT_EQ(m.data[19], 0);

    // One argument: chart type 1 and white 113, whatever the vector.
    CIE_XYZVektor drei(1);
    for (int k = 0; k < 3; ++k) drei.AddXYZ(k, k, k);
    f->SetReferenzVektor(&drei, 3, 1);
    f->SetReferenzVektor(&drei);
    f->GetReferenzVektor(&leer, &typ, &weiss);
    EXPECT_EQ(typ, 1);
    EXPECT_EQ(weiss, 113);

    PavetFarbmanagementInterface1 g;
    DMatrix A(3, 3);
    CIE_XYZ von(0.9, 1, 1.1), nach(0.9, 1, 1.1);
    ASSERT_EQ(g.WeissAnpassungsMatrix(&von, &nach, 2, 2, &A), 0);
    // Indices 0, 4 and 8 are the diagonal. Equal whites must give the exact identity, without
    // rounding.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(A.data[i], i % 4 == 0 ? 1.0 : 0.0);
    CIE_XYZ null(0.9, 0, 1.1);
    // A marker: it must still be there after the refusal, which shows that the target is not
    // written.
    A.data[1] = 7;
    EXPECT_EQ(g.WeissAnpassungsMatrix(&null, &nach, 1, 1, &A), -1);
    EXPECT_EQ(A.data[1], 7);
    EXPECT_EQ(g.WeissAnpassungsMatrix(&von, &nach, 0, 1, &A), -1);
}

// The form without whites answers 1, while the one with whites answers 0. It has to derive the
// whites itself: the camera white becomes (1, 1, 1) and the PCS white the matrix applied to it.
TEST(Farbmanagement, CameraPCSMatrixSetter) {
    Fm f = Neu();
    DMatrix m(3, 3);
    const double v[9] = {0.5, 0.2, 0.1, 0.2, 0.7, 0.1, 0.05, 0.1, 0.9};
    std::copy(v, v + 9, m.data);
    ASSERT_EQ(f->SetKameraPCSMatrix(1, &m), 1);
    int modell = 0;
    DMatrix C(1, 1);
    CIE_XYZ pcs;
    Sensor_RGB kamera;
    ASSERT_EQ(f->GetSensorXYZMatrix(&modell, &C, &pcs, &kamera), 0);
    EXPECT_EQ(modell, 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(C.data[i], v[i]);
    EXPECT_EQ(kamera.p1 + kamera.p2 + kamera.p3, 3);
    // The first row gives 0.5 + 0.2 + 0.1 = 0.8.
    EXPECT_NEAR(pcs.p1, 0.8, 1e-12);  // the matrix applied to (1, 1, 1)
}

TEST(Farbmanagement, PlanckRadiator) {
    DVektor s;
    ASSERT_EQ(PlanckStrahlungsSpektrum(5000, 380, 780, 5, &s), 0);
    // Both ends count: (780 - 380) / 5 + 1 = 81.
    EXPECT_EQ(s.n, 81);
    DV unberuehrt(2, 7.0);
    EXPECT_EQ(PlanckStrahlungsSpektrum(5000, 380, 780, 0, &unberuehrt), -1);
    EXPECT_EQ(PlanckStrahlungsSpektrum(5000, 0, 1e12, 1e-3, &unberuehrt), -1);
    EXPECT_EQ(unberuehrt.n, 2);

    CIE_XYZVektor cmf(1);
    int a, b, c;
    // The three integers are filled by the call but not used here; the wavelength range is written
    // out in the calls that follow.
    InitXYZSpektrum(&cmf, a, b, c);
    FarbTripel ziel;
    PlanckStrahlungsTripel(6500, 300, 790, 10, &cmf, &ziel);
    // Starting at 0 makes a search that writes nothing fail.
    double T1 = 0, T2 = 0;
    PlanckStrahlungsTemperatur(T1, 300, 790, 10, &cmf, &ziel);
    PlanckStrahlungsTemperatur2(T2, 300, 790, 10, &cmf, &ziel);
    EXPECT_NEAR(T1, 6500, 1);
    EXPECT_NEAR(T2, 6500, 1);
    // Hotter than 25000 K: the lower bracket end; colder than 1024 K: the
    // upper end.
    FarbTripel heiss, kalt;
    PlanckStrahlungsTripel(60000, 300, 790, 10, &cmf, &heiss);
    PlanckStrahlungsTripel(700, 300, 790, 10, &cmf, &kalt);
    // Both searches have the same signature, so one loop holds them to the same limits.
    for (auto suche : {PlanckStrahlungsTemperatur, PlanckStrahlungsTemperatur2}) {
        double T = 0;
        suche(T, 300, 790, 10, &cmf, &heiss);
        EXPECT_LE(T, 25000);
        EXPECT_GE(T, 25000 - 128);
        // T still holds the hot result, so a search that did not write would fail the upper limit
        // below.
        suche(T, 300, 790, 10, &cmf, &kalt);
        EXPECT_GE(T, 1024 - 128);
        EXPECT_LE(T, 1024 + 128);
    }

    // Robertson both ways.
    CIE_XYZ punkt;
    ASSERT_EQ(PlanckStrahlungsXYZTripelRobertson(5000, 0, &punkt), 0);
    // The distance starts at 1 so that the expected 0 must really have been written.
    double T = 0, abstand = 1;
    PlanckStrahlungsTemperaturRobertson(T, abstand, &punkt);
    EXPECT_NEAR(T, 5000, 0.5);
    EXPECT_NEAR(abstand, 0, 1e-6);
    ASSERT_EQ(PlanckStrahlungsXYZTripelRobertson(3200, 5, &punkt), 0);
    PlanckStrahlungsTemperaturRobertson(T, abstand, &punkt);
    EXPECT_NEAR(T, 3200, 1);
    EXPECT_NEAR(abstand, 5, 1e-3);
    EXPECT_EQ(PlanckStrahlungsXYZTripelRobertson(0, 0, &punkt), -1);

    // The table as published, with the corrected row.
    EXPECT_EQ(kRobertson[0].u, 0.18006);
    EXPECT_EQ(kRobertson[0].t, -0.24341);
    // Mired is a million divided by the temperature, so this last row stands for about 1667 K.
    EXPECT_EQ(kRobertson[30].mired, 600);
    EXPECT_EQ(kRobertson[30].v, 0.36051);
    EXPECT_EQ(kRobertson[30].t, -116.45);
    EXPECT_EQ(kRobertson[19].mired, 325);
    EXPECT_EQ(kRobertson[19].u, 0.24792);
}

TEST(Farbmanagement, Daylight) {
    EXPECT_EQ(kTageslichtKomponenten[0][0], 0.04);
    // Rows run from 300 nm in steps of 5, so 560 nm is row (560 - 300) / 5 = 52, and row 106 is
    // 830 nm.
    EXPECT_EQ(kTageslichtKomponenten[52][0], 100.0);  // 560 nm
    EXPECT_EQ(kTageslichtKomponenten[106][0], 61.9);
    for (double T : {4000.0, 6500.0, 25000.0}) {
        DVektor s;
        ASSERT_EQ(TageslichtStrahlungsSpektrum(T, 300, 830, 5, &s), 0);
        ASSERT_EQ(s.n, 107);
        // Daylight spectra are scaled to 100 at 560 nm, whatever the temperature.
        EXPECT_NEAR(s.data[52], 100.0, 1e-12) << T;
    }
    DV u(2, 7.0);
    EXPECT_EQ(TageslichtStrahlungsSpektrum(3999, 300, 830, 5, &u), -1);
    // Too hot has its own code, -2; too cold and a negative step share -1.
    EXPECT_EQ(TageslichtStrahlungsSpektrum(25001, 300, 830, 5, &u), -2);
    EXPECT_EQ(TageslichtStrahlungsSpektrum(6500, 300, 830, -5, &u), -1);
    EXPECT_EQ(u.n, 2);
    // 832 nm takes the 830 nm row; 302.5 nm lies halfway between 300 and 305.
    DVektor a, b;
    // Equal start and end give a single sample, which makes it possible to read one wavelength.
    TageslichtStrahlungsSpektrum(6500, 832, 832, 1, &a);
    TageslichtStrahlungsSpektrum(6500, 830, 830, 1, &b);
    EXPECT_EQ(a.data[0], b.data[0]);
    DVektor h, l, r;
    TageslichtStrahlungsSpektrum(6500, 302.5, 302.5, 1, &h);
    TageslichtStrahlungsSpektrum(6500, 300, 300, 1, &l);
    TageslichtStrahlungsSpektrum(6500, 305, 305, 1, &r);
    EXPECT_NEAR(h.data[0], (l.data[0] + r.data[0]) / 2, 1e-12);
    // The two xD formulas meet at 7000 K (nearly): both sides are used.
    DVektor s1, s2;
    TageslichtStrahlungsSpektrum(6999.9, 400, 400, 1, &s1);
    TageslichtStrahlungsSpektrum(7000, 400, 400, 1, &s2);
    EXPECT_NEAR(s1.data[0], s2.data[0], 0.05);
    // The results must be close but not equal; equality would mean that the temperature had no
    // effect.
    EXPECT_NE(s1.data[0], s2.data[0]);

    CIE_XYZVektor cmf(1);
    int x, y, z;
    InitXYZSpektrum(&cmf, x, y, z);
    FarbTripel ziel;
    ASSERT_EQ(TageslichtStrahlungsTripel(6500, 300, 790, 10, &cmf, &ziel), 0);
    double T1 = 0, T2 = 0;
    TageslichtStrahlungsTemperatur(T1, 300, 790, 10, &cmf, &ziel);
    TageslichtStrahlungsTemperatur2(T2, 300, 790, 10, &cmf, &ziel);
    EXPECT_NEAR(T1, 6500, 1);
    EXPECT_NEAR(T2, 6500, 1);
    // Colder than daylight of 4096 K: the upper end of the last bracket.
    FarbTripel kalt;
    // A radiator of 3000 K has no daylight counterpart in the search range, so the search must
    // stop at its cold end.
    PlanckStrahlungsTripel(3000, 300, 790, 10, &cmf, &kalt);
    for (auto suche : {TageslichtStrahlungsTemperatur, TageslichtStrahlungsTemperatur2}) {
        double T = 0;
        suche(T, 300, 790, 10, &cmf, &kalt);
        EXPECT_GE(T, 4096 - 128);
        EXPECT_LE(T, 4096 + 128);
    }
}

// Compares the chromaticities given by the interface with values computed directly from the
// spectrum, then feeds colours back to recover their temperature.
TEST(Farbmanagement, LightSourceChromaticities) {
    Fm f = Neu();
    CIE_XYZVektor cmf(1);
    int x, y, z;
    InitXYZSpektrum(&cmf, x, y, z);
    FarbTripel p;
    PlanckStrahlungsTripel(4000, 300, 790, 10, &cmf, &p);
    NormiereFarbTripel(&p);
    CIE_XYZ ort, ortY;
    ASSERT_EQ(f->GetPlanckFarbort(&ort, 4000, 0, 0), 0);
    ASSERT_EQ(f->GetPlanckFarbortY(&ortY, 4000, 0), 0);
    EXPECT_NEAR(ort.p1, p.p1, 1e-9);
    EXPECT_NEAR(ort.p2, p.p2, 1e-9);
    EXPECT_NEAR(ortY.p1, p.p1, 1e-12);
    EXPECT_NEAR(ortY.p2, p.p2, 1e-12);
    f->GetPlanckFarbortY(&ortY, 4000, 5);
    // The offset moves y alone. A large one is limited so that x + y stays at 1 and z does not go
    // below 0; a large negative one stops at y = 0.
    EXPECT_NEAR(ortY.p2, 1 - ortY.p1, 1e-12);
    EXPECT_NEAR(ortY.p3, 0, 1e-12);
    f->GetPlanckFarbortY(&ortY, 4000, -5);
    EXPECT_EQ(ortY.p2, 0);

    // Fifty times brighter but with the same chromaticity, so the temperature must not depend on
    // brightness.
    CIE_XYZ radiator(p.p1 * 50, p.p2 * 50, p.p3 * 50);
    // The odd starting values show whether each output was written.
    double kelvin = 0, a = 9, b = 9, dy = 9;
    f->GetPlanckFarbabstand(&radiator, &kelvin, &a, &b);
    EXPECT_NEAR(kelvin, 4000, 1);
    EXPECT_NEAR(a, 0, 0.05);
    EXPECT_NEAR(b, 0, 0.05);
    f->GetPlanckTemperatur(&radiator, &kelvin, &dy);
    EXPECT_NEAR(kelvin, 4000, 1);
    EXPECT_NEAR(dy, 0, 1e-4);
    CIE_XYZ tag;
    ASSERT_EQ(f->GetTageslichtFarbortY(&tag, 6500, 0), 0);
    f->GetTageslichtTemperatur(&tag, &kelvin, &dy);
    EXPECT_NEAR(kelvin, 6500, 1);
    double T = 0, d = 0;
    CIE_XYZ rob;
    f->GetXYZRobertson(&rob, 5500, 0);
    f->GetFarbtemperaturRobertson(&rob, &T, &d);
    EXPECT_NEAR(T, 5500, 1);
}

}  // namespace
