// The anti-moire interface: blocks, routing by id, time tables, run control.
#include "filters/PavetAntiMoireInterface1.h"

#include "base/Alloc.h"
#include "pixcore/PavetAntiMoireInterface.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using pixtest::SechsEbenen;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;
using Interface = std::unique_ptr<PavetAntiMoireInterface1>;

// The factory hands back the base interface; the downcast gives the tests the members sigmaA,
// sigmaB and maske. A null from the factory becomes an empty pointer, so a caller must not
// dereference without knowing the creation worked.
Interface Neu(int maxGrey = 0x3fff) {
    return Interface(static_cast<PavetAntiMoireInterface1*>(CreatePavetAntiMoireInterface(maxGrey)));
}

// Red and blue are seeded noise above 500. Green is 900 at every third pixel and 2000 elsewhere;
// as 18 is a multiple of 3, the pattern starts alike in each run of 18 pixels. Two objects hold
// equal inputs, so their outputs can be compared directly.
struct Bild : SechsEbenen {
    Bild() : SechsEbenen(16, 18) {
        const V n = Zufall(16 * 18 * 3, 3000, 5u);
        for (size_t k = 0; k < rIn.pixels.size(); ++k) {
            rIn.pixels[k] = static_cast<uint16_t>(500 + n[3 * k]);
            gIn.pixels[k] = static_cast<uint16_t>(k % 3 ? 2000 : 900);
            bIn.pixels[k] = static_cast<uint16_t>(500 + n[3 * k + 2]);
        }
    }
    int Sigma(PavetAntiMoireInterface& a, int id) {
        return a.SigmaMoire(id, &rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m);
    }
    // The same six planes go straight to one filter, past the interface. This gives the reference
    // that a routed run must match.
    int Sigma(SigmaMoireFilter000& f) { return f.Korrektur(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m); }
    // Red output followed by blue output; the green output takes no part in the comparisons made
    // with this.
    V Aus() const {
        V v = rOut.values();
        v.insert(v.end(), bOut.pixels.begin(), bOut.pixels.end());
        return v;
    }
};

// The parameter pointer is typed int*, but these blocks carry pointer-wide words: with 64-bit
// pointers each word fills two ints. Two words are always laid out, so a block that takes a second
// word finds one.
void SetzeWorte(PavetAntiMoireInterface& a, int id, intptr_t w0, intptr_t w1 = 0) {
    intptr_t worte[2] = {w0, w1};
    a.SetParameter(id, reinterpret_cast<int*>(worte), nullptr);
}

// The callbacks are plain functions and can report only through these globals. They keep their
// values between runs and tests, so a test sets them to 0 before it counts.
int gAufrufe = 0;
uintptr_t gKontext = 0;
// The comma expression counts the call, then answers 0, which lets the run go on.
int Zaehle(int, int) { return ++gAufrufe, 0; }
int Stopp(int, int) { return 1; }
int MitKontext(int, int, uintptr_t kontext) {
    ++gAufrufe;
    gKontext = kontext;
    return 0;
}

