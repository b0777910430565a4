// The automatic exposure and the focus measure of the 1394 camera object,
// on a camera whose grabs deliver at once an image whose brightest level
// grows with the exposure asked for, and on generated preview frames.
#include "Cam1394Basic.h"
#include "CamFeatures.h"
#include "CameraTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace ucx;

constexpr uint32_t kFull = 0x3FFF;

class SearchCam : public Cam1394Basic {
public:
    SearchCam() : Cam1394Basic(0x10001, 0x72B4D300, 24, nullptr) {
        type_ = kTypeVXC410;
        summary_.CountOfAMs = 1;
        summary_.AcqProps[0].AcqModeId = 0;
        summary_.AcqProps[0].ShotType = 0;
        summary_.AcqProps[0].CCDReadOutType = 1;
        maxTicks_[0] = maxTicks_[1] = 0x3FFFFF;
    }
    int32_t GetAcquisitionInfo(const UcxAcquisParams*, UcxImageInfo* info) override {
        info->DimX = kSide;
        info->DimY = kSide;
        info->PlaneBytes = 2;
        info->Channels = 1;
        return UCX_OK;
    }
    int32_t AbortAcquisition() override {
        ++aborts;
        return UCX_OK;
    }
    // The scene: a level of `slope` per tick, saturating at full scale,
    // with one pixel in a hundred twice as bright as the rest.
    int32_t Grab(UcxAcquisParams* pars, UcxImage*) override {
        grabs.push_back(pars->stdTicks);
        if (silentAfter >= 0 && int(grabs.size()) > silentAfter) return UCX_OK;
        const double base = slope * pars->stdTicks;
        for (int i = 0; i < kSide * kSide; ++i) {
            const double v = (i % 100 == 0 ? 1.0 : 0.5) * base;
            samples[size_t(i)] = uint16_t(std::min<double>(kFull, std::floor(v + 0.5)));
        }
        UcxImage image{};
        image.dimX = kSide;
        image.dimY = kSide;
        image.pBw = samples.data();
        image.channels = 1;
        image.bytesperPixel = 2;
        image.bitmask = kFull;
        pars->complProc(0, &image, pars->completionUser);
        return UCX_OK;
    }
    static constexpr int kSide = 20;
    double slope = 16.383;
    int silentAfter = -1;
    int aborts = 0;
    std::vector<uint32_t> grabs;
    std::vector<uint16_t> samples = std::vector<uint16_t>(kSide * kSide);
};

std::vector<uint32_t> g_proposals;
void UCX_CALL OnProposal(uint32_t us, uintptr_t user) {
    if (user == 0x77) g_proposals.push_back(us);
}
std::vector<std::pair<int32_t, int32_t>> g_progress;
int32_t UCX_CALL OnProgress(int32_t done, int32_t total, uintptr_t) {
    g_progress.emplace_back(done, total);
    return 0;
}

UcxAcquisParams SearchParams() {
    UcxAcquisParams pars{};
    pars.Version = UCX_TAG_300V;
    pars.Bytes = sizeof pars;
    pars.progressProc = &OnProgress;
    return pars;
}

TEST(CamAutoExposure, SearchConvergesWhereTheBrightestPercentReachesFullScale) {
    SearchCam camera;
    UcxExpCtrl control{};
    control.bActive = 1;
    control.pExpCallback = &OnProposal;
    UcxAcquisParams pars = SearchParams();
    g_proposals.clear();
    g_progress.clear();
    ASSERT_EQ(camera.GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x77), UCX_OK);
    ASSERT_EQ(g_proposals.size(), 1u);
    // The brightest percent is at slope * ticks: full scale at 1000 ticks,
    // told in their microseconds.
    const auto us = [&](SearchCam& cam, int32_t ticks) { return double(cam.TicksToMicroSeconds(ticks, 0, 0)); };
    EXPECT_NEAR(double(g_proposals[0]), us(camera, 1000), us(camera, 1010) - us(camera, 1000));
    // Every step starts with 1 tick; the ladder climbs in pairs.
    ASSERT_GE(camera.grabs.size(), 4u);
    EXPECT_EQ(camera.grabs[0], 1u);
    EXPECT_EQ(camera.grabs[1], 2u);
    EXPECT_EQ(camera.grabs[2], 1u);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.back(), std::make_pair(5, 5));
    EXPECT_EQ(camera.aborts, 0);

    // A scene that saturates at once is accepted at step 0.
    SearchCam bright;
    bright.slope = 20000;
    g_proposals.clear();
    ASSERT_EQ(bright.GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x77), UCX_OK);
    EXPECT_EQ(bright.grabs.size(), 2u);
    ASSERT_EQ(g_proposals.size(), 1u);
    EXPECT_LE(double(g_proposals[0]), us(bright, 2));
}

