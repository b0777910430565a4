// The noise-filter stage: block 6001 with and without gains, its refusal of
// block 1999, the Bayer-mask run's blinker loop and the facade's step log;
// and the noise-reduction driver over it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/ProzessPrm.h"
#include "pixcore/Ablauf.h"
#include "pixcore/DPAP_NoiseFilter.h"
#include "pixcore/Matrizen.h"
#include "pixcore/NoiseReduction.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "StufenFixture.h"

using stufentest::AufzeichnendeFacade;
using stufentest::Lies;

namespace {

// Rows and columns differ, so a swap of the two shows in the results.
constexpr int kZeilen = 12, kSpalten = 16;
// Lies far above the 400 to 1299 that Ebene produces, so an unwritten output pixel cannot pass for
// a copied one.
constexpr uint16_t kUnberuehrt = 0xBEEF;

// Builds a repeatable plane with values from 400 to 1299. The seed shifts the pattern, so planes
// with different seeds differ and mixed-up channels are noticed; pixel 0 of seed 1 is 411.
std::vector<uint16_t> Ebene(int saat) {
    std::vector<uint16_t> px(kZeilen * kSpalten);
    for (int y = 0; y < kZeilen; ++y)
        for (int x = 0; x < kSpalten; ++x)
            px[y * kSpalten + x] = static_cast<uint16_t>(400 + ((x * 37 + y * 23 + saat * 11) % 900));
    return px;
}

// Ints 16 to 18 of block 6001 after a push with the given gains.
TEST(DPAP_NoiseFilter, VerstaerkungsRegel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // kanal goes into the stage's channelPrm, gains into the push, and erwartet is what ints 16 to
    // 18 must then hold.
    struct Fall {
        int kanal[3];
        double gains[3];
        int erwartet[3];
    };
    // Each value is the channel int times the largest gain, over one gain, truncated. The first
    // two gains are crossed: int 16 divides by gains[1], int 17 by gains[0], int 18 by gains[2].
    // For {100, 200, 300} with {2, 4, 1} that is 100 * 4 / 4 = 100, 200 * 4 / 2 = 400 and 300 * 4
    // / 1 = 1200.
    const Fall faelle[] = {
        {{128, 128, 128}, {1.0, 2.0, 0.5}, {128, 256, 512}},
        {{128, 128, 128}, {0.0, 2.0, 0.5}, {128, 128, 128}},   // smallest gain 0: plain
        {{128, 128, 128}, {1.0, -1.0, 3.0}, {128, 128, 128}},  // negative: plain
        {{128, 128, 128}, {1.0, nan, 3.0}, {128, 128, 128}},   // not a number: plain
        {{100, 200, 300}, {2.0, 4.0, 1.0}, {100, 400, 1200}},  // each int over its own channel's gain
        {{100, 200, 300}, {1.0, 1.0, 1.0}, {100, 200, 300}},
        {{7, 9, 11}, {3.0, 1.0, 2.0}, {21, 9, 16}},            // truncated: 9 x 3 / 3, 11 x 3 / 2 = 16.5
        // A tiny gain: the scaled value is held at the int range.
        {{128, -128, 128}, {1e-300, 1.0, 1.0}, {128, INT_MIN, 128}},
        {{128, -128, 128}, {1.0, 1e-300, 1.0}, {INT_MAX, -128, 128}},
        {{INT_MAX, 1, 1}, {2.0, 1.0, 2.0}, {INT_MAX, 1, 1}},
    };
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.erwartet[1]);
        AufzeichnendeFacade f;
        // Read before the push, as the reference for the ints that the gains must leave alone.
        const stufentest::Block vorher = Lies(&f, 6001);
        DPAP_NoiseFilter s(&f);
        std::copy(c.kanal, c.kanal + 3, s.channelPrm);
        double g[3] = {c.gains[0], c.gains[1], c.gains[2]};
        ASSERT_EQ(s.UpdateParameterToInterface(g), 1);
        const stufentest::Block b = Lies(&f, 6001);
        EXPECT_EQ(b.ints[16], c.erwartet[0]);
        EXPECT_EQ(b.ints[17], c.erwartet[1]);
        EXPECT_EQ(b.ints[18], c.erwartet[2]);
        for (int i : {19, 20, 27, 28, 29, 30, 35, 36, 37, 38, 39}) EXPECT_EQ(b.ints[i], vorher.ints[i]) << i;
        // The scaling must not reach the members: if it did, a second push with the same gains
        // would scale the values again.
        EXPECT_EQ(std::vector<int>(s.channelPrm, s.channelPrm + 3), std::vector<int>(c.kanal, c.kanal + 3));
    }
}

