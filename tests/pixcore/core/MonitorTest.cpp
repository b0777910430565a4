/*
 * Feeds pixels by hand into the progress monitor and entries into the time table, then checks the
 * fields they leave behind. Pixels collect in a remainder, whole steps of it move to the count,
 * and at interval multiples a registered callback decides whether to go on; a nonzero answer
 * surfaces as a thrown int. The callbacks are plain function pointers without state of their own,
 * so they exchange data with the tests through globals, which the counting tests set before
 * feeding pixels.
 */
#include "pixcore/Ablauf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int g_calls;
int g_abortAt;
int CountingCallback(int count, int /*max*/) {
    ++g_calls;
    return count == g_abortAt ? 1 : 0;
}

TEST(Monitor, PixelRestCarriesAcrossUpdatesAndRescales) {
    AblaufUeberwachung m;
    m.UpdatePixelCounter(600);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.pixelRest, 600);
    m.UpdatePixelCounter(600);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.pixelRest, 200);
    // The remainder is converted to the new step size so that the fraction of a step survives: 500
    // of 1000 becomes 500 * 10 / 1000 = 5 of 10.
    m.pixelRest = 500;
    m.SetSendCountIntervall(10);
    EXPECT_EQ(m.pixelRest, 5);
    EXPECT_EQ(m.pixelsPerCount, 10);
}

TEST(Monitor, ZeroStepSizeDoesNotDivideByZero) {
    AblaufUeberwachung m;
    m.SetSendCountIntervall(0);
    EXPECT_EQ(m.pixelsPerCount, 1);
    m.UpdatePixelCounter(7);
    EXPECT_EQ(m.count, 7);
}

TEST(Monitor, CallsBackOnIntervalMultiplesOnly) {
    g_calls = 0;
    g_abortAt = -1;
    AblaufUeberwachung m;
    m.SetCountMsg(reinterpret_cast<void*>(&CountingCallback));
    for (int row = 0; row < 1000; ++row) m.UpdatePixelCounter(1000);
    EXPECT_EQ(m.count, 1000);
    EXPECT_EQ(g_calls, 10);

    g_calls = 0;
    m.ResetCounter();
    m.maxCount = 250;
    m.SetSendCountIntervall(1);
    // The jump to 300 is capped at 250. Only the count reached is tested against the interval of
    // 100, so passing 100 and 200 brings no call.
    m.UpdatePixelCounter(300);
    EXPECT_EQ(m.count, 250);
    EXPECT_EQ(g_calls, 0);
    m.CompleteMonitoring();  // already complete: never calls back
    EXPECT_EQ(g_calls, 0);
}

TEST(Monitor, AbortThrowsTheAbortCode) {
    g_calls = 0;
    g_abortAt = 200;
    AblaufUeberwachung m(0);
    m.abortCode = 5;
    m.SetCountMsg(reinterpret_cast<void*>(&CountingCallback));
    m.SetSendCountIntervall(1);
    int caught = 0;
    try {
        for (int i = 0; i < 1000; ++i) m.UpdatePixelCounter(1);
    } catch (int code) {
        caught = code;
    }
    EXPECT_EQ(caught, 5);
    EXPECT_EQ(m.count, 200);
}

TEST(Monitor, CompleteMonitoringReportsTheRemainder) {
    g_calls = 0;
    g_abortAt = 1000;
    AblaufUeberwachung m(3);
    m.SetCountMsg(reinterpret_cast<void*>(&CountingCallback));
    // Completing lifts the count from 950 to 1000 before the callback answers, so the new count
    // stands even though the abort is thrown.
    m.count = 950;
    EXPECT_THROW(m.CompleteMonitoring(), int);
    EXPECT_EQ(m.count, 1000);
}

uintptr_t g_ctx;
int ContextCallback(int, int, uintptr_t ctx) {
    g_ctx = ctx;
    return 0;
}

TEST(Monitor, LaterCallbackDecidesModeAndNullSwitchesOff) {
    AblaufUeberwachung m;
    int anchor = 0;
    m.context = reinterpret_cast<uintptr_t>(&anchor);
    m.SetCountMsgmC(reinterpret_cast<void*>(&ContextCallback));
    EXPECT_EQ(m.mode, 2);
    m.SetSendCountIntervall(1);
    m.UpdatePixelCounter(100);
    EXPECT_EQ(g_ctx, reinterpret_cast<uintptr_t>(&anchor));  // full pointer width survives
    m.SetCountMsg(nullptr);
    EXPECT_EQ(m.mode, 0);
}

TEST(TimeTable, CapacityAndLabelCut) {
    CTimeTable t;
    // Once slot 199 is reached the count stays at 199 and each further entry overwrites that slot,
    // so the last one, 249, remains.
    for (int i = 0; i < 250; ++i) t.AddEintrag(i, ("step " + std::to_string(i)).c_str());
    EXPECT_EQ(t.count, 199);
    EXPECT_EQ(t.ids[199], 249);
    EXPECT_STREQ(t.texts[199], "step 249");

    CTimeTable longLabel;
    std::string hundred(100, 'x');
    longLabel.AddEintrag(1, hundred.c_str());
    EXPECT_EQ(std::string(longLabel.texts[0]), std::string(79, 'x'));
}

TEST(TimeTable, MergeStopsAtCapacityAndStaysInside) {
    CTimeTable a, b;
    for (int i = 0; i < 100; ++i) a.AddEintrag(i, "a");
    for (int i = 0; i < 150; ++i) b.AddEintrag(1000 + i, "b");
    a.AddTimeTable(&b);
    EXPECT_EQ(a.count, 200);
    EXPECT_EQ(a.ids[100], 1000);
    EXPECT_EQ(a.ids[199], 1099);
    a.AddEintrag(7, "after full");  // must stay within the 200 slots
    EXPECT_LE(a.count, 200);
    EXPECT_EQ(a.ids[199], 7);
    CTimeTable copy(a);
    EXPECT_EQ(copy.count, a.count);
    EXPECT_STREQ(copy.texts[199], "after full");
}

} // namespace
