// The live image over the simulated VXC410 through UcxVCam.so as built: the
// bitmap GetLiveImage makes of a delivered live frame is that frame through
// the 8-bit table and the flips.
#include "CameraApi.h"
#include "Hardware.h"
#include "KovixTwain.h"

#include "common/Dib.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/HardwareOverSimFixture.h"
#include "twain/Constants.h"
#include "wait/RealTime.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
class LiveOverTheSimulatedCamera : public simcamera::HardwareOverSimFixture {
protected:
    LiveOverTheSimulatedCamera() : HardwareOverSimFixture("livecam") {}
};

using simcamera::Add;

TEST_F(LiveOverTheSimulatedCamera, TheLiveImageIsTheDeliveredFrameThroughTheTableAndTheFlips) {
    CKovixTwain source;
    std::unique_ptr<CHardware> hw;
    ASSERT_NO_FATAL_FAILURE(MakeHardware(source, hw));
    ASSERT_NE(hw->GetLiveMode(), nullptr);
    const pfui::SIZE format = hw->GetLiveFormat().size;
    CTWAINCap* pixelType = Add(*hw, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB);
    CTWAINCap* flipH = Add(*hw, ICAP_FLIP_HORIZONTAL, TWTY_BOOL, 0);
    CTWAINCap* flipV = Add(*hw, ICAP_FLIP_VERTICAL, TWTY_BOOL, 0);
    for (size_t i = 0; i < 256; ++i) hw->Live().LiveState().m_lut8[i] = uint8_t((i * i) / 255);
    hw->Live().LiveState().m_bLiveThreadActive = true;
    // The camera sends one frame and then waits until the test is done, so
    // the published frame is not written while it is compared.
    simcamera::FrameGate& gate = holdFrames();
    hw->SetLiveMode(true);
    ASSERT_TRUE(hw->Live().LiveState().m_bLive);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (hw->GetImageNumber() < 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    ASSERT_GE(hw->GetImageNumber(), 1u);

    std::vector<uint8_t> frame;
    int fw = 0, fh = 0, rowBytes = 0;
    ASSERT_TRUE(hw->CopyLiveFrame(&frame, &fw, &fh, &rowBytes));
    // The live run of mode 1 delivers the live format's size.
    EXPECT_EQ(fw, format.cx);
    EXPECT_EQ(fh, format.cy);
    // A frame with a picture in it, not a blank one.
    std::vector<bool> seen(256, false);
    for (uint8_t b : frame) seen[b] = true;
    EXPECT_GT(std::count(seen.begin(), seen.end(), true), 16);
    const int orientation = hw->Live().LiveState().m_nFinalOrientation;
    const int width = format.cx & ~3, height = format.cy;

    const struct {
        const char* what;
        double pixelType, flipH, flipV;
    } cases[] = {
        {"colour", TWPT_RGB, 0, 0}, {"grey", TWPT_GRAY, 0, 0}, {"horizontal", TWPT_RGB, 1, 0},
        {"vertical", TWPT_RGB, 0, 1}, {"both, grey", TWPT_GRAY, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pixelType->SetValue(c.pixelType, CAPITEM_CURRENT, false, nullptr, false);
        flipH->SetValue(c.flipH, CAPITEM_CURRENT, false, nullptr, false);
        flipV->SetValue(c.flipV, CAPITEM_CURRENT, false, nullptr, false);
        TW_IMAGEINFO info{};
        pfbase::GlobalHandle bitmap = hw->GetLiveImage(&info);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(info.ImageWidth, width);
        EXPECT_EQ(info.ImageLength, height);
        const bool mirror = (orientation == 3 || orientation == 4) ? c.flipH == 0 : c.flipH != 0;
        const bool vertical = (orientation == 2 || orientation == 4) ? c.flipV == 0 : c.flipV != 0;
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(bitmap));
        const uint8_t* bits = DIBBitsPointer(header);
        const uint8_t* lut = hw->Live().LiveState().m_lut8.data();
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int sx = mirror ? width - 1 - x : x;
                const int sy = vertical ? y : height - 1 - y;
                const uint8_t* s = &frame[size_t(sy) * rowBytes + size_t(sx) * 3];
                std::array<uint8_t, 3> e{lut[s[0]], lut[s[1]], lut[s[2]]};
                if (c.pixelType == TWPT_GRAY) {
                    const uint8_t g = uint8_t((77 * lut[s[2]] + 151 * lut[s[1]] + 28 * lut[s[0]]) / 256);
                    e = {g, g, g};
                }
                const uint8_t* p = bits + size_t(y) * width * 3 + size_t(x) * 3;
                if (p[0] != e[0] || p[1] != e[1] || p[2] != e[2]) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        pfbase::GlobalUnlock(bitmap);
        pfbase::GlobalFree(bitmap);
    }
    gate.Open();
    hw->SetLiveMode(false);
    EXPECT_EQ(hw->Live().LiveState().m_pLiveData, nullptr);
    hw.reset();
}

// The camera keeps its own time: a frame's data leave once its exposure is
// over.
class PacedLiveOverTheSimulatedCamera : public LiveOverTheSimulatedCamera {
protected:
    PacedLiveOverTheSimulatedCamera() { options_.paced = true; }
};

// The camera reads the exposure when a frame starts: the exposure under way
// is the one sent before the last frame came, and what is left of it
// counts down from there.
TEST_F(PacedLiveOverTheSimulatedCamera, KnowsTheExposureUnderWayAndWhatIsLeftOfIt) {
    CKovixTwain source;
    std::unique_ptr<CHardware> hw;
    ASSERT_NO_FATAL_FAILURE(MakeHardware(source, hw));
    hw->Live().LiveState().m_bLiveThreadActive = true;
    hw->SetExposureUs(20000);
    hw->SetLiveMode(true);
    auto frameAfter = [&](uint32_t n, const char* what) {
        return testwait::Until([&] { return hw->GetImageNumber() > n; }, what);
    };
    ASSERT_TRUE(frameAfter(0, "the first live frame"));
    double seconds = 0, left = 0;
    ASSERT_TRUE(hw->LiveExposureUnderWay(&seconds, &left));
    EXPECT_NEAR(seconds, 0.02, 0.001);

    // The frame under way keeps its 20 ms; the one after it starts the
    // ten minutes.
    hw->SetExposureUs(600000000);
    ASSERT_TRUE(frameAfter(hw->GetImageNumber(), "the frame under way at the long exposure's start"));
    const uint32_t during = hw->GetImageNumber();
    ASSERT_TRUE(hw->LiveExposureUnderWay(&seconds, &left));
    EXPECT_NEAR(seconds, 600, 1);
    EXPECT_GT(left, 500);

    hw->SetExposureUs(20000);
    EXPECT_TRUE(frameAfter(during, "a frame at the shortened exposure"));
    // Not the ten minutes: a frame of 20 ms is under way.
    ASSERT_TRUE(hw->LiveExposureUnderWay(&seconds, &left));
    EXPECT_NEAR(seconds, 0.02, 0.001);
    hw->SetLiveMode(false);
    EXPECT_FALSE(hw->LiveExposureUnderWay(&seconds, &left));
}

} // namespace
