// The colour-difference noise filters, every class through its three runs
// (colour planes, one plane, Bayer mosaic): flat images stay, noise goes
// while steps keep their edge pixels, aborts, refusals and work planes;
// then the weighting filters at their boundaries and the details of the
// single classes.
#include "filters/RauschfilterLM.h"
#include "filters/RauschfilterLMZeile.h"

#include "Abbruch.h"
#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"
#include "core/DaempfungsLuts.h"
#include "core/Gradient.h"
#include "pixcore/Ablauf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using pixtest::Ebene;
using pixtest::SechsEbenen;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;

// One class behind the three runs, with its work planes and its own count
// of monitor steps (six-plane, single-plane).
struct Klasse {
    std::string name;
    std::function<int(SechsEbenen&)> sechs;
    std::function<int(CI2Matrix*, CI2Matrix*)> eine;
    std::function<int(CI2Matrix*, CI2Matrix*)> bayer;
    std::function<void(AblaufUeberwachung*)> monitor;
    std::function<void(int)> schwellen;  // thrG, thrR and thrB, the rest as built
    std::vector<const CI2Matrix*> arbeit;
    int schritte6, schritte1;  // steps a run makes
    int gemeldet6, gemeldet1;  // GetMaxSendCount / GetMaxSendCount0
    std::shared_ptr<void> halter;
};

template <class F>
Klasse Von(std::string name, std::shared_ptr<F> f, std::vector<const CI2Matrix*> arbeit, int s6, int s1) {
    Klasse k;
    k.name = std::move(name);
    k.sechs = [f](SechsEbenen& e) {
        return f->Filterung(&e.rIn.m, &e.gIn.m, &e.bIn.m, &e.rOut.m, &e.gOut.m, &e.bOut.m);
    };
    k.eine = [f](CI2Matrix* in, CI2Matrix* out) { return f->Filterung(in, out); };
    k.bayer = [f](CI2Matrix* in, CI2Matrix* out) { return f->FilterungBayermask(in, out); };
    k.monitor = [f](AblaufUeberwachung* m) { f->SetAblaufUeberwachung(m); };
    k.schwellen = [f](int thr) {
        int ints[40] = {};
        f->GetParameter(ints, nullptr);
        ints[16] = ints[17] = ints[18] = thr;
        f->SetParameter(ints, nullptr);
    };
    k.arbeit = std::move(arbeit);
    k.schritte6 = s6;
    k.schritte1 = s1;
    k.gemeldet6 = f->GetMaxSendCount(nullptr, nullptr);
    k.gemeldet1 = f->GetMaxSendCount0(nullptr, nullptr);
    k.halter = f;
    return k;
}

WurzelLuts000& Tabellen() {
    static WurzelLuts000 t;
    return t;
}

// Every class with its constructor values (003B with the square-root tables).
std::vector<Klasse> Klassen() {
    std::vector<Klasse> v;
    auto a = std::make_shared<RauschfilterLM000>();
    v.push_back(Von("LM000", a, {&a->work1, &a->work2, &a->work3}, 15, 4));
    auto b = std::make_shared<RauschfilterLM001>();
    v.push_back(Von("LM001", b, {&b->work1, &b->work2, &b->work3, &b->work4}, 18, 5));
    auto c = std::make_shared<RauschfilterLM010>();
    v.push_back(Von("LM010", c, {&c->work1, &c->work2, &c->work3}, 15, 4));
    auto d = std::make_shared<RauschfilterLM100>();
    v.push_back(Von("LM100", d, {&d->work1, &d->work2, &d->work3}, 15, 4));
    auto e = std::make_shared<RauschfilterLM002>();
    v.push_back(Von("LM002", e, {&e->work1, &e->work2, &e->work3, &e->work4, &e->work5}, 47, 15));
    auto f = std::make_shared<RauschfilterLM003>();
    v.push_back(Von("LM003", f, {&f->work1, &f->work2, &f->work3, &f->work4, &f->work6, &f->work7}, 65, 21));
    auto g = std::make_shared<RauschfilterLM003A>();
    v.push_back(Von("LM003A", g, {&g->work1, &g->work2, &g->work3, &g->work4, &g->work6, &g->work7}, 65, 21));
    auto h = std::make_shared<RauschfilterLM003B>();
    h->SetWurzelLuts(&Tabellen());
    v.push_back(Von("LM003B", h, {&h->work1, &h->work2, &h->work3, &h->work4, &h->work6, &h->work7}, 65, 21));
    auto i = std::make_shared<RauschfilterLM013>();
    v.push_back(Von("LM013", i, {&i->work1, &i->work2, &i->work3, &i->work4, &i->work6, &i->work7}, 53, 17));
    return v;
}

