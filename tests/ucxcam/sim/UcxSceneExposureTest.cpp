// The demo's known scene as the simulated VXC410 reads it out, and the
// camera API's automatic exposure over it: the signal above the black level
// grows with the exposure, so the continuous control finds an exposure where
// the picture meets its target instead of climbing to its limit.
#include "SzenenKamera.h"
#include "TestSzene.h"

#include "CompletionLog.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"

#include <ucxcam/UcxRecords.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using fw1394::SimVxc410;

// The samples of a whole camera frame of the scene over the window
// (0, 0, width, height) at the exposure word and fine part, at the fast
// read-out (bits 5 to 7 of feature 0 set) or the normal one.
std::vector<uint16_t> SceneSamples(SimVxc410& camera, SzenenKamera& scene, int width, int height, uint32_t word,
                                   uint16_t fine, bool fast) {
    camera.setValue(0, 0, fast ? 0x40 : 0);
    camera.setValue(0, 64, 0);
    camera.setValue(0, 65, uint16_t(width));
    camera.setValue(0, 66, 0);
    camera.setValue(0, 67, uint16_t(height));
    camera.setValue(0, 48, uint16_t(word));
    camera.setValue(0, 49, uint16_t(word >> 16));
    camera.setValue(0, 53, fine);
    const uint32_t bytes = SimVxc410::kHeaderBytes + uint32_t(width * height * 2);
    std::vector<uint8_t> frame(bytes);
    scene.fill(0, frame.data(), bytes);
    std::vector<uint16_t> samples(size_t(width) * size_t(height));
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t at = SimVxc410::kHeaderBytes + 2 * i;
        samples[i] = uint16_t(frame[at] | frame[at + 1] << 8);
    }
    return samples;
}

// At 10 ms, the exposure the camera API opens the camera with, the frame is
// the scene over the black level, its full scale the sensor's; twice that
// exposure time, by the word or by the normal read-out's half clock,
// doubles what every sample holds above the black level, up to the 14-bit
// clip.
TEST(SceneReadOut, TheSignalAboveBlackGrowsWithTheExposure) {
    constexpr int kRows = 64, kColumns = 96;
    SimVxc410 camera;
    SzenenKamera scene(camera, kRows, kColumns);
    const TestSzene reference(kRows, kColumns);
    const int black = SimVxc410::kBlackLevel, full = SimVxc410::kFullScale;

    // Exposure clocks 1791 (word - 1) + (1790 - fine) + 2303 at 24.576 MHz:
    // 10 ms at word 136 with fine part 118, 20 ms at word 274 with fine
    // part 1516; at the normal read-out's 12.288 MHz word 136 lasts 20 ms.
    const std::vector<uint16_t> atStandard = SceneSamples(camera, scene, kColumns, kRows, 136, 118, true);
    const std::vector<uint16_t> atTwice = SceneSamples(camera, scene, kColumns, kRows, 274, 1516, true);
    const std::vector<uint16_t> normalTwice = SceneSamples(camera, scene, kColumns, kRows, 136, 118, false);
    EXPECT_TRUE(normalTwice == atTwice);
    int clipped = 0, doubled = 0;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            const size_t i = size_t(y) * kColumns + size_t(x);
            const bool redRow = (y & 1) == 0, redColumn = (x & 1) == 0;
            const int s = redRow && redColumn ? reference.red[i]
                                              : (!redRow && !redColumn ? reference.blue[i] : reference.green[i]);
            const int above = s * (full - black) / full;
            ASSERT_EQ(atStandard[i], black + above);
            ASSERT_EQ(atTwice[i], std::min(black + 2 * above, full));
            (black + 2 * above > full ? clipped : doubled) += 1;
        }
    // The scene has both: samples that double and bright ones that clip.
    EXPECT_GT(clipped, 0);
    EXPECT_GT(doubled, 0);
}

constexpr uint32_t kLongestAutomaticUs = 1100000;
std::atomic<int> g_proposals{0};
std::atomic<uint32_t> g_longestProposalUs{0};

void UCX_CALL OnProposal(uint32_t us, uintptr_t user) {
    if (user != 0xAE) return;
    ++g_proposals;
    uint32_t seen = g_longestProposalUs.load();
    while (us > seen && !g_longestProposalUs.compare_exchange_weak(seen, us)) {
    }
}

// The mean of a delivered picture's samples, every colour, in 8-bit units.
double MeanOf(const Delivery& d) {
    const size_t stride = size_t((3 * d.image.dimX + 3) & ~3);
    uint64_t sum = 0;
    for (int32_t y = 0; y < d.image.dimY; ++y)
        for (size_t c = 0; c < 3 * size_t(d.image.dimX); ++c) sum += d.bytes[size_t(y) * stride + c];
    return double(sum) / (3.0 * d.image.dimX * d.image.dimY);
}

