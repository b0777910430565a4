// The edge-preserving filter (6002), the SUSAN filter (6004 and every noise
// id without a class) and the anisotropic diffusion (6006) through the
// facade's noise operations, one test per family: each gives what the
// filter gives run directly with the facade's block 6001 and grey value.
#include "FacadeFixture.h"

#include "core/BildFunktionen.h"
#include "core/FarbDifferenzen.h"
#include "filters/ADProcessing001.h"
#include "filters/NoisefilterPAVET.h"
#include "filters/NoisefilterSUSAN.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::kUnberuehrt;
using pvitest::NeueFacade;

Ebene Textur(int rows, int cols, uint32_t seed) {
    Ebene e(rows, cols);
    for (size_t i = 0; i < e.px.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        e.px[i] = static_cast<uint16_t>(1500 + (seed >> 8) % 60 + (i % static_cast<size_t>(cols) > 11 ? 2000 : 0));
    }
    return e;
}

struct Drei {
    Drei(int rows, int cols, uint32_t seed) : r(Textur(rows, cols, seed)), g(Textur(rows, cols, seed + 1)), b(Textur(rows, cols, seed + 2)) {}
    Drei(int rows, int cols, uint16_t fill) : r(rows, cols, fill), g(rows, cols, fill), b(rows, cols, fill) {}
    Ebene r, g, b;
};

// Settings that make both mask filters act on this image.
void Block(PavetInterpolationsInterface1* f) {
    pvitest::AendereBlock(f, ID_NOISEFILTER_PRM, [](int* ints, double* doubles) {
        ints[0] = 3;            // span
        doubles[0] = 0.002;     // edge factor
        doubles[2] = 80.0;      // SUSAN threshold
        ints[3] = 2;            // SUSAN radius
        ints[21] = 3;           // diffusion iterations
        ints[22] = 0;           // integer steps
    });
}

TEST(RauschMasken, BlockAndGreyValueReachTheMemberFilters) {
    auto f = NeueFacade(4095);
    EXPECT_EQ(f->pavet.maxGrey, 4095);
    EXPECT_EQ(f->susan.maxGrey, 4095);
    EXPECT_EQ(f->susan.grey.size(), 2u * 4095 + 1);
    pvitest::AendereBlock(f.get(), ID_NOISEFILTER_PRM, [](int* ints, double* doubles) {
        ints[0] = 7;
        ints[1] = 1;
        ints[2] = 4;
        ints[3] = 5;
        doubles[0] = 0.5;
        doubles[1] = 0.2;
        doubles[2] = 100.0;
    });
    int m = 0, n = 0, mode = 0, r = 0;
    double e = 0, fr = 0, t = 0;
    bool rampe = false;
    f->pavet.GetParameter(&m, &e, &n, &rampe, &fr);
    EXPECT_EQ(m, 4095);
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(rampe);
    EXPECT_EQ(e, 0.5);
    EXPECT_EQ(fr, 0.2);
    f->susan.GetParameter(&m, &mode, &t, &r);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(t, 100.0);
    EXPECT_EQ(r, 5);
    int grau = 1000;
    f->SetParameter(ID_PVI_ALLGEMEIN_PRM, &grau, nullptr);
    EXPECT_EQ(f->pavet.maxGrey, 1000);
    EXPECT_EQ(f->pavet.weights.size(), 1001u);
    EXPECT_EQ(f->susan.maxGrey, 1000);
    EXPECT_EQ(f->susan.radius, 5);
}

// 6002: the edge-preserving filter on a mosaic, on one plane and on each
// of three planes, over a region into region-sized outputs and over the
// whole image in place.
TEST(RauschMasken, EdgePreservingFilterRunsFor6002) {
    auto f = NeueFacade();
    Block(f.get());
    CNoisefilterPAVET direkt;
    direkt.SetParameter(0x3fff, 0.002, 3, false, 0.05);
    const Ebene bild = Textur(20, 24, 3);
    CBereich_Offset reg = pvitest::Bereich(2, 3, 15, 20, 0);

    Ebene ein(bild), aus(14, 18), erwartet(14, 18);
    direkt.WorkBM(&reg, &ein.m, &erwartet.m);
    ASSERT_EQ(f->RauschFilterBayermask(6002, &reg, &ein.m, &aus.m), PVI_OK);
    EXPECT_EQ(aus.px, erwartet.px);
    EXPECT_NE(aus.px, Ebene(14, 18).px);

    direkt.Work(&reg, &ein.m, &erwartet.m);
    ASSERT_EQ(f->RauschFilter(6002, &reg, &ein.m, &aus.m), PVI_OK);
    EXPECT_EQ(aus.px, erwartet.px);

    Drei drei(20, 24, 5u);
    Ebene ganzR(20, 24), ganzB(20, 24);
    CBereich_Offset ganz = pvitest::Bereich(0, 0, 19, 23, 0);
    Ebene rEin(drei.r), bEin(drei.b);
    direkt.Work(&ganz, &rEin.m, &ganzR.m);
    direkt.Work(&ganz, &bEin.m, &ganzB.m);
    ASSERT_EQ(f->RauschFilter(6002, &drei.r.m, &drei.g.m, &drei.b.m), PVI_OK);
    EXPECT_EQ(drei.r.px, ganzR.px);
    EXPECT_EQ(drei.b.px, ganzB.px);
    EXPECT_FALSE(f->operationLaeuft);
}