void Frei(const Klasse& k) {
    for (const CI2Matrix* m : k.arbeit) EXPECT_EQ(m->data, nullptr) << k.name;
}

double Streuung(const Ebene& e, int r0, int r1, int c0, int c1) {
    double s = 0, s2 = 0;
    int n = 0;
    for (int i = r0; i < r1; ++i)
        for (int j = c0; j < c1; ++j) {
            s += e.at(i, j);
            s2 += static_cast<double>(e.at(i, j)) * e.at(i, j);
            ++n;
        }
    const double mean = s / n;
    return std::sqrt(s2 / n - mean * mean);
}

TEST(RauschfilterLM, ConstantPlanesComeOutUnchangedThroughAllThreeRuns) {
    for (const Klasse& k : Klassen()) {
        SCOPED_TRACE(k.name);
        SechsEbenen b(14, 18, 3000, 5000, 9000);
        ASSERT_EQ(k.sechs(b), 0);
        EXPECT_EQ(b.rOut.values(), V(14 * 18, 3000));
        EXPECT_EQ(b.gOut.values(), V(14 * 18, 5000));
        EXPECT_EQ(b.bOut.values(), V(14 * 18, 9000));
        Ebene in(14, 18, uint16_t{777}), out(14, 18);
        ASSERT_EQ(k.eine(&in.m, &out.m), 0);
        EXPECT_EQ(out.values(), V(14 * 18, 777));
        // A mosaic of four constant colours keeps each of them.
        Ebene mosaik(16, 20), aus(16, 20);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 20; ++c) mosaik.at(r, c) = static_cast<uint16_t>(1000 * (1 + 2 * (r % 2) + c % 2));
        ASSERT_EQ(k.bayer(&mosaik.m, &aus.m), 0);
        EXPECT_EQ(aus.values(), mosaik.values());
        Frei(k);
    }
}

// A vertical step between columns 11 and 12, noise everywhere but on the
// four columns around the step.
struct Stufe {
    static const int R = 24, C = 24, S = 12;
    SechsEbenen b{R, C};
    Stufe() {
        const int lo[3] = {2000, 1000, 5000}, hi[3] = {6000, 7000, 3000};
        Ebene* in[3] = {&b.rIn, &b.gIn, &b.bIn};
        for (int p = 0; p < 3; ++p) {
            const V n = Zufall(R * C, 41, 40u + p);
            for (int r = 0; r < R; ++r)
                for (int c = 0; c < C; ++c) {
                    const bool rauschfrei = c >= S - 2 && c <= S + 1;
                    in[p]->at(r, c) = static_cast<uint16_t>((c < S ? lo[p] : hi[p]) + (rauschfrei ? 20 : n[r * C + c]));
                }
        }
    }
};

