// The anisotropic-diffusion driver over three planes and over a Bayer
// mosaic: counts and callbacks, aborts, odd sizes, red phases, each
// arithmetic on a noisy mosaic with a step, and the refused cases.
#include "filters/ADProcessing001.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using pixtest::Ebene;

namespace {

std::vector<std::pair<int, int>> gAufrufe;
int gStopBei = 0;  // the call (1-based) that answers non-zero; 0 never

int Zaehler(int count, int total) {
    gAufrufe.emplace_back(count, total);
    return gStopBei != 0 && static_cast<int>(gAufrufe.size()) == gStopBei ? 1 : 0;
}

void Zuruecksetzen(int stopBei = 0) {
    gAufrufe.clear();
    gStopBei = stopBei;
}

// A flat mosaic of two levels split by a vertical step at column `stufe`,
// with noise of `werte` values around it, seeded.
Ebene Verrauscht(int rows, int cols, int stufe, uint32_t seed = 11, int werte = 7) {
    Ebene e(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            seed = seed * 1103515245u + 12345u;
            e.at(y, x) = static_cast<uint16_t>((x < stufe ? 2000 : 6000) + static_cast<int>((seed >> 16) % werte) - werte / 2);
        }
    return e;
}

// Noise measure: squared differences of pixels two rows apart (same
// colour in a mosaic), away from the top and bottom; the step is vertical,
// so these hold noise only.
double Rauschen(const Ebene& e) {
    double s = 0;
    for (int y = 2; y + 2 < e.rows() - 2; ++y)
        for (int x = 0; x < e.columns(); ++x) {
            const double d = e.at(y, x) - e.at(y + 2, x);
            s += d * d;
        }
    return s;
}

// The step between columns stufe - 1 and stufe keeps most of its height:
// the limited flux moves the two sides by a bounded amount per iteration.
void StufeBleibt(const Ebene& e, int stufe) {
    for (int y = 0; y < e.rows(); ++y) EXPECT_GT(e.at(y, stufe) - e.at(y, stufe - 1), 3000) << y;
}

struct Modus {
    const char* name;
    int fp, table, four;
};
const Modus kModi[] = {{"float", 1, 0, 0}, {"integer", 0, 0, 0}, {"table", 0, 1, 0}, {"float four", 1, 0, 1},
                       {"table four", 0, 1, 1}};

void Setze(ADProcessing001& ad, const Modus& m, int iterations = 8, double K = 12.0) {
    int ints[40] = {};
    double doubles[6] = {};
    ad.GetParameter(ints, doubles);
    ints[21] = iterations;
    ints[22] = m.fp;
    ints[25] = m.table;
    ints[26] = m.four;
    doubles[4] = K;
    ad.SetParameter(ints, doubles);
}

TEST(ADProcessing, DefaultsAndParameterBlock) {
    ADProcessing001 ad;
    int ints[40] = {};
    double doubles[6] = {};
    EXPECT_EQ(ad.GetParameter(ints, doubles), 0);
    EXPECT_EQ((std::vector<int>{ints[21], ints[22], ints[23], ints[24], ints[25], ints[26]}),
              (std::vector<int>{8, 1, 2, 1, 0, 0}));
    EXPECT_EQ(doubles[3], 0.22);
    EXPECT_EQ(doubles[4], 12.0);
    EXPECT_EQ(ad.GetMaxSendCount(nullptr, nullptr), 24);
    ints[21] = 5;
    ints[26] = 1;
    ad.SetParameter(ints, doubles);
    // Four-plane mode still counts 3 x iterations here.
    EXPECT_EQ(ad.GetMaxSendCount(nullptr, nullptr), 15);
    ints[21] = -4;
    ad.SetParameter(ints, doubles);
    EXPECT_EQ(ad.GetMaxSendCount(nullptr, nullptr), 0);
    CBereich_Offset reg;
    reg.Init(0, 0, 9, 9);
    for (int phase = 0; phase < 4; ++phase) {
        reg.redPhase = phase;
        ad.SetBayerPhaseUndGwMax(&reg, 4095);
        EXPECT_EQ(ad.greenDiagonal, phase == 1 || phase == 2 ? 1 : 0);
        EXPECT_EQ(ad.maxGrey, 4095);
    }
}

TEST(ADProcessing, ZeroOrNegativeIterationsLeaveThePlanesAndReportZeroOfZero) {
    for (int n : {0, -3}) {
        ADProcessing001 ad;
        Setze(ad, kModi[0], n);
        Ebene a = Verrauscht(8, 8, 4), b = Verrauscht(8, 8, 4, 2), c = Verrauscht(8, 8, 4, 3);
        const Ebene a0(a), b0(b), c0(c);
        Zuruecksetzen();
        EXPECT_EQ(ad.Denoise(&a.m, &b.m, &c.m, &Zaehler), 0);
        EXPECT_EQ(gAufrufe, (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_EQ(a.values(), a0.values());
        EXPECT_EQ(b.values(), b0.values());
        EXPECT_EQ(c.values(), c0.values());
        Zuruecksetzen();
        EXPECT_EQ(ad.DenoiseBayermask(&a.m, &Zaehler), 0);
        EXPECT_EQ(gAufrufe, (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_EQ(a.values(), a0.values());
    }
}

TEST(ADProcessing, CountsRunOnAcrossPlanes) {
    ADProcessing001 ad;
    Setze(ad, kModi[1], 2);
    Ebene a = Verrauscht(8, 8, 4), b(a), c(a);
    Zuruecksetzen();
    ASSERT_EQ(ad.Denoise(&a.m, &b.m, &c.m, &Zaehler), 0);
    EXPECT_EQ(gAufrufe, (std::vector<std::pair<int, int>>{{0, 6}, {0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}));
    Setze(ad, kModi[4], 2);
    Zuruecksetzen();
    ASSERT_EQ(ad.DenoiseBayermask(&a.m, &Zaehler), 0);
    EXPECT_EQ(gAufrufe.front(), std::make_pair(0, 8));
    EXPECT_EQ(gAufrufe.size(), 9u);
}

// The callback answers non-zero at its second call, after the first
// iteration of the first plane: the int 1 leaves and nothing is written.
TEST(ADProcessing, StopAfterTheFirstIterationThrowsOneAndChangesNothing) {
    for (const Modus& m : kModi) {
        SCOPED_TRACE(m.name);
        ADProcessing001 ad;
        Setze(ad, m);
        Ebene a = Verrauscht(10, 12, 6), b = Verrauscht(10, 12, 6, 5), c = Verrauscht(10, 12, 6, 9);
        const Ebene a0(a), b0(b), c0(c);
        Zuruecksetzen(2);
        int geworfen = 0;
        try {
            ad.Denoise(&a.m, &b.m, &c.m, &Zaehler);
        } catch (int e) {
            geworfen = e;
        }
        EXPECT_EQ(geworfen, 1);
        EXPECT_EQ(a.values(), a0.values());
        EXPECT_EQ(b.values(), b0.values());
        EXPECT_EQ(c.values(), c0.values());
        Zuruecksetzen(2);
        geworfen = 0;
        try {
            ad.DenoiseBayermask(&a.m, &Zaehler);
        } catch (int e) {
            geworfen = e;
        }
        EXPECT_EQ(geworfen, 1);
        EXPECT_EQ(a.values(), a0.values());
    }
}

// Each arithmetic, on three planes and on a mosaic (with packed or
// separate greens), takes noise out of a flat area and keeps a step (the
// floating-point and table fluxes beyond the threshold are limited, so the
// two sides move towards each other by a bounded amount). For the noise, K
// is 48: the noise differences then lie inside the floating-point
// colour-plane thresholds (K / 6 straight, K / 8.5 diagonal at distance 3),
// beyond which each partner contributes the whole K and overshoots.
TEST(ADProcessing, EveryArithmeticReducesNoiseAndKeepsTheStep) {
    for (const Modus& m : kModi) {
        SCOPED_TRACE(m.name);
        ADProcessing001 ad;
        Setze(ad, m, 8, 48.0);
        CBereich_Offset reg;
        reg.Init(0, 0, 23, 19);
        reg.redPhase = 0;
        ad.SetBayerPhaseUndGwMax(&reg, 16383);
        Ebene mosaik = Verrauscht(20, 24, 99, 11, 5);
        const Ebene vorher(mosaik);
        ASSERT_EQ(ad.DenoiseBayermask(&mosaik.m, nullptr), 0);
        EXPECT_LT(Rauschen(mosaik), 0.5 * Rauschen(vorher));
        Ebene a = Verrauscht(16, 16, 99, 3, 5), b = Verrauscht(16, 16, 99, 4, 5), c = Verrauscht(16, 16, 99, 6, 5);
        const Ebene a0(a), c0(c);
        ASSERT_EQ(ad.Denoise(&a.m, &b.m, &c.m, nullptr), 0);
        EXPECT_LT(Rauschen(a), 0.5 * Rauschen(a0));
        EXPECT_LT(Rauschen(c), 0.5 * Rauschen(c0));

        Setze(ad, m);
        Ebene stufe = Verrauscht(20, 24, 12, 1, 1), s1(stufe), s2(stufe);
        ASSERT_EQ(ad.DenoiseBayermask(&stufe.m, nullptr), 0);
        StufeBleibt(stufe, 12);
        ASSERT_EQ(ad.Denoise(&s1.m, &s2.m, &s2.m, nullptr), 0);
        StufeBleibt(s1, 12);
    }
}

TEST(ADProcessing, OddMosaicSizesLeaveTheLastRowAndColumn) {
    ADProcessing001 ad;
    Ebene mosaik = Verrauscht(11, 13, 40);
    const Ebene vorher(mosaik);
    ASSERT_EQ(ad.DenoiseBayermask(&mosaik.m, nullptr), 0);
    EXPECT_EQ(mosaik.row(10), vorher.row(10));
    EXPECT_EQ(mosaik.column(12), vorher.column(12));
    EXPECT_NE(mosaik.values(), vorher.values());
}

// Greens of the two rows of a cell differ by 4 (inside the threshold), the
// colour positions are flat: only the greens mix, in the packed plane, and
// the colour planes stay. Phase 0 has its greens at (0,1) and (1,0), phase
// 1 at (0,0) and (1,1).
TEST(ADProcessing, RedPhaseChoosesTheColourAndGreenPositions) {
    for (int phase : {0, 1}) {
        SCOPED_TRACE(phase);
        for (const Modus& m : {kModi[0], kModi[1], kModi[2]}) {
            SCOPED_TRACE(m.name);
            ADProcessing001 ad;
            Setze(ad, m);
            CBereich_Offset reg;
            reg.Init(0, 0, 15, 15);
            reg.redPhase = phase;
            ad.SetBayerPhaseUndGwMax(&reg, 16383);
            Ebene e(16, 16);
            const int level[2][2] = {{1000, 2000}, {2004, 1004}};
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) e.at(y, x) = static_cast<uint16_t>(level[y & 1][x & 1]);
            ASSERT_EQ(ad.DenoiseBayermask(&e.m, nullptr), 0);
            const bool diag = phase == 1;
            for (int y = 4; y < 12; ++y)
                for (int x = 4; x < 12; ++x) {
                    const bool gruen = ((y & 1) == (x & 1)) == diag;
                    if (gruen)
                        EXPECT_NE(e.at(y, x), level[y & 1][x & 1]) << y << "," << x;
                    else
                        EXPECT_EQ(e.at(y, x), level[y & 1][x & 1]) << y << "," << x;
                }
        }
    }
}

// Every non-zero floating-point mode runs exactly as mode 1.
TEST(ADProcessing, EveryNonZeroFloatingModeIsModeOne) {
    Ebene eins = Verrauscht(12, 12, 6), zwei(eins);
    ADProcessing001 a, b;
    Setze(a, {"1", 1, 0, 0});
    Setze(b, {"-2", -2, 0, 0});
    ASSERT_EQ(a.DenoiseBayermask(&eins.m, nullptr), 0);
    ASSERT_EQ(b.DenoiseBayermask(&zwei.m, nullptr), 0);
    EXPECT_EQ(eins.values(), zwei.values());
}

// The maximum grey value clamps the floating-point write-back.
TEST(ADProcessing, FloatingWriteBackClampsToTheMaximum) {
    ADProcessing001 ad;
    CBereich_Offset reg;
    reg.Init(0, 0, 7, 7);
    reg.redPhase = 0;
    ad.SetBayerPhaseUndGwMax(&reg, 1000);
    Ebene a(8, 8, 1200), b(8, 8, 1200), c(8, 8, 1200);
    ASSERT_EQ(ad.Denoise(&a.m, &b.m, &c.m, nullptr), 0);
    for (uint16_t v : a.values()) ASSERT_EQ(v, 1000);
}

TEST(ADProcessing, RefusedCasesReturnOneAndChangeNothing) {
    Ebene a = Verrauscht(8, 8, 4), b(a), c(a), klein(8, 6), leer(0, 0);
    const Ebene a0(a);
    struct Fall {
        const char* name;
        double K;
        int step;
    };
    for (const Fall& f : {Fall{"K 0", 0.0, 2}, Fall{"K negative", -1.0, 2}, Fall{"distance 0", 12.0, -1}}) {
        SCOPED_TRACE(f.name);
        ADProcessing001 ad;
        ad.K = f.K;
        ad.stepInteger = f.step;
        Zuruecksetzen();
        EXPECT_EQ(ad.Denoise(&a.m, &b.m, &c.m, &Zaehler), 1);
        EXPECT_EQ(ad.DenoiseBayermask(&a.m, &Zaehler), 1);
        EXPECT_TRUE(gAufrufe.empty());
        EXPECT_EQ(a.values(), a0.values());
    }
    ADProcessing001 ad;
    EXPECT_EQ(ad.Denoise(&a.m, &klein.m, &c.m, nullptr), 1);  // plane 2 of another size
    EXPECT_EQ(ad.Denoise(&a.m, &b.m, &leer.m, nullptr), 1);
    EXPECT_EQ(ad.Denoise(nullptr, &b.m, &c.m, nullptr), 1);
    EXPECT_EQ(ad.DenoiseBayermask(&leer.m, nullptr), 1);
    Ebene schmal(8, 3);  // one cell wide
    EXPECT_EQ(ad.DenoiseBayermask(&schmal.m, nullptr), 1);
    Ebene zeile(1, 8);
    EXPECT_EQ(ad.Denoise(&zeile.m, &zeile.m, &zeile.m, nullptr), 1);
    EXPECT_EQ(a.values(), a0.values());
}

}  // namespace