// The plain push writes every held member at its block place; block 1999
// goes back as the facade held it whatever maxGrey says.
TEST(DPAP_NoiseFilter, PushOhneBlock1999) {
    AufzeichnendeFacade f;
    const stufentest::Block b1999 = Lies(&f, 1999);
    DPAP_NoiseFilter s(&f);
    s.maxGrey = 999;
    s.generalValue = 7;
    s.noisePrm0 = 11;
    s.noisePrm1 = 12;
    s.noiseD0 = 0.5;
    s.noiseD1 = 1.5;
    s.noiseD5 = 5.5;
    s.noisePrm21 = 21;
    s.noisePrm4to15[11] = 15;
    s.noisePrm22to26[4] = 26;
    s.noisePrm31to34[3] = 34;
    ASSERT_EQ(s.UpdateParameterToInterface(), 1);
    // Both blocks are sent, 6001 first; 1999 is written too, but with its old content, as the last
    // check of this push shows.
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{6001, 1999}));
    const stufentest::Block b = Lies(&f, 6001);
    // The array members land at their first int plus the index: noisePrm4to15[11] at 15,
    // noisePrm22to26[4] at 26, noisePrm31to34[3] at 34. Ints 2, 3, 16, 22 and 23 were not set
    // above and show the stage's defaults.
    const std::vector<std::pair<int, int>> ints = {{0, 11}, {1, 12}, {2, 1},  {3, 3},   {15, 15}, {16, 128},
                                                   {21, 21}, {22, 1}, {23, 2}, {26, 26}, {34, 34}};
    for (auto [i, w] : ints) EXPECT_EQ(b.ints[i], w) << i;
    // Doubles 2 to 4 are the stage's defaults, the other three were set above.
    const double d[6] = {0.5, 1.5, 350.0, 0.22, 12.0, 5.5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.doubles[i], d[i]) << i;
    // The 999 in maxGrey did not get through to the facade.
    EXPECT_EQ(Lies(&f, 1999).ints, b1999.ints);

    // The pull takes block 6001 and leaves maxGrey alone.
    f.SetParameter(1999, std::vector<int>{4095, 3}.data(), nullptr);
    DPAP_NoiseFilter andere(&f);
    ASSERT_EQ(andere.UpdateParameterFromInterface(), 1);
    // Still the default, although the facade's block 1999 now says 4095.
    EXPECT_EQ(andere.maxGrey, 0x3fff);
    // The first stage held 7 here; the value does not travel with block 6001, so the second stage
    // keeps its own 50.
    EXPECT_EQ(andere.generalValue, 50);
    EXPECT_EQ(andere.noisePrm0, 11);
    EXPECT_EQ(andere.noiseD1, 1.5);
    EXPECT_EQ(andere.noisePrm31to34[3], 34);
}