// With thresholds 32 the noise lies within them and the step beyond. The
// box-curvature measures of 000 and 100 vanish on the linear ramp their low
// pass makes of the step's two middle columns, so those two are smoothed
// there and only the columns beside them keep their values.
TEST(RauschfilterLM, NoiseGoesWhileTheStepKeepsItsEdgePixels) {
    for (const Klasse& k : Klassen()) {
        SCOPED_TRACE(k.name);
        k.schwellen(32);
        Stufe s;
        const SechsEbenen vorher(s.b);
        ASSERT_EQ(k.sechs(s.b), 0);
        const Ebene* ein[3] = {&vorher.rIn, &vorher.gIn, &vorher.bIn};
        const Ebene* aus[3] = {&s.b.rOut, &s.b.gOut, &s.b.bOut};
        const bool rampe = k.name == "LM000" || k.name == "LM100";
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            for (int c = Stufe::S - 2; c <= Stufe::S + 1; ++c) {
                if (rampe && (c == Stufe::S - 1 || c == Stufe::S)) continue;
                // 010's gradient gives the two outer rows weight 0.
                const int rand = k.name == "LM010" ? 2 : 0;
                for (int r = rand; r < Stufe::R - rand; ++r)
                    EXPECT_EQ(aus[p]->at(r, c), ein[p]->at(r, c)) << r << " " << c;
            }
            // Both flat halves, away from the step and the borders.
            for (int c0 : {2, Stufe::S + 4}) {
                const double davor = Streuung(*ein[p], 3, Stufe::R - 3, c0, c0 + 6);
                const double danach = Streuung(*aus[p], 3, Stufe::R - 3, c0, c0 + 6);
                EXPECT_LT(danach, 0.7 * davor) << c0;
            }
        }
        k.schwellen(128);
    }
}

TEST(RauschfilterLM, RunsMakeTheStepsTheyReport) {
    for (const Klasse& k : Klassen()) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.gemeldet6, k.name == "LM013" ? 65 : k.schritte6);
        EXPECT_EQ(k.gemeldet1, k.name == "LM013" ? 21 : k.schritte1);
        AblaufUeberwachung mon(5);
        mon.maxCount = 1000;
        k.monitor(&mon);
        SechsEbenen b(12, 14, 100, 200, 300);
        ASSERT_EQ(k.sechs(b), 0);
        EXPECT_EQ(mon.count, k.schritte6);
        mon.ResetCounter();
        ASSERT_EQ(k.eine(&b.gIn.m, &b.gOut.m), 0);
        EXPECT_EQ(mon.count, k.schritte1);
        k.monitor(nullptr);
    }
}

TEST(RauschfilterLM, AbortReturnsTheMonitorsCodeWithWorkPlanesFreed) {
    for (const Klasse& k : Klassen()) {
        SCOPED_TRACE(k.name);
        AblaufUeberwachung mon(5);
        BeimErstenSchrittAbbrechen(mon);
        k.monitor(&mon);
        SechsEbenen b(12, 14, 100, 200, 300);
        EXPECT_EQ(k.sechs(b), 5);
        Frei(k);
        EXPECT_EQ(k.eine(&b.gIn.m, &b.gOut.m), 5);
        Frei(k);
        EXPECT_EQ(k.bayer(&b.gIn.m, &b.gOut.m), 5);
        Frei(k);
        k.monitor(nullptr);
        // Every plane has its own format again.
        for (const Ebene* e : {&b.rIn, &b.gIn, &b.bIn, &b.rOut, &b.gOut, &b.bOut}) {
            EXPECT_EQ(e->m.rows, 12);
            EXPECT_EQ(e->m.columns, 14);
        }
    }
}

TEST(RauschfilterLM, PlanesOfAnotherSizeReturnEightBeforeAnythingIsWritten) {
    for (const Klasse& k : Klassen()) {
        SCOPED_TRACE(k.name);
        // The odd plane in each of the six places.
        for (int i = 0; i < 6; ++i) {
            SechsEbenen b(10, 12, 1, 2, 3);
            Ebene anders(10, 11, uint16_t{9});
            Ebene* e[6] = {&b.rIn, &b.gIn, &b.bIn, &b.rOut, &b.gOut, &b.bOut};
            e[i]->m = anders.m;
            EXPECT_EQ(k.sechs(b), 8) << i;
            EXPECT_EQ(b.rIn.values(), V(120, 1));
            EXPECT_EQ(b.gIn.values(), V(120, 2));
            EXPECT_EQ(b.rOut.values(), V(120, 0));
            EXPECT_EQ(anders.values(), V(110, 9));
        }
        Ebene in(10, 12, uint16_t{1}), anders(10, 11, uint16_t{9});
        EXPECT_EQ(k.eine(&in.m, &anders.m), 8);
        EXPECT_EQ(k.bayer(&in.m, &anders.m), 8);
        EXPECT_EQ(anders.values(), V(110, 9));
        Frei(k);
    }
}

