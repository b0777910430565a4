// The sieve-moire filters (4003 to 4008) and the band-pass moire filters
// (7002, 7003) through the facade: the filter an id selects, the blocks that
// reach it, counts, time tables and refused input.
#include "FacadeFixture.h"

#include "filters/BPMoireFilter.h"
#include "filters/RGBMoireFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using pvitest::Bereich;
using pvitest::Ebene;
using pvitest::NeueFacade;

// Inputs of the whole frame, outputs of the region's size.
struct Planes {
    // The outputs lose rand pixels on each side, and the region's bounds are inclusive, so rows =
    // 40, columns = 44, rand = 2 gives 36 x 40 outputs and the region (2, 2) to (37, 41). The two
    // must agree, as the filters refuse an output that does not fit the region.
    Planes(int rows, int columns, int rand)
        : r(rows, columns), g(rows, columns), b(rows, columns), rOut(rows - 2 * rand, columns - 2 * rand),
          gOut(rows - 2 * rand, columns - 2 * rand), bOut(rows - 2 * rand, columns - 2 * rand),
          region(Bereich(rand, rand, rows - 1 - rand, columns - 1 - rand, 0)) {
        // A green sieve under false colour on the left, a grating under
        // colour stripes on the right.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                // The sieve's strength changes with the row, 700 to 820, repeating every five
                // rows.
                const int a = 700 + 30 * (i % 5);
                // On the left the bracket is 0 where row and column have the same parity, 2 on
                // even rows with odd columns and -2 on odd rows with even columns, so green runs
                // from 3000 - 1640 = 1360 to 3000 + 1640 = 4640 and never leaves uint16_t. On the
                // right, stripes two columns wide alternate between 4200 and 1800.
                g.At(i, j) = static_cast<uint16_t>(j < columns / 2 ? 3000 + a * ((i % 2 ? -1 : 1) - (j % 2 ? -1 : 1))
                                                                   : 3000 + ((j / 2) % 2 ? -1200 : 1200));
                // Red and blue change every six columns in opposite phase: columns 0 to 5 hold red
                // 2900 and blue 1800, columns 6 to 11 red 1100 and blue 3200.
                r.At(i, j) = static_cast<uint16_t>(2000 + ((j / 6) % 2 ? -900 : 900));
                b.At(i, j) = static_cast<uint16_t>(2500 + ((j / 6) % 2 ? 700 : -700));
            }
    }
    // Joins red, green and blue outputs in that order, so one comparison of two vectors covers all
    // three planes.
    std::vector<uint16_t> Aus() const {
        std::vector<uint16_t> v = rOut.px;
        v.insert(v.end(), gOut.px.begin(), gOut.px.end());
        v.insert(v.end(), bOut.px.begin(), bOut.px.end());
        return v;
    }
    Ebene r, g, b, rOut, gOut, bOut;
    CBereich_Offset region;
};

// The callback is a plain function without a context argument, so it reports through these
// globals; a test has to reset them before each run it counts.
int gMeldungen = 0;
int gLetzte = 0;
int gMaximum = 0;
// Keeps only the latest count and maximum. The answer 0 lets the filter go on.
int Zaehle(int count, int maxCount) {
    ++gMeldungen;
    gLetzte = count;
    gMaximum = maxCount;
    return 0;
}
// A non-zero answer makes the running filter stop with its abort code.
int Stopp(int, int) { return 1; }

// Packs the callback into the int array that SetParameter takes. With pointers of 8 bytes, ints 0
// and 1 hold the address and ints 2 and 3 the interval, low half first; memcpy copies the address
// without reading one type through a pointer to another.
void SetzeRueckruf(PavetInterpolationsInterface1* f, int (*rueckruf)(int, int)) {
    int ints[4] = {};
    const uintptr_t wort = reinterpret_cast<uintptr_t>(rueckruf);
    std::memcpy(ints, &wort, sizeof wort);
    ints[2] = 1;  // the interval, in the second pointer-wide word
    ints[3] = 0;
    f->SetParameter(PVI_ID_COUNTMSG, ints, nullptr);
}

}  // namespace