TEST(DPAP_NoiseFilter, VektorenPruefenIhreKapazitaet) {
    DPAP_NoiseFilter s;
    std::vector<int> ints(40, 9);
    std::vector<double> doubles(6, 9.0);
    struct Fall {
        int nInts, nDoubles, aus, ein;
    };
    // The int count is checked before the double count: with 3 ints and 1 double both are too
    // short and the answer is -1. Only with 40 ints in place does a short double count give -2,
    // and a negative count is treated as short.
    const Fall faelle[] = {{3, 1, -1, -1}, {39, 6, -1, -1}, {40, 5, -2, -2}, {40, -1, -2, -2}};
    for (const Fall& c : faelle) {
        EXPECT_EQ(s.UpdateParameterToVektoren(c.nInts, c.nDoubles, ints.data(), doubles.data()), c.aus);
        EXPECT_EQ(s.UpdateParameterFromVektoren(c.nInts, c.nDoubles, ints.data(), doubles.data()), c.ein);
    }
    // A refused call writes nothing in either direction: the vectors keep their nines and the
    // stage keeps its default 5.
    EXPECT_EQ(ints, std::vector<int>(40, 9));
    EXPECT_EQ(s.noisePrm0, 5);
    // A null array is answered like one that is too short: -1 for the ints, -2 for the doubles.
    EXPECT_EQ(s.UpdateParameterToVektoren(40, 6, nullptr, doubles.data()), -1);
    EXPECT_EQ(s.UpdateParameterFromVektoren(40, 6, ints.data(), nullptr), -2);
    // A round trip over another stage.
    s.noisePrm3 = 33;
    s.noiseD4 = 4.25;
    s.channelPrm[2] = 77;
    // The two directions report success differently: 1 for writing the vectors, 0 for reading
    // them.
    EXPECT_EQ(s.UpdateParameterToVektoren(40, 6, ints.data(), doubles.data()), 1);
    DPAP_NoiseFilter t;
    EXPECT_EQ(t.UpdateParameterFromVektoren(40, 6, ints.data(), doubles.data()), 0);
    EXPECT_EQ(t.noisePrm3, 33);
    EXPECT_EQ(t.noiseD4, 4.25);
    EXPECT_EQ(t.channelPrm[2], 77);
}

// The stage's run gives what the facade gives for the same block.
TEST(DPAP_NoiseFilter, DreiEbenenWieDieFacade) {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    DPAP_NoiseFilter s(f.get());
    std::vector<uint16_t> r = Ebene(1), g = Ebene(2), b = Ebene(3);
    std::vector<uint16_t> ro(r.size(), kUnberuehrt), go = ro, bo = ro;
    CBereich_Offset ganz;
    // Inclusive bounds in the order first column, first row, last column, last row: 0 to 15 across
    // and 0 to 11 down.
    ganz.Init(0, 0, kSpalten - 1, kZeilen - 1);
    ASSERT_EQ(s.NoiseFilter(kSpalten, kZeilen, r.data(), g.data(), b.data(), &ganz, ro.data(), go.data(), bo.data(),
                            nullptr),
              0);
    // The second run uses the same facade object, so it works with the block 6001 that the stage's
    // run left there. Its outputs start from the same marker, so pixels that neither run writes
    // compare equal too.
    std::vector<uint16_t> rr(r.size(), kUnberuehrt), gr = rr, br = rr;
    CI2Matrix mi[3], mo[3];
    mi[0].Init(kZeilen, kSpalten, r.data());
    mi[1].Init(kZeilen, kSpalten, g.data());
    mi[2].Init(kZeilen, kSpalten, b.data());
    mo[0].Init(kZeilen, kSpalten, rr.data());
    mo[1].Init(kZeilen, kSpalten, gr.data());
    mo[2].Init(kZeilen, kSpalten, br.data());
    // The stage above ran with its algorithmId untouched, so equal planes mean that its default
    // gives the result of 6003.
    ASSERT_EQ(f->RauschFilter(6003, &ganz, &mi[0], &mi[1], &mi[2], &mo[0], &mo[1], &mo[2]), 0);
    EXPECT_EQ(ro, rr);
    EXPECT_EQ(go, gr);
    EXPECT_EQ(bo, br);
    // Without this check two runs that both wrote nothing would pass the comparisons.
    EXPECT_NE(ro, std::vector<uint16_t>(r.size(), kUnberuehrt));

}