// 6004 and every id outside the table: the SUSAN filter. On three planes
// 6004 smooths green only and carries red and blue as differences to it.
TEST(RauschMasken, SusanRunsFor6004AndEveryIdWithoutAClass) {
    auto f = NeueFacade();
    Block(f.get());
    CNoisefilterSUSAN direkt;
    ASSERT_EQ(direkt.SetParameter(0x3fff, 1, 80.0, 2), 0);
    const Ebene bild = Textur(16, 18, 7);
    CBereich_Offset reg = pvitest::Bereich(1, 2, 12, 15, 1);
    for (int id : {-1, 6003, 6004, 6012, 6015, 12345}) {
        SCOPED_TRACE(id);
        Ebene ein(bild), aus(12, 14, kUnberuehrt), erwartet(12, 14);
        ASSERT_EQ(direkt.WorkBM(&reg, &ein.m, &erwartet.m), 0);
        ASSERT_EQ(f->RauschFilterBayermask(id, &reg, &ein.m, &aus.m), PVI_OK);
        EXPECT_EQ(aus.px, erwartet.px);
        ASSERT_EQ(direkt.WorkCI(&reg, &ein.m, &erwartet.m), 0);
        ASSERT_EQ(f->RauschFilter(id, &reg, &ein.m, &aus.m), PVI_OK);
        EXPECT_EQ(aus.px, erwartet.px);
    }
    // The one-plane form of 6006 runs SUSAN too.
    Ebene ein(bild), aus(12, 14), erwartet(12, 14);
    direkt.WorkCI(&reg, &ein.m, &erwartet.m);
    ASSERT_EQ(f->RauschFilter(6006, &reg, &ein.m, &aus.m), PVI_OK);
    EXPECT_EQ(aus.px, erwartet.px);

    // Three planes, an id without a class: each plane by itself.
    const Drei drei(16, 18, 9u);
    Drei rein(drei), raus(12, 14, kUnberuehrt);
    ASSERT_EQ(f->RauschFilter(6013, &reg, &rein.r.m, &rein.g.m, &rein.b.m, &raus.r.m, &raus.g.m, &raus.b.m), PVI_OK);
    direkt.WorkCI(&reg, &rein.b.m, &erwartet.m);
    EXPECT_EQ(raus.b.px, erwartet.px);

    // 6004 on three planes: differences to the unfiltered green, green
    // smoothed, the sums clamped.
    Drei sechs(12, 14, kUnberuehrt);
    ASSERT_EQ(f->RauschFilter(6004, &reg, &rein.r.m, &rein.g.m, &rein.b.m, &sechs.r.m, &sechs.g.m, &sechs.b.m),
              PVI_OK);
    Ebene r(12, 14), g(12, 14), b(12, 14), gGlatt(12, 14);
    BVA_CopyMatrix(&reg, &rein.r.m, &r.m);
    BVA_CopyMatrix(&reg, &rein.g.m, &g.m);
    BVA_CopyMatrix(&reg, &rein.b.m, &b.m);
    CBereich_Offset teil = pvitest::Bereich(0, 0, 11, 13, 0);
    FarbDifferenzen(&teil, &r.m, &g.m, &b.m, 0x3fff);
    ASSERT_EQ(direkt.WorkCI(&teil, &g.m, &gGlatt.m), 0);
    FarbSummenMitGrenze(&teil, &r.m, &gGlatt.m, &b.m, 0x3fff);
    EXPECT_EQ(sechs.g.px, gGlatt.px);
    EXPECT_EQ(sechs.r.px, r.px);
    EXPECT_EQ(sechs.b.px, b.px);
    EXPECT_NE(sechs.r.px, raus.r.px);
    EXPECT_EQ(f->arbeit[1].data, nullptr);  // the work plane was released
}

