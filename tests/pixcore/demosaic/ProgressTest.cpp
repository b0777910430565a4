/*
 * Checks how a demosaicing run counts its progress, reports it and can be stopped, and then how
 * the base classes work out step totals, borders and the mapped region. A run passes its count to
 * a callback, which notes it in globals and answers nonzero at g_abortAt to stop the run. Lauf400
 * builds the image and resets those globals, so a test must create it first and set g_abortAt
 * afterwards. The frame tests call the set-up methods directly and read the results from the
 * object's fields.
 */
#include "DemosaicFixture.h"

#include <gtest/gtest.h>

using namespace demotest;

namespace {

std::vector<int> g_counts;
int g_abortAt;
uintptr_t g_context;

int Plain(int count, int max) {
    g_counts.push_back(count);
    (void)max;
    return count == g_abortAt ? 1 : 0;
}

int WithContext(int count, int, uintptr_t context) {
    g_counts.push_back(count);
    g_context = context;
    return count == g_abortAt ? 1 : 0;
}

struct Lauf400 {
    // 396 x 506 computed pixels at one counter step per 10000: 20 steps,
    // one at most per row step.
    Lauf400() : bild(400, 510), reg(Ganz(400, 510, 0)) {
        bild.Mosaic(0, [](int y, int x) { return Rgb{1000 + x, 2000 + y, 3000}; });
        g_counts.clear();
        g_abortAt = -1;
        g_context = 0;
    }
    Bild bild;
    CBereich_Offset reg;
};

TEST(DemosaicProgress, ReportsOnEveryMultipleOfTheInterval) {
    Lauf400 l;
    BMFarbinterpolation017 a;
    a.SetCountMsg(reinterpret_cast<void*>(&Plain));
    // Only counts that 5 divides reach the callback; the last step is reported because 20 is such
    // a multiple.
    a.interval = 5;
    a.maxCount = 21;
    ASSERT_EQ(a.Interpolate(&l.reg, &l.bild.mBay, &l.bild.mR, &l.bild.mG, &l.bild.mB), 0);
    EXPECT_EQ(g_counts, (std::vector<int>{5, 10, 15, 20}));
}

TEST(DemosaicProgress, CallbackWithContextGetsTheOwnersContext) {
    Lauf400 l;
    BMFarbinterpolation041 a;
    int owner = 0;
    a.SetCountMsgmC(reinterpret_cast<void*>(&WithContext));
    a.context = reinterpret_cast<uintptr_t>(&owner);
    a.interval = 10;
    ASSERT_EQ(a.Interpolate(&l.reg, &l.bild.mBay, &l.bild.mR, &l.bild.mG, &l.bild.mB), 0);
    // 041 stays below 20 steps on this image, so 10 is the only multiple it reaches.
    EXPECT_EQ(g_counts, (std::vector<int>{10}));
    EXPECT_EQ(g_context, reinterpret_cast<uintptr_t>(&owner));
}

TEST(DemosaicProgress, ClearingEitherCallbackSwitchesReportingOff) {
    Lauf400 l;
    BMFarbinterpolation017 a;
    a.SetCountMsg(reinterpret_cast<void*>(&Plain));
    // Clearing the form with context also switches off the plain callback set just before, as one
    // mode field stands for both.
    a.SetCountMsgmC(nullptr);
    EXPECT_EQ(a.mode, 0);
    ASSERT_EQ(a.Interpolate(&l.reg, &l.bild.mBay, &l.bild.mR, &l.bild.mG, &l.bild.mB), 0);
    EXPECT_TRUE(g_counts.empty());
}

// An abort answered by the callback ends the run with 3; rows below the
// point of the abort stay as they were, and nothing is mirrored.
TEST(DemosaicProgress, CallbackAbortEndsTheRunWithThree) {
    struct Fall {
        const char* name;
        std::function<int(Lauf400&, int&)> run;
    };
    const Fall faelle[] = {
        {"017 plain", [](Lauf400& l, int& counter) {
             BMFarbinterpolation017 a;
             a.SetCountMsg(reinterpret_cast<void*>(&Plain));
             const int rc = a.Interpolate(&l.reg, &l.bild.mBay, &l.bild.mR, &l.bild.mG, &l.bild.mB);
             counter = a.counter;
             return rc;
         }},
        {"043 with context", [](Lauf400& l, int& counter) {
             BMFarbinterpolation043 a;
             a.SetCountMsgmC(reinterpret_cast<void*>(&WithContext));
             const int rc = a.Interpolate(&l.reg, &l.bild.mBay, &l.bild.mR, &l.bild.mG, &l.bild.mB);
             counter = a.counter;
             return rc;
         }},
        {"ZBS02", [](Lauf400& l, int& counter) {
             BMFarbinterpolation017_ZBS02 v;
             v.countMsg = &Plain;
             const int rc = v.Interpolate(&l.reg, &l.bild.mBay, &l.bild.mR, &l.bild.mG, &l.bild.mB);
             counter = v.counter;
             return rc;
         }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Lauf400 l;
        g_abortAt = 7;
        int counter = -1;
        EXPECT_EQ(f.run(l, counter), BM_ABBRUCH);
        EXPECT_EQ(counter, 7);
        EXPECT_EQ(g_counts.back(), 7);
        // For 017, seven steps are 70000 pixels, about 139 rows of 506, so row 10 is done and row
        // 399 is not reached. G(0, 0) lies in the border, which only the mirroring after a full
        // run would fill.
        EXPECT_EQ(l.bild.R(399, 300), kUnberuehrt);
        EXPECT_EQ(l.bild.G(0, 0), kUnberuehrt);
        EXPECT_NE(l.bild.G(10, 10), kUnberuehrt);
    }
}

TEST(DemosaicProgress, RunContinuesTheCountFromTheCarriedState) {
    Lauf400 l;
    BMFarbinterpolation017 a;
    a.counter = 30;
    // The carried remainder is counted in steps of 1000 until the pass takes
    // the counter over with its own weight, which rescales it.
    a.carriedRest = 999;
    ASSERT_EQ(a.Interpolate(&l.reg, &l.bild.mBay, &l.bild.mR, &l.bild.mG, &l.bild.mB), 0);
    // 999 thousandths of a step become 9990 pixels at 10000 per step. 9990 + 200376 = 210366 gives
    // 21 steps and a counter of 51; without the remainder it would be 50.
    EXPECT_EQ(a.counter, 30 + (9990 + 396 * 506) / 10000);
    EXPECT_EQ(a.counter, 51);
}

// A frame with five passes of border 2 and weights of its own.
class FuenfPaesse : public BMFarbinterpolation000 {
public:
    FuenfPaesse() {
        passCount = 5;
        const int w[5] = {100, 50, 200, 100, 100};
        for (int i = 0; i < 5; ++i) {
            border[i] = 2;
            passWeight[i] = w[i];
        }
    }
    int Interpolate(CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) override {
        return 0;
    }
};

TEST(DemosaicFrame, BorderAndStepTotalOfSeveralPasses) {
    FuenfPaesse f;
    EXPECT_EQ(f.GetMaxRand(), 12);
    Bild bild(40, 40);
    // A weight is the number of pixels per step. 1296 / 100 is 12, rest 96; at 50 per step that
    // rest counts as 48, so 1024 + 48 gives 21, and so on: 12 + 21 + 4 + 6 + 4 = 47. The expected
    // total is one more.
    CBereich_Offset reg = Ganz(40, 40, 0);
    // Areas 36², 32², 28², 24², 20²; each pass rescales the carried remainder.
    EXPECT_EQ(f.GetMaxSendCount(&reg, &bild.mBay), 48);
    EXPECT_EQ(f.GetMaxSendCount(nullptr, &bild.mBay), 0);
}

TEST(DemosaicFrame, PassWeightsNeverDivideByZero) {
    class OhneGewichte : public BMFarbinterpolation000 {
    public:
        // Sets no weights, so those checked below are the base's defaults, for all kMaxPasses
        // entries and not just the three in use.
        OhneGewichte() { passCount = 3; }
        int Interpolate(CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*) override {
            return 0;
        }
    };
    OhneGewichte f;
    for (int i = 0; i < BMArbeitsbereich::kMaxPasses; ++i) EXPECT_GT(f.passWeight[i], 0);
    Bild bild(40, 40);
    CBereich_Offset reg = Ganz(40, 40, 0);
    f.passWeight[1] = 0;  // as an owner might write it
    f.passWeight[0] = -5;
    // Weights below 1 count as 1; the third pass keeps the default.
    EXPECT_EQ(f.GetMaxSendCount(&reg, &bild.mBay), 1 + 40 * 40 + 40 * 40 + 1600 / 10000);
    Setze(f, &reg, bild);
    ASSERT_EQ(f.ParameterInitUndCheck(), 0);
    f.pixelRest = 77;
    f.InitPointerBereich();
    // The weight of -5 counts as 1. The rest of 77 is read as thousandths of a step, and 77 * 1 /
    // 1000 is 0, so it vanishes.
    EXPECT_EQ(f.pixelsPerStep, 1);
    // Even a zero written after the set-up must not become a divisor: the update counts one step
    // per pixel, and two rows of 40 give 80.
    f.pixelsPerStep = 0;
    f.UpdatePixelCounter();
    EXPECT_EQ(f.counter, 77 * 1 / 1000 + 2 * 40);
}

TEST(DemosaicFrame, OlderBaseFillsTheRegionMapping) {
    struct Fall {
        uint8_t flag;
        int planeRows;
        int mapping[14];
    };
    // Seven input values, then the matching seven for the output. Borders of 2 leave 16 of 20 rows
    // and 26 of 30 columns, starting at column 2 although the region starts at 3. Planes of 15
    // rows would leave 11; the expected count is 10, on the input side too.
    const Fall faelle[] = {
        {0, 20, {20, 30, 2, 2, 16, 26, 0, 20, 30, 2, 2, 16, 26, 0}},
        // Placed at the region's own rows, shortened to the smaller planes.
        {1, 15, {20, 30, 2, 2, 10, 26, 0, 15, 30, 2, 2, 10, 26, 0}},
    };
    for (const Fall& f : faelle) {
        Bild bild(20, 30, f.planeRows, 30);
        CBereich_Offset reg;
        reg.Init(3, 1, 28, 18);
        reg.flag = f.flag;
        BMFarbinterpolation a;
        Setze(a, &reg, bild);
        ASSERT_EQ(a.ParameterInitUndCheck(2, 2, 2, 2), 0);
        const CBereichsAbbildung& m = a.abbildung;
        const int got[14] = {m.inputRows, m.inputColumns, m.firstRow, m.firstColumn,
                             m.rowCount, m.columnCount, m.reserved1, m.outputRows,
                             m.outputColumns, m.outputFirstRow, m.outputFirstColumn,
                             m.outputRowCount, m.outputColumnCount, m.reserved2};
        for (int i = 0; i < 14; ++i) EXPECT_EQ(got[i], f.mapping[i]) << i;
        // Mirroring fills the planes from the working area without leaving them.
        a.RandSpiegelung(1, 1, 1, 1);
    }
}

TEST(DemosaicFrame, OlderBaseRefusesWhatLeavesNoCell) {
    Bild bild(20, 30);
    CBereich_Offset reg = Ganz(20, 30, 0);
    BMFarbinterpolation a;
    a.region = &reg;
    a.bayer = &bild.mBay;
    a.red = &bild.mR;
    a.green = &bild.mG;
    a.blue = nullptr;
    // A missing plane is answered with the same code as an unusable size.
    EXPECT_EQ(a.ParameterInitUndCheck(2, 2, 2, 2), BM_FEHLER_GROESSE);
    a.blue = &bild.mB;
    // Taken on both sides, a border of 10 uses up the 20 rows, and one of 15 the 30 columns. The
    // last call shows that a refusal leaves the object usable.
    EXPECT_EQ(a.ParameterInitUndCheck(10, 2, 2, 2), BM_FEHLER_GROESSE);
    EXPECT_EQ(a.ParameterInitUndCheck(2, 2, 2, 15), BM_FEHLER_GROESSE);
    EXPECT_EQ(a.ParameterInitUndCheck(2, 2, 2, 2), 0);
}

}  // namespace