// Records what the facade is asked to run.
class RauschFacade : public AufzeichnendeFacade {
public:
    // One recorded call. The region is kept by value, because the pointer handed over may belong
    // to a copy that lives only during the call.
    struct Aufruf {
        int id;
        int block0;  // int 0 of block 6001 at the time
        CBereich_Offset region;
        // Tells a null region apart from a default one, since region stays default in both cases.
        bool mitRegion;
        int ausZeilen, ausSpalten;
    };
    // The call is recorded first, so a scripted failure still counts as a call but leaves the
    // output planes untouched.
    int RauschFilter(int id, CBereich_Offset* region, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* ro,
                     CI2Matrix* go, CI2Matrix* bo) override {
        const int e = Merke(id, region, ro);
        if (e) return e;
        Schritt(r, ro, id);
        Schritt(g, go, id);
        Schritt(b, bo, id);
        return 0;
    }
    // Shares the recording and the arithmetic with the three-plane form, so tests can expect the
    // same numbers from both.
    int RauschFilter(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) override {
        const int e = Merke(id, region, out);
        if (e) return e;
        Schritt(in, out, id);
        return 0;
    }
    // Hands out the same table whatever the id is; the id is kept so that a test can check which
    // one was asked for.
    CTimeTable* GetTimeTable(int id) override {
        tabellenId = id;
        return tabelle;
    }
    std::vector<Aufruf> aufrufe;
    int tabellenId = 0;
    CTimeTable* tabelle = nullptr;
    // Counted from 0 over both forms of RauschFilter; -1 matches no call.
    int fehlerBeiAufruf = -1;  // that call answers fehler
    int fehler = 0;
    bool werfen = false;

private:
    // Reads block 6001 at the moment of the call, which shows the parameters this pass runs with
    // and not those of a later push.
    int Merke(int id, CBereich_Offset* region, CI2Matrix* out) {
        Aufruf a{id, Lies(this, 6001).ints[0], {}, region != nullptr, out->rows, out->columns};
        if (region) a.region = *region;
        aufrufe.push_back(a);
        // The call is already in the list, so its index is size - 1; fehlerBeiAufruf = 1 hits the
        // second pass.
        if (static_cast<int>(aufrufe.size()) - 1 == fehlerBeiAufruf) {
            // The exception is a plain int, so whoever catches it has to catch that type.
            if (werfen) throw fehler;
            return fehler;
        }
        return 0;
    }
    // A pass that shows its order: out = 2 x in + the id's last digit.
    static void Schritt(CI2Matrix* in, CI2Matrix* out, int id) {
        // Runs over the output's size. The factor 2 makes the order of passes visible: 6006 then
        // 6005 gives 4x + 17, the reverse 4x + 16.
        for (int i = 0; i < out->rows * out->columns; ++i)
            out->data[i] = static_cast<uint16_t>(2 * in->data[i] + id % 10);
    }
};

TEST(DPAP_NoiseFilter, BindungUndRegionskopie) {
    RauschFacade f;
    DPAP_NoiseFilter s(&f);
    s.algorithmId = 6017;
    // The outputs have 40 pixels, just enough for the region and not for the whole image.
    std::vector<uint16_t> r = Ebene(1), g = Ebene(2), b = Ebene(3), ro(40, 0), go(40, 0), bo(40, 0);
    CBereich_Offset bereich;
    bereich.Init(2, 3, 9, 7);  // 5 rows, 8 columns
    // A marker that the stage must clear for the facade but leave in the caller's region.
    bereich.flag = 0x5A;
    bereich.redPhase = 3;
    ASSERT_EQ(s.NoiseFilter(kSpalten, kZeilen, r.data(), g.data(), b.data(), &bereich, ro.data(), go.data(),
                            bo.data(), nullptr),
              0);
    ASSERT_EQ(f.aufrufe.size(), 1u);
    EXPECT_EQ(f.aufrufe[0].id, 6017);
    // The outputs are bound with the region's size, while the input matrices checked below keep
    // the size of the full image.
    EXPECT_EQ(f.aufrufe[0].ausZeilen, 5);
    EXPECT_EQ(f.aufrufe[0].ausSpalten, 8);
    // The facade sees a copy with flag set to 0; redPhase is passed on unchanged.
    EXPECT_EQ(f.aufrufe[0].region.flag, 0);
    EXPECT_EQ(f.aufrufe[0].region.redPhase, 3);
    EXPECT_EQ(s.in1.rows, kZeilen);
    EXPECT_EQ(s.in3.columns, kSpalten);
    EXPECT_EQ(bereich.flag, 0x5A);
}

