#include "CamBase.h"
#include "base/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Call {
    int32_t percent;
    int32_t maximum;
};

std::vector<Call> g_calls;
int32_t g_abortAtCall = -1;

int32_t UCX_CALL RecordProgress(int32_t percent, int32_t maximum, uintptr_t user) {
    EXPECT_EQ(user, 0x55u);
    g_calls.push_back({percent, maximum});
    return int32_t(g_calls.size()) - 1 >= g_abortAtCall && g_abortAtCall >= 0 ? 1 : 0;
}

class ProgressCam : public ucx::CamBase {
public:
    ProgressCam() : CamBase(1, 2, 24) {}
    int32_t AbortAcquisition() override {
        ++aborts;
        return 0;
    }
    void Begin(uint32_t expected) {
        SetExpectedDuration(expected);
        SetProgressProc(&RecordProgress, 0x55);
        startMs_ = ucx::TimerNowMs();
        maxPercent_ = 100;
    }
    int aborts = 0;
};

TEST(CamBase, TickIntervalIsTenthOfDurationWithFloor) {
    ProgressCam cam;
    const struct {
        uint32_t ms;
        uint32_t interval;
    } cases[] = {{0, 20}, {150, 20}, {200, 20}, {1000, 100}, {1005, 100}};
    for (auto c : cases) {
        cam.SetExpectedDuration(c.ms);
        EXPECT_EQ(cam.TickInterval(), c.interval) << c.ms;
    }
}

// Progress on a clock the test moves: the percentage grows with the elapsed
// time, stops at 100, and an abort answer counts only below 100.
TEST(CamBase, ProgressOnTestClockAndAbortFromProcedure) {
    pfbase::ManualClock clock(1000000);
    pfbase::ScopedClock scoped(clock);
    g_calls.clear();
    g_abortAtCall = -1;
    ProgressCam cam;
    cam.Begin(1000);
    clock.advanceMillis(250);
    cam.OnTimer();
    clock.advanceMillis(999);
    cam.OnTimer();
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].percent, 25);
    EXPECT_EQ(g_calls[0].maximum, 100);
    EXPECT_EQ(g_calls[1].percent, 100);

    g_abortAtCall = 2;   // answers abort from the third call on
    cam.OnTimer();       // at 100 %: ignored
    EXPECT_EQ(cam.aborts, 0);
    EXPECT_FALSE(cam.AbortedByProgress());
    cam.Begin(1000);
    clock.advanceMillis(500);
    cam.OnTimer();
    EXPECT_EQ(g_calls.back().percent, 50);
    EXPECT_EQ(cam.aborts, 1);
    EXPECT_TRUE(cam.AbortedByProgress());
}

TEST(CamBase, ZeroExpectedDurationReportsZeroPercent) {
    pfbase::ManualClock clock(5000);
    pfbase::ScopedClock scoped(clock);
    g_calls.clear();
    g_abortAtCall = -1;
    ProgressCam cam;
    cam.Begin(0);
    clock.advanceMillis(100000);
    cam.OnTimer();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].percent, 0);
}

// The progress timer runs on its own thread until StopProgress.
TEST(CamBase, ProgressTimerTicksUntilStopped) {
    g_calls.clear();
    g_abortAtCall = -1;
    {
        // The timer waits on a clock the test moves: two ticks are two moves
        // to the timer's next deadline, whatever the machine's pace.
        pfbase::ManualClock clock(1000000);
        pfbase::ScopedClockWaits follow(clock);
        ProgressCam cam;
        cam.Begin(200);
        cam.StartProgress();
        for (int tick = 0; tick < 2; ++tick) {
            ASSERT_TRUE(pfbase::WaitForBlockedClockWaits(1, 60000));
            ASSERT_TRUE(clock.advanceToNextDeadline());
        }
        // Waiting for the next deadline again: the second tick is over.
        ASSERT_TRUE(pfbase::WaitForBlockedClockWaits(1, 60000));
        // g_calls is written on the timer thread: read it only after Stop.
        cam.StopProgress();
    }
    EXPECT_GE(g_calls.size(), 2u);
    for (const Call& c : g_calls) EXPECT_LE(c.percent, 100);
}

// An acquisition's own thread stops the progress (its abort of a running
// live acquisition) and the client's window thread stops it again (a
// cancel), with nothing ordering the two: under the thread checker no
// progress field may be written unguarded by both.
TEST(CamBase, ProgressStoppedByTwoThreadsInTurn) {
    g_calls.clear();
    g_abortAtCall = -1;
    ProgressCam cam;
    std::atomic<bool> stopped{false};
    std::thread capture([&] {
        cam.StopProgress();
        stopped.store(true, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    while (!stopped.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cam.StopProgress();
    capture.join();
    EXPECT_FALSE(cam.AbortedByProgress());
    EXPECT_TRUE(g_calls.empty());
}

TEST(CamBase, DefaultAnswers) {
    ProgressCam cam;
    UcxCameraInfo info{};
    UcxAcquisParams pars{};
    double m[9];
    EXPECT_EQ(cam.GetCameraInfo(&info), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(cam.Open(), UCX_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(cam.GetSubtype(), -1);
    EXPECT_EQ(cam.IsConnected(), 0);
    EXPECT_EQ(cam.NotSupportedOp(0, 0, 0, 0, 0), UCX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(cam.SetWhiteBalanceFromRect(nullptr), UCX_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(cam.GetScanIF()->SetScannerPositions(nullptr), UCX_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(cam.GetDVCofflineIF()->OfflineState(), UCX_ERR_NOT_SUPPORTED);
    EXPECT_EQ(cam.GetDVCofflineIF()->OfflineProcess(nullptr, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(cam.GetGammaIF()->IsGammaActive(), 0);
    EXPECT_EQ(cam.GetExposureExIF()->TtToExposure(5), 0u);
    EXPECT_EQ(cam.GetAcquisParams(nullptr), UCX_ERR_PARAMETER);
    ASSERT_EQ(cam.GetAcquisParams(&pars), UCX_OK);
    EXPECT_EQ(pars.Version, UCX_TAG_300V);
    EXPECT_EQ(cam.ConfigureBehavior(5), UCX_OK);
    EXPECT_EQ(cam.BehaviorFlags(), 5u);
    // type 20 until the registry classifies the camera
    UcxCameraTypeSummary summary;
    EXPECT_EQ(cam.GetTypeSummary(&summary), UCX_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(cam.GetDefaultColorMatrix(m), UCX_ERR_NO_CAMERA);   // variant 24 has no row
    EXPECT_EQ(cam.StartWorker(), UCX_OK);
    EXPECT_EQ(cam.StopWorker(), UCX_OK);
}

TEST(CamBase, DefaultColorMatrixLookups) {
    double m[9];
    EXPECT_EQ(ucx::DefaultColorMatrixOfVariant(13, m), UCX_OK);
    EXPECT_EQ(m[0], 1.0);
    EXPECT_EQ(m[1], 0.0);
    EXPECT_EQ(ucx::DefaultColorMatrixOfVariant(14, m), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx::DefaultColorMatrixOfVariant(0, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(ucx::DefaultColorMatrixOfType(19, m), UCX_OK);
    EXPECT_EQ(ucx::DefaultColorMatrixOfType(6, m), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx::DefaultColorMatrixOfType(0, nullptr), UCX_ERR_NO_CAMERA);
}

} // namespace