TEST(RauschfilterLM, WorkPlanesThatCannotBeHadReturnTwo) {
    for (const Klasse& k : Klassen()) {
        SCOPED_TRACE(k.name);
        SechsEbenen b(12, 14, 100, 200, 300);
        pfbase::AllocationFailureScope fail(1);
        const int bayer = k.bayer(&b.gIn.m, &b.gOut.m);
        EXPECT_EQ(bayer, 2);
        Frei(k);
    }
}

// ---------------------------------------------------------------- weighting filters

struct Gewicht {
    int w, thr, x, o, soll;
};

TEST(WichtungsFilter, ABlendsBelowItsThresholdAndKeepsTheInputAtIt) {
    RauschfilterLM000 f;
    for (const Gewicht& g : {Gewicht{0, 100, 1000, 2000, 2000}, Gewicht{50, 100, 1000, 2000, 1500},
                             Gewicht{99, 100, 1000, 2000, 1010}, Gewicht{100, 100, 1000, 2000, 1000},
                             Gewicht{300, 100, 1000, 2000, 1000}, Gewicht{0, 0, 1000, 2000, 1000},
                             Gewicht{0, -5, 1000, 2000, 1000}, Gewicht{1, 3, 65535, 65535, 65535}}) {
        SCOPED_TRACE(testing::Message() << g.w << " " << g.thr);
        Ebene in(1, 1, static_cast<uint16_t>(g.x)), out(1, 1, static_cast<uint16_t>(g.o)),
            w(1, 1, static_cast<uint16_t>(g.w));
        EXPECT_EQ(f.WichtungsFilterA(&in.m, &out.m, &w.m, g.thr), 0);
        EXPECT_EQ(out.at(0, 0), g.soll);
    }
    // A threshold past 2^16 with a large weight needs 64-bit products.
    Ebene in(1, 1, uint16_t{65535}), out(1, 1, uint16_t{0}), w(1, 1, uint16_t{65535});
    f.WichtungsFilterA(&in.m, &out.m, &w.m, 1 << 30);
    EXPECT_EQ(out.at(0, 0), static_cast<uint16_t>(int64_t{65535} * 65535 / (1 << 30)));
}

struct GewichtB {
    int wA, thrA, wB, thrB, soll;
};

TEST(WichtungsFilter, BTakesTheSmallerNormalisedWeight) {
    RauschfilterLM000 f;
    const int x = 1000, o = 2000;
    for (const GewichtB& g : {
             GewichtB{10, 100, 50, 100, 1900},   // green flatter: wA decides
             GewichtB{50, 100, 10, 100, 1900},   // own weight flatter
             GewichtB{20, 100, 40, 200, 1800},   // equal normalised weights: wB decides
             GewichtB{100, 100, 20, 100, 1800},  // wA at its threshold still counts as within
             GewichtB{101, 100, 0, 100, 1000},   // above a threshold: the input
             GewichtB{0, 100, 101, 100, 1000},
             GewichtB{0, 0, 0, 0, 1000},         // both thresholds and weights 0: the input
             GewichtB{30, 100, 0, 0, 1000},      // own threshold 0 decides: the input
             GewichtB{0, 0, 30, 100, 1700},      // green's threshold 0: own weight decides
         }) {
        SCOPED_TRACE(testing::Message() << g.wA << "/" << g.thrA << " " << g.wB << "/" << g.thrB);
        Ebene in(1, 1, static_cast<uint16_t>(x)), out(1, 1, static_cast<uint16_t>(o)),
            wa(1, 1, static_cast<uint16_t>(g.wA)), wb(1, 1, static_cast<uint16_t>(g.wB));
        EXPECT_EQ(f.WichtungsFilterB(&in.m, &out.m, &wa.m, g.thrA, &wb.m, g.thrB), 0);
        EXPECT_EQ(out.at(0, 0), g.soll);
    }
}