// The facade's step log of the stage's id is appended to the caller's table.
TEST(DPAP_NoiseFilter, GetTimeTableHaengtDasProtokollAn) {
    RauschFacade f;
    CTimeTable log;
    log.AddEintrag(7, "Rauschfilter a");
    log.AddEintrag(8, "Rauschfilter b");
    f.tabelle = &log;
    DPAP_NoiseFilter s(&f);
    s.algorithmId = 6018;
    CTimeTable t;
    // An entry already in the table shows that the log is added behind it and does not replace it.
    t.AddEintrag(1, "vorher");
    EXPECT_EQ(s.GetTimeTable(&t), 0);
    EXPECT_EQ(f.tabellenId, 6018);
    ASSERT_EQ(t.count, 3);
    EXPECT_STREQ(t.texts[0], "vorher");
    EXPECT_STREQ(t.texts[1], "Rauschfilter a");
    EXPECT_STREQ(t.texts[2], "Rauschfilter b");
    // A missing target table is no error.
    EXPECT_EQ(s.GetTimeTable(nullptr), 0);
    f.tabelle = nullptr;  // no log for the id: the table stays
    EXPECT_EQ(s.GetTimeTable(&t), 0);
    EXPECT_EQ(t.count, 3);
}

// With 6006 and the switch on, a defect stage on the same facade runs its
// blinker loop after the filter and leaves its defaults in block 251.
TEST(DPAP_NoiseFilter, BayermaskeMitBlinkerSchleife) {
    struct Fall {
        int id, schalter;
        bool blinker;
    };
    // The loop needs both the id 6006 and the switch; each of the other two rows lacks one of
    // them.
    const Fall faelle[] = {{6006, 1, true}, {6006, 0, false}, {6005, 1, false}};
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.id * 10 + c.schalter);
        AufzeichnendeFacade f;
        // Block 251 as the facade starts with it, to be compared when the loop must not run.
        const stufentest::Block vorher = Lies(&f, 251);
        DPAP_NoiseFilter s(&f);
        s.algorithmId = c.id;
        s.blinkerAfterFilter = c.schalter;
        std::vector<uint16_t> raw = Ebene(4), aus(raw.size(), kUnberuehrt);
        CBereich_Offset ganz;
        ganz.Init(0, 0, kSpalten - 1, kZeilen - 1);
        ASSERT_EQ(s.NoiseFilterBayerMask(kSpalten, kZeilen, raw.data(), &ganz, aus.data(), nullptr), 0);
        const int int9 = Lies(&f, 251).ints[9];
        if (c.blinker) {
            EXPECT_TRUE(int9 == 256 || int9 == 1280) << int9;
            EXPECT_EQ(f.geschrieben.count(501), 1u);
        } else {
            EXPECT_EQ(int9, vorher.ints[9]);
            // Comparing int 9 alone would miss a push that writes the same value back, so the list
            // of written blocks is checked as well.
            EXPECT_EQ(f.geschrieben.count(251), 0u);
        }
    }
}

TEST(DPAP_NoiseFilter, OhneFacade) {
    DPAP_NoiseFilter s(nullptr);
    // Cleared by hand, so the test does not depend on what the constructor does with a null
    // argument.
    s.facade = nullptr;  // as after a failed factory
    std::vector<uint16_t> in = Ebene(1), out(in.size(), kUnberuehrt);
    EXPECT_EQ(s.NoiseFilter(kSpalten, kZeilen, in.data(), nullptr, out.data(), nullptr), -1);
    EXPECT_EQ(s.NoiseFilterBayerMask(kSpalten, kZeilen, in.data(), nullptr, out.data(), nullptr), -1);
    EXPECT_EQ(s.UpdateParameterToInterface(nullptr), -1);
    CTimeTable t;
    EXPECT_EQ(s.GetTimeTable(&t), -1);
    EXPECT_EQ(t.count, 0);
    // The refusal comes before any pixel is written.
    EXPECT_EQ(out, std::vector<uint16_t>(in.size(), kUnberuehrt));
}

// ---- the driver ----