// Each id is checked against a filter object built and run by the test itself, with equal input
// and settings. Ids 4005 and 4007 both run 006, and so does the unknown id 4711.
TEST(SiebMoire, EachIdRunsItsFilterWithTheBlockItWasGiven) {
    auto f = NeueFacade();
    // New values for every filter: 4002 for 002 to 006, 4008 for 007.
    int vorn[4] = {150, 350, 3000, 4000}, hinten[4] = {600, 900, 4000, 5000};
    f->SetParameter(4002, vorn, nullptr);
    f->SetParameter(4008, hinten, nullptr);
    // The two halves set above, joined: the filter objects take all eight values at once.
    int block[8] = {150, 350, 3000, 4000, 600, 900, 4000, 5000};
    struct Fall {
        int id;
        std::unique_ptr<RGBMoireFilter002> filter;
    };
    std::vector<Fall> faelle;
    faelle.push_back({4003, std::make_unique<RGBMoireFilter002>()});
    faelle.push_back({4004, std::make_unique<RGBMoireFilter003>()});
    faelle.push_back({4005, std::make_unique<RGBMoireFilter006>()});
    faelle.push_back({4006, std::make_unique<RGBMoireFilter005>()});
    faelle.push_back({4007, std::make_unique<RGBMoireFilter006>()});
    faelle.push_back({4008, std::make_unique<RGBMoireFilter007>()});
    faelle.push_back({4711, std::make_unique<RGBMoireFilter006>()});
    std::vector<std::vector<uint16_t>> ergebnisse;
    for (Fall& c : faelle) {
        SCOPED_TRACE(c.id);
        // The scene is the same in both, but each run gets its own planes, so neither can see what
        // the other wrote.
        Planes p(40, 44, 2), q(40, 44, 2);
        c.filter->SetParameter(block, nullptr);
        ASSERT_EQ(c.filter->Korrektur(&q.region, &q.r.m, &q.g.m, &q.b.m, &q.rOut.m, &q.gOut.m, &q.bOut.m), 0);
        ASSERT_EQ(f->AntiSiebMoire(c.id, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m), PVI_OK);
        EXPECT_EQ(p.Aus(), q.Aus());
        ergebnisse.push_back(p.Aus());
    }
    // The filters differ on this scene, so the comparison above tells them apart.
    EXPECT_NE(ergebnisse[0], ergebnisse[1]);
    // Entries 2, 4 and 6 all come from 006, so entry 2 is passed over and 003 is compared with 005
    // next.
    EXPECT_NE(ergebnisse[1], ergebnisse[3]);
    EXPECT_NE(ergebnisse[3], ergebnisse[4]);
    EXPECT_NE(ergebnisse[4], ergebnisse[5]);

    Planes p(40, 44, 2);
    // The region needs 36 x 40, and only the red output is too small. The marker value in each
    // pixel shows whether anything was written before the refusal.
    Ebene klein(10, 10, pvitest::kUnberuehrt);
    EXPECT_EQ(f->AntiSiebMoire(4007, &p.region, &p.r.m, &p.g.m, &p.b.m, &klein.m, &p.gOut.m, &p.bOut.m),
              RGBMOIRE_FEHLER_GROESSE);
    EXPECT_EQ(klein.px, std::vector<uint16_t>(100, pvitest::kUnberuehrt));
}

// The maximum is asked before the run and must match what the callback is told during it; the last
// count reported is one below it.
TEST(SiebMoire, CountTimeTableAndAbortOf4007And4008) {
    auto f = NeueFacade();
    SetzeRueckruf(f.get(), &Zaehle);
    for (int id : {4007, 4008}) {
        SCOPED_TRACE(id);
        Planes p(200, 160, 0);
        gMeldungen = gLetzte = gMaximum = 0;
        const int maximum = f->GetMaxSendCount(id, &p.region, &p.r.m);
        EXPECT_GT(maximum, 1);
        ASSERT_EQ(f->AntiSiebMoire(id, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m), PVI_OK);
        EXPECT_GT(gMeldungen, 0);
        EXPECT_EQ(gMaximum, maximum);
        EXPECT_EQ(gLetzte, maximum - 1);
        int c1 = -1, c2 = -1, c3 = -1;
        // Only the third count is checked for these ids.
        f->GetSendCount(id, &c1, &c2, &c3);
        EXPECT_EQ(c3, maximum - 1);
        CTimeTable* t = f->GetZeitTabelle(id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t, f->GetTimeTable(id));
        EXPECT_EQ(t, f->GetZeitTabelleFilter(id));
        // rfind with position 0 tests for a prefix, so the rest of the text may vary.
        EXPECT_EQ(std::string(t->texts[0]).rfind("Start Antimoire : ", 0), 0u);
    }
    // 4003 has no count to report and answers 0 even with a null region and plane.
    EXPECT_EQ(f->GetMaxSendCount(4003, nullptr, nullptr), 0);

    CTimeTable sammlung;
    EXPECT_EQ(f->AddSiebmoireZeitTabelle(&sammlung), 0);
    EXPECT_EQ(sammlung.count, f->GetZeitTabelle(4007)->count);

    // The callback now stops the run. AntiSiebMoire answers with the filter's own abort code,
    // where the band-pass and smoothing calls answer PVI_ABBRUCH.
    SetzeRueckruf(f.get(), &Stopp);
    Planes p(200, 160, 0);
    EXPECT_EQ(f->AntiSiebMoire(4007, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m),
              RGBMOIRE_ABBRUCH);
    // 4007 runs sieb006; its class map must not stay allocated after an abort.
    EXPECT_EQ(f->sieb006.klassenKarte.data, nullptr);
}

