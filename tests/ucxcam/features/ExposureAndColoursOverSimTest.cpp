// The exposure search on the simulated VXC410, the searches of a camera
// that goes silent answering without hanging, and the colour calibration
// of a chart the camera sees through a known mix of its channels.
#include "CamFeatures.h"
#include "CameraTypes.h"
#include "FeatureFixture.h"
#include "base/Clock.h"
#include "kernels/ChartReference.h"
#include "wait/RealTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace featuretest;

class ExposureOverSim : public FeatureFixture {};

// Real-time bound of a wait for something the test is sure to see: only a
// broken build gets near it.
constexpr uint32_t kGenerousMs = 120000;

std::vector<uint32_t> g_accepted;
void UCX_CALL OnAccepted(uint32_t us, uintptr_t user) {
    if (user == 0x5EA) g_accepted.push_back(us);
}

TEST_F(ExposureOverSim, SearchConvergesWhereTheBrightestReachesFullScale) {
    open();
    if (HasFatalFailure()) return;
    // Green, the brightest colour, reaches full scale at about 2000 in the
    // camera's exposure word.
    constexpr double kFull = 16383 - fw1394::SimVxc410::kBlackLevel;
    light().Set({0.4 * kFull / 2, kFull / 2, kFull / 2, 0.3 * kFull / 2}, 0, Exposure::kPerThousand);
    UcxExpCtrl control{};
    control.bActive = 1;
    control.pExpCallback = &OnAccepted;
    UcxAcquisParams pars = pars_;
    g_accepted.clear();
    // The search's frame waits run on a test clock nobody moves: however long
    // the machine takes for a frame, no step runs out of its time.
    pfbase::ManualClock clock(1000);
    {
        pfbase::ScopedClockWaits follow(clock);
        ASSERT_EQ(cam_->GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x5EA), UCX_OK);
    }
    ASSERT_EQ(g_accepted.size(), 1u);
    // The camera counts its exposure word one above the ticks; the client
    // hears the ticks' microseconds.
    const int32_t speed = ucx::ReadOutIndex(cam_->CameraType(), pars.ccdtransferCode);
    const auto us = [&](int32_t ticks) { return double(cam_->TicksToMicroSeconds(ticks, pars.mode, speed)); };
    EXPECT_NEAR(double(g_accepted[0]), us(1999), us(2099) - us(1999));
    // Two test grabs per step, 1 tick and the step's time (2 ticks, then 1,
    // 10 and 100 ms), each step once: the search accepts in the 100 ms step
    // of its first round.
    const std::vector<uint32_t> exposures = light().Exposures();
    ASSERT_EQ(exposures.size(), 8u);
    for (size_t i = 0; i < exposures.size(); i += 2) EXPECT_EQ(exposures[i], 2u) << i;
    EXPECT_EQ(exposures[1], 3u);
    EXPECT_GT(exposures[3], exposures[1]);
    for (size_t i = 5; i < exposures.size(); i += 2)
        EXPECT_NEAR(double(exposures[i] - 1) / (exposures[i - 2] - 1), 10.0, 1.5) << i;
    EXPECT_EQ(clock.monotonicMillis(), 1000);
}

// Each test grab waits for its frame as long as the camera API estimates it
// takes, n x the mode's read-out type + bytes / 8192 + bytes x channels /
// 1000 ms, measured on the test clock: a frame that stops half way ends the
// step exactly there, and a search whose every round runs out answers an
// error after its three rounds.
TEST_F(ExposureOverSim, AStalledFrameEndsTheStepAtItsEstimatedTime) {
    open();
    if (HasFatalFailure()) return;
    light().Set({4000, 8000, 8000, 3000}, 0, Exposure::kPerThousand);
    UcxExpCtrl control{};
    control.bActive = 1;
    control.pExpCallback = &OnAccepted;
    UcxAcquisParams pars = pars_;
    UcxImageInfo info{};
    ASSERT_EQ(cam_->GetAcquisitionInfo(&pars, &info), UCX_OK);
    ASSERT_EQ(info.Channels, uint32_t(UCX_CHANNELS_DIB));
    const int64_t bytes = int64_t(info.PlaneBytes) * info.DimX * info.DimY;
    // The first grab of a step waits for 5 frames; the VXC410's full-frame
    // mode reads out in one pass.
    const int64_t stepLimit = 5 * 1 + bytes / 8192 + bytes * 3 / 1000;
    g_accepted.clear();
    pfbase::ManualClock clock(1000);
    pfbase::ScopedClockWaits follow(clock);
    sim_->stallAt(0, 5);
    auto search = std::async(std::launch::async, [&] {
        return cam_->GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x5EA);
    });
    ASSERT_TRUE(testwait::Until([&] { return sim_->waitStalled(0); }, "the camera to stall"));
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // The clock stands still until the test moves it, so the wait of the
        // round's first grab ends a step limit from now.
        const int64_t deadline = pfbase::GetTickCount64() + stepLimit;
        ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(deadline, kGenerousMs));
        clock.advanceMillis(stepLimit - 1);
        int64_t earliest = 0;
        EXPECT_GE(pfbase::BlockedClockWaits(&earliest), 1);
        EXPECT_EQ(earliest, deadline);
        clock.advanceMillis(1);
    }
    EXPECT_NE(search.get(), UCX_OK);
    EXPECT_TRUE(g_accepted.empty());
    EXPECT_EQ(pfbase::GetTickCount64(), 1000 + kRounds * stepLimit);
}

