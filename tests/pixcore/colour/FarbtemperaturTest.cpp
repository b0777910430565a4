// The exported colour-temperature functions against published colorimetric
// values: the correlated colour temperatures of the CIE illuminants, the
// chromaticity of the Planck radiator and of CIE daylight, with the CIE 1931
// observer at 5 nm.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pixcore/FarbTripel.h"
#include "pixcore/Lichtquellen.h"

namespace {

constexpr int kErste = 360, kLetzte = 830, kSchritt = 5;

// The published observer, 360 to 830 nm.
CIE_XYZVektor Beobachter() {
    CIE_XYZVektor cmf(95);
    std::ifstream f(CIE1931_CSV);
    std::string zeile;
    while (std::getline(f, zeile)) {
        if (zeile.empty() || zeile[0] < '0' || zeile[0] > '9') continue;
        std::istringstream s(zeile);
        double nm = 0, x = 0, y = 0, z = 0;
        char k = 0;
        s >> nm >> k >> x >> k >> y >> k >> z;
        cmf.AddXYZ(x, y, z);
    }
    return cmf;
}

double X(const FarbTripel& t) { return t.p1 / (t.p1 + t.p2 + t.p3); }
double Y(const FarbTripel& t) { return t.p2 / (t.p1 + t.p2 + t.p3); }

}  // namespace

// Correlated colour temperatures by Robertson's method (CIE 15: D65
// 6504 K, D50 5003 K, illuminant A 2856 K) and the distance from the
// locus, 3000 x Duv (daylight about 0.0032 above it, A on it); and back to
// the illuminant's chromaticity.
TEST(Farbtemperatur, RobertsonTemperaturesOfTheCIEIlluminants) {
    struct Fall {
        const char* name;
        double x, y, kelvin, toleranz, duv;
    };
    const Fall faelle[] = {
        {"D65", 0.31271, 0.32902, 6504, 3, 0.0032},
        {"D50", 0.34567, 0.35850, 5003, 3, 0.0032},
        {"A", 0.44757, 0.40745, 2856, 2, 0.0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        CIE_XYZ xyz(f.x / f.y, 1.0, (1 - f.x - f.y) / f.y);
        double T = 0, abstand = 99;
        ASSERT_EQ(PlanckStrahlungsTemperaturRobertson(T, abstand, &xyz), 0);
        EXPECT_NEAR(T, f.kelvin, f.toleranz);
        EXPECT_NEAR(abstand, 3000 * f.duv, 0.6);
        CIE_XYZ zurueck;
        ASSERT_EQ(PlanckStrahlungsXYZTripelRobertson(T, abstand, &zurueck), 0);
        EXPECT_NEAR(zurueck.p1, f.x, 2e-4);
        EXPECT_NEAR(zurueck.p2, f.y, 2e-4);
        EXPECT_NEAR(zurueck.p1 + zurueck.p2 + zurueck.p3, 1.0, 1e-12);
    }
}

// Chromaticities of the Planck radiator (c2 = 1.4388e-2 m K) and of CIE
// daylight through the observer: the published locus points.
TEST(Farbtemperatur, ChromaticitiesOfTheRadiatorAndOfDaylight) {
    CIE_XYZVektor cmf = Beobachter();
    ASSERT_EQ(cmf.count, 95);
    struct Fall {
        const char* was;
        bool tageslicht;
        double kelvin, x, y;
    };
    const Fall faelle[] = {
        {"Planck 6500 K", false, 6500, 0.3135, 0.3236},
        {"Planck 2856 K (illuminant A)", false, 2856, 0.4476, 0.4074},
        {"daylight 6504 K (D65)", true, 6504, 0.3127, 0.3290},
        {"daylight 5003 K (D50)", true, 5003, 0.3457, 0.3585},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        FarbTripel t;
        const int r = f.tageslicht ? TageslichtStrahlungsTripel(f.kelvin, kErste, kLetzte, kSchritt, &cmf, &t)
                                   : PlanckStrahlungsTripel(f.kelvin, kErste, kLetzte, kSchritt, &cmf, &t);
        ASSERT_EQ(r, 0);
        EXPECT_NEAR(X(t), f.x, 2e-4);
        EXPECT_NEAR(Y(t), f.y, 2e-4);
        // Robertson's locus point of the radiator's temperature is the
        // radiator's chromaticity to the table's precision.
        if (!f.tageslicht) {
            CIE_XYZ locus;
            ASSERT_EQ(PlanckStrahlungsXYZTripelRobertson(f.kelvin, 0, &locus), 0);
            EXPECT_NEAR(locus.p1, X(t), 3e-4);
            EXPECT_NEAR(locus.p2, Y(t), 3e-4);
        }
    }
}

// The bracketing searches find the temperature of a radiator's own colour,
// on the Planck locus and on the daylight locus (from 4096 K up).
TEST(Farbtemperatur, SearchesFindTheTemperatureOfTheLocusColour) {
    using Tripel = int (*)(double, double, double, double, FarbTripelVektor*, FarbTripel*);
    using Suche = int (*)(double&, double, double, double, FarbTripelVektor*, FarbTripel*);
    struct Ort {
        const char* name;
        Tripel tripel;
        Suche winkel, farbort;
        double ab;
    };
    const Ort orte[] = {
        {"Planck", PlanckStrahlungsTripel, PlanckStrahlungsTemperatur, PlanckStrahlungsTemperatur2, 1024},
        {"daylight", TageslichtStrahlungsTripel, TageslichtStrahlungsTemperatur, TageslichtStrahlungsTemperatur2,
         4096},
    };
    CIE_XYZVektor cmf = Beobachter();
    for (const Ort& o : orte)
        for (double kelvin : {2856.0, 5003.0, 6504.0, 9300.0}) {
            if (kelvin < o.ab) continue;
            SCOPED_TRACE(testing::Message() << o.name << " " << kelvin);
            FarbTripel t;
            ASSERT_EQ(o.tripel(kelvin, kErste, kLetzte, kSchritt, &cmf, &t), 0);
            double T1 = 0, T2 = 0;
            o.winkel(T1, kErste, kLetzte, kSchritt, &cmf, &t);
            o.farbort(T2, kErste, kLetzte, kSchritt, &cmf, &t);
            EXPECT_NEAR(T1, kelvin, 1);
            EXPECT_NEAR(T2, kelvin, 1);
        }
}
