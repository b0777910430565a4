// Every D-series member against the index-based formulation of its run:
// whole output planes, the time-table labels and what the monitor is told, on random and smooth
// mosaics, at all four red phases, with regions placed off the origin.
#include "DSeriesReferenz.h"

#include "demosaic/BMFarbinterpolationD030bisD032.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using dref::Glied;

struct Fall {
    const char* name;
    Glied glied;
    std::function<std::unique_ptr<BMFarbinterpolationD001>()> make;
};

template <class T>
Fall F(const char* n, Glied g) {
    return {n, g, [] { return std::unique_ptr<BMFarbinterpolationD001>(new T); }};
}

// A class derived from a member without changing anything: its run goes
// through the virtual steps that derived classes may replace, and must give
// what the member gives.
template <class T>
struct Abgeleitet : T {};

std::vector<Fall> Alle() {
    return {F<BMFarbinterpolationD001>("D001", Glied::D001), F<BMFarbinterpolationD004>("D004", Glied::D004),
            F<BMFarbinterpolationD008>("D008", Glied::D008), F<BMFarbinterpolationD012>("D012", Glied::D012),
            F<BMFarbinterpolationD013>("D013", Glied::D013), F<BMFarbinterpolationD015>("D015", Glied::D015),
            F<BMFarbinterpolationD016>("D016", Glied::D016), F<BMFarbinterpolationD017>("D017", Glied::D017),
            F<BMFarbinterpolationD018>("D018", Glied::D018), F<BMFarbinterpolationD019>("D019", Glied::D019),
            F<BMFarbinterpolationD030>("D030", Glied::D030), F<BMFarbinterpolationD031>("D031", Glied::D031),
            F<BMFarbinterpolationD032>("D032", Glied::D032),
            F<Abgeleitet<BMFarbinterpolationD001>>("D001abgeleitet", Glied::D001),
            F<Abgeleitet<BMFarbinterpolationD013>>("D013abgeleitet", Glied::D013),
            F<Abgeleitet<BMFarbinterpolationD019>>("D019abgeleitet", Glied::D019),
            F<Abgeleitet<BMFarbinterpolationD032>>("D032abgeleitet", Glied::D032)};
}

// Mosaic kinds: noise over the whole range, noise over a few grey values
// (many equal neighbours, so the equal-weight branches run), a smooth
// coloured scene with an edge, and the ends of the range only.
std::vector<uint16_t> Mosaik(int art, int rows, int cols, uint32_t seed, int maxV) {
    std::vector<uint16_t> m(static_cast<size_t>(rows) * cols);
    uint32_t s = seed;
    auto zufall = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            int v;
            if (art == 0) {
                v = static_cast<int>(zufall() % static_cast<uint32_t>(maxV + 1));
            } else if (art == 1) {
                v = 100 * static_cast<int>(zufall() % 4u);
            } else if (art == 3) {
                const int ende[4] = {0, 1, maxV - 1, maxV};
                v = ende[zufall() % 4u];
            } else {
                const int kanal = (y & 1) * 2 + (x & 1);
                const int basis = 2000 + 40 * x + 25 * y + 700 * kanal + (x > cols / 2 + y / 3 ? 3000 : 0);
                v = basis + static_cast<int>(zufall() % 30u);
            }
            m[static_cast<size_t>(y) * cols + x] = static_cast<uint16_t>(v > 0xffff ? 0xffff : v);
        }
    return m;
}

// Writes down what a run tells its monitor.
struct Rekorder : AblaufUeberwachung {
    std::vector<long long> log;
    int SetSendCountIntervall(int v) override {
        log.push_back(-static_cast<long long>(v));
        return AblaufUeberwachung::SetSendCountIntervall(v);
    }
    int UpdatePixelCounter(int p) override {
        log.push_back(p);
        return AblaufUeberwachung::UpdatePixelCounter(p);
    }
};

struct Szene {
    int rows, cols;       // mosaic
    int r0, c0, r1, c1;   // region
    int phase;
    int art;
    int glatt, verf;      // parameter block entries 4 and 7
    int maxV;
    int offset = 1, schwelle = 100;  // parameter block entries 5 and 6
};