// Settings the member filter cannot run with (an even span for the
// edge-preserving filter, radius 0 for SUSAN): every form of the operation
// answers the filter's refusal, and the output holds the region's input.
TEST(RauschMasken, RefusalOfTheMemberFilterIsTheResult) {
    struct Fall {
        int id;
        bool dreiPlanar;  // the three-plane form (else Bayer and one plane)
    };
    for (const Fall& fall : {Fall{6002, false}, Fall{6002, true}, Fall{6004, false}, Fall{6004, true},
                             Fall{6003, false}, Fall{6003, true}}) {
        SCOPED_TRACE(testing::Message() << fall.id << (fall.dreiPlanar ? " three planes" : ""));
        auto f = NeueFacade();
        Block(f.get());
        pvitest::AendereBlock(f.get(), ID_NOISEFILTER_PRM, [](int* ints, double*) {
            ints[0] = 4;  // span without a window
            ints[3] = 0;  // SUSAN radius
        });
        CBereich_Offset reg = pvitest::Bereich(1, 2, 12, 15, 1);
        Drei drei(16, 18, 21u);
        Ebene erwartetR(12, 14), erwartetG(12, 14);
        BVA_CopyMatrix(&reg, &drei.r.m, &erwartetR.m);
        BVA_CopyMatrix(&reg, &drei.g.m, &erwartetG.m);
        if (fall.dreiPlanar) {
            Drei rein(drei), raus(12, 14, kUnberuehrt);
            EXPECT_EQ(f->RauschFilter(fall.id, &reg, &rein.r.m, &rein.g.m, &rein.b.m, &raus.r.m, &raus.g.m,
                                      &raus.b.m),
                      1);
            EXPECT_EQ(raus.r.px, erwartetR.px);
            EXPECT_EQ(raus.g.px, erwartetG.px);
        } else {
            Ebene ein(drei.r), aus(12, 14, kUnberuehrt);
            EXPECT_EQ(f->RauschFilterBayermask(fall.id, &reg, &ein.m, &aus.m), 1);
            EXPECT_EQ(aus.px, erwartetR.px);
            Ebene aus2(12, 14, kUnberuehrt);
            EXPECT_EQ(f->RauschFilter(fall.id, &reg, &ein.m, &aus2.m), 1);
            EXPECT_EQ(aus2.px, erwartetR.px);
        }
        EXPECT_FALSE(f->operationLaeuft);
    }
}

int gAufrufe = 0;
int ZweiterStoppt(int, int) { return ++gAufrufe == 2 ? 1 : 0; }

// 6006: a fresh diffusion filter from block 6001 on a mosaic and on three
// planes, counting through the facade's callback; a callback that asks to
// stop gives the filter's 1.
TEST(RauschMasken, DiffusionRunsFor6006) {
    auto f = NeueFacade();
    Block(f.get());
    ADProcessing001 direkt;
    int ints[40] = {};
    double doubles[6] = {};
    f->GetParameter(ID_NOISEFILTER_PRM, ints, doubles);
    direkt.SetParameter(ints, doubles);
    const Ebene bild = Textur(20, 24, 11);
    CBereich_Offset reg = pvitest::Bereich(3, 2, 18, 21, 0);  // red at the region's (1, 0)
    direkt.SetBayerPhaseUndGwMax(&reg, 0x3fff);
    EXPECT_EQ(direkt.greenDiagonal, 1);

    Ebene ein(bild), aus(16, 20), erwartet(16, 20);
    BVA_CopyMatrix(&reg, &ein.m, &erwartet.m);
    ASSERT_EQ(direkt.DenoiseBayermask(&erwartet.m, nullptr), 0);
    ASSERT_EQ(f->RauschFilterBayermask(6006, &reg, &ein.m, &aus.m), PVI_OK);
    EXPECT_EQ(aus.px, erwartet.px);
    EXPECT_EQ(f->monitor.maxCount, 9);

    Drei drei(20, 24, 13u);
    Drei kopie(drei);
    ASSERT_EQ(direkt.Denoise(&kopie.r.m, &kopie.g.m, &kopie.b.m, nullptr), 0);
    ASSERT_EQ(f->RauschFilter(6006, &drei.r.m, &drei.g.m, &drei.b.m), PVI_OK);
    EXPECT_EQ(drei.r.px, kopie.r.px);
    EXPECT_EQ(drei.g.px, kopie.g.px);
    EXPECT_EQ(drei.b.px, kopie.b.px);

    uintptr_t cb = reinterpret_cast<uintptr_t>(&ZweiterStoppt);
    f->SetAblaufParameter(PVI_ID_COUNTMSG, &cb);
    gAufrufe = 0;
    Drei abbruch(20, 24, 13u);
    EXPECT_EQ(f->RauschFilter(6006, &abbruch.r.m, &abbruch.g.m, &abbruch.b.m), 1);
    EXPECT_EQ(abbruch.r.px, Drei(20, 24, 13u).r.px);
    EXPECT_FALSE(f->operationLaeuft);
    gAufrufe = 0;
    EXPECT_EQ(f->RauschFilterBayermask(6006, &reg, &ein.m, &aus.m), 1);
}

}  // namespace