// The value given at creation is checked on two filters and the one from the general block on the
// other three, so each of the five is looked at once.
TEST(SiebMoire, MaximumGreyValueReachesAllFive) {
    auto f = NeueFacade(4095);
    EXPECT_EQ(f->sieb002.maxGrey, 4095);
    EXPECT_EQ(f->sieb007.maxGrey, 4095);
    int allgemein[2] = {1023, 50};
    f->SetParameter(ID_PVI_ALLGEMEIN_PRM, allgemein, nullptr);
    EXPECT_EQ(f->sieb003.maxGrey, 1023);
    EXPECT_EQ(f->sieb005.maxGrey, 1023);
    EXPECT_EQ(f->sieb006.maxGrey, 1023);
}

TEST(BandpassMoire, IdsBuildTheirFilterWithBlock7001AndTheMaximumGreyValue) {
    auto f = NeueFacade(0x3fff);
    // 7002 builds 011; 7003 and the two unknown ids build 013.
    for (int id : {7002, 7003, -1, 7777}) {
        SCOPED_TRACE(id);
        Planes p(56, 64, 2), q(56, 64, 2);
        std::unique_ptr<BPMoireFilter011> filter;
        if (id == 7002)
            filter = std::make_unique<BPMoireFilter011>();
        else
            filter = std::make_unique<BPMoireFilter013>();
        CTimeTable t;
        filter->SetZeitTabelle(&t);
        ASSERT_EQ(filter->Korrektur(&q.region, &q.r.m, &q.g.m, &q.b.m, &q.rOut.m, &q.gOut.m, &q.bOut.m), 0);
        ASSERT_EQ(f->BandpassAntiMoire(id, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m),
                  PVI_OK);
        EXPECT_EQ(p.Aus(), q.Aus());
        const CTimeTable* schritte = f->schrittTabelle.get();
        // The facade is shared by all four passes, so a count of 2 each time also shows that the
        // table starts anew with every call.
        ASSERT_EQ(schritte->count, 2);
        // The region runs from (2, 2) to (53, 61): 53 - 2 = 51, 61 - 2 = 59, and the last two
        // numbers match its first row and column.
        EXPECT_STREQ(schritte->texts[0], "Start : 51 59 2 2");
        EXPECT_STREQ(schritte->texts[1], "Ende : 51 59 2 2");
        EXPECT_EQ(f->gesamtTabelle->count, 27);
        EXPECT_FALSE(f->operationLaeuft);
    }
    // Lengths from the block: L1 = 0 is refused before anything is written.
    pvitest::AendereBlock(f.get(), ID_BPMOIREFILTER_PRM, [](int* ints, double*) { ints[0] = 0; });
    Planes p(56, 64, 2);
    p.rOut.px.assign(p.rOut.px.size(), pvitest::kUnberuehrt);
    EXPECT_EQ(f->BandpassAntiMoire(7003, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m),
              BPMOIRE_FEHLER_LAENGE);
    EXPECT_EQ(p.rOut.px, std::vector<uint16_t>(p.rOut.px.size(), pvitest::kUnberuehrt));
    // The block still holds L1 = 0, so this code shows that the null region is refused before the
    // length is looked at.
    EXPECT_EQ(f->BandpassAntiMoire(7003, nullptr, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m),
              PVI_FEHLER_GROESSE);
}

TEST(BandpassMoire, MonitorAbortAnswersItsCode) {
    auto f = NeueFacade();
    SetzeRueckruf(f.get(), &Stopp);
    Planes p(56, 64, 2);
    EXPECT_EQ(f->BandpassAntiMoire(7003, &p.region, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m),
              PVI_ABBRUCH);
    // The running flag has to be cleared on the abort path as well as after a full run.
    EXPECT_FALSE(f->operationLaeuft);
}