// Runs the member and the reference on the same scene; compares the planes
// sample by sample and the labels line by line.
void Vergleiche(const Fall& f, BMFarbinterpolationD001* obj, const Szene& s, uint32_t seed) {
    const std::vector<uint16_t> mos = Mosaik(s.art, s.rows, s.cols, seed, s.maxV);
    const int oRows = s.r1 - s.r0 + 1, oCols = s.c1 - s.c0 + 1;

    dref::Lauf ref(f.glied);
    ref.M = dref::Ebene(s.rows, s.cols);
    ref.M.d = mos;
    // Output planes start with a pattern so that untouched and wrongly
    // touched samples both show.
    ref.R = dref::Ebene(oRows, oCols, 0x1111);
    ref.G = dref::Ebene(oRows, oCols, 0x2222);
    ref.Bl = dref::Ebene(oRows, oCols, 0x3333);
    ref.maxV = s.maxV;
    ref.it = s.glatt > 10 ? 10 : s.glatt;
    ref.off = s.offset < 1 ? 1 : s.offset;
    ref.k = s.verf < 1 ? 1 : (s.verf > 6 ? 6 : s.verf);
    ref.T = s.schwelle < 0 ? 0 : s.schwelle;

    std::vector<uint16_t> bay = mos, r = ref.R.d, g = ref.G.d, b = ref.Bl.d;
    CI2Matrix mBay, mR, mG, mB;
    mBay.Init(s.rows, s.cols, bay.data());
    mR.Init(oRows, oCols, r.data());
    mG.Init(oRows, oCols, g.data());
    mB.Init(oRows, oCols, b.data());
    CBereich_Offset reg;
    reg.Init(s.c0, s.r0, s.c1, s.r1);
    reg.redPhase = s.phase;

    int p[9] = {0, 0, 2000, 100, s.glatt, s.offset, s.schwelle, s.verf, 0};
    double d = 0.8;
    obj->SetParameter(p, &d);
    obj->maxGrey = s.maxV;
    Rekorder mon;
    mon.maxCount = 1 << 30;
    obj->SetAblaufUeberwachung(&mon);
    const int rc = obj->Interpolate(&reg, &mBay, &mR, &mG, &mB);
    obj->SetAblaufUeberwachung(nullptr);
    ASSERT_EQ(0, rc);

    ref.SetUp(s.r0, s.c0, s.r1, s.c1, s.phase);
    try {
        ref.Run();
    } catch (const std::string& e) {
        FAIL() << "reference: " << e;
    }

    int fehler = 0;
    auto plane = [&](const char* name, const std::vector<uint16_t>& lib, const dref::Ebene& soll) {
        for (int y = 0; y < oRows; ++y)
            for (int x = 0; x < oCols; ++x) {
                const size_t i = static_cast<size_t>(y) * oCols + x;
                if (lib[i] != soll.d[i] && ++fehler <= 6)
                    ADD_FAILURE() << name << " (" << y << "," << x << "): library " << lib[i]
                                  << ", reference " << soll.d[i];
            }
    };
    plane("G", g, ref.G);
    plane("R", r, ref.R);
    plane("Bl", b, ref.Bl);
    EXPECT_EQ(0, fehler);

    std::vector<std::string> labels;
    const CTimeTable* t = obj->GetZeitTabelle();
    for (int i = 0; t && i < t->count; ++i) labels.emplace_back(t->texts[i]);
    EXPECT_EQ(ref.labels, labels);
    EXPECT_EQ(ref.zaehlung, mon.log);
}

const Szene kSzenen[] = {
    // whole mosaic, each phase, each kind
    {72, 76, 0, 0, 71, 75, 0, 0, 2, 1, 0x3fff},
    {72, 76, 0, 0, 71, 75, 1, 1, 2, 1, 0x3fff},
    {72, 76, 0, 0, 71, 75, 2, 2, 2, 1, 0x3fff},
    {72, 76, 0, 0, 71, 75, 3, 0, 2, 1, 0x3fff},
    // regions off the origin, odd starts and sizes, reaching past the mosaic
    {80, 84, 3, 5, 76, 80, 1, 2, 2, 1, 0x3fff},
    {80, 84, 2, 1, 79, 90, 2, 0, 2, 1, 0x3fff},
    {80, 84, 1, 2, 85, 82, 3, 1, 2, 1, 0x3fff},
    // other iteration and refinement counts
    {76, 76, 0, 0, 75, 75, 0, 2, 0, 2, 0x3fff},
    {76, 76, 0, 0, 75, 75, 1, 0, 1, 3, 0x3fff},
    {96, 96, 0, 0, 95, 95, 2, 0, 5, 6, 0x3fff},
    // a grey range above 14 bits (floating-point share form)
    {72, 76, 0, 0, 71, 75, 0, 0, 2, 2, 0x4000},
    // 16-bit samples over the whole range
    {72, 76, 0, 0, 71, 75, 1, 0, 2, 1, 0xffff},
    {72, 76, 0, 0, 71, 75, 2, 0, 1, 2, 0xffff},
    // nothing but the ends of the range
    {72, 76, 0, 0, 71, 75, 0, 3, 2, 1, 0xffff},
    {72, 76, 0, 0, 71, 75, 3, 3, 1, 3, 0x3fff},
    // share offsets and peak thresholds: a larger offset, none (taken as
    // 1), no threshold, a negative one (taken as 0), a high one
    {72, 76, 0, 0, 71, 75, 1, 2, 2, 1, 0x3fff, 40, 0},
    {72, 76, 0, 0, 71, 75, 3, 0, 3, 1, 0x3fff, 0, -5},
    {72, 76, 0, 0, 71, 75, 0, 0, 2, 1, 0x3fff, -3, 2000},
};

