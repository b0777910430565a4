/*
 * Exercises the piezo scan interface as a client would: each test gets an object from the factory,
 * configures it through numbered parameter blocks, then measures, calibrates, assembles frames or
 * combines planes, and checks return codes and pixels. Discs shifted by known fractions of a pixel
 * supply the expected distances. Progress callbacks are plain functions without a context, so what
 * they record lives in globals that must be reset before each run that counts calls. Some tests
 * cast to the implementation class to look at the measurers, the facade and its ownership. Planes
 * are released by hand with Clear, directly or from a small owner's destructor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/Alloc.h"
#include "facade/PavetInterpolationsInterface1.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"
#include "scan/PavetPiezoScanKalibrierungsInterface1.h"

namespace {

// Side length of the square test frames; the disc centre 47.5 is the midpoint of pixel indices 0
// to 95.
constexpr int kGroesse = 96;

// A grey raw frame: a bright disc with a soft edge, its centre moved by (ox, oy).
struct Bild {
    CI2Matrix m;
    Bild(double ox, double oy) {
        m.Create(kGroesse, kGroesse);
        for (int r = 0; r < kGroesse; ++r)
            for (int c = 0; c < kGroesse; ++c) {
                const double d = std::hypot(c - 47.5 - ox, r - 47.5 - oy);
                // The tanh edge runs from about 9000 inside to 1000 outside and passes 5000 at
                // radius 26. Because grey changes smoothly over several pixels, a shift of a
                // fraction of a pixel still alters the samples.
                m.data[r * kGroesse + c] = static_cast<uint16_t>(std::lround(1000 + 4000 * (1 - std::tanh((d - 26) / 3.0))));
            }
    }
    // Needed because the matrix is released by an explicit Clear; tying it to the destructor also
    // covers a test that returns early from a failed ASSERT.
    ~Bild() { m.Clear(); }
};

// Columns and rows 12 to 83, centred on 47.5 like the unshifted disc. The edge at radius 26 starts
// near 21.5, so it lies well inside with room for the shifts used here.
struct Region : CBereich_Offset {
    Region() {
        Init(12, 12, 83, 83);
        redPhase = 0;
    }
};

using Interface = std::unique_ptr<PavetPiezoScanKalibrierungsInterface>;

// The cast is unchecked, so it holds only for objects whose real type is this implementation
// class, as the tests assume of what the factory returns.
PavetPiezoScanKalibrierungsInterface1& Innen(const Interface& i) {
    return static_cast<PavetPiezoScanKalibrierungsInterface1&>(*i);
}

// Callbacks record what they see; one may ask to stop.
std::vector<std::pair<int, int>> gesehen;
int facadeAufrufe = 0;
// Number of recorded calls from which Zaehler asks to stop. The default of 2^30 is out of reach,
// so a run is not interrupted unless a test lowers it.
int abbrechenAb = 1 << 30;

// Records the call first and compares afterwards, so the call that reaches the threshold is itself
// in the list: with abbrechenAb = 2 the first call returns 0 and the second returns 1.
int Zaehler(int count, int max) {
    gesehen.emplace_back(count, max);
    return static_cast<int>(gesehen.size()) >= abbrechenAb ? 1 : 0;
}
int FacadeZaehler(int, int) {
    ++facadeAufrufe;
    return 0;
}
// Same counter with the extra context argument, for the callback that is registered under 1004
// instead of 1002.
int FacadeZaehlerMitKontext(int, int, uintptr_t) {
    ++facadeAufrufe;
    return 0;
}

// Also puts the stop threshold back, so a test that wants an abort has to set abbrechenAb after
// this call, not before.
void Zuruecksetzen() {
    gesehen.clear();
    facadeAufrufe = 0;
    abbrechenAb = 1 << 30;
}

uintptr_t PlainCallback(PavetInterpolationsInterface* f) {
    uintptr_t w = 0;
    f->GetAblaufParameter(1002, &w);
    return w;
}

// The function pointer travels as a pointer-wide word through SetAblaufParameter. Setting 1003 to
// 1 makes each count reach the callback, which the exact sequences checked below depend on.
void SetzeRueckruf(PavetPiezoScanKalibrierungsInterface* p, int (*cb)(int, int)) {
    uintptr_t w = reinterpret_cast<uintptr_t>(cb);
    p->SetAblaufParameter(1002, &w);
    int eins = 1;
    p->SetParameter(1003, &eins, nullptr);
}

// Parameter blocks: reported lengths, defaults, and the spread of one write to the three
// measurers.
TEST(PiezoScanInterface, VersionLengthsAndBlockDefaults) {
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    ASSERT_TRUE(p);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(p->GetVersion(a, b, c), 0);
    // Packs the three parts into one number: 1, 16 and 9 give 10000 + 1600 + 9 = 11609.
    EXPECT_EQ(a * 10000 + b * 100 + c, 11609);
    EXPECT_EQ(p->GetLastError(), 0);
    for (int id : {1999, 15001, 11001, 1, 4711}) {
        // Starting at -1 reveals an output that was not written. Ids without a block of their own,
        // such as 4711, still return 0 and report 7 and 4; of the ids tried, only 1999 differs.
        int ni = -1, nd = -1;
        EXPECT_EQ(p->GetParameterLen(id, ni, nd), 0);
        EXPECT_EQ(ni, id == 1999 ? 2 : 7) << id;
        EXPECT_EQ(nd, id == 1999 ? 0 : 4) << id;
    }
    // Block 11001 starts as the measurers' constructor defaults.
    int ints[7];
    double d[4];
    ASSERT_EQ(p->GetParameter(11001, ints, d), 0);
    const int erwartet[7] = {100, 10000, 0, 80, 0, 1, 0};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(ints[k], erwartet[k]) << k;
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 255);
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[3], 255);
    // A write reaches all three measurers.
    const int neu[7] = {30, 1000, 10, 100, 1, 2, 1};
    double nd[4] = {1, 200, 2, 210};
    int kopie[7];
    std::copy(neu, neu + 7, kopie);
    p->SetParameter(11001, kopie, nd);
    auto& innen = Innen(p);
    // The three measurers are held as different types, so each is cast to the common base to be
    // read in one loop.
    for (DistanceScanImage002* m : {static_cast<DistanceScanImage002*>(innen.messer11004.get()),
                                    static_cast<DistanceScanImage002*>(innen.messer11002.get()),
                                    static_cast<DistanceScanImage002*>(innen.messer11003.get())}) {
        int mi[7];
        double md[4];
        m->GetParameter(mi, md);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(mi[k], neu[k]) << k;
        EXPECT_EQ(md[3], 210);
    }
    p->GetParameter(11001, ints, d);
    EXPECT_EQ(ints[6], 1);
    EXPECT_EQ(d[1], 200);
    // Block 15001 and unknown ids.
    int ab[2] = {3, 4};
    p->SetParameter(15001, ab, nullptr);
    int zurueck[2] = {0, 0};
    p->GetParameter(15001, zurueck, nullptr);
    EXPECT_EQ(zurueck[0], 3);
    EXPECT_EQ(zurueck[1], 4);
    int unberuehrt[2] = {-7, -7};
    // An unknown id is reported as success while the buffer keeps its -7, so a caller cannot tell
    // from the return code that nothing was delivered.
    EXPECT_EQ(p->GetParameter(4711, unberuehrt, nullptr), 0);
    EXPECT_EQ(unberuehrt[0], -7);
}

TEST(PiezoScanInterface, MaximumGreyAndRunControl) {
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    auto& innen = Innen(p);
    int g[2] = {0, 0};
    // Before the first write: what the measurers use (the own facade's 0x3fff).
    p->GetParameter(1999, g, nullptr);
    EXPECT_EQ(g[0], 0x3fff);
    // A maximum of 0 is stored and read back as 0, but is not passed on: the measurers stay at
    // 0x3fff (16383). The 4095 written next does reach all three.
    g[0] = 0;
    p->SetParameter(1999, g, nullptr);
    p->GetParameter(1999, g, nullptr);
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(innen.messer11004->maxGrey, 0x3fff);
    g[0] = 4095;
    p->SetParameter(1999, g, nullptr);
    EXPECT_EQ(innen.messer11004->maxGrey, 4095);
    EXPECT_EQ(innen.messer11002->maxGrey, 4095);
    EXPECT_EQ(innen.messer11003->maxGrey, 4095);

    // Values of 0 or less for 1003 read back as 1, so the stored interval stays positive.
    for (int v : {0, -3}) {
        int i = v;
        p->SetParameter(1003, &i, nullptr);
        int out = -1;
        p->GetParameter(1003, &out, nullptr);
        EXPECT_EQ(out, 1) << v;
    }
    // 1002 and 1005 carry pointer-wide words.
    uintptr_t words[2] = {reinterpret_cast<uintptr_t>(&Zaehler), 7};
    // The int pointer is only a carrier here. With 64-bit pointers the call moves two 8-byte
    // words, so a buffer sized as two ints would be too small.
    p->SetParameter(1002, reinterpret_cast<int*>(words), nullptr);
    uintptr_t back[2] = {0, 0};
    p->GetParameter(1002, reinterpret_cast<int*>(back), nullptr);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], 7u);
    // Sets nearly all bits, so a path that squeezed the context through a 32-bit int would lose
    // the upper half on a 64-bit platform.
    uintptr_t kontext = UINTPTR_MAX - 5;
    p->SetParameter(1005, reinterpret_cast<int*>(&kontext), nullptr);
    uintptr_t k2 = 0;
    p->GetAblaufParameter(1005, &k2);
    EXPECT_EQ(k2, kontext);
    uintptr_t cb = 0;
    p->GetAblaufParameter(1002, &cb);
    EXPECT_EQ(cb, words[0]);
}

TEST(PiezoScanInterface, MeasurementThroughTheInterface) {
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    int ints[7];
    double d[4];
    p->GetParameter(11001, ints, d);
    // Reading the block first and changing one entry (10000 to 100) keeps the other six integers
    // and four doubles at their defaults.
    ints[1] = 100;
    p->SetParameter(11001, ints, d);
    Bild a(0, 0), b(0.6, -0.4);
    Region reg;
    for (int id : {11004, 11002, 11003}) {
        double dx = 0, dy = 0;
        ASSERT_EQ(p->MeasureImageDistance(id, &reg, &a.m, &b.m, dx, dy), 0) << id;
        // The result has the opposite sign of the scene's motion: b is moved by (0.6, -0.4)
        // relative to a, and the measured distance is about (-0.6, 0.4).
        EXPECT_NEAR(dx, -0.6, 0.15) << id;
        EXPECT_NEAR(dy, 0.4, 0.15) << id;
    }
    // Missing images and a flat scene: 9, not a crash or a throw.
    double dx = 0, dy = 0;
    EXPECT_EQ(p->MeasureImageDistance(11004, &reg, nullptr, &b.m, dx, dy), 9);
    CI2Matrix flach;
    flach.Create(kGroesse, kGroesse);
    std::fill(flach.data, flach.data + kGroesse * kGroesse, uint16_t(3000));
    EXPECT_EQ(p->MeasureImageDistance(11004, &reg, &flach, &flach, dx, dy), 9);
    flach.Clear();
    EXPECT_EQ(p->CalibrationStep(11004, &reg, 2, 1, nullptr, nullptr, nullptr, nullptr), 9);
    // A grid whose count maximum does not fit an int.
    EXPECT_EQ(p->CalibrationStep(11004, &reg, 1 << 20, 1 << 20, nullptr, nullptr, nullptr, nullptr), 9);
    // Positive only because measurements with 11004 ran earlier in this test.
    EXPECT_GT(p->GetZeitTabelle(11004)->count, 0);
    EXPECT_EQ(p->GetZeitTabelle(11002), Innen(p).messer11002->timeTable);
    EXPECT_EQ(p->GetZeitTabelle(11003), Innen(p).messer11003->timeTable);
    // Any other id: the interface's own, empty table.
    EXPECT_EQ(p->GetZeitTabelle(1)->count, 0);
    EXPECT_NE(p->GetZeitTabelle(1), p->GetZeitTabelle(11004));
}

// A grid of 2 x 1 positions. Image b lies 0.5 columns to the right of a, which matches the second
// target's 10.5 against 10, so a correct calibration measures a pixelX close to 10.5 there.
struct Gitter {
    Bild a{0, 0}, b{0.5, 0};
    CI2Matrix raw[2];
    PiezoPxlPos ziele[2], gemessen[2];
    double mittel[2] = {0, 0};
    Gitter() {
        raw[0] = a.m;
        raw[1] = b.m;
        ziele[0].Init(100, 100, 10, 10);
        ziele[1].Init(120, 100, 10.5, 10);
    }
};

// An interface on a facade that has its own plain callback, with the
// interface's callback reporting every count.
Interface AufFacade(std::unique_ptr<PavetInterpolationsInterface>& facade, uintptr_t& eigener, int fit) {
    // The facade is handed back through the reference and stays the caller's. The tests declare it
    // before the interface, so reverse destruction order removes the interface while its facade
    // still exists.
    facade.reset(CreatePavetInterpolationsInterface(0x3fff));
    eigener = reinterpret_cast<uintptr_t>(&FacadeZaehler);
    facade->SetAblaufParameter(1002, &eigener);
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(facade.get()));
    int ints[7];
    double d[4];
    p->GetParameter(11001, ints, d);
    ints[1] = 100;
    // The abort test passes 0 for this entry and the grid test passes 1.
    ints[6] = fit;
    p->SetParameter(11001, ints, d);
    SetzeRueckruf(p.get(), &Zaehler);
    return p;
}

// Stopping must end the work at once and still leave the caller's facade as it was, for all three
// measuring ids.
TEST(PiezoScanInterface, AbortDuringCalibrationStepGivesFiveAndRestoresTheFacade) {
    std::unique_ptr<PavetInterpolationsInterface> facade;
    uintptr_t eigener;
    Interface p = AufFacade(facade, eigener, 0);
    Gitter g;
    Region reg;
    for (int id : {11004, 11002, 11003}) {
        Zuruecksetzen();
        abbrechenAb = 2;
        EXPECT_EQ(p->CalibrationStep(id, &reg, 2, 1, g.raw, g.ziele, g.gemessen, g.mittel), 5) << id;
        // Exactly two calls means that after the stop request neither another count nor a closing
        // report arrives.
        EXPECT_EQ(gesehen.size(), 2u) << id;
        EXPECT_EQ(PlainCallback(facade.get()), eigener) << id;
        EXPECT_EQ(facadeAufrufe, 0) << id;
    }
}

TEST(PiezoScanInterface, MonitorStepsForAGrid) {
    std::unique_ptr<PavetInterpolationsInterface> facade;
    uintptr_t eigener;
    Interface p = AufFacade(facade, eigener, 1);
    Gitter g;
    Region reg;
    Zuruecksetzen();
    ASSERT_EQ(p->CalibrationStep(11004, &reg, 2, 1, g.raw, g.ziele, g.gemessen, g.mittel), 0);
    // Maximum 2 x 1 x 3 + 2; counts rise one per named step, and the
    // frame's closing update reports the maximum once more.
    ASSERT_FALSE(gesehen.empty());
    for (size_t k = 0; k < gesehen.size(); ++k) {
        EXPECT_EQ(gesehen[k].second, 8) << k;
        if (k) {
            // Lets the count rise by one and then stay at 8: after 7 comes 8, and after 8 the
            // expected value is min(9, 8) = 8, which covers the closing report.
            EXPECT_EQ(gesehen[k].first, std::min(gesehen[k - 1].first + 1, 8)) << k;
        }
    }
    EXPECT_EQ(gesehen.front().first, 1);
    EXPECT_EQ(gesehen.back().first, 8);
    EXPECT_NEAR(g.gemessen[1].pixelX, 10.5, 0.15);
    // The facade's own callback stayed silent and is back.
    EXPECT_EQ(facadeAufrufe, 0);
    EXPECT_EQ(PlainCallback(facade.get()), eigener);

    // A measurement runs to its maximum of 2.
    Zuruecksetzen();
    double dx, dy;
    ASSERT_EQ(p->MeasureImageDistance(11004, &reg, &g.a.m, &g.b.m, dx, dy), 0);
    ASSERT_FALSE(gesehen.empty());
    EXPECT_EQ(gesehen.back(), std::make_pair(2, 2));
}

TEST(PiezoScanInterface, AContextCallbackOnTheFacadeIsNotRestored) {
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3fff));
    uintptr_t mc = reinterpret_cast<uintptr_t>(&FacadeZaehlerMitKontext);
    facade->SetAblaufParameter(1004, &mc);
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(facade.get()));
    Bild a(0, 0);
    Region reg;
    double dx, dy;
    // The return code is left unchecked on purpose of scope: what matters is the state of the
    // facade's monitor after the run.
    p->MeasureImageDistance(11004, &reg, &a.m, &a.m, dx, dy);
    auto* f1 = static_cast<PavetInterpolationsInterface1*>(facade.get());
    // Afterwards the facade has neither its context callback nor a plain one, unlike the plain
    // callback in the abort test, which comes back. A caller relying on 1004 has to register it
    // again.
    EXPECT_EQ(f1->monitor.mode, 0);
    EXPECT_EQ(PlainCallback(facade.get()), 0u);
}

TEST(PiezoScanInterface, OwnFacadeIsDeletedACallersStays) {
    {
        Interface p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
        EXPECT_TRUE(Innen(p).ownsFacade);
        EXPECT_NE(Innen(p).facade, nullptr);
    }  // the sanitizer's leak check sees the own facade go
    std::unique_ptr<PavetInterpolationsInterface> facade(CreatePavetInterpolationsInterface(0x3fff));
    {
        Interface p(CreatePavetPiezoScanKalibrierungsInterface(facade.get()));
        EXPECT_FALSE(Innen(p).ownsFacade);
        EXPECT_EQ(Innen(p).facade, facade.get());
    }
    int a, b, c;
    // The facade still answers after the interface that borrowed it is gone, so the interface's
    // destructor must leave a passed-in facade alone.
    EXPECT_EQ(facade->GetVersion(a, b, c), 0);
    EXPECT_EQ(a, 2);
}

// Checks how the ids steer the slots: which id mirrors, what the in-place output writes, and that
// an error code comes through unchanged.
TEST(PiezoScanInterface, AssemblySlotsDispatch) {
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    auto plane = [](uint16_t v) {
        CI2Matrix m;
        m.Create(8, 8);
        for (int i = 0; i < 64; ++i) m.data[i] = static_cast<uint16_t>(v + i);
        return m;
    };
    CI2Matrix r = plane(100), g1 = plane(200), g2 = plane(301), b = plane(400);
    RGBScanPosition pos;
    std::vector<uint16_t> vorher(r.data, r.data + 64);
    // Mirroring only for 15002.
    EXPECT_EQ(p->MirrorScanBorders(15003, 0, &pos, &r, &g1, &g2, &b), 0);
    EXPECT_EQ(std::vector<uint16_t>(r.data, r.data + 64), vorher);
    EXPECT_EQ(p->MirrorScanBorders(15002, 0, &pos, &r, &g1, &g2, &b), 0);
    // In row 0 the red plane held 105 and 106 in columns 5 and 6; mirroring replaces the 106 with
    // 105.
    EXPECT_EQ(r.data[6], r.data[5]);  // column a = 6 mirrors column 5
    for (CI2Matrix* m : {&r, &g1, &g2, &b}) m->Clear();
    // Fresh planes are needed because mirroring has overwritten the borders, and the means below
    // are computed from the original ramp.
    r = plane(100), g1 = plane(200), g2 = plane(301), b = plane(400);
    // In-place output with another id: the truncated green mean in p2.
    CBereich reg;
    reg.Init(0, 0, 7, 7);
    EXPECT_EQ(p->ScanOutput(15004, &reg, 16383, &r, &g1, &g2, &b), 0);
    // The green sum is odd at each pixel, so rounding would show: pixel 0 gives 501 >> 1 = 250,
    // not 251.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(g1.data[i], (200 + i + 301 + i) >> 1) << i;
    // A phase outside 0..3 is refused through the slot.
    CI2Matrix raw = plane(0);
    EXPECT_EQ(p->AssembleStep(15002, 4, &pos, &raw, &r, &g1, &b), -1);
    for (CI2Matrix* m : {&r, &g1, &g2, &b, &raw}) m->Clear();
}

}  // namespace

namespace {

// Flat planes (red 100, row green 200, column green 300, blue 400) through
// every output slot and id give red 100, green 250 (in place: between the
// two greens) and blue 400 away from the borders: a swapped plane or a
// wrong kernel shows at once.
TEST(PiezoScanInterface, OutputSlotsOnFlatPlanes) {
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    int ab[2] = {1, 2};
    p->SetParameter(15001, ab, nullptr);
    constexpr int n = 10;
    // The slot number selects the overload in the switch: 20 and 18 write to separate outputs, 19
    // and 17 work in place, and 18 and 17 are the filtered variants.
    struct Fall {
        int slot, id;
    };
    for (const Fall& f : {Fall{20, 15003}, Fall{20, 15004}, Fall{20, 15005}, Fall{20, 1}, Fall{18, 15003},
                          Fall{18, 15004}, Fall{18, 15005}, Fall{18, 15006}, Fall{18, 1}, Fall{19, 15005},
                          Fall{17, 15002}}) {
        // Entries 0 to 3 are the inputs and 4 to 6 the outputs. The destructor frees them after
        // each case, even when an ASSERT inside the loops leaves the test.
        struct Satz {
            CI2Matrix m[7];
            ~Satz() {
                for (CI2Matrix& x : m) x.Clear();
            }
        } satz;
        CI2Matrix* e = satz.m;
        CI2Matrix* o = satz.m + 4;
        const uint16_t werte[4] = {100, 200, 300, 400};
        for (int k = 0; k < 4; ++k) {
            e[k].Create(n, n);
            std::fill(e[k].data, e[k].data + n * n, werte[k]);
        }
        for (int k = 0; k < 3; ++k) {
            o[k].Create(n, n);
            // Prefilled with 9, a value no expected result has, so an output that was never
            // written fails the comparison.
            std::fill(o[k].data, o[k].data + n * n, uint16_t(9));
        }
        CBereich reg;
        reg.Init(0, 0, n - 1, n - 1);
        int rc = -99;
        const CI2Matrix *rot = &o[0], *gruen = &o[1], *blau = &o[2];
        switch (f.slot) {
            case 20: rc = p->ScanOutput(f.id, &reg, 16383, &e[0], &e[1], &e[2], &e[3], &o[0], &o[1], &o[2]); break;
            case 18:
                rc = p->ScanOutputWithFilter(f.id, &reg, 16383, &e[0], &e[1], &e[2], &e[3], &o[0], &o[1], &o[2]);
                break;
            case 19:
                rc = p->ScanOutput(f.id, &reg, 16383, &e[0], &e[1], &e[2], &e[3]);
                // In place, the results land in the input planes: green replaces the row green in
                // e[1], and blue is the fourth plane, e[3].
                rot = &e[0], gruen = &e[1], blau = &e[3];
                break;
            default:
                rc = p->ScanOutputWithFilter(f.id, &reg, 16383, &e[0], &e[1], &e[2], &e[3]);
                rot = &e[0], gruen = &e[1], blau = &e[3];
                break;
        }
        EXPECT_EQ(rc, 0) << f.slot << " " << f.id;
        // Leaves out two pixels on each side, where border handling may differ; for n = 10 rows
        // and columns 2 to 7 are compared.
        for (int r = 2; r < n - 2; ++r)
            for (int c = 2; c < n - 2; ++c) {
                const int i = r * n + c;
                ASSERT_EQ(rot->data[i], 100) << f.slot << " " << f.id << " " << r << "," << c;
                if (f.slot == 19 || f.slot == 17) {
                    // Merged in place in raster order: an updated neighbour
                    // makes the updated plane curved, so the other, flat
                    // green wins from there on.
                    ASSERT_GE(gruen->data[i], 200) << f.slot << " " << r << "," << c;
                    ASSERT_LE(gruen->data[i], 300) << f.slot << " " << r << "," << c;
                } else {
                    ASSERT_EQ(gruen->data[i], 250) << f.slot << " " << f.id << " " << r << "," << c;
                }
                ASSERT_EQ(blau->data[i], 400) << f.slot << " " << f.id << " " << r << "," << c;
            }
    }
}

// A whole scan through the slots: four frames placed with slot 12 give the
// scene, and a callback asking to stop during an assembly slot gives 5.
TEST(PiezoScanInterface, AssemblyThroughTheSlots) {
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    constexpr int H = 6, W = 6;
    auto szene = [](int r, int c) { return 500 + 10 * r + c; };
    CI2Matrix rot, gruen, blau;
    for (CI2Matrix* m : {&rot, &gruen, &blau}) {
        // Two rows and columns larger than the frame, because the frames are placed with offsets
        // of up to one pixel and cells that do not fit are dropped.
        m->Create(H + 2, W + 2);
        std::fill(m->data, m->data + (H + 2) * (W + 2), uint16_t(0));
    }
    for (int k = 0; k < 4; ++k) {
        // k = 0 to 3 gives the offsets (0,0), (1,0), (0,1) and (1,1), so each inner position is
        // seen once through red, once through blue and twice through green.
        const int px = k % 2, py = k / 2;
        CI2Matrix raw;
        raw.Create(H, W);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) raw.data[r * W + c] = static_cast<uint16_t>(szene(r + py, c + px));
        RGBScanPosition pos(px, py, 2, 2);
        EXPECT_EQ(p->AssembleStep(15002, 0, &pos, &raw, &rot, &gruen, &blau), 0);
        raw.Clear();
    }
    // Row 0 and column 0 are left out because the frames shifted by one do not reach them.
    for (int r = 1; r < H; ++r)
        for (int c = 1; c < W; ++c) {
            EXPECT_EQ(rot.data[r * (W + 2) + c], szene(r, c));
            // Two of the four frames contribute a green sample here, and the plane holds their
            // sum: at (1, 1) the scene is 511 and green is 1022.
            EXPECT_EQ(gruen.data[r * (W + 2) + c], 2 * szene(r, c));
            EXPECT_EQ(blau.data[r * (W + 2) + c], szene(r, c));
        }
    // Assembly slots count to a maximum of 0; the closing update of the
    // frame does not report, so a stopping callback is never asked.
    Zuruecksetzen();
    // Set after the reset, which would otherwise undo it. From here the very first callback would
    // ask to stop.
    abbrechenAb = 1;
    SetzeRueckruf(p.get(), &Zaehler);
    RGBScanPosition pos;
    CI2Matrix raw;
    raw.Create(H, W);
    std::fill(raw.data, raw.data + H * W, uint16_t(1));
    EXPECT_EQ(p->AssembleStep(15002, 0, &pos, &raw, &rot, &gruen, &blau), 0);
    EXPECT_TRUE(gesehen.empty());
    for (CI2Matrix* m : {&rot, &gruen, &blau, &raw}) m->Clear();
}

}  // namespace

namespace {

TEST(PiezoScanInterface, OutOfMemory) {
    {
        // Limited to its own block so that the factory call after it can succeed.
        pfbase::AllocationFailureScope scope(1);
        EXPECT_EQ(CreatePavetPiezoScanKalibrierungsInterface(nullptr), nullptr);
    }
    Interface p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    ASSERT_TRUE(p);
    constexpr int n = 8;
    struct Satz {
        CI2Matrix m[7];
        // All seven planes exist before the failure scope below begins, so the allocation that
        // fails is the one made inside the filtered output.
        Satz() {
            for (CI2Matrix& x : m) {
                x.Create(n, n);
                std::fill(x.data, x.data + n * n, uint16_t(77));
            }
        }
        ~Satz() {
            for (CI2Matrix& x : m) x.Clear();
        }
    } s;
    CBereich reg;
    reg.Init(0, 0, n - 1, n - 1);
    // The filtered output's work plane cannot be had: 2, outputs untouched.
    pfbase::AllocationFailureScope scope(1);
    EXPECT_EQ(p->ScanOutputWithFilter(15003, &reg, 16383, &s.m[0], &s.m[1], &s.m[2], &s.m[3], &s.m[4], &s.m[5],
                                      &s.m[6]),
              2);
    for (int k = 4; k < 7; ++k) EXPECT_EQ(std::vector<uint16_t>(s.m[k].data, s.m[k].data + n * n),
                                          std::vector<uint16_t>(n * n, 77));
}

}  // namespace