TEST(WichtungsFilter, SizeMismatchesAreReportedWithoutWriting) {
    RauschfilterLM000 f;
    Ebene in(3, 3, uint16_t{1}), out(3, 3, uint16_t{5}), w(3, 3), schmal(3, 2, uint16_t{5});
    EXPECT_EQ(f.WichtungsFilterA(&in.m, &schmal.m, &w.m, 10), 1);
    EXPECT_EQ(f.WichtungsFilterA(&in.m, &out.m, &schmal.m, 10), 2);
    EXPECT_EQ(f.WichtungsFilterB(&in.m, &out.m, &w.m, 10, &schmal.m, 10), 2);
    EXPECT_EQ(f.WichtungsFilterB(&in.m, &schmal.m, &w.m, 10, &w.m, 10), 1);
    EXPECT_EQ(out.values(), V(9, 5));
    EXPECT_EQ(schmal.values(), V(6, 5));
    RauschFilterA000 a;
    EXPECT_EQ(a.WichtungsFilterB(&in.m, &out.m, &w.m, 10, &schmal.m, 10), 2);
    EXPECT_EQ(a.WichtungsFilterB(&in.m, &out.m, &w.m, 10, &w.m, 10), 0);
    EXPECT_EQ(out.values(), V(9, 5));
}

TEST(WichtungsFilter, CombinedThresholdIsTheTruncatedLength) {
    EXPECT_EQ(RauschfilterLM000::KombinierteSchwelle(30, 40), 50);
    EXPECT_EQ(RauschfilterLM000::KombinierteSchwelle(1, 1), 1);
    EXPECT_EQ(RauschfilterLM000::KombinierteSchwelle(128, 128), 181);
}

// ---------------------------------------------------------------- single classes

TEST(RauschfilterLM000, ParametersAndTheTimeTableEntries) {
    RauschfilterLM000 f;
    int ints[40] = {}, back[40] = {};
    for (int i = 4; i <= 18; ++i) ints[i] = 100 + i;
    int pvia[2] = {4095, 0};
    EXPECT_EQ(f.SetParameter(ints, nullptr), 1);
    EXPECT_EQ(f.SetParameterPVIA(pvia, nullptr), 1);
    EXPECT_EQ(f.thrG, 116);
    EXPECT_EQ(f.thrR, 117);
    EXPECT_EQ(f.thrB, 118);
    EXPECT_EQ(f.blueTp4Length, 115);
    EXPECT_EQ(f.GetParameter(back, nullptr), 1);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(back[i], i >= 4 && i <= 18 ? ints[i] : 0) << i;
    int m[1] = {0};
    f.GetParameterPVIA(m, nullptr);
    EXPECT_EQ(m[0], 4095);

    RauschfilterLM000 g;
    CTimeTable table;
    g.SetZeitTabelle(&table);
    SechsEbenen b(5, 6, 10, 20, 30);
    ASSERT_EQ(g.Filterung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), 0);
    const char* soll[] = {"Start Filterung : 1 1 0 0 ",   "FarbDifferenzenPur 16383 0  : 5 5 0 0 ",
                          "TP1 1 1  : 5 5 0 0 ",          "TP2 1 1  : 5 5 0 0 ",
                          "BildDifferenzAbsolut 0 0  : 5 5 0 0 ", "WichtungsFilterA 128 0  : 5 5 0 0 ",
                          "SchnelleBildCopy 0 0  : 5 5 0 0 ", "TP3 1 1  : 5 5 0 0 "};
    ASSERT_EQ(table.count, 16);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(table.texts[i]), soll[i]) << i;
    EXPECT_EQ(std::string(table.texts[10]), "WichtungsFilterB 128 181  : 5 5 0 0 ");
    EXPECT_EQ(std::string(table.texts[15]), "FarbSummenPur 16383 0  : 5 5 0 0 ");
}

