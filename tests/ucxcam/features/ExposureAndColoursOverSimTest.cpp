// The exposure search on the simulated VXC410, the searches of a camera
// that goes silent answering without hanging, and the colour calibration
// of a chart the camera sees through a known mix of its channels.
#include "CamFeatures.h"
#include "FeatureFixture.h"
#include "kernels/ChartReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <vector>

namespace {

using namespace featuretest;

class ExposureOverSim : public FeatureFixture {};

std::vector<uint32_t> g_accepted;
void UCX_CALL OnAccepted(uint32_t ticks, uintptr_t user) {
    if (user == 0x5EA) g_accepted.push_back(ticks);
}

TEST_F(ExposureOverSim, SearchConvergesWhereTheBrightestReachesFullScale) {
    if (kSlowBuild) GTEST_SKIP() << "the search's waits are the camera's frame times";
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
    ASSERT_EQ(cam_->GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x5EA), UCX_OK);
    ASSERT_EQ(g_accepted.size(), 1u);
    // The camera counts its exposure word one above the ticks.
    EXPECT_NEAR(double(g_accepted[0]) + 1, 2000.0, 100.0);
    // Every step starts at 1 tick.
    const std::vector<uint32_t> exposures = light().Exposures();
    ASSERT_GE(exposures.size(), 2u);
    EXPECT_EQ(exposures.front(), 2u);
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
    const auto start = Clock::now();
    EXPECT_NE(cam_->GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x5EA), UCX_OK);
    EXPECT_TRUE(g_accepted.empty());
    double values[3] = {7, 7, 7};
    EXPECT_NE(cam_->AWBCalibrationBright(values), UCX_OK);
    // A failed run leaves the bright values at zero.
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[2], 0.0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(120));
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
    const auto stalled = Clock::now();
    std::future<bool> stall = std::async(std::launch::async, [this] { return sim_->waitStalled(30000); });
    EXPECT_EQ(cam_->AWBCalibrationBright(values), UCX_OK);
    EXPECT_TRUE(stall.get());
    EXPECT_NEAR(values[1], 0.66 * 16383, 0.04 * 16383);
    EXPECT_LT(Clock::now() - stalled, std::chrono::seconds(60));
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