TEST(AntiMoireInterface, VersionLengthsAndFactory) {
    auto a = Neu();
    int major = 0, minor = 0, build = 0;
    EXPECT_EQ(a->GetVersion(major, minor, build), 0);
    // The three parts are folded into one number: 1, 1 and 14 give 10000 + 100 + 14 = 10114.
    EXPECT_EQ(major * 10000 + minor * 100 + build, 10114);
    EXPECT_EQ(a->GetLastError(), 0);
    // 2 ints for the blocks; the run-control blocks the pointer-wide words
    // GetParameter writes.
    const int wort = static_cast<int>(sizeof(intptr_t) / sizeof(int));
    // With 64-bit pointers wort is 2, so 1002 reports 4 ints and 1005 reports 2. With 32-bit
    // pointers wort is 1 and both report 2, the lower bound that std::max keeps for 1005. The id
    // 4711, which names no block used here, reports 2 as well.
    for (auto [id, laenge] : {std::pair<int, int>{1002, 2 * wort}, {1005, std::max(2, wort)}, {1003, 2},
                              {1999, 2}, {8001, 2}, {10001, 2}, {4711, 2}}) {
        int ni = -1, nd = -1;
        EXPECT_EQ(a->GetParameterLen(id, ni, nd), 0);
        EXPECT_EQ(ni, laenge) << id;
        EXPECT_EQ(nd, 0) << id;
    }
    // An array of the reported length holds what GetParameter writes: the
    // ints past it stay as they were.
    SetzeWorte(*a, 1002, reinterpret_cast<intptr_t>(&Zaehle), 7);
    SetzeWorte(*a, 1005, static_cast<intptr_t>(-1));
    for (int id : {1002, 1005, 1003, 1999, 8001, 10001}) {
        int ni = 0, nd = 0;
        a->GetParameterLen(id, ni, nd);
        // Four guard ints follow the reported length. For a length of 4 the vector has 8 ints, and
        // indices 4 to 7 must still hold the fill pattern.
        std::vector<int> feld(static_cast<size_t>(ni) + 4, 0x5a5a5a5a);
        a->GetParameter(id, feld.data(), nullptr);
        for (size_t i = static_cast<size_t>(ni); i < feld.size(); ++i) EXPECT_EQ(feld[i], 0x5a5a5a5a) << id << " " << i;
    }
    // The factory keeps a value of 0 or below as block 1999 does: stored,
    // not handed to the filters. No memory gives null.
    auto b = Neu(-7);
    int grau = 0;
    b->GetParameter(1999, &grau, nullptr);
    EXPECT_EQ(grau, -7);
    EXPECT_EQ(b->sigmaA.maxGrey, 0x3fff);
    EXPECT_EQ(b->maske.maxGrey, 0x3fff);
    // The scope object lives until the test ends, so the checks that need working allocations
    // stand before it.
    pfbase::AllocationFailureScope scope(1);
    EXPECT_EQ(CreatePavetAntiMoireInterface(0x3fff), nullptr);
}

TEST(AntiMoireInterface, BlocksEchoWhatWasWrittenWhileFiltersRaiseToOne) {
    auto a = Neu();
    int s[2] = {}, m[2] = {};
    a->GetParameter(8001, s, nullptr);
    a->GetParameter(10001, m, nullptr);
    EXPECT_EQ(std::vector<int>(s, s + 2), (std::vector<int>{10, 20}));
    EXPECT_EQ(std::vector<int>(m, m + 2), (std::vector<int>{10, 20}));

    int neu[2] = {0, -5};
    a->SetParameter(8001, neu, nullptr);
    a->SetParameter(10001, neu, nullptr);
    a->GetParameter(8001, s, nullptr);
    a->GetParameter(10001, m, nullptr);
    EXPECT_EQ(std::vector<int>(s, s + 2), (std::vector<int>{0, -5}));
    EXPECT_EQ(std::vector<int>(m, m + 2), (std::vector<int>{0, -5}));
    // The casts to the common base give the braced list a single element type, which the range
    // loop needs.
    for (SigmaMoireFilter000* f : {static_cast<SigmaMoireFilter000*>(&a->sigmaA),
                                   static_cast<SigmaMoireFilter000*>(&a->sigmaB)}) {
        EXPECT_EQ(f->L, 1);
        EXPECT_EQ(f->swl, 1);
    }
    EXPECT_EQ(a->maske.L, 1);
    EXPECT_EQ(a->maske.markierSwl, 1);

    // 1999: a value of 0 is reported but not handed on.
    int grau[2] = {0, 0};
    a->SetParameter(1999, grau, nullptr);
    a->GetParameter(1999, grau, nullptr);
    EXPECT_EQ(grau[0], 0);
    EXPECT_EQ(a->sigmaB.maxGrey, 0x3fff);
    // A positive value passes through to the sigma and mask filters, unlike the 0 before it.
    grau[0] = 4095;
    a->SetParameter(1999, grau, nullptr);
    EXPECT_EQ(a->sigmaA.maxGrey, 4095);
    EXPECT_EQ(a->maske.maxGrey, 4095);
}

