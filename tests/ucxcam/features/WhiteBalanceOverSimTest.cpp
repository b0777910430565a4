// White balance on the simulated VXC410: a rectangle given during a live
// run is measured on the next preview frame and makes the tinted field
// neutral in the images after it; the bright and dark light calibrations
// search the exposure into the control core's window; the white-balance
// measurement reports each of its steps once.
#include "CamFeatures.h"
#include "FeatureFixture.h"
#include "base/Clock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace featuretest;

class WhiteBalanceOverSim : public FeatureFixture {};

TEST_F(WhiteBalanceOverSim, RectangleDuringLiveIsMeasuredOnTheNextFrameAndNeutralisesTheTint) {
    open();
    if (HasFatalFailure()) return;
    // A tinted white: red and blue well below green.
    light().Set({3000, 7000, 7000, 2000}, 0);
    UcxAcquisParams live = pars_;
    live.runas = 1;
    pace();
    ASSERT_EQ(cam_->Grab(&live, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(2));
    double r = 0, g = 0, b = 0;
    ASSERT_EQ(cam_->GetCurrentWhiteBalance(&r, &g, &b), UCX_OK);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(b, 1.0);
    Delivery tinted = done_.last();
    const std::array<double, 3> before = DibMeans(tinted, 100, 100, 64);
    ASSERT_LT(before[0], 0.7 * before[1]);
    ASSERT_LT(before[2], 0.7 * before[1]);

    // Answered at once; the factors change with a later preview frame.
    const int32_t rect[4] = {100, 100, 164, 164};
    ASSERT_EQ(cam_->SetWhiteBalanceFromRect(rect), UCX_OK);
    ASSERT_TRUE(WaitFor([&] {
        int32_t left[4];
        double rr = 0, gg = 0, bb = 0;
        cam_->GetCurrentWhiteBalance(&rr, &gg, &bb);
        return !cam_->PendingWhiteBalanceRect(left) && rr > 1.0;
    }));
    ASSERT_EQ(cam_->GetCurrentWhiteBalance(&r, &g, &b), UCX_OK);
    // Green is the brightest position: it keeps 1, the others rise.
    EXPECT_EQ(g, 1.0);
    EXPECT_GT(r, 1.5);
    EXPECT_GT(b, 2.0);
    // Images taken after the change show the field neutral.
    const size_t seen = done_.images();
    ASSERT_TRUE(done_.waitImages(seen + 3));
    const std::array<double, 3> after = DibMeans(done_.last(), 100, 100, 64);
    EXPECT_NEAR(after[0] / after[1], 1.0, 0.05);
    EXPECT_NEAR(after[2] / after[1], 1.0, 0.05);
    EXPECT_EQ(cam_->AbortAcquisition(), UCX_OK);

    // Idle, the rectangle is measured at once on the last image.
    light().Set({7000, 7000, 7000, 7000}, 0);
    EXPECT_EQ(cam_->SetWhiteBalance(1, 1, 1), UCX_OK);
    ASSERT_EQ(cam_->FreeInternalMemory(1), UCX_OK);
    EXPECT_EQ(cam_->SetWhiteBalanceFromRect(rect), UCX_ERR_GENERAL);
}

// Step reports of the white-balance measurement.
struct StepLog {
    std::mutex m;
    struct Call {
        int32_t step, maximum, quality, result;
        double values[3];
    };
    std::vector<Call> calls;
    static int32_t UCX_CALL Callback(int32_t step, int32_t maximum, double* values, int32_t quality, int32_t result,
                                     void* context) {
        auto* self = static_cast<StepLog*>(context);
        std::lock_guard<std::mutex> g(self->m);
        Call c{step, maximum, quality, result, {values[0], values[1], values[2]}};
        self->calls.push_back(c);
        return 0;
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> g(m);
        return calls;
    }
};

TEST_F(WhiteBalanceOverSim, LightCalibrationsSearchTheExposureIntoTheWindow) {
    open();
    if (HasFatalFailure()) return;
    // Each step waits for its image on a test clock nobody moves: however
    // slow the machine, no step runs out of its time.
    pfbase::ManualClock clock(1000);
    pfbase::ScopedClockWaits follow(clock);
    // The control core's window: the brightest colour between 0.56 and
    // 0.76 of full scale. The field grows with the exposure.
    constexpr double kFull = 16383;
    struct Case {
        bool bright;
        double start;       // the brightest level at the first exposure, of full scale
        int32_t minGrabs;   // grabs the search needs at least
    } cases[] = {
        {true, 0.66, 1},    // inside at once: one step
        {true, 0.17, 3},    // 0.17, 0.34, 0.68
        {false, 2.4, 3},    // too bright: 2.4, 1.2, 0.6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bright ? "bright " : "dark ") << c.start);
        ASSERT_EQ(cam_->SetExposureTime(20000), UCX_OK);
        const int32_t start = cam_->GetExposureTime();
        const double top = c.start * kFull - fw1394::SimVxc410::kBlackLevel;
        light().Set({top * 0.5, top, top, top * 0.25}, 0, Exposure::kSinceSet);
        double values[3] = {-1, -1, -1};
        const int32_t answer = c.bright ? cam_->AWBCalibrationBright(values) : cam_->AWBCalibrationDark(values);
        ASSERT_EQ(answer, UCX_OK);
        const std::vector<uint32_t> exposures = light().Exposures();
        ASSERT_FALSE(exposures.empty());
        // Each step changes the exposure by about a factor of 2.
        std::vector<uint32_t> steps;
        for (uint32_t e : exposures)
            if (steps.empty() || e != steps.back()) steps.push_back(e);
        EXPECT_GE(int32_t(steps.size()), c.minGrabs);
        for (size_t i = 1; i < steps.size(); ++i) {
            const double ratio = double(steps[i]) / steps[i - 1];
            EXPECT_NEAR(c.bright ? ratio : 1 / ratio, 2.0, 0.2) << i;
        }
        // The values are the channel means of the last image: red half,
        // blue a quarter of green.
        const double gain = double(steps.back()) / light().FirstExposure();
        const double black = fw1394::SimVxc410::kBlackLevel;
        EXPECT_NEAR(values[1], black + top * gain, 0.04 * top * gain);
        EXPECT_NEAR(values[0], black + 0.5 * top * gain, 0.04 * top * gain);
        EXPECT_NEAR(values[2], black + 0.25 * top * gain, 0.04 * top * gain);
        EXPECT_GE(values[1], 0.56 * kFull);
        EXPECT_LE(values[1], 0.76 * kFull);
        // The camera keeps the exposure of the last step.
        EXPECT_NEAR(cam_->GetExposureTime() / double(start), double(steps.back()) / steps.front(), 0.05);
    }
}

TEST_F(WhiteBalanceOverSim, MeasurementReportsEveryStepOnce) {
    open();
    if (HasFatalFailure()) return;
    // Each step waits for its image on a test clock nobody moves: however
    // slow the machine, no step runs out of its time.
    pfbase::ManualClock clock(1000);
    pfbase::ScopedClockWaits follow(clock);
    ASSERT_EQ(cam_->SetExposureTime(20000), UCX_OK);
    const int32_t start = cam_->GetExposureTime();
    // A covered camera stays too dark: every step reports, each round runs
    // its two steps, three rounds.
    light().Set({0, 0, 0, 0}, 0, Exposure::kSinceSet);
    StepLog log;
    ASSERT_EQ(cam_->StartAWB(2, &StepLog::Callback, &log), UCX_OK);
    ASSERT_TRUE(WaitFor([&] { return log.Calls().size() >= 6; }, 60000));
    // A message sent behind the run returns once the run has ended: nothing
    // more comes.
    cam_->GetWorkerQueue()->Send(1);
    const std::vector<StepLog::Call> calls = log.Calls();
    ASSERT_EQ(calls.size(), 6u);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].step, int32_t(i % 2) + 1);
        EXPECT_EQ(calls[i].maximum, 2);
        EXPECT_NE(calls[i].result, 0);
    }
    // One grab per step, each at its own exposure.
    std::vector<uint32_t> steps;
    for (uint32_t e : light().Exposures())
        if (steps.empty() || e != steps.back()) steps.push_back(e);
    EXPECT_EQ(steps.size(), 6u);
    // The exposure went up step by step and is set back after each: the
    // camera is left at its start (to the ticks' resolution).
    EXPECT_GT(steps.back(), 8 * steps.front());
    EXPECT_NEAR(cam_->GetExposureTime(), start, 0.01 * start);

    // A field inside the window: one step, one report with the result 0.
    log.calls.clear();
    ASSERT_EQ(cam_->SetExposureTime(20000), UCX_OK);
    light().Set({6000, 10000, 10000, 5000}, 0);
    ASSERT_EQ(cam_->StartAWB(5, &StepLog::Callback, &log), UCX_OK);
    ASSERT_TRUE(WaitFor([&] { return !log.Calls().empty(); }, 60000));
    cam_->GetWorkerQueue()->Send(1);
    const std::vector<StepLog::Call> one = log.Calls();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].step, 1);
    EXPECT_EQ(one[0].maximum, 5);
    EXPECT_EQ(one[0].result, 0);
}

} // namespace