// A record of 120 ints and 40 doubles; set 0 has noise int 0 = 50, set 1 60.
struct Record {
    // Set 0 starts at int 0, set 1 at int 50, the pass count is int 100 and the codes follow from
    // int 101. With 120 ints that leaves places 101 to 119, so 19 codes.
    std::vector<int> I = std::vector<int>(120, 1);
    std::vector<double> D = std::vector<double>(40, 0.5);
    explicit Record(const std::vector<int>& codes) {
        // Twenty codes need 121 ints; growing the vector keeps the copy loop below inside its
        // storage.
        if (codes.size() > 19) I.resize(101 + codes.size(), 0);  // codes the record's 120 ints do not hold
        I[0] = 50;
        I[50] = 60;
        I[100] = static_cast<int>(codes.size());
        for (size_t i = 0; i < codes.size(); ++i) I[101 + i] = codes[i];
    }
    // Declares the full lengths; tests that want a shorter record call Init themselves with a
    // smaller count.
    void In(ProzessPrm& p) const {
        p.Init(0, nullptr, static_cast<int>(I.size()), I.data(), static_cast<int>(D.size()), D.data(), "noise");
    }
};

// The members are initialised in this order: ao takes its size from a, and bo and co copy ao, so a
// has to stay first and ao before the other two.
struct Bilder {
    std::vector<uint16_t> a = Ebene(1), b = Ebene(2), c = Ebene(3);
    std::vector<uint16_t> ao = std::vector<uint16_t>(a.size(), kUnberuehrt), bo = ao, co = ao;
};

TEST(NoiseReduction, OhneDurchgangKopierenBeideFormen) {
    RauschFacade f;
    DPAP_NoiseFilter s(&f);
    NoiseReduction nr(&s);
    for (int n : {0, -3}) {
        Record rec({});
        // Overrides the count the constructor wrote, so a negative count is tried as well as 0;
        // both mean no pass.
        rec.I[100] = n;
        ProzessPrm prm;
        rec.In(prm);
        Bilder x;
        EXPECT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.b.data(), x.c.data(), x.ao.data(),
                                   x.bo.data(), x.co.data(), nullptr),
                  0);
        EXPECT_EQ(x.ao, x.a);
        EXPECT_EQ(x.bo, x.b);
        EXPECT_EQ(x.co, x.c);
        std::vector<uint16_t> eo(x.a.size(), kUnberuehrt);
        EXPECT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), eo.data(), nullptr), 0);
        EXPECT_EQ(eo, x.a);
    }
    // The planes were copied without asking the facade for a run.
    EXPECT_TRUE(f.aufrufe.empty());
}

// Codes 1 and 12: 6006 with set 0, then 6005 with set 1 on the first result.
TEST(NoiseReduction, ZweiDurchgaengeAufzeinanderAufbauend) {
    for (bool dreiEbenen : {true, false}) {
        SCOPED_TRACE(dreiEbenen);
        RauschFacade f;
        DPAP_NoiseFilter s(&f);
        NoiseReduction nr(&s);
        // The last digit of a code picks the algorithm and the tens the parameter set: 1 is entry
        // 1 with set 0, 12 is entry 2 with set 1.
        Record rec({1, 12});
        ProzessPrm prm;
        rec.In(prm);
        Bilder x;
        // Kept aside because the run overwrites the input planes.
        const std::vector<uint16_t> a0 = x.a;
        const int e = dreiEbenen ? nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.b.data(), x.c.data(),
                                                    x.ao.data(), x.bo.data(), x.co.data(), nullptr)
                                 : nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.ao.data(), nullptr);
        ASSERT_EQ(e, 0);
        ASSERT_EQ(f.aufrufe.size(), 2u);
        EXPECT_EQ(f.aufrufe[0].id, 6006);
        EXPECT_EQ(f.aufrufe[0].block0, 50);
        EXPECT_EQ(f.aufrufe[1].id, 6005);
        EXPECT_EQ(f.aufrufe[1].block0, 60);
        for (const auto& a : f.aufrufe) {
            // The caller gives no region; the driver supplies one that covers the whole image.
            EXPECT_TRUE(a.mitRegion);
            EXPECT_EQ(a.region.firstRow, 0);
            EXPECT_EQ(a.region.lastColumn, kSpalten - 1);
            EXPECT_EQ(a.region.lastRow, kZeilen - 1);
            EXPECT_EQ(a.region.redPhase, 0);
        }
        for (size_t i = 0; i < a0.size(); ++i) {
            // Traced for pixel 0: 411 becomes 2 * 411 + 6 = 828 after the first pass and 2 * 828 +
            // 5 = 1661 after the second.
            const uint16_t eins = static_cast<uint16_t>(2 * a0[i] + 6);
            EXPECT_EQ(x.a[i], eins) << i;  // the input holds the first pass's result
            ASSERT_EQ(x.ao[i], static_cast<uint16_t>(2 * eins + 5)) << i;
        }
        // The driver sets the id on the caller's stage and does not put the former one back.
        EXPECT_EQ(s.algorithmId, 6005);
    }
}