TEST(AntiMoireInterface, RoutingByIdAndTimeTables) {
    auto a = Neu();
    int block[2] = {2, 20};
    a->SetParameter(8001, block, nullptr);
    SigmaMoireFilter003 direkt003;
    SigmaMoireFilter004 direkt004;
    direkt003.SetParameter(block, nullptr);
    direkt004.SetParameter(block, nullptr);
    Bild soll3, soll4;
    ASSERT_EQ(soll3.Sigma(direkt003), 0);
    ASSERT_EQ(soll4.Sigma(direkt004), 0);
    // If both filters gave the same picture, the routing checks below would pass whichever filter
    // ran.
    ASSERT_NE(soll3.Aus(), soll4.Aus());
    struct Fall {
        int id;
        const Bild* soll;
    };
    // 8004 selects filter 003 and 8005 selects 004. The ids 8000 and -1 show that other values
    // also end at 004.
    for (const Fall& c : {Fall{8004, &soll3}, Fall{8005, &soll4}, Fall{8000, &soll4}, Fall{-1, &soll4}}) {
        Bild b;
        ASSERT_EQ(b.Sigma(*a, c.id), 0) << c.id;
        EXPECT_EQ(b.Aus(), c.soll->Aus()) << c.id;
    }
    EXPECT_EQ(a->GetZeitTabelle(8004)->count, 24);
    EXPECT_EQ(std::string(a->GetZeitTabelle(8005)->texts[0]), "Start Sigma : 16 18 0 0 ");
    // The mask run: its table for 10002, the empty own table otherwise.
    EXPECT_EQ(a->GetZeitTabelle(10002)->count, 0);
    Bild b;
    CI1Matrix ohneDaten;
    ASSERT_EQ(a->MaskMoire(10002, &ohneDaten, &b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), 0);
    EXPECT_EQ(std::string(a->GetZeitTabelle(10002)->texts[0]), "Start Mask : 0 0 0 0 ");
    EXPECT_EQ(a->GetZeitTabelle(0)->count, 0);
    // Both ids get the same pointer: there is one empty table, not a new one for each request.
    EXPECT_EQ(a->GetZeitTabelle(0), a->GetZeitTabelle(4711));
}

TEST(AntiMoireInterface, MaskFormsReachTheFilter) {
    auto a = Neu();
    // Every pixel marked: the 8-bit planes and interleaved RGB agree.
    const int R = 12, C = 14;
    std::vector<uint8_t> r(R * C), g(R * C), b(R * C), mask(R * C, 200), rgb(R * C * 3);
    const V n = Zufall(R * C * 3, 256, 9u);
    for (int k = 0; k < R * C; ++k) {
        r[k] = static_cast<uint8_t>(n[3 * k]);
        g[k] = static_cast<uint8_t>(n[3 * k + 1]);
        b[k] = static_cast<uint8_t>(n[3 * k + 2]);
        rgb[3 * k] = r[k], rgb[3 * k + 1] = g[k], rgb[3 * k + 2] = b[k];
    }
    std::vector<uint8_t> ro(R * C), go(R * C), bo(R * C);
    CI1Matrix mR, mG, mB, mRo, mGo, mBo, mM, mRgb;
    mR.Init(R, C, r.data()), mG.Init(R, C, g.data()), mB.Init(R, C, b.data());
    mRo.Init(R, C, ro.data()), mGo.Init(R, C, go.data()), mBo.Init(R, C, bo.data());
    // The interleaved image is described as R rows of 3 * C single bytes, 12 x 42 here, while the
    // mask keeps one byte per pixel.
    mM.Init(R, C, mask.data()), mRgb.Init(R, 3 * C, rgb.data());
    int block[2] = {2, 20};
    a->SetParameter(10001, block, nullptr);
    ASSERT_EQ(a->MaskMoire(10002, &mM, &mR, &mG, &mB, &mRo, &mGo, &mBo), 0);
    // The same matrix is input and output, so this run works in place and overwrites rgb. The
    // width in pixels is passed separately, because the matrix has three columns per pixel. The
    // planar run has its own copies and is not disturbed.
    ASSERT_EQ(a->MaskMoire(10002, C, &mM, &mRgb, &mRgb), 0);
    for (int k = 0; k < R * C; ++k) {
        EXPECT_EQ(rgb[3 * k], ro[k]) << k;
        EXPECT_EQ(rgb[3 * k + 2], bo[k]) << k;
    }
    // Without a changed red plane, the agreement above would also hold for a filter that does
    // nothing.
    EXPECT_NE(ro, r);
    // A mask of another size is refused.
    CI1Matrix schmal;
    // The header claims 13 columns over the 14-column buffer, so it stays inside the allocated
    // bytes while its size no longer fits the planes.
    schmal.Init(R, C - 1, mask.data());
    EXPECT_EQ(a->MaskMoire(10002, &schmal, &mR, &mG, &mB, &mRo, &mGo, &mBo), 8);
}