// Type 1 is the Gauss mean, every other type the box mean; a length below
// 1 copies.
TEST(RauschfilterLM000, LowPassTypes) {
    const Ebene in(9, 9, Zufall(81, 16384, 3u));
    RauschfilterLM000 f;
    Ebene kasten(9, 9), gauss(9, 9);
    Ebene a(in);
    f.TPFilter(0, 1, &a.m, &kasten.m);
    f.TPFilter(1, 1, &a.m, &gauss.m);
    EXPECT_NE(kasten.values(), gauss.values());
    for (int type : {2, 7, -1}) {
        Ebene out(9, 9);
        f.TPFilter(type, 1, &a.m, &out.m);
        EXPECT_EQ(out.values(), kasten.values()) << type;
    }
    Ebene kopie(9, 9);
    f.TPFilter(1, 0, &a.m, &kopie.m);
    EXPECT_EQ(kopie.values(), in.values());
}

// The gradient leaves the outer two rows and columns of the weight plane;
// they get weight 0 (the smoothed value), whatever the plane held.
TEST(RauschfilterLM010, OuterWeightsAreZero) {
    const Ebene in(10, 10, Zufall(100, 4000, 8u));
    RauschfilterLM010 f;
    Ebene a(in), out(10, 10), tmp(10, 10, uint16_t{60000});
    f.FilterA(&a.m, &out.m, &tmp.m, 128, 0, 1, 0, 1);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            if (r < 2 || r > 7 || c < 2 || c > 7) {
                EXPECT_EQ(tmp.at(r, c), 0) << r << " " << c;
            }
    // The second low pass is taken of the input, and the border pixels are
    // that smoothed value.
    Ebene b(in), tp(10, 10);
    f.TPFilter(0, 1, &b.m, &tp.m);
    EXPECT_EQ(out.at(0, 0), tp.at(0, 0));
    EXPECT_EQ(out.at(9, 5), tp.at(9, 5));
}

// 100 blends towards the first low pass; A000 is 000's stage A without the
// monitor.
TEST(RauschfilterLM100, BlendsTowardsTheFirstLowPass) {
    const Ebene in(12, 12, Zufall(144, 300, 12u));
    RauschfilterLM100 f;
    Ebene a(in), out(12, 12), tmp(12, 12);
    f.FilterA(&a.m, &out.m, &tmp.m, 1000, 0, 1, 0, 1);
    Ebene l1(12, 12), l2(12, 12), b(in);
    f.FilterA(&b.m, &l1.m, &l2.m, 0, 0, 1, 0, 1);  // threshold 0: the input everywhere
    EXPECT_EQ(l1.values(), in.values());
    Ebene c(in), tp1(12, 12);
    RauschfilterLM000().TPFilter(0, 1, &c.m, &tp1.m);
    // Weights far below the threshold: close to L1.
    for (int i = 0; i < 144; ++i) EXPECT_NEAR(out.pixels[i], tp1.pixels[i], 40);

    RauschFilterA000 early;
    RauschfilterLM000 lm;
    Ebene x(in), y(in), o1(12, 12), o2(12, 12), t1(12, 12), t2(12, 12);
    early.FilterA(&x.m, &o1.m, &t1.m);
    lm.FilterA(&y.m, &o2.m, &t2.m, 128, 1, 1, 1, 1);
    EXPECT_EQ(o1.values(), o2.values());
    EXPECT_EQ(early.weight, &t1.m);
    early.FilterB(&x.m, &o1.m, &t1.m);  // the difference only
    EXPECT_EQ(t1.values(), t2.values());
}

} // namespace