// Every algorithm id of the table, each with its set.
TEST(NoiseReduction, TabelleDerAlgorithmen) {
    RauschFacade f;
    DPAP_NoiseFilter s(&f);
    NoiseReduction nr(&s);
    std::vector<int> codes;
    // Codes 0 to 18 fill the record's 19 places exactly, which is also the largest number of
    // passes accepted.
    for (int c = 0; c < 19; ++c) codes.push_back(c);
    Record rec(codes);
    ProzessPrm prm;
    rec.In(prm);
    std::vector<uint16_t> in(kZeilen * kSpalten, 1), out(in.size(), 0);
    ASSERT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, in.data(), out.data(), nullptr), 0);
    // Indexed by the last digit of the code; digits 6 to 9 give the same id as digit 2.
    const int ids[10] = {6003, 6006, 6005, 6009, 6018, 6017, 6005, 6005, 6005, 6005};
    ASSERT_EQ(f.aufrufe.size(), 19u);
    for (int c = 0; c < 19; ++c) {
        EXPECT_EQ(f.aufrufe[c].id, ids[c % 10]) << c;
        // From code 10 on the tens digit is 1, so int 0 comes from set 1.
        EXPECT_EQ(f.aufrufe[c].block0, c > 9 ? 60 : 50) << c;
    }
}

// Refused before the first pass: nothing runs, nothing is written.
TEST(NoiseReduction, AbweisungenVorDemErstenDurchgang) {
    // nInts is the length the record claims, which can be smaller than the vector behind it.
    struct Fall {
        const char* was;
        int nInts;
        std::vector<int> codes;
    };
    std::vector<int> zwanzig(20, 0);
    // With 100 ints the count at int 100 is out of reach; 103 ints hold codes at 101 and 102 only,
    // one short of the three announced. In {1, 20} the first code is valid, so nothing may run
    // until the whole list has been checked.
    const Fall faelle[] = {
        {"zu wenige ints fuer die Anzahl", 100, {}},
        {"mehr Durchgaenge als Codes", 103, {1, 2, 3}},
        {"mehr als 19 Durchgaenge", 120, zwanzig},
        {"Code 20", 120, {1, 20}},
        {"Code -1", 120, {-1}},
    };
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.was);
        RauschFacade f;
        DPAP_NoiseFilter s(&f);
        NoiseReduction nr(&s);
        Record rec(c.codes);
        // Without a count of 1 this case would look like a run with no pass if the length were not
        // checked.
        if (c.codes.empty()) rec.I[100] = 1;
        ProzessPrm prm;
        prm.Init(0, nullptr, c.nInts, rec.I.data(), 40, rec.D.data(), "");
        Bilder x;
        // Ebene is repeatable, so a fresh set equals the planes before the call.
        const Bilder vorher;
        EXPECT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.b.data(), x.c.data(), x.ao.data(),
                                   x.bo.data(), x.co.data(), nullptr),
                  -1);
        EXPECT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.ao.data(), nullptr), -1);
        EXPECT_TRUE(f.aufrufe.empty());
        // Not even a parameter block was pushed.
        EXPECT_TRUE(f.reihenfolge.empty());
        EXPECT_EQ(x.a, vorher.a);
        EXPECT_EQ(x.ao, vorher.ao);
    }
    // No record, no stage, missing planes, a negative size.
    RauschFacade f;
    DPAP_NoiseFilter s(&f);
    NoiseReduction nr(&s), ohne(nullptr);
    Record rec({1});
    ProzessPrm prm;
    rec.In(prm);
    Bilder x;
    EXPECT_EQ(nr.ProzessFilter(nullptr, kSpalten, kZeilen, x.a.data(), x.ao.data(), nullptr), -1);
    EXPECT_EQ(ohne.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.ao.data(), nullptr), -1);
    EXPECT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, nullptr, x.ao.data(), nullptr), -1);
    EXPECT_EQ(nr.ProzessFilter(&prm, -1, kZeilen, x.a.data(), x.ao.data(), nullptr), -1);
    // One missing plane of the three is enough for a refusal.
    EXPECT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.b.data(), nullptr, x.ao.data(), x.bo.data(),
                               x.co.data(), nullptr),
              -1);
    EXPECT_TRUE(f.aufrufe.empty());
}