class DSeriesReferenz : public ::testing::TestWithParam<int> {};

TEST_P(DSeriesReferenz, PlanesLabelsAndCountsAsTheIndexBasedRun) {
    const Fall f = Alle()[static_cast<size_t>(GetParam())];
    uint32_t seed = 7;
    // One object serves every scene: nothing of one run may reach the next.
    std::unique_ptr<BMFarbinterpolationD001> obj = f.make();
    for (const Szene& s : kSzenen) {
        SCOPED_TRACE(std::string(f.name) + " phase " + std::to_string(s.phase) + " kind " +
                     std::to_string(s.art) + " it " + std::to_string(s.glatt) + " k " +
                     std::to_string(s.verf) + " region " + std::to_string(s.r0) + "," +
                     std::to_string(s.c0));
        Vergleiche(f, obj.get(), s, seed++);
    }
}

INSTANTIATE_TEST_SUITE_P(Glieder, DSeriesReferenz, ::testing::Range(0, static_cast<int>(Alle().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(Alle()[static_cast<size_t>(i.param)].name);
                         });

}  // namespace

namespace {

// The green-only run of D018 and of the difference members: stages 1 to 3
// and the refinement passes, with planes of its own as red and blue; only
// the green plane is written.
TEST(DSeriesReferenzGruen, GreenPlaneAsTheIndexBasedRun) {
    struct GFall {
        const char* name;
        Glied glied;
        std::function<std::unique_ptr<BMFarbinterpolationD018>()> make;
    };
    const GFall faelle[] = {
        {"D018", Glied::D018, [] { return std::unique_ptr<BMFarbinterpolationD018>(new BMFarbinterpolationD018); }},
        {"D032", Glied::D032, [] { return std::unique_ptr<BMFarbinterpolationD018>(new BMFarbinterpolationD032); }},
    };
    uint32_t seed = 101;
    for (const GFall& f : faelle)
        for (int k : {1, 2, 3, 6})
            for (int phase = 0; phase < 4; ++phase) {
                SCOPED_TRACE(std::string(f.name) + " k " + std::to_string(k) + " phase " + std::to_string(phase));
                const int rows = 60, cols = 64, r0 = 1, c0 = 2, r1 = 58, c1 = 63;
                const std::vector<uint16_t> mos = Mosaik(phase % 3, rows, cols, seed++, 0x3fff);
                const int oRows = r1 - r0 + 1, oCols = c1 - c0 + 1;
                dref::Lauf ref(f.glied);
                ref.M = dref::Ebene(rows, cols);
                ref.M.d = mos;
                ref.G = dref::Ebene(oRows, oCols, 0x2222);
                ref.R = dref::Ebene(oRows, oCols, 0);
                ref.Bl = dref::Ebene(oRows, oCols, 0);
                ref.k = k;
                ref.SetUp(r0, c0, r1, c1, phase);
                ref.labels.clear();
                ref.Label("ParameterInitUndCheck");
                ref.GruenTeil(k, ref.Bl);

                std::vector<uint16_t> bay = mos, g(static_cast<size_t>(oRows) * oCols, 0x2222);
                CI2Matrix mBay, mG;
                mBay.Init(rows, cols, bay.data());
                mG.Init(oRows, oCols, g.data());
                CBereich_Offset reg;
                reg.Init(c0, r0, c1, r1);
                reg.redPhase = phase;
                auto obj = f.make();
                int p[9] = {0, 0, 2000, 100, 2, 1, 100, k, 0};
                obj->SetParameter(p, nullptr);
                ASSERT_EQ(0, obj->InterpolateGruen(&reg, &mBay, &mG));
                EXPECT_EQ(ref.G.d, g);
                std::vector<std::string> labels;
                const CTimeTable* t = obj->GetZeitTabelle();
                for (int i = 0; t && i < t->count; ++i) labels.emplace_back(t->texts[i]);
                EXPECT_EQ(ref.labels, labels);
            }
}

}  // namespace