TEST(CamAutoExposure, DarkOrSilentCamerasEndWithoutAnExposure) {
    UcxExpCtrl control{};
    control.bActive = 1;
    control.pExpCallback = &OnProposal;
    UcxAcquisParams pars = SearchParams();
    // Dark: every pair measures the same, no proposal in three rounds.
    SearchCam dark;
    dark.slope = 0;
    g_proposals.clear();
    EXPECT_EQ(dark.GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x77), UCX_OK);
    EXPECT_TRUE(g_proposals.empty());
    EXPECT_EQ(dark.grabs.size(), 3u * 10u);
    // Silent after its first image: every round ends at the step that
    // waits in vain, the grab is aborted, and the search answers 31.
    SearchCam silent;
    silent.silentAfter = 1;
    EXPECT_EQ(silent.GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0x77), UCX_ERR_GENERAL);
    EXPECT_TRUE(g_proposals.empty());
    EXPECT_EQ(silent.aborts, 3);
    EXPECT_EQ(silent.grabs.size(), 4u);   // 2 in the first round, 1 in each other
    // Refusals.
    EXPECT_EQ(silent.GetAutoExposureIF()->GetOptimalExposureTime(nullptr, &pars, 0), UCX_ERR_PARAMETER);
    pars.mode = 9;   // no such mode
    EXPECT_EQ(silent.GetAutoExposureIF()->GetOptimalExposureTime(&control, &pars, 0), UCX_ERR_NOT_SUPPORTED);
}

DvcImage Frame(std::vector<uint16_t>& samples, int32_t width, int32_t height, uint16_t value, int32_t ticks) {
    samples.assign(size_t(width) * size_t(height), value);
    DvcImage image{};
    image.data = samples.data();
    image.format = DVC_FORMAT_SINGLE_PLANE;
    image.width = width;
    image.height = height;
    image.bitDepth = 14;
    image.exposureTicks = ticks;
    return image;
}

// Continuous control towards half scale over the 16 x 8 frames below.
UcxExpCtrl ContinuousControl(int32_t active) {
    UcxExpCtrl control{};
    control.bActive = active;
    control.targetbrightness = 0.5;
    control.roi[2] = 16;
    control.roi[3] = 8;
    control.pExpCallback = &OnProposal;
    return control;
}

TEST(CamAutoExposure, ContinuousControlProposals) {
    SearchCam camera;
    UcxExpCtrl control = ContinuousControl(1);
    ASSERT_EQ(camera.GetAutoExposureIF()->ActivateExposureControl(&control, 0x77), UCX_OK);
    // Type 19 scales 14-bit samples by 64 to 0..255.
    const struct {
        uint16_t brightness;
        int32_t ticks;
        int64_t proposal;   // -1: no change
    } cases[] = {
        {64, 1000, 1501},     // factor capped at 1.5
        {120, 1000, 1063},    // 0.5 / (120 / 255)
        {126, 1000, -1},      // inside the dead band
        {0, 1000, 500},       // dark and long: the smallest of the history
        {0, 50, 76},          // dark and short: at most 1.5
        {255, 1000, 500},     // bright: the factor halves the exposure
    };
    std::vector<uint16_t> samples;
    for (const auto& c : cases) {
        g_proposals.clear();
        camera.AutoExposureFeature().OnPreview(Frame(samples, 16, 8, uint16_t(c.brightness * 64), c.ticks));
        SCOPED_TRACE(c.brightness);
        EXPECT_EQ(camera.AutoExposureFeature().LastBrightness(), c.brightness);
        if (c.proposal < 0) {
            EXPECT_TRUE(g_proposals.empty());
        } else {
            ASSERT_EQ(g_proposals.size(), 1u);
            EXPECT_EQ(int64_t(g_proposals[0]), camera.TicksToMicroSeconds(int32_t(c.proposal), 0, 0));
        }
    }
    // An empty region is refused; switched off, frames propose nothing.
    control.roi[2] = 0;
    EXPECT_EQ(camera.GetAutoExposureIF()->ActivateExposureControl(&control, 0x77), UCX_ERR_PARAMETER);
    EXPECT_EQ(camera.GetAutoExposureIF()->ActivateExposureControl(nullptr, 0), UCX_ERR_PARAMETER);
    control.bActive = 0;
    ASSERT_EQ(camera.GetAutoExposureIF()->ActivateExposureControl(&control, 0x77), UCX_OK);
    g_proposals.clear();
    camera.AutoExposureFeature().OnPreview(Frame(samples, 16, 8, 64 * 64, 1000));
    EXPECT_TRUE(g_proposals.empty());
}