// A failing pass (or one that throws) ends the run with its result.
TEST(NoiseReduction, FehlerBeendetDenLauf) {
    struct Fall {
        int fehler;
        bool werfen;
    };
    // The first case returns its code, the second throws it; the driver has to turn the thrown int
    // into its own result.
    for (const Fall& c : {Fall{7, false}, Fall{42, true}}) {
        RauschFacade f;
        f.fehlerBeiAufruf = 1;
        f.fehler = c.fehler;
        f.werfen = c.werfen;
        DPAP_NoiseFilter s(&f);
        NoiseReduction nr(&s);
        Record rec({0, 1, 2});
        ProzessPrm prm;
        rec.In(prm);
        Bilder x;
        EXPECT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.b.data(), x.c.data(), x.ao.data(),
                                   x.bo.data(), x.co.data(), nullptr),
                  c.fehler);
        // Three codes were given, so two calls mean that the third pass was not started after the
        // failure.
        EXPECT_EQ(f.aufrufe.size(), 2u);
    }
}

// A record too short for the parameter sets runs its passes with the
// stage's parameters as they were.
TEST(NoiseReduction, KurzerRecordBehaeltDieParameter) {
    RauschFacade f;
    DPAP_NoiseFilter s(&f);
    NoiseReduction nr(&s);
    Record rec({11});
    ProzessPrm prm;
    // 102 ints hold the count and one code, enough to run the pass but too few to load set 1.
    prm.Init(0, nullptr, 102, rec.I.data(), 40, rec.D.data(), "");
    Bilder x;
    ASSERT_EQ(nr.ProzessFilter(&prm, kSpalten, kZeilen, x.a.data(), x.ao.data(), nullptr), 0);
    ASSERT_EQ(f.aufrufe.size(), 1u);
    EXPECT_EQ(f.aufrufe[0].id, 6006);
    EXPECT_EQ(f.aufrufe[0].block0, 5);  // the stage's default
    // The load itself.
    struct Fall {
        int set, nInts, nDoubles, erwartet;
    };
    // Either set asks for the full 120 ints and 40 doubles: 119 ints answer -1, 39 doubles -2. A
    // set outside 0 and 1 also answers -1, even with full lengths.
    const Fall faelle[] = {{0, 119, 40, -1}, {0, 120, 39, -2}, {2, 120, 40, -1}, {-1, 120, 40, -1},
                           {1, 120, 40, 0}};
    for (const Fall& c : faelle) {
        DPAP_NoiseFilter t(&f);
        NoiseReduction n2(&t);
        EXPECT_EQ(n2.UpdateDPAPParameterFromVektoren(c.set, c.nInts, c.nDoubles, rec.I.data(), rec.D.data()),
                  c.erwartet);
        // 60 is the record's int 50, the start of set 1; after a refusal the default 5 is still
        // there.
        EXPECT_EQ(t.noisePrm0, c.erwartet == 0 ? 60 : 5);
    }
}

}  // namespace