namespace {

// D032's difference interpolation worked by hand on a 5 x 5 patch (row
// length 5, steps 1 and 5): weighted means truncate toward zero, the
// equal-weight fallback shifts (rounds down), each mean is weighted by the
// other direction's activity, and a neighbour green of 0 counts as 1.
TEST(DSeriesD032, DifferenceInterpolationByHand) {
    struct Fall {
        const char* was;
        int g0, gim, gip, gjm, gjp;  // green at the centre and the four neighbours
        int dim, dip, djm, djp;      // differences (stored minus 0x3fff)
        int erwartet;                // difference written at the centre
    };
    const Fall faelle[] = {
        // si: dm 20, dp 30, Ei = (-10*20 + 20*30) / 50 = 8, ai = 50 + 5;
        // sj flat: Ej = (4 + 7) >> 1 = 5, aj = 0; (8*0 + 55*5) / 55 = 5
        {"weighted and flat", 100, 80, 130, 100, 100, 20, -10, 4, 7, 5},
        // sj flat with a negative sum: (-3 - 4) >> 1 = -4, not -3
        {"fallback rounds down", 100, 99, 101, 100, 100, 0, -7, -3, -4, -4},
        // Ei = -7 / 2 = -3, ai = 2; Ej = (1*2 + 0) / 2 = 1, aj = 3;
        // (-3*3 + 2*1) / 5 = -7 / 5 = -1 (toward zero)
        {"means truncate toward zero", 100, 99, 101, 98, 100, 0, -7, 0, 1, -1},
        // g[-si] = 0 taken as 1: dm 2, dp 2, Ei = (4*2 - 8*2) / 4 = -2, ai = 4;
        // Ej = 6, aj = 1; (-2*1 + 4*6) / 5 = 4 (with 0 kept: 5)
        {"green 0 counts as 1", 3, 0, 5, 2, 3, -8, 4, 0, 6, 4},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        uint16_t d[25], g[25];
        for (int i = 0; i < 25; ++i) {
            d[i] = 0x3fff;
            g[i] = 1000;
        }
        const int c = 12;
        g[c] = static_cast<uint16_t>(f.g0);
        g[c - 1] = static_cast<uint16_t>(f.gim);
        g[c + 1] = static_cast<uint16_t>(f.gip);
        g[c - 5] = static_cast<uint16_t>(f.gjm);
        g[c + 5] = static_cast<uint16_t>(f.gjp);
        d[c - 1] = static_cast<uint16_t>(0x3fff + f.dim);
        d[c + 1] = static_cast<uint16_t>(0x3fff + f.dip);
        d[c - 5] = static_cast<uint16_t>(0x3fff + f.djm);
        d[c + 5] = static_cast<uint16_t>(0x3fff + f.djp);
        BMFarbinterpolationD032 a;
        a.FarbDifferenzInterpolation(d + c, g + c, 1, 5);
        EXPECT_EQ(0x3fff + f.erwartet, d[c]);
    }
}

}  // namespace