// A control with a maximum keeps the camera's choice within it; the client
// hears the microseconds of what the camera takes.
TEST(CamAutoExposure, AControlWithAMaximumProposesNoLongerExposure) {
    SearchCam camera;
    const auto us = [&](int32_t ticks) { return double(camera.TicksToMicroSeconds(ticks, 0, 0)); };
    const uint32_t maxUs = uint32_t(us(1200));
    UcxExpCtrl control = ContinuousControl(UcxExpCtrlActiveUpTo(maxUs));
    ASSERT_EQ(camera.GetAutoExposureIF()->ActivateExposureControl(&control, 0x77), UCX_OK);
    const struct {
        uint16_t brightness;
        double expectedUs;
    } cases[] = {
        {64, double(maxUs)},   // asks for 1501 ticks: held at the maximum
        {255, us(500)},        // shorter than the maximum: as proposed
    };
    std::vector<uint16_t> samples;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brightness);
        g_proposals.clear();
        camera.AutoExposureFeature().OnPreview(Frame(samples, 16, 8, uint16_t(c.brightness * 64), 1000));
        ASSERT_EQ(g_proposals.size(), 1u);
        EXPECT_NEAR(double(g_proposals[0]), c.expectedUs, us(1201) - us(1200));
    }
}

// A zone plate: rings whose frequency grows outwards.
std::vector<uint16_t> ZonePlate(int32_t side) {
    std::vector<uint16_t> v(size_t(side) * size_t(side));
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const double dx = x - side / 2.0, dy = y - side / 2.0;
            v[size_t(y) * size_t(side) + size_t(x)] =
                uint16_t(std::lround(127.5 + 127.5 * std::cos(0.02 * (dx * dx + dy * dy))));
        }
    return v;
}

std::vector<uint16_t> Blurred(const std::vector<uint16_t>& in, int32_t side, int radius) {
    std::vector<uint16_t> out(in.size());
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            uint32_t sum = 0, n = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int32_t xx = std::clamp(x + dx, 0, side - 1), yy = std::clamp(y + dy, 0, side - 1);
                    sum += in[size_t(yy) * size_t(side) + size_t(xx)];
                    ++n;
                }
            out[size_t(y) * size_t(side) + size_t(x)] = uint16_t(sum / n);
        }
    return out;
}

TEST(CamFocus, ZonePlateIsSharperThanItsBlurredCopy) {
    constexpr int32_t kSide = 64;
    std::vector<uint16_t> sharp = ZonePlate(kSide);
    std::vector<uint16_t> soft = Blurred(sharp, kSide, 2);
    std::vector<uint16_t> flat(sharp.size(), 128);
    DvcImage image{};
    image.format = DVC_FORMAT_SINGLE_PLANE;
    image.width = kSide;
    image.height = kSide;
    image.bitDepth = 8;   // 16-bit samples holding 8-bit values
    const int32_t rect[4] = {0, 0, kSide, kSide};
    const int32_t all[3] = {1, 1, 1};
    FocusHistograms work;
    image.data = sharp.data();
    const int32_t a = FocusMeasure(image, rect, all, 0, false, work);
    image.data = soft.data();
    const int32_t b = FocusMeasure(image, rect, all, 0, false, work);
    image.data = flat.data();
    const int32_t c = FocusMeasure(image, rect, all, 0, false, work);
    EXPECT_GT(a, b);
    EXPECT_GT(b, c);
    EXPECT_EQ(c, 0);
    // Regions outside the image or without a pixel pair are unusable.
    const int32_t outside[4] = {0, 0, kSide + 1, kSide};
    const int32_t thin[4] = {5, 5, 5, 20};
    EXPECT_EQ(FocusMeasure(image, outside, all, 0, false, work), -1);
    EXPECT_EQ(FocusMeasure(image, thin, all, 0, false, work), -1);
    // A single-plane 10-bit image is not measured.
    image.bitDepth = 10;
    EXPECT_EQ(FocusMeasure(image, rect, all, 0, false, work), -1);
}

int32_t g_focus = -100;
void UCX_CALL OnFocus(int32_t value, uintptr_t) { g_focus = value; }

TEST(CamFocus, CallbackSetupAndReports) {
    SearchCam camera;
    UcxFocusSetup setup{};
    setup.pFocusProc = &OnFocus;
    setup.rect[0] = setup.rect[2] = 4;   // left = right
    setup.rect[3] = 10;
    setup.channelEnable[0] = 1;
    FocusIF* focus = camera.GetFocusIF();
    EXPECT_EQ(focus->SetFocusCallback(&setup, 0), UCX_ERR_FOCUS_RECT);
    setup.rect[0] = 0;
    setup.rect[2] = 16;
    ASSERT_EQ(focus->SetFocusCallback(&setup, 0), UCX_OK);
    std::vector<uint16_t> samples;
    camera.FocusFeature().OnPreview(Frame(samples, 16, 16, 100, 1), false);
    camera.FocusFeature().Report();
    EXPECT_EQ(g_focus, 0);   // a flat frame
    camera.FocusFeature().OnPreview(Frame(samples, 16, 16, 100, 1), true);
    camera.FocusFeature().Report();
    EXPECT_EQ(g_focus, -2);   // aborting: no measurement
    // A null setup clears the procedure: nothing more is reported.
    EXPECT_EQ(focus->SetFocusCallback(nullptr, 0), UCX_ERR_PARAMETER);
    g_focus = -100;
    camera.FocusFeature().Report();
    EXPECT_EQ(g_focus, -100);
}

} // namespace