TEST(AntiMoireInterface, RunControl) {
    auto a = Neu();
    // Default interval 100: a sigma run (23 steps) never calls back.
    gAufrufe = 0;
    intptr_t rueckruf = reinterpret_cast<intptr_t>(&Zaehle);
    a->SetAblaufParameter(1002, &rueckruf);
    int block[2] = {2, 20};
    a->SetParameter(8001, block, nullptr);
    Bild b;
    ASSERT_EQ(b.Sigma(*a, 8005), 0);
    EXPECT_EQ(gAufrufe, 0);
    // Interval 0 becomes 1; every step calls back.
    SetzeWorte(*a, 1002, reinterpret_cast<intptr_t>(&Zaehle), 0);
    int back[4] = {};
    a->GetParameter(1002, back, nullptr);
    intptr_t worte[2];
    // memcpy moves the ints into pointer-wide words without reading an int array through another
    // type.
    std::memcpy(worte, back, sizeof worte);
    EXPECT_EQ(worte[0], reinterpret_cast<intptr_t>(&Zaehle));
    EXPECT_EQ(worte[1], 1);
    ASSERT_EQ(b.Sigma(*a, 8005), 0);
    // The first run made no call, so the counter was still 0 and all 23 come from this run.
    EXPECT_EQ(gAufrufe, 23);
    // A callback that asks to stop: 5, for the sigma and the mask runs.
    SetzeWorte(*a, 1002, reinterpret_cast<intptr_t>(&Stopp), 1);
    EXPECT_EQ(b.Sigma(*a, 8004), 5);
    CI1Matrix ohneDaten;
    EXPECT_EQ(a->MaskMoire(10002, &ohneDaten, &b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), 5);
    // Block 8001 set the sigma length to 2, but the mask has its own block, 10001. Its default
    // length 10 still stands, also after the aborted run.
    EXPECT_EQ(a->maske.L, 10);
}

TEST(AntiMoireInterface, WideCallbackAndContextArriveIntact) {
    auto a = Neu();
    // Both halves of the value hold set bits, so passing it through a 32-bit int would lose the
    // upper half. Where pointers have 32 bits, the cast keeps the lower half and the comparisons
    // use that.
    const uintptr_t kontext = static_cast<uintptr_t>(0x9876543210FEDCBAull);
    intptr_t rueckruf = reinterpret_cast<intptr_t>(&MitKontext);
    a->SetAblaufParameter(1004, &rueckruf);
    SetzeWorte(*a, 1005, static_cast<intptr_t>(kontext));
    int eins = 1;
    // This brings the interval down to 1. With the default of 100, the 23 steps of the run would
    // never reach the callback and the context could not be checked.
    a->SetParameter(1003, &eins, nullptr);
    intptr_t zurueck = 0;
    a->GetAblaufParameter(1004, &zurueck);
    EXPECT_EQ(zurueck, rueckruf);
    a->GetAblaufParameter(1005, &zurueck);
    EXPECT_EQ(static_cast<uintptr_t>(zurueck), kontext);
    int worte[4] = {};
    a->GetParameter(1005, worte, nullptr);
    intptr_t w;
    std::memcpy(&w, worte, sizeof w);
    EXPECT_EQ(static_cast<uintptr_t>(w), kontext);
    int block[2] = {2, 20};
    a->SetParameter(8001, block, nullptr);
    gAufrufe = 0;
    gKontext = 0;
    Bild b;
    ASSERT_EQ(b.Sigma(*a, 8005), 0);
    EXPECT_EQ(gAufrufe, 23);
    EXPECT_EQ(gKontext, kontext);
}

} // namespace

namespace {

// A factory maximum of 0 or below is no grey range: the sigma filters run
// with their own, and red and blue are not held at 0.
TEST(AntiMoireInterface, AFactoryMaximumOfZeroOrBelowLeavesTheFiltersTheirRange) {
    // Boxes of length 2, which a 16 x 18 image holds.
    const auto Kurz = [](int maxGrey) {
        Interface a = Neu(maxGrey);
        int ints[2] = {2, 20};
        a->SetParameter(8001, ints, nullptr);
        return a;
    };
    for (int id : {8004, 8005}) {
        Bild erwartet;
        // The temporary interface lives until the full expression ends, so it is destroyed only
        // after the run has returned.
        ASSERT_EQ(erwartet.Sigma(*Kurz(0x3fff), id), 0);
        for (int maxGrey : {0, -1, INT32_MIN}) {
            SCOPED_TRACE(::testing::Message() << "id " << id << " maximum " << maxGrey);
            Bild b;
            ASSERT_EQ(b.Sigma(*Kurz(maxGrey), id), 0);
            EXPECT_EQ(b.Aus(), erwartet.Aus());
        }
    }
}

}  // namespace