class SceneAutoExposure : public simcamera::UcxModuleFixture {
protected:
    // The camera at the camera type's defaults, live over the scene, its
    // first picture delivered.
    void StartLiveOverTheScene() {
        ASSERT_NO_FATAL_FAILURE(openWithDefaults());
        UcxCameraInfo info{};
        ASSERT_EQ(ucx_.GetCameraInfo(lo_, hi_, &info), UCX_OK);
        sim_->setFrameGenerator(std::make_shared<SzenenKamera>(*sim_, int(info.SensorY), int(info.SensorX)));
        UcxAcquisParams run = pars_;
        run.complProc = &Completions::Done;
        run.completionUser = done.user();
        run.runas = 1;
        // A sixteenth of the sensor keeps the frames cheap.
        run.rcsensorBounds[2] = (pars_.rcsensorBounds[2] / 4) & ~7;
        run.rcsensorBounds[3] = (pars_.rcsensorBounds[3] / 4) & ~3;
        paceLive([this] { return done.images(); });
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &run, nullptr), UCX_OK);
        ASSERT_TRUE(done.waitImages(1));
    }

    // Outlives the camera, which the fixture closes: the camera's image
    // thread may still be reporting when a failed assertion leaves the test.
    Completions done;
};

// The live window's automatic exposure over the scene (the whole live
// picture measured, the target half of full scale, at most 1.1 s): the
// exposure comes to rest below the limit, where the picture's mean is the
// target.
TEST_F(SceneAutoExposure, SettlesBelowItsLimitWhereThePictureMeetsTheTarget) {
    ASSERT_NO_FATAL_FAILURE(StartLiveOverTheScene());
    const Delivery first = done.items().front();
    ASSERT_EQ(first.image.channels, UCX_CHANNELS_DIB);
    // The camera runs at the exposure the scene shows its full scale at, to
    // the rounding of the exposure words.
    EXPECT_NEAR(double(sim_->exposureFastClocks(0)), double(SzenenKamera::kBelichtungsTakte),
                0.01 * SzenenKamera::kBelichtungsTakte);

    g_proposals = 0;
    g_longestProposalUs = 0;
    constexpr double kTarget = 0.5;
    UcxExpCtrl control{};
    control.bActive = UcxExpCtrlActiveUpTo(kLongestAutomaticUs);
    control.targetbrightness = kTarget;
    control.roi[2] = first.image.dimX;
    control.roi[3] = first.image.dimY;
    control.pExpCallback = &OnProposal;
    ASSERT_EQ(ucx_.ActivateExposureControl(lo_, hi_, &control, 0xAE), UCX_OK);

    // At rest: a run of pictures at one exposure with no proposal between
    // them. Bounded by frames, not by time.
    constexpr size_t kAtRest = 6, kFrames = 80;
    const size_t from = done.images();
    size_t n = from;
    bool resting = false;
    int proposalsBefore = g_proposals;
    size_t same = 0;
    uint32_t exposure = 0;
    while (!resting && n < from + kFrames) {
        ASSERT_TRUE(done.waitImages(++n));
        const Delivery d = done.items().back();
        ASSERT_EQ(d.status, 0);
        const int proposals = g_proposals;
        same = d.image.exposuretime == exposure && proposals == proposalsBefore ? same + 1 : 0;
        exposure = d.image.exposuretime;
        proposalsBefore = proposals;
        resting = same >= kAtRest;
    }
    ASSERT_TRUE(resting) << "the exposure still moved after " << kFrames << " frames, at " << exposure << " us";
    EXPECT_GT(g_proposals.load(), 0);
    EXPECT_LT(exposure, kLongestAutomaticUs);
    EXPECT_LT(g_longestProposalUs.load(), kLongestAutomaticUs);
    const Delivery last = done.items().back();
    EXPECT_NEAR(MeanOf(last), kTarget * 255, 4.0) << "at " << exposure << " us";
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
}

// A saturation change while live goes to the camera as an online change of
// the live record: the exposure the run has stays the camera's (the record
// was once sent with no exposure at all, and the picture went dark).
TEST_F(SceneAutoExposure, SaturationChangedWhileLiveKeepsTheExposure) {
    ASSERT_NO_FATAL_FAILURE(StartLiveOverTheScene());
    const int64_t clocks = sim_->exposureFastClocks(0);
    const double before = MeanOf(done.items().back());
    ASSERT_NEAR(double(clocks), double(SzenenKamera::kBelichtungsTakte), 0.01 * SzenenKamera::kBelichtungsTakte);

    const UcxSaturation saturation{1, 1.5};
    ASSERT_EQ(ucx_.ActivateSaturationControl(lo_, hi_, &saturation), UCX_OK);
    // Frames made after the change: the next ones may have been under way.
    const size_t from = done.images();
    ASSERT_TRUE(done.waitImages(from + 3));
    EXPECT_EQ(sim_->exposureFastClocks(0), clocks);
    const Delivery last = done.items().back();
    EXPECT_EQ(last.status, 0);
    // Saturation moves the colours, not the brightness.
    EXPECT_NEAR(MeanOf(last), before, 0.25 * before);
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
}

} // namespace