TEST_F(ExposureOverSim, SearchesOfACameraThatGoesSilentAnswer) {
    open();
    if (HasFatalFailure()) return;
    light().Set({4000, 8000, 8000, 3000}, 0, Exposure::kPerThousand);
    sim_->setSilent(true);
    UcxExpCtrl control{};
    control.bActive = 1;
    control.pExpCallback = &OnAccepted;
    UcxAcquisParams pars = pars_;
    g_accepted.clear();
    // The searches' waits run on a test clock that moves to the next limit
    // whenever one of them waits: nothing a silent camera could answer.
    pfbase::ManualClock clock(1000);
    double values[3] = {7, 7, 7};
    {
        pfbase::ScopedClockWaits follow(clock);
        std::atomic<bool> answered{false};
        std::thread mover([&] {
            while (!answered)
                if (pfbase::WaitForBlockedClockWaits(1, 50)) clock.advanceToNextDeadline();
        });
        EXPECT_NE(cam_->GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x5EA), UCX_OK);
        EXPECT_TRUE(g_accepted.empty());
        EXPECT_NE(cam_->AWBCalibrationBright(values), UCX_OK);
        answered = true;
        mover.join();
    }
    // A failed run leaves the bright values at zero.
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[2], 0.0);
    EXPECT_LT(clock.monotonicMillis() - 1000, 120000);
    // Nothing is left running: the camera answers again.
    sim_->setSilent(false);
    EXPECT_EQ(cam_->LiveStatus(), 0);
    Delivery d{};
    EXPECT_TRUE(GrabOne(pars_, d));

    // A grab whose frame stops half way never delivers: the step ends after
    // its estimated time, the next round measures, and the calibration ends
    // inside the window.
    ASSERT_EQ(cam_->SetExposureTime(20000), UCX_OK);
    const double top = 0.66 * 16383 - fw1394::SimVxc410::kBlackLevel;
    light().Set({top / 2, top, top, top / 2}, 0, Exposure::kSinceSet);
    sim_->stallAt(0, 5);
    // On the test clock the stalled step lasts exactly its limit: once the
    // step waits, the clock moves there, and the next round needs no time.
    pfbase::ScopedClockWaits follow(clock);
    const int64_t stalled = pfbase::GetTickCount64();
    auto run = std::async(std::launch::async, [&] { return cam_->AWBCalibrationBright(values); });
    EXPECT_TRUE(testwait::Until([&] { return sim_->waitStalled(0); }, "the camera to stall"));
    ASSERT_TRUE(pfbase::WaitForBlockedClockWaits(1, kGenerousMs));
    int64_t limit = 0;
    EXPECT_EQ(pfbase::BlockedClockWaits(&limit), 1);
    EXPECT_LT(limit - stalled, 60000);
    ASSERT_TRUE(clock.advanceToNextDeadline());
    ASSERT_EQ(run.wait_for(std::chrono::milliseconds(kGenerousMs)), std::future_status::ready);
    EXPECT_EQ(run.get(), UCX_OK);
    EXPECT_NEAR(values[1], 0.66 * 16383, 0.04 * 16383);
    EXPECT_EQ(pfbase::GetTickCount64(), limit);
}

class ColoursOverSim : public FeatureFixture {};

void Multiply(const double* a, const double* b, double* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            out[r * 3 + c] = 0;
            for (int k = 0; k < 3; ++k) out[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
        }
}

TEST_F(ColoursOverSim, CalibrationUndoesAKnownChannelMix) {
    open();
    if (HasFatalFailure()) return;
    const devcore::ChartReference* chart = devcore::GetChartReferenceXYZ(1);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->patchCount, 24);
    // The camera sees the 24 patches through a known mix of its channels.
    const double toSensor[9] = {0.8, 0.15, 0.05, 0.02, 0.9, 0.08, 0.1, 0.3, 0.6};
    std::vector<double> plain(72), mixed(72, 0.0);
    for (int i = 0; i < 24; ++i)
        for (int c = 0; c < 3; ++c) plain[size_t(i * 3 + c)] = chart->xyz[i][c] * 30;
    for (int i = 0; i < 24; ++i)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) mixed[size_t(i * 3 + r)] += toSensor[r * 3 + c] * plain[size_t(i * 3 + c)];

    ucx::ColorMatrixIF* matrices = cam_->GetColorMatrixIF();
    ASSERT_NE(matrices, nullptr);
    UcxColorMatrix direct{}, throughMix{};
    ASSERT_EQ(matrices->CalibrateColors(0, plain.data(), &direct, 0), UCX_OK);
    ASSERT_EQ(matrices->CalibrateColors(0, mixed.data(), &throughMix, 0), UCX_OK);
    // The matrix found through the mix undoes it (the fit weighs its errors
    // in Lab, so close, not exact); a transposed matrix is far off.
    double undone[9];
    Multiply(throughMix.m, toSensor, undone);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(undone[i], direct.m[i], 0.1) << i;
    EXPECT_GT(std::fabs(throughMix.m[1] - direct.m[1]), 0.3);
    EXPECT_EQ(matrices->CalibrateColors(0, nullptr, &direct, 0), UCX_ERR_PARAMETER);
    EXPECT_EQ(matrices->CalibrateColors(0, plain.data(), nullptr, 0), UCX_ERR_PARAMETER);
    // The client sets it and reads it back.
    ASSERT_EQ(matrices->SetColorMatrix(&throughMix), UCX_OK);
    UcxColorMatrix back{};
    ASSERT_EQ(matrices->GetColorMatrix(&back), UCX_OK);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(back.m[i], throughMix.m[i]) << i;
}

} // namespace