TEST(BandpassMoire, RegionOutsideTheInputsIsRefused) {
    auto f = NeueFacade();
    Planes p(56, 64, 2);
    p.rOut.px.assign(p.rOut.px.size(), pvitest::kUnberuehrt);
    // The inputs have rows 0 to 55 and columns 0 to 63. In turn: first row below 0, last row one
    // too far, last column one too far, and a last row before the first.
    for (CBereich_Offset reg : {Bereich(-1, 2, 53, 61, 0), Bereich(2, 2, 56, 61, 0), Bereich(2, 2, 53, 64, 0),
                                Bereich(9, 2, 8, 61, 0)}) {
        EXPECT_EQ(f->BandpassAntiMoire(7003, &reg, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m),
                  PVI_FEHLER_GROESSE);
    }
    // The region's last column, 61, still fits into 63 columns, so it is the unequal size of the
    // input planes that is refused here.
    Ebene schmal(56, 63);
    EXPECT_EQ(f->BandpassAntiMoire(7003, &p.region, &p.r.m, &schmal.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m),
              PVI_FEHLER_GROESSE);
    EXPECT_EQ(p.rOut.px, std::vector<uint16_t>(p.rOut.px.size(), pvitest::kUnberuehrt));
}

// 9003 runs the integer smoothing 002, every other id 001; both count
// through the facade's monitor and answer its abort with 5.
TEST(FarbGlaettungMoire, IdsRunTheirSmoothingAndAnAbortAnswers5) {
    auto f = NeueFacade();
    for (int id : {9002, 9003, 0}) {
        SCOPED_TRACE(id);
        Planes p(40, 44, 0), q(40, 44, 0);
        // The reference run uses the facade's own object, so both runs share its settings and only
        // the choice by id is tested.
        FarbGlaettung001& objekt = id == 9003 ? f->farbGlaettung002 : f->farbGlaettung001;
        ASSERT_EQ(objekt.Glaettung(&q.r.m, &q.g.m, &q.b.m, &q.rOut.m, &q.gOut.m, &q.bOut.m), 0);
        ASSERT_EQ(f->FarbGlaettung(id, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m), PVI_OK);
        EXPECT_EQ(p.Aus(), q.Aus());
        // The monitor keeps the maximum of the last facade call, which must be the one the chosen
        // object works out for this plane.
        EXPECT_EQ(f->monitor.maxCount, objekt.GetMaxSendCount(nullptr, &p.r.m));
    }
    {
        // Float and integer interpolation part on a textured scene.
        Planes a(40, 44, 0), b(40, 44, 0);
        // Both scenes get the same pixels, so a difference in the outputs can only come from the
        // two smoothings.
        for (Planes* q : {&a, &b})
            for (int i = 0; i < 40; ++i)
                for (int j = 0; j < 44; ++j) {
                    q->r.At(i, j) = static_cast<uint16_t>(1000 + ((i * 37) ^ (j * 91)) % 1500);
                    q->g.At(i, j) = static_cast<uint16_t>(1200 + ((i * 13 + j * 7) * 29) % 900);
                    q->b.At(i, j) = static_cast<uint16_t>(800 + ((i * j * 17) % 1300));
                }
        ASSERT_EQ(f->FarbGlaettung(9002, &a.r.m, &a.g.m, &a.b.m, &a.rOut.m, &a.gOut.m, &a.bOut.m), PVI_OK);
        ASSERT_EQ(f->FarbGlaettung(9003, &b.r.m, &b.g.m, &b.b.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), PVI_OK);
        EXPECT_NE(a.Aus(), b.Aus());
    }
    Planes p(40, 44, 0);
    // One column short of the 40 x 44 inputs.
    Ebene klein(40, 43, pvitest::kUnberuehrt);
    EXPECT_EQ(f->FarbGlaettung(9002, &p.r.m, &p.g.m, &p.b.m, &klein.m, &p.gOut.m, &p.bOut.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->FarbGlaettung(9002, nullptr, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(klein.px, std::vector<uint16_t>(klein.px.size(), pvitest::kUnberuehrt));

    SetzeRueckruf(f.get(), &Stopp);
    EXPECT_EQ(f->FarbGlaettung(9003, &p.r.m, &p.g.m, &p.b.m, &p.rOut.m, &p.gOut.m, &p.bOut.m), PVI_ABBRUCH);
}