namespace {

// The parameter block comes from the caller unchecked below: smoothing
// iterations far below 0 give a pass count below 0 (GetMaxRand 4, one
// count step), not an overflow, and the run is that of 0 iterations.
TEST(DSeriesParameter, IterationsFarBelowZero) {
    struct Erwartet {
        int rand, schritte;  // GetMaxRand, GetMaxSendCount (-1: any)
    };
    const Erwartet erwartet[] = {{4, 1},   {4, 1},   {4, 1},   {4, 1},  {4, 1},  {4, 1},
                                 {4, 1},   {4, 1},   {18, -1}, {18, -1}, {22, -1}, {22, -1},
                                 {22, -1}, {4, 1},   {4, 1},   {18, -1}, {22, -1}};
    const std::vector<Fall> alle = Alle();
    ASSERT_EQ(sizeof erwartet / sizeof erwartet[0], alle.size());
    for (size_t i = 0; i < alle.size(); ++i) {
        SCOPED_TRACE(alle[i].name);
        const std::vector<uint16_t> mos = Mosaik(2, 64, 64, 3, 0x3fff);
        std::vector<uint16_t> planes[2][3];
        std::vector<std::string> labels[2];
        for (int lauf = 0; lauf < 2; ++lauf) {
            auto obj = alle[i].make();
            int p[9] = {0, 0, 2000, 100, lauf == 0 ? INT_MIN : 0, 1, 100, 1, 0};
            obj->SetParameter(p, nullptr);
            std::vector<uint16_t> bay = mos;
            CI2Matrix mBay, m[3];
            mBay.Init(64, 64, bay.data());
            for (int k = 0; k < 3; ++k) {
                planes[lauf][k].assign(64 * 64, 0x1234);
                m[k].Init(64, 64, planes[lauf][k].data());
            }
            CBereich_Offset reg;
            reg.Init(0, 0, 63, 63);
            reg.redPhase = 1;
            if (lauf == 0) {
                EXPECT_EQ(erwartet[i].rand, obj->GetMaxRand());
                const int schritte = obj->GetMaxSendCount(&reg, &mBay);
                if (erwartet[i].schritte >= 0) {
                    EXPECT_EQ(erwartet[i].schritte, schritte);
                }
            }
            ASSERT_EQ(0, obj->Interpolate(&reg, &mBay, &m[0], &m[1], &m[2]));
            const CTimeTable* t = obj->GetZeitTabelle();
            for (int e = 0; t && e < t->count; ++e) labels[lauf].emplace_back(t->texts[e]);
        }
        EXPECT_EQ(labels[1], labels[0]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(planes[1][k], planes[0][k]);
    }
}

}  // namespace

namespace {

// Regions at the ends of the int range whose working area holds no cell:
// the run computes nothing, returns 0 and leaves the planes alone (the
// passes move such an area on without overflowing).
TEST(DSeriesParameter, RegionsAtTheIntEndsWithoutACell) {
    struct Bereich {
        int c0, r0, c1, r1;
    };
    const Bereich faelle[] = {{INT_MIN + 1, INT_MIN + 1, INT_MIN, INT_MIN + 1},
                              {INT_MIN + 1, INT_MIN + 1, INT_MIN + 1, INT_MIN},
                              {0, 0, 63, INT_MIN},
                              {0, 0, INT_MIN, 63},
                              {INT_MIN + 1, 0, INT_MIN + 2, 63},
                              {INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}};
    for (const Fall& f : Alle()) {
        for (const Bereich& b : faelle) {
            for (int phase = 0; phase < 4; ++phase) {
                SCOPED_TRACE(std::string(f.name) + " " + std::to_string(b.c0) + " " + std::to_string(b.r0) + " " +
                             std::to_string(b.c1) + " " + std::to_string(b.r1));
                std::vector<uint16_t> bay(64 * 64, 500), r(64 * 64, 7), g(64 * 64, 7), bl(64 * 64, 7);
                CI2Matrix mBay, mR, mG, mB;
                mBay.Init(64, 64, bay.data());
                mR.Init(64, 64, r.data());
                mG.Init(64, 64, g.data());
                mB.Init(64, 64, bl.data());
                CBereich_Offset reg;
                reg.Init(b.c0, b.r0, b.c1, b.r1);
                reg.redPhase = phase;
                auto obj = f.make();
                obj->GetMaxSendCount(&reg, &mBay);
                const int rc = obj->Interpolate(&reg, &mBay, &mR, &mG, &mB);
                EXPECT_TRUE(rc == 0 || rc == BM_FEHLER_GROESSE) << rc;
                const std::vector<uint16_t> sieben(64 * 64, 7);
                EXPECT_EQ(sieben, r);
                EXPECT_EQ(sieben, g);
                EXPECT_EQ(sieben, bl);
                if (auto* d18 = dynamic_cast<BMFarbinterpolationD018*>(obj.get())) {
                    const int rg = d18->InterpolateGruen(&reg, &mBay, &mG);
                    EXPECT_TRUE(rg == 0 || rg == BM_FEHLER_GROESSE) << rg;
                    EXPECT_EQ(sieben, g);
                }
            }
        }
    }
}

}  // namespace
