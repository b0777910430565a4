/*
 * Drives PavetFarbmanagementInterface1 from spectra to calibrated comparison pictures, and then
 * the chromaticity model classes. Light, filter, sensor and observer curves plus a reflectance
 * table are turned into reference and measured colour vectors, which the calibrations fit to each
 * other. Most inputs are simulated from known curves or matrices, so the expected result can be
 * worked out by hand. Order matters: curves and tables are set before the vectors are computed,
 * and a calibration precedes the pictures that use it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "colour/FarbtafelNormierung.h"
#include "colour/KalibriereKoeffModellChroma.h"
#include "colour/PavetFarbmanagementInterface1.h"
#include "colour/RGBErweiterung.h"
#include "colour/XYZGewichtung.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"

namespace {

// A DVektor built from a list, for passing short curves to the setters.
struct DV : DVektor {
    explicit DV(std::vector<double> v) {
        // Create has to come first, as it provides the storage the copy writes to.
        Create(static_cast<int>(v.size()));
        std::copy(v.begin(), v.end(), data);
    }
};

// A reflectance table: wavelengths 500, 510, ... nm, `patches` rows of
// reflectances from a seeded generator.
struct Tabelle {
    // Row 0 holds the wavelengths; patch p is in row p + 1.
    CI2Matrix m;
    Tabelle(int patches, int spalten, unsigned seed) {
        m.Create(patches + 1, spalten);
        std::mt19937 z(seed);
        std::uniform_int_distribution<int> u(500, 9500);
        // Wavelengths are stored in tenths of a nanometre: 5000 means 500 nm.
        for (int w = 0; w < spalten; ++w) m.data[w] = static_cast<uint16_t>(5000 + 100 * w);
        // Starts behind the wavelength row. The values 500 to 9500 stand for reflectances of 0.05
        // to 0.95.
        for (int i = spalten; i < (patches + 1) * spalten; ++i) m.data[i] = static_cast<uint16_t>(u(z));
    }
    ~Tabelle() { m.Clear(); }
    // Skips the wavelength row and undoes the scale of 10000.
    double rho(int p, int w) const { return m.data[(p + 1) * m.columns + w] / 10000.0; }
};

TEST(FarbmanagementSpektren, CurvesInterpolateAndHoldTheirEnds) {
    PavetFarbmanagementInterface1 f;
    double x, y, z;
    f.GetXYZSpektrumWert(365, &x, &y, &z);
    EXPECT_DOUBLE_EQ(z, 0.0015);  // halfway between 360 and 370 nm
    f.GetXYZSpektrumWert(280, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0);  // the 300 nm triple
    f.GetXYZSpektrumWert(799, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0);  // the 790 nm triple
    f.GetXYZSpektrumWert(553, &x, &y, &z);
    EXPECT_NEAR(y, 0.995, 1e-12);  // 550 and 560 nm both 0.995

    // Three samples at 500, 510 and 520 nm. At 505 nm the value is (1 + 3) / 2 = 2; outside the
    // range the nearest end value holds.
    DV licht({1, 3, 7});
    ASSERT_EQ(f.SetLichtquellenSpektrum(&licht, 500, 520, 10), 0);
    double v = 0;
    f.GetLichtquellenWert(505, &v);
    EXPECT_DOUBLE_EQ(v, 2);
    f.GetLichtquellenWert(400, &v);
    EXPECT_EQ(v, 1);
    f.GetLichtquellenWert(900, &v);
    EXPECT_EQ(v, 7);
    // A step of 0 or less is refused, the curve as it was.
    DV anders({9});
    EXPECT_EQ(f.SetLichtquellenSpektrum(&anders, 500, 520, 0), -1);
    EXPECT_EQ(f.SetFilterSpektrum(&anders, 500, 520, -1), -1);
    CIE_XYZVektor cmf(1);
    cmf.AddXYZ(1, 1, 1);
    EXPECT_EQ(f.SetXYZSpektrum(&cmf, 300, 300, 0), -1);
    EXPECT_EQ(f.SetSensorSpektrum(&cmf, 300, 300, 0), -1);
    EXPECT_EQ(f.SetTageslichtSpektrum(6500, 300, 800, 0), -1);
    f.GetLichtquellenWert(505, &v);
    EXPECT_DOUBLE_EQ(v, 2);
    f.GetXYZSpektrumWert(365, &x, &y, &z);
    EXPECT_DOUBLE_EQ(z, 0.0015);
    // The light sources as illuminant.
    ASSERT_EQ(f.SetTageslichtSpektrum(6500, 300, 830, 5), 0);
    f.GetLichtquellenWert(560, &v);
    // The daylight curve is scaled to 100 at 560 nm.
    EXPECT_NEAR(v, 100, 1e-9);
    // CIE daylight is defined from 4000 K upwards, so 3000 K is refused.
    EXPECT_EQ(f.SetTageslichtSpektrum(3000, 300, 830, 5), -1);
}

TEST(FarbmanagementSpektren, ChartVectorsSimulatedFromATable) {
    PavetFarbmanagementInterface1 f;
    Tabelle t(2, 3, 1);
    f.SetRemissionsSpektren(&t.m, 7, 1);
    DV licht({1, 2, 3});
    f.SetLichtquellenSpektrum(&licht, 500, 520, 10);
    DV filter({0.5, 0.5, 0.5});
    f.SetFilterSpektrum(&filter, 500, 520, 10);
    // The argument is the capacity, not a count: the vector starts empty and grows as colours are
    // added.
    Sensor_RGBVektor sens(1);
    // Each channel responds at a single wavelength, so every simulated channel value is one
    // product instead of a sum.
    sens.AddRGB(1, 0, 0);
    sens.AddRGB(0, 1, 0);
    sens.AddRGB(0, 0, 1);
    f.SetSensorSpektrum(&sens, 500, 520, 10);
    ASSERT_EQ(f.ReferenzVektorAusSpektren(), 0);
    ASSERT_EQ(f.referenz.count, 2);
    // The last argument given to SetRemissionsSpektren.
    EXPECT_EQ(f.weissIndex, 1);
    // By hand: the observer at 500, 510, 520 nm.
    const double ybar[3] = {0.323, 0.503, 0.710};
    for (int p = 0; p < 2; ++p) {
        double Y = 0;
        // w + 1 is the light at that wavelength. The filter's 0.5 does not appear: it acts on the
        // sensor side only.
        for (int w = 0; w < 3; ++w) Y += (w + 1) * t.rho(p, w) * ybar[w];
        EXPECT_NEAR(f.referenz.GetElement(p)->p2, Y, 1e-12) << p;
    }
    // Sensor: one sensitivity per wavelength, the filter halving; then
    // normalised to the maximum grey value.
    f.SetGwMax(1000);
    ASSERT_EQ(f.SensorVektorAusSpektren(1), 0);
    double roh[2][3], hoechster = 0;
    for (int p = 0; p < 2; ++p)
        for (int w = 0; w < 3; ++w) {
            roh[p][w] = (w + 1) * t.rho(p, w) * 0.5;
            // One maximum over all patches and channels, because a single common factor scales
            // everything.
            hoechster = std::max(hoechster, roh[p][w]);
        }
    for (int p = 0; p < 2; ++p) {
        EXPECT_NEAR(f.gemessen.GetElement(p)->p2, roh[p][1] * 1000 / hoechster, 1e-9) << p;
        // gemessen2 holds the square roots of the values in gemessen.
        EXPECT_NEAR(f.gemessen2.GetElement(p)->p3, std::sqrt(roh[p][2] * 1000 / hoechster), 1e-9) << p;
    }
}

TEST(FarbmanagementSpektren, Normalisations) {
    PavetFarbmanagementInterface1 f;
    f.SetGwMax(1000);
    Sensor_RGBVektor v(1);
    v.AddRGB(1, 2, 1);
    v.AddRGB(2, 4, 1);
    f.gemessen2.count = 0;  // no second vector: nothing else is scaled
    // The channel sums are 3, 6 and 2. Factors of 2, 1 and 3 bring each to 6, giving (2, 2, 3) and
    // (4, 4, 3); then the maximum of 4 is scaled to 1000, which is a factor of 250.
    ASSERT_EQ(f.NormiereSummen(&v), 0);
    EXPECT_DOUBLE_EQ(v.GetElement(0)->p1, 500);
    EXPECT_DOUBLE_EQ(v.GetElement(1)->p2, 1000);
    EXPECT_DOUBLE_EQ(v.GetElement(0)->p3, 750);
    for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int k = 0; k < 2; ++k) s += c == 0 ? v.GetElement(k)->p1 : c == 1 ? v.GetElement(k)->p2 : v.GetElement(k)->p3;
        EXPECT_DOUBLE_EQ(s, 1500) << c;
    }
    // A channel summing to 0 is refused.
    Sensor_RGBVektor null(1);
    // Green sums to 0 and could not be brought to the other sums; the vector must stay as it was.
    null.AddRGB(1, 0, 1);
    EXPECT_EQ(f.NormiereSummen(&null), -1);
    EXPECT_EQ(null.GetElement(0)->p1, 1);
    // The second vector is scaled only where it has entries.
    f.gemessen.count = 0;
    // Three entries here against one in gemessen2, so a loop that ran to the first vector's count
    // would go past the second's entries.
    for (int k = 0; k < 3; ++k) f.gemessen.AddRGB(k + 1, k + 1, k + 1);
    f.gemessen2.count = 0;
    f.gemessen2.AddRGB(4, 4, 4);
    ASSERT_EQ(f.NormiereSensorVektor(), 0);
    EXPECT_DOUBLE_EQ(f.gemessen.GetElement(2)->p1, 1000);
    // The factor for gemessen is 1000 / 3; the second vector holds roots and takes the root of
    // that factor.
    EXPECT_DOUBLE_EQ(f.gemessen2.GetElement(0)->p1, 4 * std::sqrt(1000.0 / 3));
    EXPECT_EQ(f.gemessen2.count, 1);

    // Whites of the curves: no Y gives the equal-energy third.
    CIE_XYZ w;
    f.GetXYZWeiss(&w);  // a fresh object's light sits at 300 nm, where the observer is 0
    EXPECT_DOUBLE_EQ(w.p1, 1.0 / 3);
    DV licht({2});
    // With light at 550 nm alone, the white is the observer triple there, divided by its Y of
    // 0.995.
    f.SetLichtquellenSpektrum(&licht, 550, 550, 1);
    f.GetXYZWeiss(&w);
    EXPECT_NEAR(w.p1, 0.433 / 0.995, 1e-12);
    EXPECT_EQ(w.p2, 1);
}

TEST(FarbmanagementSpektren, SensitivityEstimateRecoversKnownCurves) {
    PavetFarbmanagementInterface1 f;
    f.SetGwMax(16383);
    // n wavelengths and N patches. The estimate needs at least n + 1 usable patches, here 6.
    const int n = 5, N = 14;
    Tabelle t(N, n, 3);
    f.SetRemissionsSpektren(&t.m, 1, 0);
    std::vector<double> l(n, 100.0);
    DV licht(l);
    f.SetLichtquellenSpektrum(&licht, 500, 540, 10);
    const double wahr[n][3] = {{0.1, 0.5, 0.9}, {0.3, 0.8, 0.6}, {0.6, 0.9, 0.3}, {0.9, 0.6, 0.1}, {0.7, 0.2, 0.05}};
    Sensor_RGBVektor sens(1);
    for (auto& s : wahr) sens.AddRGB(s[0], s[1], s[2]);
    f.SetSensorSpektrum(&sens, 500, 540, 10);
    // Must run while the true curves are set: it stores the measured colours that the estimate
    // later works back from.
    f.SensorVektorAusSpektren(1);
    // Disturb the curves; the estimate must bring back their shape.
    Sensor_RGBVektor flach(1);
    for (int w = 0; w < n; ++w) flach.AddRGB(1, 1, 1);
    f.SetSensorSpektrum(&flach, 500, 540, 10);
    ASSERT_EQ(f.SensorSpektrumSchaetzung(), 0);
    ASSERT_EQ(f.sensorSpektrum.count, n);
    EXPECT_EQ(f.sensorErste, 500);
    EXPECT_EQ(f.sensorLetzte, 540);
    EXPECT_EQ(f.sensorSchritt, 10);
    // Normalising to the maximum grey value loses the absolute scale, so only the shape can be
    // recovered. One factor serves all three channels, since they were scaled together.
    const double k = f.sensorSpektrum.GetElement(0)->p1 / wahr[0][0];  // the normalisation's scale
    for (int w = 0; w < n; ++w) {
        const FarbTripel* e = f.sensorSpektrum.GetElement(w);
        EXPECT_NEAR(e->p1 / k, wahr[w][0], 0.01) << w;
        EXPECT_NEAR(e->p2 / k, wahr[w][1], 0.01) << w;
        EXPECT_NEAR(e->p3 / k, wahr[w][2], 0.01) << w;
    }
    // A table of N + 2 rows: -1; fewer usable patches than columns + 1: -2,
    // curves unchanged.
    Tabelle lang(N + 1, n, 4);
    f.SetRemissionsSpektren(&lang.m, 1, 0);
    // The measured vector still has 14 entries from the first table, while this one has 15
    // patches.
    EXPECT_EQ(f.SensorSpektrumSchaetzung(), -1);
    Tabelle wenig(5, n, 5);
    f.SetRemissionsSpektren(&wenig.m, 1, 0);
    // Brings the measured vector to 5 patches, so that the size check passes and the count of
    // patches is what fails: 5 is less than 6.
    f.SensorVektorAusSpektren(1);
    const double vorher = f.sensorSpektrum.GetElement(2)->p2;
    EXPECT_EQ(f.SensorSpektrumSchaetzung(), -2);
    EXPECT_EQ(f.sensorSpektrum.GetElement(2)->p2, vorher);
}

TEST(FarbmanagementSpektren, CalibrationFromSpectra) {
    // Sensitivities equal to the colour-matching functions (a fresh object's
    // curves): the spectral 3 x 3 fit is diagonal.
    PavetFarbmanagementInterface1 f;
    f.SetGwMax(16383);
    CIE_XYZ r(0.64, 0.33, 0.03), g(0.30, 0.60, 0.10), b(0.15, 0.06, 0.79), w(0.3127, 0.329, 0.3583);
    f.SetRGBPrimaerfarben(&r, &g, &b, &w);
    // 50 samples of constant light, from 300 to 790 nm in steps of 10.
    std::vector<double> l(50, 1.0);
    DV licht(l);
    f.SetLichtquellenSpektrum(&licht, 300, 790, 10);
    CIE_LabVektor lab(1);
    ASSERT_EQ(f.Spektralkalibrierung(0, &lab), 0);
    for (int i = 0; i < 9; ++i) {
        // In a 3 x 3 matrix stored by rows the indices 0, 4 and 8 form the diagonal.
        if (i % 4 != 0) {
            EXPECT_NEAR(f.C.data[i], 0, 1e-6) << i;
        }
    }
    EXPECT_GT(f.C.data[0], 0);
    // The accepted modes are bounded on both sides; 3 and -1 are outside.
    EXPECT_EQ(f.Spektralkalibrierung(3, &lab), -1);
    EXPECT_EQ(f.Spektralkalibrierung(-1, &lab), -1);

    // From a reflectance table: the measured colours are the reference's
    // scaled, so the third fit maps the white-normalised colours onto the
    // adapted reference exactly and every difference is near 0.
    Tabelle t(30, 50, 9);
    // Rewrites the wavelength row to 300 to 790 nm, so the 50 columns line up with the light's
    // samples.
    for (int i = 0; i < 50; ++i) t.m.data[i] = static_cast<uint16_t>(3000 + 100 * i);
    f.SetRemissionsSpektren(&t.m, 1, 4);
    CIE_LabVektor lab2(1);
    ASSERT_EQ(f.KalibrierungAusSpektren(1, &lab, &lab2), 0);
    EXPECT_EQ(lab2.count, 30);
    double groesste = 0;
    for (int k = 0; k < lab2.count; ++k) groesste = std::max(groesste, std::fabs(lab2.GetElement(k)->p1));
    EXPECT_LT(groesste, 1e-3);
    IVektor maske;
    f.GetFarbfeldMaske(&maske);
    EXPECT_EQ(maske.n, 30);  // left cleared, one entry per patch
    // An unknown calibration number is refused.
    EXPECT_EQ(f.KalibrierungAusSpektren(79, &lab, nullptr), -1);

    // Normalised matrix round trip.
    DMatrix m(3, 3), zurueck(3, 3);
    // Each row sums to 1, so the matrix maps (1, 1, 1) to itself, as a white-normalised matrix
    // should.
    const double v[9] = {0.9, 0.1, 0, 0.05, 0.9, 0.05, 0, 0.1, 0.9};
    std::copy(v, v + 9, m.data);
    ASSERT_EQ(f.SetSpektralNormierteMatrix(&m), 0);
    ASSERT_EQ(f.GetSpektralNormierteMatrix(&zurueck), 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(zurueck.data[i], v[i], 1e-12) << i;
}

TEST(FarbmanagementSpektren, ComparisonAdjustments) {
    const double q[3] = {1.2, 1.0, 0.8};
    Sensor_RGBVektor v(1);
    v.AddRGB(0.5, 0.5, 0.5);
    v.AddRGB(1, 0, 0);
    v.AddRGB(1, 0.2, 0.6);
    // Both functions change their vector in place, so each gets its own copy.
    Sensor_RGBVektor s(v), u(v);
    FarbvergleichsSaettigung(s, q);
    // Grey has no saturation and keeps its value although q differs from 1; pure red takes the
    // full factor of 1.2.
    EXPECT_EQ(s.GetElement(0)->p1, 0.5);
    EXPECT_DOUBLE_EQ(s.GetElement(1)->p1, 1.2);
    FarbvergleichsUeberschuss(u, q);
    EXPECT_EQ(u.GetElement(2)->p1, 1);
    // The factor is 0.6 + 0.4 x 0.8 = 0.92, so blue becomes 0.552.
    EXPECT_DOUBLE_EQ(u.GetElement(2)->p3, 0.6 * (1 - 0.4 + 0.4 * 0.8));
    EXPECT_EQ(u.GetElement(2)->p2, 0.2);
}

// Three planes of equal size filled with one value. The tests use 7 as a marker: a sample still at
// 7 has not been written.
struct Ebenen {
    CI2Matrix e[3];
    Ebenen(int rows, int cols, uint16_t v) {
        for (CI2Matrix& p : e) {
            p.Create(rows, cols);
            std::fill(p.data, p.data + rows * cols, v);
        }
    }
    ~Ebenen() {
        for (CI2Matrix& p : e) p.Clear();
    }
    // Plane, row, column. Returning int keeps the comparisons with int constants free of mixed
    // signs.
    int At(int c, int r, int k) const { return e[c].data[r * e[c].columns + k]; }
};

TEST(FarbmanagementSpektren, ComparisonPictures) {
    // A calibrated 240-patch chart.
    PavetFarbmanagementInterface1 f;
    f.SetGwMax(16383);
    CIE_XYZ r(0.64, 0.33, 0.03), g(0.30, 0.60, 0.10), b(0.15, 0.06, 0.79), w(0.3127, 0.329, 0.3583);
    CIE_XYZ pcs(0.3457, 0.3586, 0.2957);
    f.SetRGBPrimaerfarben(&r, &g, &b, &w);
    f.SetPCSWeiss(&pcs);
    CIE_XYZVektor ref(1);
    Sensor_RGBVektor rgb(1);
    std::mt19937 z(2);
    std::uniform_real_distribution<double> u(5, 80);
    for (int k = 0; k < 240; ++k) {
        // Patch 113 serves as the white and is brighter than the others, which stay within 5 to
        // 80.
        const double X = k == 113 ? 95 : u(z), Y = k == 113 ? 100 : u(z), Z = k == 113 ? 108 : u(z);
        ref.AddXYZ(X, Y, Z);
        // A separate factor per channel, so a linear matrix can map the measured colours to the
        // reference exactly.
        rgb.AddRGB(0.8 * X, 1.1 * Y, 0.6 * Z);
    }
    // The reference and its white index must be in place before the calibration.
    f.SetReferenzVektor(&ref, 1, 113);
    CIE_LabVektor lab(1);
    ASSERT_EQ(f.Kalibrierung(1, &rgb, &lab, nullptr), 0);

    // Chart type 1: 12 x 20 cells of 50 x 50 on 600 x 1000 planes.
    Ebenen p(600, 1000, 7);
    ASSERT_EQ(f.FarbvergleichsBildTafel(1, &p.e[0], &p.e[1], &p.e[2]), 0);
    // The cells are 50 pixels wide and high: row 50 opens the second row of cells, and column 950
    // = 19 x 50 opens the last column.
    EXPECT_EQ(p.At(1, 50, 10), 0);        // background row of cell (1, 0)
    EXPECT_GT(p.At(1, 55, 10), 0);        // its upper colour
    EXPECT_EQ(p.At(1, 10, 950 + 1), 0);   // background column of cell (0, 19)
    f.tafelTyp = 7;
    Ebenen leer(600, 1000, 7);
    // This chart type has no such picture: the call reports success but draws nothing.
    EXPECT_EQ(f.FarbvergleichsBildTafel(1, &leer.e[0], &leer.e[1], &leer.e[2]), 0);
    EXPECT_EQ(leer.At(0, 55, 10), 7);
    // Restores the type for the pictures that follow.
    f.tafelTyp = 1;

    // Reference and measured pictures; rows below 1 refused.
    Ebenen q(120, 200, 7);
    // 12 rows for 240 patches make 20 columns, so on 120 x 200 planes each cell is 10 x 10 and
    // pixel (5, 5) belongs to patch 0.
    EXPECT_EQ(f.ReferenzBild(12, &q.e[0], &q.e[1], &q.e[2]), 0);
    EXPECT_EQ(q.At(0, 5, 5), static_cast<int>(ref.GetElement(0)->p1));  // patch 0's X, truncated
    Ebenen n(120, 200, 7);
    EXPECT_EQ(f.SensorBild(0, &n.e[0], &n.e[1], &n.e[2]), -1);
    EXPECT_EQ(f.FarbvergleichsBildRGB(1, 0, &n.e[0], &n.e[1], &n.e[2]), -1);
    EXPECT_EQ(f.FarbvergleichsBildXYZ(1, -3, &n.e[0], &n.e[1], &n.e[2], &lab), -1);
    EXPECT_EQ(f.FarbvergleichsBildSaettigung(79, 12, &n.e[0], &n.e[1], &n.e[2], &lab), -1);
    // None of the refused calls above may have touched the planes.
    EXPECT_EQ(n.At(0, 5, 5), 7);
    // An empty lookup table cannot supply a colour, so the call has to be refused before any
    // output.
    f.tabellensuche.nB = 0;
    EXPECT_EQ(f.FarbvergleichsBildAusTabelle(&q.e[0], &q.e[1], &q.e[2], &n.e[0], &n.e[1], &n.e[2], &lab), -1);
    EXPECT_EQ(n.At(0, 5, 5), 7);

    // The Lab pictures return their differences; exact data gives about 0.
    Ebenen x(120, 200, 7);
    ASSERT_EQ(f.FarbvergleichsBildXYZ(1, 12, &x.e[0], &x.e[1], &x.e[2], &lab), 0);
    // The list is refilled with one difference per patch, not appended to.
    EXPECT_EQ(lab.count, 240);
    ASSERT_EQ(f.FarbvergleichsBildSaettigung(1, 12, &x.e[0], &x.e[1], &x.e[2], &lab), 0);
    EXPECT_EQ(lab.count, 240);

    // Shading: outputs of another size are refused and the refusal passed on.
    Ebenen klein(2, 2, 0), bild(400, 400, 1000);
    EXPECT_EQ(f.ShadingMatrix(&bild.e[0], &klein.e[0], &klein.e[1], &klein.e[2]), -1);
}

// 240 patches whose reference is alpha x rgb: the chromaticities equal the
// sensor's, the luminance is alpha G.
struct ChromaTafel {
    CIE_XYZVektor ref{1};
    Sensor_RGBVektor rgb{1};
    explicit ChromaTafel(std::function<double(int)> licht = [](int) { return 1.0; }) {
        std::mt19937 z(6);
        std::uniform_real_distribution<double> u(10, 200);
        for (int k = 0; k < 240; ++k) {
            // The light factor goes into the sensor values only, never into the reference, so a
            // varying one imitates an uneven exposure. The seed is fixed: two charts with the same
            // light are identical.
            const double R = u(z), G = u(z), B = u(z), l = licht(k);
            rgb.AddRGB(R * l, G * l, B * l);
            ref.AddXYZ(0.5 * R, 0.5 * G, 0.5 * B);
        }
    }
};

TEST(FarbmanagementSpektren, ChromaticityModels) {
    ChromaTafel t;
    KalibriereKoeffModellxYy001 m;
    DMatrix C(1, 1);
    CIE_XYZ weiss;
    CIE_LabVektor d(1);
    // Success is 1 for these models, unlike the 0 of the interface class above.
    ASSERT_EQ(m.KalibriereKoeffModell_SU(&t.rgb, &t.ref, &weiss, 0, 0, &C, &d), 1);
    ASSERT_EQ(C.rows, 3);
    ASSERT_EQ(C.columns, 3);
    // The rows give x = r, Y = 0.5 G and y = g.
    const double erwartet[9] = {1, 0, 0, 0, 0.5, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(C.data[i], erwartet[i], 1e-5) << i;
    EXPECT_EQ(d.count, 240);
    // The white handed back is that of patch 113.
    EXPECT_NEAR(weiss.p2, t.ref.GetElement(113)->p2, 1e-3);

    KalibriereKoeffModellxIy002 su, sg;
    DMatrix C1(1, 1), C2(1, 1);
    // Separate but equal charts: the models modify the colours they are given, so one chart could
    // not serve both runs.
    ChromaTafel a, b2;
    ASSERT_EQ(su.KalibriereKoeffModell_SU(&a.rgb, &a.ref, &weiss, 5, 9, &C1, &d), 1);
    ASSERT_EQ(sg.KalibriereKoeffModell_SG(&b2.rgb, &b2.ref, &weiss, 5, 9, &C2, &d), 1);
    ASSERT_EQ(C1.columns, C2.columns);
    // Exact comparison: both entry points must come to the same coefficients.
    for (int i = 0; i < 3 * C1.columns; ++i) EXPECT_EQ(C1.data[i], C2.data[i]) << i;

    // The caller's rgb is corrected for the chart's lighting in place.
    ChromaTafel schief([](int k) { return 1.0 + 0.02 * (k % 12) - 0.01 * (k / 12); });
    // The copies must be taken before the model runs, as it alters schief.rgb. Applying
    // CC240Kalibrierung2 to them gives the values the model should leave behind.
    Sensor_RGBVektor erwartetRGB(schief.rgb);
    CIE_XYZVektor refKopie(schief.ref);
    CC240Kalibrierung2(&refKopie, &erwartetRGB);
    KalibriereKoeffModellxYy003 m3;
    ASSERT_EQ(m3.KalibriereKoeffModell_SG(&schief.rgb, &schief.ref, &weiss, 0, 0, &C, &d), 1);
    for (int k = 0; k < 240; k += 17) EXPECT_DOUBLE_EQ(schief.rgb.GetElement(k)->p2, erwartetRGB.GetElement(k)->p2) << k;

    // Fewer than 240 patches: -1, rgb unchanged.
    Sensor_RGBVektor kurz(1);
    CIE_XYZVektor kurzRef(1);
    for (int k = 0; k < 100; ++k) {
        kurz.AddRGB(k, 1, 1);
        kurzRef.AddXYZ(1, 1, 1);
    }
    // The size is checked before the lighting correction, so a refused call leaves the colours as
    // they were.
    EXPECT_EQ(m.KalibriereKoeffModell_SU(&kurz, &kurzRef, &weiss, 0, 0, &C, &d), -1);
    EXPECT_EQ(kurz.GetElement(50)->p1, 50);
}

}  // namespace
